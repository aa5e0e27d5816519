/*
 * Takes a JSON text request to the installed model or, without one, to a helper program, and
 * brings both back to the same TextReply. `run` chooses the route and waits on the blocking pool;
 * `generate` passes the reply through `outcome` to get text or a code, while `status` keeps only
 * the availability word. Exceptions from the blocking work become failure codes and do not reach
 * the caller.
 */
#include "ai/device_model.h"

#include "ai/text_program.h"
#include "base/json/reader.h"
#include "base/text/unicode.h"
#include "host/runtime.h"

#include <functional>

namespace corvella::ai::device_model {

namespace {

const std::string kUnavailable = "unavailable";

std::string text_member(const nlohmann::json& request, const char* key) {
    auto found = request.find(key);
    if (found == request.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

} // namespace

TextReply answer_request(TextModel& model, const nlohmann::json& request) {
    bool generate = false;
    if (request.is_object()) {
        auto mode = request.find("mode");
        // The type is tested before the value is read because get<std::string> throws on anything
        // but a string. A request that is no object, or whose mode is a number, therefore ends as
        // an availability question.
        generate = mode != request.end() && mode->is_string() && mode->get<std::string>() == "generate";
    }
    if (generate)
        return model.generate(text_member(request, "instructions"), text_member(request, "prompt"));
    return TextReply{model.availability(), std::nullopt, std::nullopt};
}

std::expected<TextReply, std::string> parse(std::string_view output) {
    const std::unexpected<std::string> failed(std::string("text_failed"));
    json::ReadOptions options;
    options.refuse_duplicate_keys = true;
    auto value = json::read_value(output, options);
    if (!value || !value->is_object())
        return failed;
    // False means only that the key holds something other than text. An absent or null key is
    // accepted and leaves `out` unset, which `outcome` later tells apart from an empty text.
    auto optional_text = [&](const char* key, std::optional<std::string>& out) {
        auto found = value->find(key);
        if (found == value->end() || found->is_null())
            return true;
        if (!found->is_string())
            return false;
        out = found->get<std::string>();
        return true;
    };
    TextReply reply;
    auto availability = value->find("availability");
    if (availability == value->end() || !availability->is_string())
        return failed;
    reply.availability = availability->get<std::string>();
    if (!optional_text("error", reply.error) || !optional_text("text", reply.text))
        return failed;
    return reply;
}

namespace {

// The program route, on a blocking thread: the exchange keeps the time limit itself, so that it can
// kill the program when the limit passes.
std::expected<TextReply, std::string> ask_program(const std::filesystem::path& program,
                                                  const std::string& request,
                                                  std::chrono::steady_clock::duration limit) {
    auto output = text_program::exchange(program, request, limit);
    if (!output)
        return std::unexpected(output.error());
    return parse(*output);
}

} // namespace

asio::awaitable<std::expected<TextReply, std::string>> run(nlohmann::json request) {
    auto model = host::text_model();
    if (!model) {
        auto program = text_program::helper();
        if (!program)
            co_return std::unexpected(std::string("text_unavailable"));
        // With the default handler, dump throws on invalid UTF-8, and this line stands outside the
        // try block. The replace handler puts a replacement character there and the request still
        // goes out.
        std::string text = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        auto limit = host::limits().text_model_wait;
        // The closure owns the program path and the request text, because it runs on another
        // thread and must not refer to this coroutine's locals.
        std::move_only_function<std::expected<TextReply, std::string>()> exchange =
            [program = std::move(*program), text = std::move(text), limit] {
                return ask_program(program, text, limit);
            };
        std::optional<std::expected<TextReply, std::string>> answer;
        try {
            answer = co_await host::run_blocking<std::expected<TextReply, std::string>>(std::move(exchange),
                                                                                        std::nullopt);
        } catch (const std::exception&) {
            co_return std::unexpected(std::string("text_failed"));
        }
        // No limit was handed to run_blocking on this route, so an empty answer is not taken for a
        // timeout here, unlike on the model route below.
        if (!answer)
            co_return std::unexpected(std::string("text_failed"));
        co_return std::move(*answer);
    }
    // Named before the co_await: g++ 12 destroys the captures of a lambda built inside a
    // co_await expression twice.
    std::move_only_function<TextReply()> job = [model, request = std::move(request)] {
        return answer_request(*model, request);
    };
    std::optional<std::chrono::steady_clock::duration> limit = host::limits().text_model_wait;
    std::optional<TextReply> reply;
    try {
        reply = co_await host::run_blocking<TextReply>(std::move(job), limit);
    } catch (const std::exception&) {
        co_return std::unexpected(std::string("text_failed"));
    }
    // The model route has no way to limit itself, so the limit goes to run_blocking, and an empty
    // reply means that it passed.
    if (!reply)
        co_return std::unexpected(std::string("text_timeout"));
    co_return std::move(*reply);
}

std::expected<std::string, std::string> outcome(const TextReply& reply) {
    // Text counts only when no error came with it; a reply holding both is judged by its error.
    // Text of nothing but white space trims to empty and is a failure, so a success is never an
    // empty string.
    if (!reply.error && reply.text) {
        auto trimmed = text::trim(*reply.text);
        if (trimmed.empty())
            return std::unexpected(std::string("text_failed"));
        return std::string(trimmed);
    }
    // Neither error nor text: a reply to an availability question looks like this and would fail
    // here, which is why `status` does not call `outcome`.
    if (!reply.error)
        return std::unexpected(std::string("text_failed"));
    // The model's own words are mapped to the engine's codes one by one. Any word not listed falls
    // to the last line, so an unfamiliar one never reaches the caller as it is.
    const std::string& word = *reply.error;
    if (word == "unavailable")
        return std::unexpected(std::string("text_unavailable"));
    if (word == "guardrail")
        return std::unexpected(std::string("text_guardrail"));
    if (word == "too_long")
        return std::unexpected(std::string("text_too_long"));
    if (word == "language")
        return std::unexpected(std::string("text_language"));
    return std::unexpected(std::string("text_failed"));
}

namespace {

// Built outside the coroutines: g++ 12 miscompiles string literals in braced
// initialisers inside a coroutine body.
nlohmann::json generation_request(std::string instructions, std::string prompt) {
    nlohmann::json request = nlohmann::json::object();
    request["mode"] = "generate";
    request["instructions"] = std::move(instructions);
    request["prompt"] = std::move(prompt);
    return request;
}

nlohmann::json status_request() {
    nlohmann::json request = nlohmann::json::object();
    // answer_request knows only "generate" by name; this word, like any other, leads it to the
    // availability branch.
    request["mode"] = "status";
    return request;
}

} // namespace

asio::awaitable<std::expected<std::string, std::string>> generate(std::string instructions,
                                                                  std::string prompt) {
    auto reply = co_await run(generation_request(std::move(instructions), std::move(prompt)));
    if (!reply)
        co_return std::unexpected(reply.error());
    co_return outcome(*reply);
}

asio::awaitable<std::string> status() {
    auto reply = co_await run(status_request());
    if (!reply)
        co_return kUnavailable;
    // The reply's error is not looked at: the availability word is required in the program's
    // output and stands on its own.
    co_return reply->availability;
}

asio::awaitable<std::string> mail_ai_text_status(std::shared_ptr<host::Core>) {
    co_return co_await status();
}

} // namespace corvella::ai::device_model
