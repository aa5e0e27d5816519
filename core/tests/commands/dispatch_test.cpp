/*
 * Checks the command table and the dispatcher against lists written by hand: the command names,
 * the keys each one reads and in what order, which commands answer with a snapshot, and the exact
 * error for missing or wrongly typed arguments. keys_of parses the compact specs, and valid_value
 * and null_reason turn the kind of a key into a passing sample and into the message expected when
 * it is missing or null. The run helper passes a null core, so the tests that use it must end in
 * an argument fault, an unknown name, an unwired command or an operation that needs no core. The
 * locale test builds a real core on an in-memory store instead.
 */
#include "commands/dispatch.h"
#include "commands/table.h"
#include "host/core.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::commands::dispatch_cases {
namespace {

using nlohmann::json;

// Runs one command to completion on the calling thread and returns its answer. The future from
// co_spawn is filled when the coroutine ends, and an exception thrown inside it comes out of
// get(). The core is null, so a wired command whose arguments read well must not be sent through
// here unless its operation leaves the core alone.
Answer run(std::string name, json args) {
    asio::io_context io;
    auto answer = asio::co_spawn(io, dispatch(nullptr, std::move(name), std::move(args)), asio::use_future);
    // Nothing else drives this context, so get() before run() would wait forever.
    io.run();
    return answer.get();
}

// The message holds the key as its prefix, as in "accountId: invalid type: null, expected a
// string", because answers are compared as whole errors and not by kind alone.
EngineError invalid(std::string message) {
    return EngineError::invalid_arguments(std::move(message));
}

// Every command with the keys it reads, in reading order, written down independently of the
// table: "key" a text, "key?" an optional text, "key:kind" another kind ("?" at the end when
// optional), "~key" a key read leniently.
const std::map<std::string, std::string> expected_commands = {
    {"app_set_ai_access", "~server ~token"},
    {"gmail_attachment", "accountId messageId section action"},
    {"gmail_cancel", ""},
    {"gmail_connect", "label color expectedAccountId?"},
    {"gmail_disconnect", "accountId"},
    {"gmail_draft_load", "accountId threadId"},
    {"gmail_draft_save", "draft:DraftInput"},
    {"gmail_mail_rich", "accountId messageId"},
    {"gmail_nudge", ""},
    {"gmail_original", "accountId messageId"},
    {"gmail_refresh", "accountId"},
    {"gmail_search", "query accountId?"},
    {"gmail_select", "accountId"},
    {"gmail_send", "request:SendRequest"},
    {"gmail_send_discard", "operationId"},
    {"gmail_send_new", "request:NewMessageRequest"},
    {"gmail_send_retry", "operationId"},
    {"gmail_send_undo", "operationId"},
    {"gmail_send_verify", "operationId"},
    {"gmail_start", ""},
    {"gmail_status", ""},
    {"gmail_test_send", "accountId"},
    {"gmail_thread", "accountId threadId"},
    {"gmail_trust_sender", "accountId domain"},
    {"load_draft", "accountId conversationId"},
    {"mail_action_dismiss", "actionId"},
    {"mail_ai_classify", ""},
    {"mail_ai_classify_pass", ""},
    {"mail_ai_draft", "accountId threadId notes tone locale"},
    {"mail_ai_folder_dismiss", "accountId messageId"},
    {"mail_ai_quick_replies", "accountId threadId locale"},
    {"mail_ai_rewrite", "text style locale"},
    {"mail_ai_status", ""},
    {"mail_ai_summarize", "accountId threadId locale"},
    {"mail_ai_text_status", ""},
    {"mail_alias_delete", "accountId address"},
    {"mail_alias_save", "accountId address name replyTo signature"},
    {"mail_aliases", ""},
    {"mail_archive", "accountId threadId anchor?"},
    {"mail_attachment_stage", "name mime data"},
    {"mail_attachment_unstage", "id"},
    {"mail_bill_dismiss", "accountId messageId dismissed:flag"},
    {"mail_bill_from_text", "accountId messageId sentAt text"},
    {"mail_bill_paid", "accountId messageId paid:flag"},
    {"mail_bill_set", "accountId messageId amount? due?"},
    {"mail_block_sender", "address"},
    {"mail_blocked_senders", ""},
    {"mail_connect_password", "request:PasswordRequest"},
    {"mail_contacts", ""},
    {"mail_custom_folder", "accountId folder"},
    {"mail_folder", "role"},
    {"mail_folders", "accountId"},
    {"mail_followup_clear", "accountId messageId"},
    {"mail_followup_set", "accountId threadId messageId dueAt"},
    {"mail_forward_files", "accountId messageId sections:texts?"},
    {"mail_inline_image_load", "cid"},
    {"mail_inline_image_stage", "data"},
    {"mail_invite_reply", "accountId messageId answer"},
    {"mail_mark_read", "accountId threadId"},
    {"mail_move", "accountId threadId source target anchor? subject?"},
    {"mail_mute", "accountId threadId on:flag"},
    {"mail_prepared_close", "id state"},
    {"mail_prepared_open", "id"},
    {"mail_remote_draft_remove", "accountId messageId"},
    {"mail_remote_drafts", ""},
    {"mail_rename_account", "accountId label"},
    {"mail_rule_apply_now", "id"},
    {"mail_rule_delete", "id"},
    {"mail_rule_save", "rule:RuleView"},
    {"mail_rules", ""},
    {"mail_send_delay", ""},
    {"mail_server_search", "query accountId?"},
    {"mail_set_send_delay", "seconds:count"},
    {"mail_set_signature", "accountId text inReplies:flag"},
    {"mail_set_signin_pref", "key on:flag"},
    {"mail_set_snooze_sync", "on:flag"},
    {"mail_set_turn", "accountId threadId turn? anchor"},
    {"mail_signatures", ""},
    {"mail_signin_copied", "accountId messageId threadId"},
    {"mail_signin_prefs", ""},
    {"mail_snooze", "accountId threadId anchor until?"},
    {"mail_snooze_sync", ""},
    {"mail_star", "accountId threadId on:flag"},
    {"mail_subscription_mark", "accountId key organized:flag? notNewsletter:flag?"},
    {"mail_subscriptions", ""},
    {"mail_template_delete", "id"},
    {"mail_template_save", "id? name body"},
    {"mail_templates", ""},
    {"mail_unblock_sender", "address"},
    {"mail_undo", "actionId"},
    {"mail_unsubscribe", "accountId key method"},
    {"outlook_connect", "label color expectedAccountId?"},
    {"save_draft", "draft:Draft"},
    {"tag_conversation", "tagId accountId threadId on:flag"},
    {"tag_create", "id name"},
    {"tag_delete", "id"},
    {"tag_rename", "id name"},
    {"task_advance", "id kind"},
    {"task_dismiss_reminder", "id"},
    {"task_list", ""},
    {"task_retry_run", "id dueDate"},
    {"task_save", "task:TaskInput"},
    {"task_set_locale", "locale"},
    {"task_set_state", "id state"},
    {"task_snooze", "id remindAt"},
};

// One word of a spec once parsed: "notNewsletter:flag?" gives the name notNewsletter, the kind
// flag and optional set.
struct Key {
    std::string name;
    std::string kind; // "text", "flag", "count", "texts", a record's name, or "lenient"
    bool optional = false;
};

// Splits a spec on whitespace and keeps the order of its words, which the table test then compares
// index by index. An empty spec, as for a command without arguments, gives an empty list.
std::vector<Key> keys_of(const std::string& spec) {
    std::vector<Key> keys;
    std::istringstream words(spec);
    // Extraction skips runs of whitespace and yields no empty word, so front() and back() below
    // have a character to look at.
    for (std::string word; words >> word;) {
        Key key;
        // A lenient key counts as optional, which makes the loops over required keys pass it by:
        // leaving it out or sending a wrong kind is no fault.
        if (word.front() == '~') {
            keys.push_back({word.substr(1), "lenient", true});
            continue;
        }
        // The question mark has to come off before the split at the colon. Otherwise
        // "organized:flag?" would give the kind "flag?", for which there is no sample.
        if (word.back() == '?') {
            key.optional = true;
            word.pop_back();
        }
        // Without a colon find returns npos, and substr(0, npos) takes the whole word, so "query"
        // keeps its full name.
        auto colon = word.find(':');
        key.name = word.substr(0, colon);
        // The npos case needs its own branch: npos + 1 wraps to 0, and the kind would become the
        // whole word instead of "text".
        key.kind = colon == std::string::npos ? "text" : word.substr(colon + 1);
        keys.push_back(key);
    }
    return keys;
}

// Gives a value that reads without fault for its kind, so that a test can break one key and be
// sure that any fault comes from that key. Record samples carry the required fields, and a field
// newly required by a reader has to be added here too.
json valid_value(const std::string& kind) {
    if (kind == "text")
        return "v";
    if (kind == "flag")
        return true;
    if (kind == "count")
        return 5;
    if (kind == "texts")
        return json::array();
    // A braced list whose elements are all pairs starting with a string becomes a JSON object. The
    // empty lists are spelled json::array() because a bare {} would become null, which these
    // fields refuse.
    if (kind == "SendRequest")
        return {{"operationId", "o"}, {"accountId", "a"},    {"threadId", "t"},     {"replyToMessageId", "m"},
                {"mode", "reply"},    {"to", json::array()}, {"cc", json::array()}, {"bcc", json::array()},
                {"subject", "s"},     {"body", "b"}};
    if (kind == "NewMessageRequest")
        return {{"operationId", "o"},   {"accountId", "a"}, {"to", json::array()}, {"cc", json::array()},
                {"bcc", json::array()}, {"subject", "s"},   {"body", "b"}};
    if (kind == "DraftInput")
        return {{"accountId", "a"},     {"threadId", "t"},     {"body", ""},
                {"mode", "reply"},      {"to", json::array()}, {"cc", json::array()},
                {"bcc", json::array()}, {"subject", ""},       {"revision", 1}};
    // This record names its fields with underscores, while DraftInput above uses accountId and
    // threadId. The two samples are not interchangeable.
    if (kind == "Draft")
        return {{"account_id", "a"},    {"conversation_id", "c"},
                {"body", ""},           {"reply_mode", "reply"},
                {"to", json::array()},  {"cc", json::array()},
                {"bcc", json::array()}, {"subject", ""},
                {"revision", 1},        {"updated_at", "2025-01-31T09:05:00Z"}};
    if (kind == "PasswordRequest")
        return {
            {"provider", "imap"}, {"label", "L"}, {"color", "blue"}, {"address", "a@b.c"}, {"password", "p"}};
    if (kind == "TaskInput")
        return {{"id", "t1"}, {"title", "T"}, {"notes", ""}, {"timeZone", "America/Sao_Paulo"}};
    if (kind == "RuleView")
        return {{"name", "N"}, {"action", "read"}};
    // ADD_FAILURE marks the test as failed and lets it go on, so a kind added to the list without
    // a sample is reported by name instead of passing as null.
    ADD_FAILURE() << "no sample for " << kind;
    return nullptr;
}

// Gives the part of the message after "key: ". A missing key and an explicit null are reported
// with the same words, so one function serves both. Kinds that are not named fall through to the
// record form: "RuleView" gives "expected struct RuleView". The kind "texts" has no branch because
// its one use in the list is optional, and null there means absent.
std::string null_reason(const std::string& kind) {
    if (kind == "text")
        return "invalid type: null, expected a string";
    if (kind == "flag")
        return "invalid type: null, expected a boolean";
    if (kind == "count")
        return "invalid type: null, expected u64";
    return "invalid type: null, expected struct " + kind;
}

// Fills in the optional keys as well as the required ones. Lenient keys are left out, since
// valid_value has no sample for them and would record a failure. Starting from json::object()
// makes a command without keys send {} and not null.
json all_valid(const std::vector<Key>& keys) {
    json args = json::object();
    for (const Key& key : keys)
        if (key.kind != "lenient")
            args[key.name] = valid_value(key.kind);
    return args;
}

// Compares both ways. Each table entry must be in the list under a name not seen before, and both
// sides must count 105, so a command added to or dropped from just one of them fails here.
TEST(CommandTable, HoldsExactlyTheCommandsWithTheirKeysInReadingOrder) {
    // std::map silently drops a repeated name from its initializer, so a name written twice in the
    // list would show up as a count below 105.
    ASSERT_EQ(expected_commands.size(), 105u);
    std::set<std::string> in_table;
    for (const Command& command : command_table()) {
        // insert() returns false in second when the name is already present, which means the table
        // holds two entries of that name.
        EXPECT_TRUE(in_table.insert(std::string(command.name)).second) << "twice: " << command.name;
        auto expected = expected_commands.find(std::string(command.name));
        // An ASSERT, because the iterator is dereferenced on the next line.
        ASSERT_NE(expected, expected_commands.end()) << "unexpected command " << command.name;
        auto keys = keys_of(expected->second);
        // The sizes must agree before the loop indexes both lists with the same counter.
        ASSERT_EQ(command.keys.size(), keys.size()) << command.name;
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(command.keys[i], keys[i].name) << command.name;
    }
    // Closes the comparison: 105 distinct names, each found in a list of 105, leave no listed
    // command out of the table.
    EXPECT_EQ(in_table.size(), 105u);
}

// Both sets are compared whole, so a command that gains the snapshot flag fails the test just as
// one that loses it does.
TEST(CommandTable, SnapshotAnswersAreTheTwentyNineOfTheDispatcher) {
    const std::set<std::string> expected = {"gmail_start",
                                            "gmail_status",
                                            "gmail_select",
                                            "gmail_connect",
                                            "outlook_connect",
                                            "mail_connect_password",
                                            "gmail_refresh",
                                            "gmail_test_send",
                                            "gmail_disconnect",
                                            "mail_rename_account",
                                            "mail_archive",
                                            "mail_star",
                                            "mail_snooze",
                                            "mail_undo",
                                            "mail_action_dismiss",
                                            "mail_set_turn",
                                            "mail_followup_set",
                                            "mail_followup_clear",
                                            "tag_create",
                                            "tag_rename",
                                            "tag_delete",
                                            "tag_conversation",
                                            "mail_bill_set",
                                            "mail_bill_paid",
                                            "mail_bill_dismiss",
                                            "mail_bill_from_text",
                                            "mail_subscription_mark",
                                            "mail_ai_folder_dismiss",
                                            "mail_ai_classify"};
    // A set would hide a repeated table entry. The table test above is the one that catches
    // repeats.
    std::set<std::string> found;
    for (const Command& command : command_table())
        if (command.answers_snapshot)
            found.insert(std::string(command.name));
    EXPECT_EQ(found, expected);
}

// The list is kept in a local so that the iterator from find and the end() it is compared with
// belong to the same range.
bool is_unwired(std::string_view name) {
    auto unwired = unwired_commands();
    return std::ranges::find(unwired, name) != unwired.end();
}

// For every command: {} names the first required key; leaving out each required key alone names
// that key; with every key valid the operation is reached.
TEST(Dispatch, ReportsTheFirstMissingKeyOfEveryCommand) {
    // Works from the handwritten list and not from the table, so the keys expected in the messages
    // do not depend on the code under test.
    for (const auto& [name, spec] : expected_commands) {
        SCOPED_TRACE(name);
        auto keys = keys_of(spec);
        // Optional keys are passed over, wherever they stand. For mail_template_save, read as "id?
        // name body", the first required key is name.
        auto first_required = std::ranges::find_if(keys, [](const Key& k) { return !k.optional; });

        // With no required key, {} already reads without fault and a wired command would go on to
        // its operation with the null core. Only unwired commands are therefore run in this
        // branch.
        if (first_required == keys.end()) {
            if (is_unwired(name)) {
                EXPECT_EQ(run(name, json::object()), std::unexpected(EngineError::command("unsupported")));
            }
        } else {
            // Here all keys are missing at once, and the answer must name the first required one
            // alone. mail_move, for example, must answer with accountId and not with threadId,
            // source or target.
            auto empty = run(name, json::object());
            EXPECT_EQ(empty, std::unexpected(
                                 invalid(first_required->name + ": " + null_reason(first_required->kind))));
        }

        for (const Key& left_out : keys) {
            if (left_out.optional)
                continue;
            // The arguments are rebuilt for each key, so a key erased in one round is back in the
            // next. Only one key is ever at fault: mail_star without on must answer "on: invalid
            // type: null, expected a boolean".
            json args = all_valid(keys);
            args.erase(left_out.name);
            EXPECT_EQ(run(name, args),
                      std::unexpected(invalid(left_out.name + ": " + null_reason(left_out.kind))))
                << "without " << left_out.name;
            // Sets the erased key to null and expects the same answer, which holds the reader to
            // treating null and missing alike for required keys.
            args[left_out.name] = nullptr;
            EXPECT_EQ(run(name, args),
                      std::unexpected(invalid(left_out.name + ": " + null_reason(left_out.kind))))
                << left_out.name << " null";
        }

        // The arguments are complete here, so a wired command would start its operation on the
        // null core.
        if (is_unwired(name)) {
            EXPECT_EQ(run(name, all_valid(keys)), std::unexpected(EngineError::command("unsupported")));
        }
    }
}

// Pins the list that is_unwired relies on. Marking a command as unwired means changing the count
// here on purpose, and it also opens the branches of the test above that expect "unsupported".
TEST(Dispatch, UnwiredCommandsAreListedInOnePlace) {
    auto unwired = unwired_commands();
    EXPECT_EQ(unwired.size(), 0u); // shrinks as operations are wired
    EXPECT_FALSE(is_unwired("task_set_locale"));
    EXPECT_FALSE(is_unwired("mail_ai_text_status"));
    EXPECT_FALSE(is_unwired("gmail_status"));
    EXPECT_FALSE(is_unwired("mail_set_signature"));
    // The size check is an EXPECT, so this loop still runs after it fails. A listed name that is
    // no command would match nothing in is_unwired, and this reports it.
    for (auto name : unwired)
        EXPECT_TRUE(expected_commands.contains(std::string(name))) << name;
}

// Calls the real operation and reads the setting back from the store, since the answer alone does
// not show what was stored.
TEST(Dispatch, SetLocaleStoresItsFirstSixteenCharacters) {
    auto storage = storage::Storage::in_memory();
    ASSERT_TRUE(storage);
    // The store is moved into the core, so from here on it is reached through core->storage.
    auto core = std::make_shared<host::Core>(storage::LockFile(-1), std::move(*storage), "", "", "", nullptr);
    // Like run, but with one core for all calls, so what one call stores is there for the next.
    // The io_context is new each time because one whose run() has returned for lack of work is
    // stopped and would need a restart.
    auto set = [&](json args) {
        asio::io_context io;
        auto answer =
            asio::co_spawn(io, dispatch(core, "task_set_locale", std::move(args)), asio::use_future);
        io.run();
        return answer.get();
    };
    // The twenty letters are cut after p, the sixteenth. An é takes two bytes in UTF-8, so a cut
    // at 16 bytes would keep just eight of them. The empty locale is stored as an empty text and
    // not refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"pt-BR", "pt-BR"},
        {"", ""},
        {"abcdefghijklmnopqrst", "abcdefghijklmnop"},
        {"ééééééééééééééééé", "éééééééééééééééé"}, // characters, not bytes
    };
    for (const auto& [given, stored] : cases) {
        EXPECT_EQ(set({{"locale", given}}), "null");
        // setting() gives a result around an optional. value_or turns a storage error into an
        // absent value, which equals no text, not even the empty one, so an error cannot pass for
        // the empty case.
        EXPECT_EQ(core->storage.setting("locale").value_or(std::nullopt), stored) << given;
    }
    // A wrong kind is refused while the arguments are read, before anything is written.
    EXPECT_EQ(set({{"locale", 5}}),
              std::unexpected(invalid("locale: invalid type: integer `5`, expected a string")));
    // The store must still hold the value of the last case in the loop, which shows that the
    // refused call changed nothing.
    EXPECT_EQ(core->storage.setting("locale").value_or(std::nullopt), "éééééééééééééééé");
}

