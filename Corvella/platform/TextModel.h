#pragma once

#include "bindings/Values.h"

#include <QString>

// The on-device text model port. Debian has no such model: the default answers "unavailable".
namespace corvella::app {

class TextModel {
public:
    virtual ~TextModel() = default;
    // "available", "notEnabled", "notEligible", "notReady" or "unavailable". Any thread.
    virtual QString availability() = 0;
    // One generation; blocks the calling (engine) thread until the model answers.
    virtual ffi::TextReply generate(const QString& instructions, const QString& prompt) = 0;
};

class UnavailableTextModel : public TextModel {
public:
    QString availability() override { return QStringLiteral("unavailable"); }
    ffi::TextReply generate(const QString&, const QString&) override {
        return {"unavailable", std::nullopt, std::string("unavailable")};
    }
};

} // namespace corvella::app
