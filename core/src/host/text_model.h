#pragma once
// The port to the on-device text model, which only the application can reach. The engine's start
// installs the application's model here; the AI features ask it through ai/device_model.h.

#include <memory>
#include <optional>
#include <string>

namespace corvella::host {

struct TextReply {
    std::string availability; // "available", "notEnabled", "notEligible", "notReady", "unavailable"
    std::optional<std::string> text;
    std::optional<std::string> error; // "too_long", "guardrail", "language", "unavailable", "failed"
    bool operator==(const TextReply&) const = default;
};

// An on-device model; used from several threads at once.
class TextModel {
public:
    virtual ~TextModel() = default;
    virtual std::string availability() = 0;
    virtual TextReply generate(std::string instructions, std::string prompt) = 0;
};

// Installs the process-wide model. The first model installed stays; a later one is dropped.
void set_text_model(std::shared_ptr<TextModel> model);
std::shared_ptr<TextModel> text_model();

} // namespace corvella::host
