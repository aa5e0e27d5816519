#pragma once

#include "platform/TextModel.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>

// The local language model: a GGUF model file run by llama.cpp in a resident helper,
// `corvella-llama` (Corvella/llama/), started on the first call (the on-device status the
// application asks at start-up) and kept while it runs, so that the model is loaded once per session and not
// once per question. The helper reads one JSON request a line and answers one JSON line with the same "id";
// its standard error is the application's, where it says why a model does not load.
//
// The model file is the setting "ai.local_model", read afresh on every question: none set is
// "notEnabled" without starting anything; another file than the helper's restarts it with the new
// one. While the helper loads the model it answers "notReady"; a file that does not load is
// "unavailable".
//
// A helper that dies (or is killed for passing a limit) fails the questions it was answering with
// "failed" and is started again at once, so that the next question finds the model loaded (after a
// back-off of up to a minute where it keeps dying as it starts); a question asked while it loads
// finds it "notReady". Every call blocks; none may run on the main
// thread. stop() kills the helper and makes every later question answer at once as a model that
// is not there.
namespace corvella::app {

struct LlamaLimits {
    // A status not answered within this (the helper itself answers at once, also while loading or
    // generating) is "unavailable".
    std::chrono::milliseconds status{10'000};
    // A generation or plan past this answers "failed" and kills the helper, unless the helper is still
    // loading the model (the wait includes the load on the first question): a model that takes long
    // to load is kept for the next question rather than loaded again and again.
    std::chrono::milliseconds generation{65'000};
};

class LlamaTextModel : public TextModel {
public:
    // `modelPath` gives the model file on every question; by default the "ai.local_model" setting.
    explicit LlamaTextModel(QString helper, std::function<QString()> modelPath = {}, LlamaLimits limits = {});
    ~LlamaTextModel() override;

    QString availability() override;
    ffi::TextReply generate(const QString& instructions, const QString& prompt) override;
    ffi::TextReply plan(const QString& instructions, const QString& prompt,
                        const QByteArray& schema) override;
    void stop() override;
    QString unavailableReason() override;

    const QString& helper() const { return helper_; }
    // The running helper's process, or 0 when none runs (for tests that kill it).
    pid_t helperProcess() const;

private:
    class Process;
    class Call;
    enum class Failure { notStarted, died, timedOut, stopped };
    struct Exchange;

    std::shared_ptr<Process> process(const QString& model);
    Exchange ask(const QString& model, const QByteArray& request, std::chrono::milliseconds limit);
    ffi::TextReply question(const QByteArray& request, const QString& prompt);
    // Whether the helper says it is still loading the model.
    bool loading(Process& process);
    // A helper that died is started again on a thread of its own, after a back-off where it keeps
    // dying as it starts.
    void died(Process* gone);
    void restartWhenDue();

    QString helper_;
    std::function<QString()> modelPath_;
    LlamaLimits limits_;
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<Process> process_;
    std::condition_variable callsEnded_;
    int calls_ = 0;
    std::thread restarter_;
    std::condition_variable restartWake_;
    bool restartPending_ = false;
    std::chrono::steady_clock::time_point restartAt_;
    int quickDeaths_ = 0;
    // The helper's word on why its model file did not load, from its last status answer.
    QString reason_;
};

} // namespace corvella::app
