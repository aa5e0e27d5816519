#pragma once

#include "platform/TextModel.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

// The text model played by a program that speaks the engine's `corvella-ai` protocol: one JSON
// request on its standard input, closed after it; one JSON object read from its standard output;
// its standard error discarded and its exit status ignored. Every question is one run of the
// program, so nothing is cached and several runs may go at once. The program inherits only its
// three standard streams, never the application's sockets or database.
//
// A run never outlives its limit: past it the program is killed and reaped, so an engine thread
// waiting on a generation is always given back (the engine itself stops waiting a little earlier,
// with its own "text_timeout"). Every call blocks; none may run on the main thread.
//
// On quit, stop() kills the programs running and makes every later question answer at once
// without a program; the destructor does the same and then waits for the calls still inside.
namespace corvella::app {

struct TextProgramLimits {
    // Silence past this makes the availability "unavailable".
    std::chrono::milliseconds status{10'000};
    // A generation or plan past this is killed and answers "failed".
    std::chrono::milliseconds generation{65'000};
};

// The most bytes read from the program; more is "failed".
inline constexpr qsizetype kTextProgramOutputLimit = 1024 * 1024;

class ProcessTextModel : public TextModel {
public:
    explicit ProcessTextModel(QString program, TextProgramLimits limits = {});
    ~ProcessTextModel() override;

    QString availability() override;
    ffi::TextReply generate(const QString& instructions, const QString& prompt) override;
    ffi::TextReply plan(const QString& instructions, const QString& prompt,
                        const QByteArray& schema) override;
    // A stopped run answers as an unavailable model: {"unavailable", no text, "unavailable"}.
    void stop() override;

    const QString& program() const { return program_; }

private:
    class Call;
    ffi::TextReply ask(QByteArray request, const QString& prompt);

    QString program_;
    TextProgramLimits limits_;
    std::atomic<bool> stopped_{false};
    std::mutex callsMutex_;
    std::condition_variable callsEnded_;
    int calls_ = 0;
};

namespace text_program {

// The request bytes, keys in this order: {"mode":"status"};
// {"mode":"generate","instructions","prompt","temperature":0.1};
// {"mode":"plan","instructions","prompt","schema","temperature":0}.
QByteArray statusRequest();
QByteArray generateRequest(const QString& instructions, const QString& prompt);
QByteArray planRequest(const QString& instructions, const QString& prompt, const QByteArray& schema);

// One object, white space around it allowed, a text "availability", optional (or null) texts
// "error" and "text", other keys ignored; a repeated key or anything else is no reply.
std::optional<ffi::TextReply> read(QByteArrayView output);

// The reply as the application promises it: an unknown availability word is "unavailable"; a word
// other than "available" comes with no text and the error "unavailable"; an unknown error word is
// "failed"; an error carries no text; a reply with neither is "failed".
ffi::TextReply normalise(ffi::TextReply reply);

// The program to use: the deliverable's "ai.text_program" when it names an executable file, else
// `corvella-ai` in `applicationDir` (where the engine looks too), else none (empty).
QString choose(const QString& applicationDir);

} // namespace text_program

// The model for this run of the application: the chosen program's; else the local model through
// the resident helper `corvella-llama` in `applicationDir` (platform/LlamaTextModel.h); else one
// that is never available.
std::unique_ptr<TextModel> chooseTextModel(const QString& applicationDir);

} // namespace corvella::app
