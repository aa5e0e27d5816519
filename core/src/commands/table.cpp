/*
 * Binds each command name to a handler and to the JSON keys its arguments come from, in one table
 * built on first use and never changed afterwards. A name is turned into a row by find_command;
 * the row's run and check pointers then read the arguments through rows::lookup, key by key, and
 * stop at the first fault. The full listing, the name index and the list of unwired names are all
 * taken from that same static vector. Row pointers therefore stay valid between calls, and a new
 * command needs only a new row here.
 */
#include "commands/table.h"

#include "accounts/flow.h"
#include "accounts/identities.h"
#include "accounts/rename.h"
#include "ai/classify_commands.h"
#include "ai/device_model.h"
#include "ai/signin_prefs.h"
#include "ai/status.h"
#include "ai/writing.h"
#include "domain/outbox.h"
#include "domain/password.h"
#include "domain/rule.h"
#include "domain/task.h"
#include "organize/commands.h"
#include "organize/rules.h"
#include "organize/unsubscribe.h"
#include "outbox/attachments.h"
#include "outbox/commands.h"
#include "outbox/download.h"
#include "outbox/forward_files.h"
#include "outbox/inline_images.h"
#include "outbox/local_drafts.h"
#include "outbox/remote_drafts.h"
#include "setup/browser.h"
#include "setup/lifecycle.h"
#include "setup/password.h"
#include "setup/proof.h"
#include "sync/blocked.h"
#include "sync/folder_views.h"
#include "sync/reading.h"
#include "sync/server_search.h"
#include "sync/snooze_sync.h"
#include "sync/unread.h"
#include "tasks/commands.h"
#include "tasks/invites.h"
#include "tasks/locale.h"
#include "tasks/replies.h"

#include <algorithm>
#include <unordered_map>