// The names are near misses of real ones: other case, a space or line break at an end, a last
// letter changed or cut off. Lookup must match exactly, without trimming or folding case, and the
// error must carry the name unaltered.
TEST(Dispatch, UnknownNamesAreAnsweredWithTheNameAsPassed) {
    for (std::string name : {"", "Gmail_status", "gmail_status ", " gmail_status", "mail_folderz", "gmail_",
                             "mail_ai_classify_pas", "GMAIL_STATUS", "gmail_status\n"}) {
        // Arguments that would fail for a known command are never read for an unknown one.
        EXPECT_EQ(run(name, json{{"accountId", 7}}), std::unexpected(EngineError::unknown_command(name)))
            << name;
    }
}

// One call and the fault expected from reading its arguments. args stands for the whole argument
// value and need not be an object, and message includes the key prefix.
struct ArgumentCase {
    std::string command;
    json args;
    std::string message; // empty: the arguments read without fault
};

// Top-level keys are read one by one in the order of the handler, and the first fault ends the
// reading. mail_move given only threadId 5 therefore complains about the missing accountId,
// although threadId is the key with a wrong value.
TEST(Dispatch, ReadsTopLevelArgumentsInTheFaultOrder) {
    // An integer out of range is an invalid value, while a different JSON kind is an invalid type.
    // For the unsigned count, -5 is an invalid value, but 2.0 is an invalid type even though it is
    // a whole number, because the parser keeps it as a floating point value.
    const std::vector<ArgumentCase> cases = {
        // Any JSON value is an argument object; one that is not an object has no keys.
        {"mail_subscriptions", json::array({1, 2}), ""},
        {"mail_subscriptions", 5, ""},
        {"gmail_refresh", json::array({1, 2}), "accountId: invalid type: null, expected a string"},
        {"mail_star", nullptr, "accountId: invalid type: null, expected a string"},
        {"mail_star", "accountId", "accountId: invalid type: null, expected a string"},
        // Kinds of a wrong value.
        {"gmail_refresh", {{"accountId", 7}}, "accountId: invalid type: integer `7`, expected a string"},
        {"gmail_refresh",
         {{"accountId", true}},
         "accountId: invalid type: boolean `true`, expected a string"},
        {"gmail_refresh", {{"accountId", -3}}, "accountId: invalid type: integer `-3`, expected a string"},
        {"gmail_refresh",
         {{"accountId", json::array()}},
         "accountId: invalid type: sequence, expected a string"},
        {"gmail_refresh", {{"accountId", json::object()}}, "accountId: invalid type: map, expected a string"},
        {"gmail_refresh", {{"AccountId", "a"}}, "accountId: invalid type: null, expected a string"},
        {"mail_folders", {{"accountId", ""}}, ""},
        {"mail_set_snooze_sync", {{"on", 1}}, "on: invalid type: integer `1`, expected a boolean"},
        {"mail_set_snooze_sync", {{"on", "true"}}, "on: invalid type: string \"true\", expected a boolean"},
        {"mail_star",
         {{"accountId", "a"}, {"threadId", "t"}, {"on", "true"}},
         "on: invalid type: string \"true\", expected a boolean"},
        // The unsigned count: out of range, fractional, other kinds.
        {"mail_set_send_delay", {{"seconds", -5}}, "seconds: invalid value: integer `-5`, expected u64"},
        {"mail_set_send_delay", {{"seconds", -1}}, "seconds: invalid value: integer `-1`, expected u64"},
        {"mail_set_send_delay",
         {{"seconds", 1.5}},
         "seconds: invalid type: floating point `1.5`, expected u64"},
        {"mail_set_send_delay",
         {{"seconds", 2.0}},
         "seconds: invalid type: floating point `2.0`, expected u64"},
        {"mail_set_send_delay", {{"seconds", "10"}}, "seconds: invalid type: string \"10\", expected u64"},
        // (The values that read, 0 and 2^64 - 1, are in the outbox's own command tests: the command
        // is wired and needs a store.)
        // Optional values: null or missing is absent; any other wrong kind is a fault.
        {"gmail_search", {{"query", "a"}, {"accountId", nullptr}}, ""},
        {"mail_snooze",
         {{"accountId", "a"}, {"threadId", "t"}, {"anchor", "x"}, {"until", 5}},
         "until: invalid type: integer `5`, expected a string"},
        {"mail_subscription_mark",
         {{"accountId", "a"}, {"key", "k"}, {"organized", "yes"}},
         "organized: invalid type: string \"yes\", expected a boolean"},
        // The optional list of texts.
        {"mail_forward_files", {{"accountId", "a"}, {"messageId", "m"}}, ""},
        {"mail_forward_files", {{"accountId", "a"}, {"messageId", "m"}, {"sections", nullptr}}, ""},
        {"mail_forward_files",
         {{"accountId", "a"}, {"messageId", "m"}, {"sections", json::array({"2", 3})}},
         "sections: invalid type: integer `3`, expected a string"},
        {"mail_forward_files",
         {{"accountId", "a"}, {"messageId", "m"}, {"sections", "2"}},
         "sections: invalid type: string \"2\", expected a sequence"},
        // Reading order decides which fault is reported.
        {"mail_move", {{"threadId", 5}}, "accountId: invalid type: null, expected a string"},
        {"mail_move",
         {{"accountId", "a"}, {"threadId", "t"}},
         "source: invalid type: null, expected a string"},
        {"mail_set_turn",
         {{"accountId", "a"}, {"threadId", "t"}, {"turn", 3}},
         "turn: invalid type: integer `3`, expected a string"},
        {"mail_set_turn",
         {{"accountId", "a"}, {"threadId", "t"}},
         "anchor: invalid type: null, expected a string"},
        // Extra keys change nothing.
        {"gmail_refresh", {{"accountId", "x"}, {"other", json::object()}, {"id2", 5}}, ""},
        // A record given as something other than an object.
        {"gmail_send",
         {{"request", "x"}},
         "request: invalid type: string \"x\", expected struct SendRequest"},
        {"task_save", {{"task", 1}}, "task: invalid type: integer `1`, expected struct TaskInput"},
    };
    for (const auto& c : cases) {
        // A fault is answered before any operation runs: only the reading is checked, so no
        // operation needs a store here.
        const auto* command = find_command(c.command);
        // The entry is dereferenced on the next line, so a misspelled command in the cases must
        // stop the test here.
        ASSERT_NE(command, nullptr) << c.command;
        // check reads the arguments without starting the operation and returns the fault, or
        // nothing when they read well. This is what allows the fault-free rows to be tested
        // without a store.
        auto fault = command->check(command, c.args);
        if (c.message.empty()) {
            EXPECT_EQ(fault, std::nullopt) << c.command << " " << c.args.dump();
        } else {
            EXPECT_EQ(fault, std::optional(invalid(c.message))) << c.command << " " << c.args.dump();
        }
        // Goes through dispatch as well wherever no operation can start: the arguments are at
        // fault, or the command is not wired. A wired command with good arguments would run on the
        // null core.
        if (!c.message.empty() || !command->wired) {
            // An empty message gets this far only for an unwired command, so "unsupported" is the
            // answer to expect in that case.
            EXPECT_EQ(
                run(c.command, c.args),
                std::unexpected(c.message.empty() ? EngineError::command("unsupported") : invalid(c.message)))
                << c.command << " " << c.args.dump();
        }
    }
    // The access of the hosted AI service is read leniently and never fails.
    EXPECT_EQ(run("app_set_ai_access", {{"server", 5}, {"token", nullptr}}), Answer("true"));
    // An array has no keys, so server and token are both absent here, and the answer stays the
    // same as for values of the wrong kind.
    EXPECT_EQ(run("app_set_ai_access", json::array()), Answer("true"));
}

} // namespace
} // namespace corvella::commands::dispatch_cases
