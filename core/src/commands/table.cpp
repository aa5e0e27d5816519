#include "commands/table.h"

#include "ai/device_model.h"
#include "host/core.h"
#include "base/text/unicode.h"

#include <algorithm>
#include <unordered_map>

namespace corvella::commands {

namespace {

template <class T> std::expected<Value, std::string> read_as(const nlohmann::json& value) {
    using json::decode; // records bring their own readers, found by argument-dependent lookup
    auto read = decode(value, std::type_identity<T>{});
    if (!read)
        return std::unexpected(std::move(read.error()));
    return Value(std::move(*read));
}

std::expected<Value, std::string> read_lenient(const nlohmann::json& value) {
    return Value(value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt);
}

// The answer of a command whose operation belongs to a part of the engine that is not wired to the
// dispatcher yet. Its arguments are still read, so argument faults are answered as they will be.
asio::awaitable<Answer> unwired(Call) {
    co_return std::unexpected(Error::command("unsupported"));
}

// "task_set_locale": keeps the first 16 characters (not bytes) of `locale` as the setting
// "locale"; a storage failure answers its display text, not a code.
asio::awaitable<Answer> task_set_locale(Call call) {
    auto locale = call.take<std::string>(0);
    auto stored = call.core->storage.set_setting("locale", text::first_chars(locale, 16));
    co_return write_result(stored ? Outcome<void>() : std::unexpected(stored.error().message()));
}

// "mail_ai_text_status": the on-device model's availability word ("unavailable" when it cannot
// be asked).
asio::awaitable<Answer> mail_ai_text_status(Call) {
    co_return write_result(co_await ai::device_model::status());
}

using domain::outbox::Draft;
using domain::outbox::DraftInput;
using domain::outbox::NewMessageRequest;
using domain::outbox::SendRequest;
using domain::password::PasswordRequest;
using domain::rule::RuleView;
using domain::task::TaskInput;
using W = Writes;

const std::vector<Command>& rows() {
    // clang-format off
    static const std::vector<Command> table = {
        // Accounts and engine settings
        {"gmail_start", {}, "desktop::gmail_start", W::snapshot, unwired},
        {"gmail_status", {}, "desktop::gmail_status", W::snapshot, unwired},
        {"gmail_select", {text("accountId")}, "desktop::gmail_select", W::snapshot, unwired},
        {"gmail_nudge", {}, "desktop::gmail_nudge", W::null, unwired},
        {"gmail_cancel", {}, "desktop::gmail_cancel", W::null, unwired},
        {"gmail_connect", {text("label"), text("color"), text_opt("expectedAccountId")}, "desktop::gmail_connect", W::snapshot, unwired},
        {"outlook_connect", {text("label"), text("color"), text_opt("expectedAccountId")}, "desktop::outlook_connect", W::snapshot, unwired},
        {"mail_connect_password", {record<PasswordRequest>("request")}, "desktop::mail_connect_password", W::snapshot, unwired},
        {"gmail_refresh", {text("accountId")}, "desktop::gmail_refresh", W::snapshot, unwired},
        {"gmail_test_send", {text("accountId")}, "desktop::gmail_test_send", W::snapshot, unwired},
        {"gmail_disconnect", {text("accountId")}, "desktop::gmail_disconnect", W::snapshot, unwired},
        {"mail_rename_account", {text("accountId"), text("label")}, "rename::mail_rename_account", W::snapshot, unwired},
        {"task_set_locale", {text("locale")}, "Storage::set_setting(\"locale\")", W::null, task_set_locale},
        {"app_set_ai_access", {lenient_text("server"), lenient_text("token")}, "ai::pelk::set_server_access", W::flag, unwired},

        // Sending, drafts and files
        {"gmail_send", {record<SendRequest>("request")}, "outbox::gmail_send", W::null, unwired},
        {"gmail_send_new", {record<NewMessageRequest>("request")}, "outbox::gmail_send_new", W::text, unwired},
        {"gmail_send_undo", {text("operationId")}, "outbox::gmail_send_undo", W::returned_send, unwired},
        {"gmail_send_discard", {text("operationId")}, "outbox::gmail_send_discard", W::null, unwired},
        {"gmail_send_retry", {text("operationId")}, "outbox::gmail_send_retry", W::null, unwired},
        {"gmail_send_verify", {text("operationId")}, "outbox::find_sent_copy", W::text, unwired},
        {"mail_send_delay", {}, "outbox::mail_send_delay", W::count, unwired},
        {"mail_set_send_delay", {count("seconds")}, "outbox::mail_set_send_delay", W::count, unwired},
        {"save_draft", {record<Draft>("draft")}, "Storage::save_draft", W::null, unwired},
        {"load_draft", {text("accountId"), text("conversationId")}, "Storage::load_draft", W::draft_or_null, unwired},
        {"gmail_draft_load", {text("accountId"), text("threadId")}, "outbox::gmail_draft_load", W::draft_input_or_null, unwired},
        {"gmail_draft_save", {record<DraftInput>("draft")}, "outbox::gmail_draft_save, then server_drafts::schedule", W::null, unwired},
        {"mail_remote_drafts", {}, "remote_drafts::views", W::remote_drafts_reply, unwired},
        {"mail_remote_draft_remove", {text("accountId"), text("messageId")}, "remote_drafts::mail_remote_draft_remove", W::null, unwired},
        {"mail_attachment_stage", {text("name"), text("mime"), text("data")}, "content::compose::outgoing::mail_attachment_stage", W::staged_file, unwired},
        {"mail_attachment_unstage", {text("id")}, "content::compose::outgoing::mail_attachment_unstage", W::null, unwired},
        {"mail_inline_image_stage", {text("data")}, "content::compose::inline_images::stage", W::text, unwired},
        {"mail_inline_image_load", {text("cid")}, "content::compose::inline_images::load", W::text, unwired},
        {"mail_prepared_open", {text("id")}, "replies::mail_prepared_open", W::prepared_mail, unwired},
        {"mail_prepared_close", {text("id"), text("state")}, "replies::mail_prepared_close", W::null, unwired},
        {"mail_forward_files", {text("accountId"), text("messageId"), text_list_opt("sections")}, "forward::pick, content::compose::outgoing::stage_received", W::forward_files, unwired},
        {"gmail_attachment", {text("accountId"), text("messageId"), text("section"), text("action")}, "download::attachment", W::text, unwired},
        {"gmail_original", {text("accountId"), text("messageId")}, "download::original", W::text, unwired},

        // Identities
        {"mail_aliases", {}, "identities::mail_aliases", W::aliases, unwired},
        {"mail_alias_save", {text("accountId"), text("address"), text("name"), text("replyTo"), text("signature")}, "identities::mail_alias_save", W::aliases, unwired},
        {"mail_alias_delete", {text("accountId"), text("address")}, "identities::mail_alias_delete", W::aliases, unwired},
        {"mail_templates", {}, "identities::mail_templates", W::templates, unwired},
        {"mail_template_save", {text_opt("id"), text("name"), text("body")}, "identities::mail_template_save", W::templates, unwired},
        {"mail_template_delete", {text("id")}, "identities::mail_template_delete", W::templates, unwired},
        {"mail_signatures", {}, "signatures::mail_signatures", W::signatures, unwired},
        {"mail_set_signature", {text("accountId"), text("text"), flag("inReplies")}, "signatures::mail_set_signature", W::signatures, unwired},

        // Organising conversations
        {"mail_move", {text("accountId"), text("threadId"), text("source"), text("target"), text_opt("anchor"), text_opt("subject")}, "organize::mail_move", W::move_reply, unwired},
        {"mail_archive", {text("accountId"), text("threadId"), text_opt("anchor")}, "organize::mail_archive", W::snapshot, unwired},
        {"mail_star", {text("accountId"), text("threadId"), flag("on")}, "organize::mail_star", W::snapshot, unwired},
        {"mail_snooze", {text("accountId"), text("threadId"), text("anchor"), text_opt("until")}, "organize::mail_snooze", W::snapshot, unwired},
        {"mail_undo", {text("actionId")}, "organize::mail_undo", W::snapshot, unwired},
        {"mail_action_dismiss", {text("actionId")}, "organize::mail_action_dismiss", W::snapshot, unwired},
        {"mail_mark_read", {text("accountId"), text("threadId")}, "unread::mail_mark_read", W::null, unwired},
        {"mail_set_turn", {text("accountId"), text("threadId"), text_opt("turn"), text("anchor")}, "turns::mail_set_turn", W::snapshot, unwired},
        {"mail_followup_set", {text("accountId"), text("threadId"), text("messageId"), text("dueAt")}, "organize::mail_followup_set", W::snapshot, unwired},
        {"mail_followup_clear", {text("accountId"), text("messageId")}, "organize::mail_followup_clear", W::snapshot, unwired},
        {"mail_mute", {text("accountId"), text("threadId"), flag("on")}, "blocked::mail_mute", W::texts, unwired},
        {"tag_create", {text("id"), text("name")}, "organize::tag_create", W::snapshot, unwired},
        {"tag_rename", {text("id"), text("name")}, "organize::tag_rename", W::snapshot, unwired},
        {"tag_delete", {text("id")}, "organize::tag_delete", W::snapshot, unwired},
        {"tag_conversation", {text("tagId"), text("accountId"), text("threadId"), flag("on")}, "organize::tag_conversation", W::snapshot, unwired},

        // Mail features
        {"mail_bill_set", {text("accountId"), text("messageId"), text_opt("amount"), text_opt("due")}, "organize::mail_bill_set", W::snapshot, unwired},
        {"mail_bill_paid", {text("accountId"), text("messageId"), flag("paid")}, "organize::mail_bill_paid", W::snapshot, unwired},
        {"mail_bill_dismiss", {text("accountId"), text("messageId"), flag("dismissed")}, "organize::mail_bill_dismiss", W::snapshot, unwired},
        {"mail_bill_from_text", {text("accountId"), text("messageId"), text("sentAt"), text("text")}, "organize::mail_bill_from_text", W::snapshot, unwired},
        {"mail_rules", {}, "rules::mail_rules", W::rules, unwired},
        {"mail_rule_save", {record<RuleView>("rule")}, "rules::mail_rule_save", W::rules, unwired},
        {"mail_rule_delete", {text("id")}, "rules::mail_rule_delete", W::rules, unwired},
        {"mail_rule_apply_now", {text("id")}, "rules::mail_rule_apply_now", W::count, unwired},
        {"mail_block_sender", {text("address")}, "blocked::mail_block_sender", W::texts, unwired},
        {"mail_unblock_sender", {text("address")}, "blocked::mail_unblock_sender", W::texts, unwired},
        {"mail_blocked_senders", {}, "blocked::mail_blocked_senders", W::texts, unwired},
        {"mail_subscriptions", {}, "unsubscribe::mail_subscriptions", W::subscriptions, unwired},
        {"mail_subscription_mark", {text("accountId"), text("key"), flag_opt("organized"), flag_opt("notNewsletter")}, "unsubscribe::mail_subscription_mark", W::snapshot, unwired},
        {"mail_unsubscribe", {text("accountId"), text("key"), text("method")}, "unsubscribe::attempt", W::subscriptions, unwired},
        {"mail_signin_prefs", {}, "signin::mail_signin_prefs", W::sign_in_prefs, unwired},
        {"mail_set_signin_pref", {text("key"), flag("on")}, "signin::mail_set_signin_pref", W::sign_in_prefs, unwired},
        {"mail_signin_copied", {text("accountId"), text("messageId"), text("threadId")}, "signin::mail_signin_copied", W::null, unwired},
        {"mail_snooze_sync", {}, "snooze_sync::mail_snooze_sync", W::flag, unwired},
        {"mail_set_snooze_sync", {flag("on")}, "snooze_sync::mail_set_snooze_sync", W::flag, unwired},
        {"mail_invite_reply", {text("accountId"), text("messageId"), text("answer")}, "invites::mail_invite_reply", W::null, unwired},
        {"gmail_trust_sender", {text("accountId"), text("domain")}, "trust::gmail_trust_sender", W::null, unwired},

        // Reading and search
        {"gmail_search", {text("query"), text_opt("accountId")}, "Storage::search_mail", W::search_hits, unwired},
        {"gmail_thread", {text("accountId"), text("threadId")}, "Storage::thread_mail", W::messages, unwired},
        {"mail_server_search", {text("query"), text_opt("accountId")}, "listing::server_search", W::server_search_reply, unwired},
        {"mail_contacts", {}, "Storage::mail_contacts", W::contacts, unwired},
        {"gmail_mail_rich", {text("accountId"), text("messageId")}, "Storage::mail_rich", W::mail_rich_or_null, unwired},
        {"mail_folders", {text("accountId")}, "imap::folders::Folders::load, api::actions::folders", W::folder_hints, unwired},
        {"mail_folder", {text("role")}, "listing::folder_role", W::folder_reply, unwired},
        {"mail_custom_folder", {text("accountId"), text("folder")}, "listing::custom_folder", W::folder_reply, unwired},

        // AI
        {"mail_ai_status", {}, "ai::mail_ai_status", W::ai_status, unwired},
        {"mail_ai_folder_dismiss", {text("accountId"), text("messageId")}, "ai::mail_ai_folder_dismiss", W::snapshot, unwired},
        {"mail_ai_text_status", {}, "ai::device_model::status", W::text, mail_ai_text_status},
        {"mail_ai_classify", {}, "ai::classify_pass (its snapshot)", W::snapshot, unwired},
        {"mail_ai_classify_pass", {}, "ai::classify_pass", W::classification_pass, unwired},
        {"mail_ai_summarize", {text("accountId"), text("threadId"), text("locale")}, "ai::text::summarize", W::text, unwired},
        {"mail_ai_quick_replies", {text("accountId"), text("threadId"), text("locale")}, "ai::text::quick_replies", W::texts, unwired},
        {"mail_ai_rewrite", {text("text"), text("style"), text("locale")}, "ai::text::rewrite", W::text, unwired},
        {"mail_ai_draft", {text("accountId"), text("threadId"), text("notes"), text("tone"), text("locale")}, "ai::text::draft", W::text, unwired},

        // Tasks
        {"task_list", {}, "tasks::task_list", W::tasks, unwired},
        {"task_save", {record<TaskInput>("task")}, "tasks::task_save", W::tasks, unwired},
        {"task_set_state", {text("id"), text("state")}, "tasks::task_set_state", W::tasks, unwired},
        {"task_advance", {text("id"), text("kind")}, "tasks::task_advance", W::tasks, unwired},
        {"task_snooze", {text("id"), text("remindAt")}, "tasks::task_snooze", W::tasks, unwired},
        {"task_retry_run", {text("id"), text("dueDate")}, "tasks::task_retry_run", W::tasks, unwired},
        {"task_dismiss_reminder", {text("id")}, "tasks::task_dismiss_reminder", W::tasks, unwired},
    };
    // clang-format on
    return table;
}

} // namespace

Argument text(std::string_view key) {
    return {key, &read_as<std::string>};
}
Argument text_opt(std::string_view key) {
    return {key, &read_as<std::optional<std::string>>};
}
Argument flag(std::string_view key) {
    return {key, &read_as<bool>};
}
Argument flag_opt(std::string_view key) {
    return {key, &read_as<std::optional<bool>>};
}
Argument count(std::string_view key) {
    return {key, &read_as<std::uint64_t>};
}
Argument text_list_opt(std::string_view key) {
    return {key, &read_as<std::optional<std::vector<std::string>>>};
}
Argument lenient_text(std::string_view key) {
    return {key, &read_lenient};
}
template <class R> Argument record(std::string_view key) {
    return {key, &read_as<R>};
}

std::span<const Command> command_table() {
    return rows();
}

const Command* find_command(std::string_view name) {
    static const auto by_name = [] {
        std::unordered_map<std::string_view, const Command*> map;
        for (const Command& command : rows())
            map.emplace(command.name, &command);
        return map;
    }();
    auto found = by_name.find(name);
    return found == by_name.end() ? nullptr : found->second;
}

std::vector<std::string_view> unwired_commands() {
    std::vector<std::string_view> names;
    for (const Command& command : rows())
        if (command.handler == &unwired)
            names.push_back(command.name);
    return names;
}

} // namespace corvella::commands
