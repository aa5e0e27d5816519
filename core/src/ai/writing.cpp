/*
 * Builds a prompt from a stored thread or a given text, runs the device model on it and returns
 * the cleaned answer. The commands that work on a thread start with thread(), which gathers
 * everything the prompt builders need, so the store is not read again once the model is running. A
 * step that fails ends the command, and its code is handed on unchanged. The coroutines take their
 * strings by value, which keeps them valid in the coroutine frame while the model is awaited.
 */
#include "ai/writing.h"

#include "ai/device_model.h"
#include "ai/prompts.h"
#include "base/text/unicode.h"
#include "host/core.h"

namespace corvella::ai {

namespace {

std::unexpected<std::string> failure(const char* code) {
    return std::unexpected(std::string(code));
}

// The model's cleaned answer, or its code.
asio::awaitable<Outcome<std::string>> generate_tidy(prompts::Prompt prompt) {
    auto answer = co_await device_model::generate(std::move(prompt.instructions), std::move(prompt.prompt));
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return prompts::tidy(*answer);
}

} // namespace

// The account is checked before the messages, so an unknown account gives "not_connected" and not
// "text_empty".
Outcome<Conversation> thread(storage::Storage& storage, std::string_view account_id,
                             std::string_view thread_id) {
    auto accounts = storage.mail_accounts();
    if (!accounts)
        return failure("storage_failed");
    // The iterator points into *accounts, which must stay alive and unchanged until the address
    // has been copied below.
    auto account = std::ranges::find(*accounts, account_id, &domain::AccountRecord::id);
    if (account == accounts->end())
        return failure("not_connected");
    auto messages = storage.thread_mail(account_id, thread_id);
    if (!messages)
        return failure("storage_failed");
    // Upholds the promise that Conversation::messages is never empty.
    if (messages->empty())
        return failure("text_empty");
    auto name = storage.own_display_name(account_id);
    if (!name)
        return failure("storage_failed");
    Conversation out;
    out.messages = std::move(*messages);
    out.account_address = account->address;
    // The check above caught a failed read; this one asks whether a name exists at all. Without
    // "@" in the address, find gives npos and substr keeps the whole address.
    out.owner_name = *name ? **name : account->address.substr(0, account->address.find('@'));
    return out;
}

asio::awaitable<Outcome<std::string>> mail_ai_summarize(std::shared_ptr<host::Core> core,
                                                        std::string account_id, std::string thread_id,
                                                        std::string locale) {
    auto loaded = thread(core->storage, account_id, thread_id);
    if (!loaded)
        co_return std::unexpected(loaded.error());
    co_return co_await generate_tidy(prompts::summary(loaded->messages, loaded->account_address, locale));
}

asio::awaitable<Outcome<std::vector<std::string>>> mail_ai_quick_replies(std::shared_ptr<host::Core> core,
                                                                         std::string account_id,
                                                                         std::string thread_id,
                                                                         std::string locale) {
    auto loaded = thread(core->storage, account_id, thread_id);
    if (!loaded)
        co_return std::unexpected(loaded.error());
    auto prompt =
        prompts::quick_replies(loaded->messages, loaded->account_address, loaded->owner_name, locale);
    // Calls the model directly and not through generate_tidy, because the parser works on the raw
    // answer.
    auto answer = co_await device_model::generate(std::move(prompt.instructions), std::move(prompt.prompt));
    if (!answer)
        co_return std::unexpected(answer.error());
    auto replies = prompts::parse_quick_replies(*answer);
    // A successful result therefore holds at least one reply.
    if (replies.empty())
        co_return failure("text_failed");
    co_return replies;
}

asio::awaitable<Outcome<std::string>> mail_ai_rewrite(std::shared_ptr<host::Core>, std::string text,
                                                      std::string style, std::string locale) {
    // Trimming serves only this test; the prompt gets the text with its outer whitespace.
    if (text::trim(text).empty())
        co_return failure("text_empty");
    // An unknown style yields no prompt and ends the command before the model is started.
    auto prompt = prompts::rewrite(text, style, locale);
    if (!prompt)
        co_return failure("text_failed");
    co_return co_await generate_tidy(std::move(*prompt));
}

asio::awaitable<Outcome<std::string>> mail_ai_draft(std::shared_ptr<host::Core> core, std::string account_id,
                                                    std::string thread_id, std::string notes,
                                                    std::string tone, std::string locale) {
    auto loaded = thread(core->storage, account_id, thread_id);
    if (!loaded)
        co_return std::unexpected(loaded.error());
    const std::string language = prompts::reply_language(loaded->messages, loaded->account_address, locale);
    // With a translation the draft takes two model runs, one after the other.
    if (prompts::notes_need_translation(notes, language, locale)) {
        auto translated = co_await generate_tidy(prompts::translate_notes(notes, language));
        if (!translated)
            co_return std::unexpected(translated.error());
        // Must happen before the draft prompt is built, which then sees only the translated notes.
        notes = std::move(*translated);
    }
    co_return co_await generate_tidy(
        prompts::draft(loaded->messages, loaded->account_address, loaded->owner_name, notes, tone, locale));
}

} // namespace corvella::ai
