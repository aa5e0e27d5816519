#pragma once
// The bridge to the on-device text model, which only the application can reach. The
// engine's start installs the application's model here; every use runs on the blocking
// pool, because a generation holds its thread for seconds.

#include <asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace corvella::ai::device_model {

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

// Answers one text request with `model`, on the calling thread: mode "generate" asks for text
// with "instructions" and "prompt" (missing or non-text values are empty); any other mode
// asks only for the availability word.
TextReply answer_request(TextModel& model, const nlohmann::json& request);

// Runs a request on the blocking pool and waits at most the engine's text-model limit.
// Failure codes: "text_unavailable" (no model), "text_timeout", "text_failed".
asio::awaitable<std::expected<TextReply, std::string>> run(nlohmann::json request);

// The reply's text, trimmed, or its failure code.
std::expected<std::string, std::string> outcome(const TextReply& reply);

// Generates text: the trimmed text or a code.
asio::awaitable<std::expected<std::string, std::string>> generate(std::string instructions,
                                                                  std::string prompt);

// The model's availability word; "unavailable" when the model cannot be asked.
asio::awaitable<std::string> status();

} // namespace corvella::ai::device_model
