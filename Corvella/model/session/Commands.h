/*
 * Keeps one list of names and expands it twice: into a function per command, which callers use,
 * and into the array `all`, which code can walk through. Both come from the same rows, so they
 * cannot drift apart, and a command is added or removed by editing a single row. The list is one
 * macro, so each of its lines except the last must end in a backslash; a row added at the end
 * needs one put on the row before it. CORVELLA_APP_COMMANDS stays defined after this header, while
 * the helper macro given to it is undefined after each use.
 */
#pragma once

#include <QString>

// Every engine command the application sends, by its name in the engine's command table. A name is
// written only here: a call names `command::mail_move()`, so a misspelt command does not compile,
// and the application's command test holds this list against the engine's own table.
#define CORVELLA_APP_COMMANDS(X)                                                                             \
    X(app_set_ai_access)                                                                                     \
    X(gmail_attachment)                                                                                      \
    X(gmail_cancel)                                                                                          \
    X(gmail_connect)                                                                                         \
    X(gmail_disconnect)                                                                                      \
    X(gmail_draft_load)                                                                                      \
    X(gmail_draft_save)                                                                                      \
    X(gmail_mail_rich)                                                                                       \
    X(gmail_nudge)                                                                                           \
    X(gmail_original)                                                                                        \
    X(gmail_refresh)                                                                                         \
    X(gmail_search)                                                                                          \
    X(gmail_send)                                                                                            \
    X(gmail_send_discard)                                                                                    \
    X(gmail_send_new)                                                                                        \
    X(gmail_send_retry)                                                                                      \
    X(gmail_send_undo)                                                                                       \
    X(gmail_send_verify)                                                                                     \
    X(gmail_start)                                                                                           \
    X(gmail_status)                                                                                          \
    X(gmail_thread)                                                                                          \
    X(gmail_trust_sender)                                                                                    \
    X(mail_action_dismiss)                                                                                   \
    X(mail_ai_classify_pass)                                                                                 \
    X(mail_ai_draft)                                                                                         \
    X(mail_ai_folder_dismiss)                                                                                \
    X(mail_ai_quick_replies)                                                                                 \
    X(mail_ai_rewrite)                                                                                       \
    X(mail_ai_summarize)                                                                                     \
    X(mail_ai_text_status)                                                                                   \
    X(mail_alias_delete)                                                                                     \
    X(mail_alias_save)                                                                                       \
    X(mail_aliases)                                                                                          \
    X(mail_attachment_stage)                                                                                 \
    X(mail_attachment_unstage)                                                                               \
    X(mail_bill_dismiss)                                                                                     \
    X(mail_bill_from_text)                                                                                   \
    X(mail_bill_paid)                                                                                        \
    X(mail_bill_set)                                                                                         \
    X(mail_block_sender)                                                                                     \
    X(mail_blocked_senders)                                                                                  \
    X(mail_connect_password)                                                                                 \
    X(mail_contacts)                                                                                         \
    X(mail_custom_folder)                                                                                    \
    X(mail_folder)                                                                                           \
    X(mail_folders)                                                                                          \
    X(mail_followup_clear)                                                                                   \
    X(mail_followup_set)                                                                                     \
    X(mail_forward_files)                                                                                    \
    X(mail_inline_image_load)                                                                                \
    X(mail_inline_image_stage)                                                                               \
    X(mail_invite_reply)                                                                                     \
    X(mail_mark_read)                                                                                        \
    X(mail_move)                                                                                             \
    X(mail_mute)                                                                                             \
    X(mail_prepared_close)                                                                                   \
    X(mail_prepared_open)                                                                                    \
    X(mail_remote_draft_remove)                                                                              \
    X(mail_remote_drafts)                                                                                    \
    X(mail_rename_account)                                                                                   \
    X(mail_rule_apply_now)                                                                                   \
    X(mail_rule_delete)                                                                                      \
    X(mail_rule_save)                                                                                        \
    X(mail_rules)                                                                                            \
    X(mail_send_delay)                                                                                       \
    X(mail_server_search)                                                                                    \
    X(mail_set_send_delay)                                                                                   \
    X(mail_set_signature)                                                                                    \
    X(mail_set_signin_pref)                                                                                  \
    X(mail_set_snooze_sync)                                                                                  \
    X(mail_set_turn)                                                                                         \
    X(mail_signatures)                                                                                       \
    X(mail_signin_copied)                                                                                    \
    X(mail_signin_prefs)                                                                                     \
    X(mail_snooze)                                                                                           \
    X(mail_snooze_sync)                                                                                      \
    X(mail_star)                                                                                             \
    X(mail_subscription_mark)                                                                                \
    X(mail_subscriptions)                                                                                    \
    X(mail_template_delete)                                                                                  \
    X(mail_template_save)                                                                                    \
    X(mail_templates)                                                                                        \
    X(mail_unblock_sender)                                                                                   \
    X(mail_undo)                                                                                             \
    X(mail_unsubscribe)                                                                                      \
    X(outlook_connect)                                                                                       \
    X(tag_conversation)                                                                                      \
    X(tag_create)                                                                                            \
    X(tag_delete)                                                                                            \
    X(tag_rename)                                                                                            \
    X(task_advance)                                                                                          \
    X(task_list)                                                                                             \
    X(task_retry_run)                                                                                        \
    X(task_save)                                                                                             \
    X(task_set_locale)                                                                                       \
    X(task_set_state)

namespace corvella::app::command {

// Turns one row into one function: X(mail_move) becomes `inline QString mail_move() { return
// QStringLiteral("mail_move"); }`. The `#` makes the text from the row's own spelling, so function
// and command name agree letter for letter. A row must therefore be a valid C++ identifier, not a
// keyword, and not `all`, which the array below already takes in this namespace. `inline` lets
// many source files include the header without clashing definitions at link time, and
// QStringLiteral builds the string's data at compile time, so a call does not allocate.
#define CORVELLA_APP_COMMAND(name)                                                                           \
    inline QString name() {                                                                                  \
        return QStringLiteral(#name);                                                                        \
    }
// The helper is passed by name, without parentheses, so it is expanded only once the list has put
// a row behind it. A name listed twice stops the build here, because the same function would be
// defined twice; the array alone would accept it silently. The helper has to be undefined before
// its second definition, as a macro may not be redefined with a different body. That second form
// yields `"mail_move",` for each row: the array's length follows from the list, and the comma
// after the last element is allowed in an initializer.
CORVELLA_APP_COMMANDS(CORVELLA_APP_COMMAND)
#undef CORVELLA_APP_COMMAND

// Every name above, in the list's order.
inline constexpr const char* all[] = {
#define CORVELLA_APP_COMMAND(name) #name,
    CORVELLA_APP_COMMANDS(CORVELLA_APP_COMMAND)
#undef CORVELLA_APP_COMMAND
};

} // namespace corvella::app::command
