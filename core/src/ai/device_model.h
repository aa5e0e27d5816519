#pragma once
// Asking the on-device text model (host/text_model.h) from the engine's coroutines: every use
// runs on the blocking pool, because a generation holds its thread for seconds.

#include "host/text_model.h"

#include <asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}

namespace corvella::ai::device_model {

using host::TextModel;
using host::TextReply;

// Answers one text request with `model`, on the calling thread: mode "generate" asks for text
// with "instructions" and "prompt" (missing or non-text values are empty); any other mode
// asks only for the availability word.
TextReply answer_request(TextModel& model, const nlohmann::json& request);

// Reads the text program's output: one JSON object, white space around it allowed, with a text
// "availability" and optional (or null) texts "error" and "text"; other keys are ignored, a repeated
// key or anything else is "text_failed".
std::expected<TextReply, std::string> parse(std::string_view output);

// Runs a request with the installed model on the blocking pool, or else with the text program
// (ai/text_program.h), waiting at most the engine's text-model limit either way.
// Failure codes: "text_unavailable" (no model and no program), "text_timeout", "text_failed".
asio::awaitable<std::expected<TextReply, std::string>> run(nlohmann::json request);

// The reply's text, trimmed, or its failure code.
std::expected<std::string, std::string> outcome(const TextReply& reply);

// Generates text: the trimmed text or a code.
asio::awaitable<std::expected<std::string, std::string>> generate(std::string instructions,
                                                                  std::string prompt);

// The model's availability word; "unavailable" when the model cannot be asked.
asio::awaitable<std::string> status();

// "mail_ai_text_status": `status` as a command.
asio::awaitable<std::string> mail_ai_text_status(std::shared_ptr<host::Core> core);

} // namespace corvella::ai::device_model
