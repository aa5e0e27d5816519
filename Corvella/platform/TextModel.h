#pragma once

#include "bindings/Values.h"

#include <QByteArray>
#include <QString>

#include <string>

// The on-device text model port. Debian has no such model: the default answers "unavailable"; a
// text program can take its place (platform/ProcessTextModel.h).
namespace corvella::app {

// The words a backend answers a question with, and its check that a blocking question stays off
// the main thread, where it would freeze the window (the backend's name and what was asked name the
// fault).
namespace textmodel {
inline const std::string available = "available";
inline const std::string unavailable = "unavailable";
inline const std::string failed = "failed";
void assertOffMainThread(const char* backend, const char* what);
} // namespace textmodel

class TextModel {
public:
    virtual ~TextModel() = default;
    // "available", "notEnabled", "notEligible", "notReady" or "unavailable". Asked afresh each time;
    // a backend may block for a while, so callers keep it off the main thread.
    virtual QString availability() = 0;
    // One generation; blocks the calling (engine) thread until the model answers.
    virtual ffi::TextReply generate(const QString& instructions, const QString& prompt) = 0;
    // One guided generation: the reply's text is one JSON value that `schema` (a JSON Schema object,
    // compact) describes, at temperature 0. Blocks the calling thread.
    virtual ffi::TextReply plan(const QString& instructions, const QString& prompt,
                                const QByteArray& schema) {
        Q_UNUSED(instructions)
        Q_UNUSED(prompt)
        Q_UNUSED(schema)
        return {"unavailable", std::nullopt, std::string("unavailable")};
    }
    // Why the chosen model file did not open as a model, when availability() last answered
    // "unavailable" for it: "notFound", "noPermission", "notGGUF", "unknownArchitecture" or
    // "damaged"; empty when none is known. Answers at once, on any thread.
    virtual QString unavailableReason() { return {}; }
    // Quitting: ends the questions running now and answers every later one at once as a model that
    // is not there, so nothing waits for an answer no one will read. Any thread; cannot be undone.
    virtual void stop() {}
};

class UnavailableTextModel : public TextModel {
public:
    QString availability() override { return QStringLiteral("unavailable"); }
    ffi::TextReply generate(const QString&, const QString&) override {
        return {"unavailable", std::nullopt, std::string("unavailable")};
    }
};

} // namespace corvella::app