namespace corvella::commands {

namespace rows {

// Finds one argument for the readers in read_arguments and reports a missing one as JSON null
// instead of failing. With args {"accountId":"a"}, the key "label" yields null, exactly as
// {"label":null} would, so the reader of the argument's type decides whether absence is a fault.
// The result refers into args or to the shared null, so args must outlive it; run_handler ensures
// this by holding args by value in its coroutine frame.
const nlohmann::json& lookup(const nlohmann::json& args, std::string_view key) {
    // A default-constructed JSON value is null. It is static because the function returns a
    // reference, which would dangle if it named an ordinary local, and const because all callers
    // share this one object.
    static const nlohmann::json absent;
    // Null, an array or a bare text has no keys, so each argument then counts as missing. A
    // command without arguments never gets here and accepts whatever args holds.
    if (!args.is_object())
        return absent;
    // Uses find because operator[] on a const JSON object requires the key to exist, and at would
    // throw for a missing one.
    auto found = args.find(key);
    // Both branches are const lvalues of the same type, so the conditional yields a reference to
    // the stored element and large values such as attachment data are not copied here.
    return found == args.end() ? absent : *found;
}

} // namespace rows

namespace {

using domain::outbox::Draft;
using domain::outbox::DraftInput;
using domain::outbox::NewMessageRequest;
using domain::outbox::SendRequest;
using domain::password::PasswordRequest;
using domain::rule::RuleView;

// Builds the table on the first call and returns the same vector from then on, so static
// initialisers in other files can use it too. The compiler checks only how many keys a row has,
// not their order: the first key feeds the first parameter after core, and so on. For mail_star,
// "accountId", "threadId" and "on" fill parameters one, two and three; swapping the first two
// would still compile and hand each value to the wrong parameter. Key order also decides which
// fault is answered when several arguments are bad. Names must be unique, since the index keeps
// one row per name.
const std::vector<Command>& table_rows() {
    // clang-format off
    static const std::vector<Command> table = {
        // Accounts and engine settings
        row<&accounts::gmail_start>("gmail_start"),
        row<&accounts::gmail_status>("gmail_status"),
        row<&accounts::gmail_select>("gmail_select", "accountId"),
        row<&accounts::gmail_nudge>("gmail_nudge"),
        row<&accounts::gmail_cancel>("gmail_cancel"),
        row<&accounts::gmail_connect>("gmail_connect", "label", "color", "expectedAccountId"),
        row<&accounts::outlook_connect>("outlook_connect", "label", "color", "expectedAccountId"),
        row<&accounts::password::mail_connect_password>("mail_connect_password", "request"),
        row<&accounts::gmail_refresh>("gmail_refresh", "accountId"),
        row<&accounts::proof::gmail_test_send>("gmail_test_send", "accountId"),
        row<&accounts::gmail_disconnect>("gmail_disconnect", "accountId"),
        row<&accounts::rename::mail_rename_account>("mail_rename_account", "accountId", "label"),
        row<&tasks::task_set_locale>("task_set_locale", "locale"),
        row<&ai::app_set_ai_access>("app_set_ai_access", "server", "token"),

        // Sending, drafts and files
        row<&outbox::gmail_send>("gmail_send", "request"),
        row<&outbox::gmail_send_new>("gmail_send_new", "request"),
        row<&outbox::gmail_send_undo>("gmail_send_undo", "operationId"),
        row<&outbox::gmail_send_discard>("gmail_send_discard", "operationId"),
        row<&outbox::gmail_send_retry>("gmail_send_retry", "operationId"),
        row<&outbox::gmail_send_verify>("gmail_send_verify", "operationId"),
        row<&outbox::mail_send_delay>("mail_send_delay"),
        row<&outbox::mail_set_send_delay>("mail_set_send_delay", "seconds"),
        row<&outbox::save_draft>("save_draft", "draft"),
        row<&outbox::load_draft>("load_draft", "accountId", "conversationId"),
        row<&outbox::gmail_draft_load>("gmail_draft_load", "accountId", "threadId"),
        row<&outbox::gmail_draft_save>("gmail_draft_save", "draft"),
        row<&outbox::remote_drafts::mail_remote_drafts>("mail_remote_drafts"),
        row<&outbox::remote_drafts::mail_remote_draft_remove>("mail_remote_draft_remove", "accountId", "messageId"),
        row<&outbox::mail_attachment_stage>("mail_attachment_stage", "name", "mime", "data"),
        row<&outbox::mail_attachment_unstage>("mail_attachment_unstage", "id"),
        row<&outbox::mail_inline_image_stage>("mail_inline_image_stage", "data"),
        row<&outbox::mail_inline_image_load>("mail_inline_image_load", "cid"),
        row<&tasks::replies::mail_prepared_open>("mail_prepared_open", "id"),
        row<&tasks::replies::mail_prepared_close>("mail_prepared_close", "id", "state"),
        row<&outbox::forward::mail_forward_files>("mail_forward_files", "accountId", "messageId", "sections"),
        row<&outbox::download::gmail_attachment>("gmail_attachment", "accountId", "messageId", "section", "action"),
        row<&outbox::download::gmail_original>("gmail_original", "accountId", "messageId"),

        // Identities
        row<&accounts::mail_aliases>("mail_aliases"),
        row<&accounts::mail_alias_save>("mail_alias_save", "accountId", "address", "name", "replyTo", "signature"),
        row<&accounts::mail_alias_delete>("mail_alias_delete", "accountId", "address"),
        row<&accounts::mail_templates>("mail_templates"),
        row<&accounts::mail_template_save>("mail_template_save", "id", "name", "body"),
        row<&accounts::mail_template_delete>("mail_template_delete", "id"),
        row<&accounts::mail_signatures>("mail_signatures"),
        row<&accounts::mail_set_signature>("mail_set_signature", "accountId", "text", "inReplies"),

        // Organising conversations
        row<&organize::mail_move>("mail_move", "accountId", "threadId", "source", "target", "anchor", "subject"),
        row<&organize::mail_archive>("mail_archive", "accountId", "threadId", "anchor"),
        row<&organize::mail_star>("mail_star", "accountId", "threadId", "on"),
        row<&organize::mail_snooze>("mail_snooze", "accountId", "threadId", "anchor", "until"),
        row<&organize::mail_undo>("mail_undo", "actionId"),
        row<&organize::mail_action_dismiss>("mail_action_dismiss", "actionId"),
        row<&sync::unread::mail_mark_read>("mail_mark_read", "accountId", "threadId"),
        row<&organize::mail_set_turn>("mail_set_turn", "accountId", "threadId", "turn", "anchor"),
        row<&organize::mail_followup_set>("mail_followup_set", "accountId", "threadId", "messageId", "dueAt"),
        row<&organize::mail_followup_clear>("mail_followup_clear", "accountId", "messageId"),
        row<&sync::blocked::mail_mute>("mail_mute", "accountId", "threadId", "on"),
        row<&organize::tag_create>("tag_create", "id", "name"),
        row<&organize::tag_rename>("tag_rename", "id", "name"),
        row<&organize::tag_delete>("tag_delete", "id"),
        row<&organize::tag_conversation>("tag_conversation", "tagId", "accountId", "threadId", "on"),

        // Mail features
        row<&organize::mail_bill_set>("mail_bill_set", "accountId", "messageId", "amount", "due"),
        row<&organize::mail_bill_paid>("mail_bill_paid", "accountId", "messageId", "paid"),
        row<&organize::mail_bill_dismiss>("mail_bill_dismiss", "accountId", "messageId", "dismissed"),
        row<&organize::mail_bill_from_text>("mail_bill_from_text", "accountId", "messageId", "sentAt", "text"),
        row<&organize::rules::mail_rules>("mail_rules"),
        row<&organize::rules::mail_rule_save>("mail_rule_save", "rule"),
        row<&organize::rules::mail_rule_delete>("mail_rule_delete", "id"),
        row<&organize::rules::mail_rule_apply_now>("mail_rule_apply_now", "id"),
        row<&sync::blocked::mail_block_sender>("mail_block_sender", "address"),
        row<&sync::blocked::mail_unblock_sender>("mail_unblock_sender", "address"),
        row<&sync::blocked::mail_blocked_senders>("mail_blocked_senders"),
        row<&organize::unsubscribe::mail_subscriptions>("mail_subscriptions"),
        row<&organize::unsubscribe::mail_subscription_mark>("mail_subscription_mark", "accountId", "key", "organized", "notNewsletter"),
        row<&organize::unsubscribe::mail_unsubscribe>("mail_unsubscribe", "accountId", "key", "method"),
        row<&ai::signin::mail_signin_prefs>("mail_signin_prefs"),
        row<&ai::signin::mail_set_signin_pref>("mail_set_signin_pref", "key", "on"),
        row<&ai::signin::mail_signin_copied>("mail_signin_copied", "accountId", "messageId", "threadId"),
        row<&sync::snooze_sync::mail_snooze_sync>("mail_snooze_sync"),
        row<&sync::snooze_sync::mail_set_snooze_sync>("mail_set_snooze_sync", "on"),
        row<&tasks::invites::mail_invite_reply>("mail_invite_reply", "accountId", "messageId", "answer"),
        row<&sync::reading::gmail_trust_sender>("gmail_trust_sender", "accountId", "domain"),

        // Reading and search
        row<&sync::reading::gmail_search>("gmail_search", "query", "accountId"),
        row<&sync::reading::gmail_thread>("gmail_thread", "accountId", "threadId"),
        row<&sync::server_search::mail_server_search>("mail_server_search", "query", "accountId"),
        row<&sync::reading::mail_contacts>("mail_contacts"),
        row<&sync::reading::gmail_mail_rich>("gmail_mail_rich", "accountId", "messageId"),
        row<&sync::views::mail_folders>("mail_folders", "accountId"),
        row<&sync::views::mail_folder>("mail_folder", "role"),
        row<&sync::views::mail_custom_folder>("mail_custom_folder", "accountId", "folder"),

        // AI
        row<&ai::mail_ai_status>("mail_ai_status"),
        row<&ai::mail_ai_folder_dismiss>("mail_ai_folder_dismiss", "accountId", "messageId"),
        row<&ai::device_model::mail_ai_text_status>("mail_ai_text_status"),
        row<&ai::mail_ai_classify>("mail_ai_classify"),
        row<&ai::mail_ai_classify_pass>("mail_ai_classify_pass"),
        row<&ai::mail_ai_summarize>("mail_ai_summarize", "accountId", "threadId", "locale"),
        row<&ai::mail_ai_quick_replies>("mail_ai_quick_replies", "accountId", "threadId", "locale"),
        row<&ai::mail_ai_rewrite>("mail_ai_rewrite", "text", "style", "locale"),
        row<&ai::mail_ai_draft>("mail_ai_draft", "accountId", "threadId", "notes", "tone", "locale"),

        // Tasks
        row<&tasks::task_list>("task_list"),
        row<&tasks::task_save>("task_save", "task"),
        row<&tasks::task_set_state>("task_set_state", "id", "state"),
        row<&tasks::task_advance>("task_advance", "id", "kind"),
        row<&tasks::task_snooze>("task_snooze", "id", "remindAt"),
        row<&tasks::task_retry_run>("task_retry_run", "id", "dueDate"),
        row<&tasks::task_dismiss_reminder>("task_dismiss_reminder", "id"),
    };
    // clang-format on
    return table;
}

} // namespace

// Hands out a view of the static vector without copying rows. Rows are const through the span,
// which matters because the name index holds pointers to these same elements.
std::span<const Command> command_table() {
    return table_rows();
}

// Returns a pointer into the static table, or null for an unknown name, so callers must test it
// before using run or check. The same pointer has to be passed on as the command argument, because
// the runners read the keys from it. An asio awaitable starts only when it is awaited or spawned,
// so the row must still exist then; static storage guarantees that.
const Command* find_command(std::string_view name) {
    // Built once, on the first lookup, by a lambda that runs under the language's thread-safe
    // static initialisation. The map is const afterwards, so concurrent lookups need no lock. Its
    // keys are views of the names in the rows, which are string literals.
    static const auto by_name = [] {
        std::unordered_map<std::string_view, const Command*> map;
        // Iterates by reference because the address of each row is stored; the address of a loop
        // copy would dangle after its pass. If two rows shared a name, emplace would keep the
        // earlier one and leave the later one unreachable by name.
        for (const Command& command : table_rows())
            map.emplace(command.name, &command);
        return map;
    }();
    auto found = by_name.find(name);
    return found == by_name.end() ? nullptr : found->second;
}

// Collects names in table order from the wired flag, which row sets to true and unwired sets to
// false. Every row in the table above is made with row, so the result is currently empty. The
// returned views point at string literals and outlive the vector.
std::vector<std::string_view> unwired_commands() {
    std::vector<std::string_view> names;
    for (const Command& command : table_rows())
        if (!command.wired)
            names.push_back(command.name);
    return names;
}

} // namespace corvella::commands
