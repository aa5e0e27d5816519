/*
 * Checks how commands read arguments that are whole records, such as a send request or a task. The
 * first test sends each record through dispatch and compares the exact fault and which of several
 * faults wins. The second decodes records directly to look at the values, defaults and absent
 * fields that an answer would not show. Small builders give a valid record, and with and without
 * change it, so each case differs from a good record just where it means to. Every dispatched
 * command gets a core with a store of its own, because a record that reads well goes on to its
 * operation.
 */
#include "commands/dispatch.h"
#include "domain/outbox.h"
#include "domain/password.h"
#include "domain/rule.h"
#include "domain/task.h"
#include "host/core.h"
#include "storage/sql.h"
#include "storage/storage.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>
#include <sqlite3.h>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::commands::records_cases {
namespace {

using nlohmann::json;
using namespace domain;

// A new store for every command, copied from one migrated once: the ladder's fifty-odd steps under
// the sanitizers took most of the suite's time, and a copy is the same database at the same version.
storage::Storage fresh_store() {
    // A function static is initialized on the first call and kept for the rest of the process. It
    // serves as the source of the copies and must not be handed out itself, or the rows written by
    // one case would turn up in the later ones.
    static auto migrated = storage::Storage::in_memory();
    // The helper returns a value, so the ASSERT macros, which need a void function, cannot be
    // used. GoogleTest reports the exception as a failure of the running test.
    if (!migrated)
        throw std::runtime_error(migrated.error().message());
    // Each connection opened on ":memory:" has a private database, so this one starts empty and
    // shares nothing with the migrated one or with earlier copies.
    auto copy = storage::open_connection(":memory:", storage::kReadWriteFlags);
    if (!copy)
        throw std::runtime_error(copy.error().message());
    auto copied = migrated->with_connection([&](storage::Connection& db) -> storage::StorageResult<void> {
        // The destination comes first and the source second. Swapped, the call would overwrite the
        // migrated database with the empty one.
        sqlite3_backup* backup = sqlite3_backup_init(copy->get(), "main", db.raw(), "main");
        // SQLite leaves the error of a failed init on the destination connection, which is why the
        // message is taken from the copy and not from db.
        if (backup == nullptr)
            return std::unexpected(storage::last_error(copy->get()));
        // A page count of -1 copies all the pages in a single step.
        sqlite3_backup_step(backup, -1);
        // finish must be called however the step went, because it frees the backup object. It also
        // has to come before the connection is moved away below.
        if (sqlite3_backup_finish(backup) != SQLITE_OK)
            return std::unexpected(storage::last_error(copy->get()));
        return {};
    });
    if (!copied)
        throw std::runtime_error(copied.error().message());
    // Takes the connection over by move. The backup above still needed the handle through
    // copy->get(), so this can only follow it.
    auto storage = storage::Storage::from_connection(std::move(*copy));
    if (!storage)
        throw std::runtime_error(storage.error().message());
    return std::move(*storage);
}

// A wired command whose arguments read reaches its operation, which needs a store.
Answer run(std::string name, json args) {
    // A new core and store for each call, so no case depends on the order of the list or on what
    // an earlier command wrote.
    auto core = std::make_shared<host::Core>(storage::LockFile(-1), fresh_store(), "", "", "", nullptr);
    asio::io_context io;
    auto answer = asio::co_spawn(io, dispatch(core, std::move(name), std::move(args)), asio::use_future);
    // Drives the coroutine to its end while the local core still holds a reference. The future is
    // ready once this returns.
    io.run();
    return answer.get();
}

// Decodes a record without a command around it, so errors come without the "key: " prefix. The
// namespace is written out in full because plain json means the nlohmann type in this file.
template <class T> corvella::json::Read<T> read(const json& value) {
    using corvella::json::decode;
    // The tag carries the wanted type, since overloads cannot be chosen by return type alone. The
    // call is unqualified, so argument-dependent lookup also finds a decode declared in the
    // namespace of T, next to the using-declaration that brings in the general ones.
    return decode(value, std::type_identity<T>{});
}

// Holds the required fields and leaves out attachments, from, sendAt and the reminder. A case that
// removes one field thus gets a "missing field" for that field alone.
json send_request() {
    return {{"operationId", "o"}, {"accountId", "a"}, {"threadId", "t"},     {"replyToMessageId", "m"},
            {"mode", "reply"},    {"to", {"x@y.z"}},  {"cc", json::array()}, {"bcc", json::array()},
            {"subject", "s"},     {"body", "b"}};
}

// The optional username and server are left out, and the cases add them where they matter.
json password_request() {
    return {{"provider", "imap"}, {"label", "L"}, {"color", "blue"}, {"address", "a@b.c"}, {"password", "p"}};
}

// A complete value for the server key of password_request. Each of its five fields is required, so
// nested cases start from here and change one.
json server() {
    return {{"imapHost", "imap.b.c"},
            {"imapPort", 993},
            {"smtpHost", "smtp.b.c"},
            {"smtpPort", 465},
            {"smtpSecurity", "tls"}};
}

// The four required fields alone. The nested repeat, source and action records are patched in by
// the cases.
json task() {
    return {{"id", "t1"}, {"title", "T"}, {"notes", ""}, {"timeZone", "UTC"}};
}

// `base` with the keys of `patch` set as given (null included), one level deep.
json with(json base, const json& patch) {
    // Replaces the value of a key and does not merge into it. To change one field inside server, a
    // case has to pass with(server(), ...) as the new value, or the other four fields would be
    // lost. The base is taken by value, so the caller's record stays as it was.
    for (const auto& [key, value] : patch.items())
        base[key] = value;
    return base;
}

// Erasing a key that is not there does nothing, so a misspelled name would quietly leave the
// record valid. The base must be an object, since erase by key throws on other JSON kinds.
json without(json base, std::initializer_list<const char*> keys) {
    for (auto key : keys)
        base.erase(key);
    return base;
}

// One record sent as the sole argument of a command. reason has no key prefix, because the test
// adds it from key.
struct RecordCase {
    std::string command;
    std::string key;
    json value;
    std::string reason; // empty: reads without fault
};

// The prefix is always the argument key, however deep the fault lies. An imapPort of 70000 inside
// server is reported as "request: invalid value: integer `70000`, expected u16", without naming
// server or imapPort.
TEST(ArgumentRecords, FaultsComeInTheirOrderWithTheArgumentKeyAsPrefix) {
    // Unlike top-level arguments, a record reports a faulty field that is present before a missing
    // one: with accountId gone and to set to 1, the fault is about the integer. Present fields are
    // visited in sorted order, missing ones in field order, so without password and provider the
    // missing one named is provider. sendAt is the exception: it is read last, and a missing
    // subject wins over a sendAt of 5. Integers are held to their width: 300 and 256 exceed the
    // 255 of u8, and 70000 the 65535 of u16.
    const std::vector<RecordCase> cases = {
        // SendRequest: required, defaulted, optional, timing keys read last.
        {"gmail_send", "request", send_request(), ""},
        {"gmail_send", "request", without(send_request(), {"cc"}), "missing field `cc`"},
        {"gmail_send", "request", without(send_request(), {"replyToMessageId"}),
         "missing field `replyToMessageId`"},
        {"gmail_send", "request", with(send_request(), {{"attachments", nullptr}}),
         "invalid type: null, expected a sequence"},
        {"gmail_send", "request", with(send_request(), {{"from", nullptr}, {"sendAt", nullptr}}), ""},
        {"gmail_send", "request", with(send_request(), {{"to", {"a@b.c", nullptr}}}),
         "invalid type: null, expected a string"},
        {"gmail_send", "request", with(without(send_request(), {"subject"}), {{"sendAt", 5}}),
         "missing field `subject`"},
        {"gmail_send", "request", with(send_request(), {{"sendAt", 5}}),
         "invalid type: integer `5`, expected a string"},
        // Keys are visited in byte order: "bcc" sorts before "to".
        {"gmail_send", "request", with(send_request(), {{"to", 1}, {"bcc", 2}}),
         "invalid type: integer `2`, expected a sequence"},
        // A faulty key present wins over a missing required one.
        {"gmail_send", "request", with(without(send_request(), {"accountId"}), {{"to", 1}}),
         "invalid type: integer `1`, expected a sequence"},
        {"gmail_send", "request", json::array(),
         "invalid length 0, expected struct SendRequest with 14 elements"},
        // NewMessageRequest ignores reply keys.
        {"gmail_send_new", "request",
         without(with(send_request(), {{"mode", 5}, {"threadId", 5}}), {"replyToMessageId"}), ""},
        // DraftInput and Draft.
        {"gmail_draft_save",
         "draft",
         {{"accountId", "a"},
          {"threadId", "t"},
          {"body", ""},
          {"mode", "reply"},
          {"to", json::array()},
          {"cc", json::array()},
          {"bcc", json::array()},
          {"subject", ""},
          {"revision", -1}},
         "invalid value: integer `-1`, expected u64"},
        {"gmail_draft_save",
         "draft",
         {{"accountId", "a"},
          {"threadId", "t"},
          {"body", ""},
          {"mode", "reply"},
          {"to", json::array()},
          {"cc", json::array()},
          {"bcc", json::array()},
          {"subject", ""},
          {"revision", 2.5}},
         "invalid type: floating point `2.5`, expected u64"},
        {"save_draft", "draft", {{"accountId", "a"}, {"conversationId", "c"}}, "missing field `account_id`"},
        // PasswordRequest with its Server and Security.
        {"mail_connect_password", "request", password_request(), ""},
        {"mail_connect_password", "request", with(password_request(), {{"server", nullptr}}), ""},
        {"mail_connect_password", "request", with(password_request(), {{"server", json::object()}}),
         "missing field `imapHost`"},
        {"mail_connect_password", "request", without(password_request(), {"password"}),
         "missing field `password`"},
        {"mail_connect_password", "request", without(password_request(), {"password", "provider"}),
         "missing field `provider`"},
        {"mail_connect_password", "request", with(password_request(), {{"username", nullptr}}), ""},
        {"mail_connect_password", "request",
         with(password_request(), {{"server", with(server(), {{"imapPort", 70000}})}}),
         "invalid value: integer `70000`, expected u16"},
        {"mail_connect_password", "request",
         with(password_request(), {{"server", with(server(), {{"imapPort", -1}})}}),
         "invalid value: integer `-1`, expected u16"},
        {"mail_connect_password", "request",
         with(password_request(), {{"server", with(server(), {{"imapPort", 993.0}})}}),
         "invalid type: floating point `993.0`, expected u16"},
        {"mail_connect_password", "request",
         with(password_request(), {{"server", with(server(), {{"imapPort", "993"}})}}),
         "invalid type: string \"993\", expected u16"},
        {"mail_connect_password", "request",
         with(password_request(), {{"server", with(server(), {{"smtpSecurity", "STARTTLS"}})}}),
         "unknown variant `STARTTLS`, expected `tls` or `starttls`"},
        {"mail_connect_password", "request",
         with(password_request(), {{"server", with(server(), {{"smtpSecurity", 1}})}}),
         "invalid type: integer `1`, expected string or map"},
        {"mail_connect_password", "request",
         with(password_request(),
              {{"server", with(server(), {{"smtpSecurity", {{"tls", nullptr}, {"starttls", nullptr}}}})}}),
         "invalid value: map, expected map with a single key"},
        {"mail_connect_password", "request",
         with(password_request(), {{"server", without(server(), {"smtpSecurity"})}}),
         "missing field `smtpSecurity`"},
        {"mail_connect_password", "request",
         with(password_request(), {{"server", without(server(), {"imapHost", "smtpPort"})}}),
         "missing field `imapHost`"},
        {"mail_connect_password", "request", with(password_request(), {{"server", "x"}}),
         "invalid type: string \"x\", expected struct Server"},
        {"mail_connect_password", "request", with(password_request(), {{"server", {"h", 1, "s", 2}}}),
         "invalid length 4, expected struct Server with 5 elements"},
        {"mail_connect_password", "request",
         with(password_request(), {{"server", {"h", 1, "s", 2, "tls", 6}}}),
         "invalid length 6, expected fewer elements in array"},
        // TaskInput and its nested records: every fault under "task".
        {"task_save", "task", task(), ""},
        {"task_save", "task", without(task(), {"notes"}), "missing field `notes`"},
        {"task_save", "task", with(task(), {{"repeat", json::object()}}), "missing field `frequency`"},
        {"task_save", "task", with(task(), {{"repeat", {{"frequency", "daily"}}}}),
         "missing field `interval`"},
        {"task_save", "task", with(task(), {{"repeat", {{"Frequency", "daily"}, {"interval", 1}}}}),
         "missing field `frequency`"},
        {"task_save", "task",
         with(task(), {{"repeat", {{"frequency", "weekly"}, {"interval", 1}, {"weekdays", {1, 300}}}}}),
         "invalid value: integer `300`, expected u8"},
        {"task_save", "task",
         with(task(), {{"repeat", {{"frequency", "weekly"}, {"interval", 1}, {"weekdays", nullptr}}}}),
         "invalid type: null, expected a sequence"},
        {"task_save", "task", with(task(), {{"repeat", {{"frequency", "daily"}, {"interval", -1}}}}),
         "invalid value: integer `-1`, expected u32"},
        {"task_save", "task", with(task(), {{"repeat", {{"frequency", "daily"}, {"interval", 1.0}}}}),
         "invalid type: floating point `1.0`, expected u32"},
        {"task_save", "task",
         with(task(), {{"repeat", {{"frequency", "daily"}, {"interval", 1}, {"monthDay", 256}}}}),
         "invalid value: integer `256`, expected u8"},
        {"task_save", "task",
         with(task(), {{"repeat", {{"frequency", "daily"}, {"interval", 1}, {"count", -1}}}}),
         "invalid value: integer `-1`, expected u32"},
        {"task_save", "task", with(task(), {{"repeat", "daily"}}),
         "invalid type: string \"daily\", expected struct Repeat"},
        {"task_save", "task", with(task(), {{"repeat", {"daily"}}}),
         "invalid length 1, expected struct Repeat with 6 elements"},
        {"task_save", "task", with(task(), {{"source", {{"threadId", "t"}, {"title", "T"}}}}),
         "missing field `excerpt`"},
        {"task_save", "task",
         with(task(),
              {{"action", {{"accountId", "a"}, {"to", json::array()}, {"subject", ""}, {"body", ""}}}}),
         "missing field `locale`"},
        {"task_save", "task",
         with(task(),
              {{"action",
                {{"accountId", "a"},
                 {"to", json::array()},
                 {"subject", ""},
                 {"body", ""},
                 {"locale", "pt-BR"},
                 {"onReply", {{"mode", "Forward"}, {"to", json::array()}, {"subject", ""}, {"body", ""}}}}}}),
         "unknown variant `Forward`, expected `newMessage` or `forward`"},
        {"task_save", "task",
         with(
             task(),
             {{"action",
               {{"accountId", "a"},
                {"to", json::array()},
                {"subject", ""},
                {"body", ""},
                {"locale", "pt-BR"},
                {"onReply",
                 {{"to", json::array()}, {"subject", ""}, {"body", ""}, {"includeAttachments", nullptr}}}}}}),
         "invalid type: null, expected a boolean"},
        // RuleView: only name and action are required; null is a fault for a defaulted key.
        {"mail_rule_save", "rule", {{"name", "N"}, {"action", "read"}}, ""},
        {"mail_rule_save", "rule", json::object(), "missing field `name`"},
        {"mail_rule_save", "rule", {{"name", "N"}}, "missing field `action`"},
        {"mail_rule_save",
         "rule",
         {{"name", "N"}, {"action", "read"}, {"id", nullptr}},
         "invalid type: null, expected a string"},
        {"mail_rule_save",
         "rule",
         {{"name", "N"}, {"action", "read"}, {"fromContains", nullptr}},
         "invalid type: null, expected a string"},
        {"mail_rule_save",
         "rule",
         {{"name", "N"}, {"action", "read"}, {"enabled", nullptr}},
         "invalid type: null, expected a boolean"},
        {"mail_rule_save",
         "rule",
         {{"name", "N"}, {"action", "read"}, {"enabled", "false"}},
         "invalid type: string \"false\", expected a boolean"},
        {"mail_rule_save",
         "rule",
         {{"name", "N"}, {"action", "read"}, {"hasAttachment", 1}},
         "invalid type: integer `1`, expected a boolean"},
        {"mail_rule_save", "rule", {{"name", "N"}, {"action", "read"}, {"accountId", nullptr}}, ""},
    };
    for (const auto& c : cases) {
        // Wraps the record under its argument key, giving for example {"task": {...}}, which is
        // the form dispatch expects.
        auto answer = run(c.command, {{c.key, c.value}});
        // An empty reason promises only that the record reads. The operation then runs on an empty
        // store and may well fail in its own way, so any error other than InvalidArguments passes.
        // The streamed answer.error() is evaluated just when the check fails, and then the answer
        // does hold an error.
        if (c.reason.empty())
            EXPECT_TRUE(answer || answer.error().kind != EngineError::Kind::InvalidArguments)
                << c.command << " " << c.value.dump() << " " << answer.error().field;
        else
            EXPECT_EQ(answer, std::unexpected(EngineError::invalid_arguments(c.key + ": " + c.reason)))
                << c.command << " " << c.value.dump();
    }
}

// Shows what a reader leaves in the fields that were not given. Keeping defaulted and optional
// fields apart matters: null is a fault for a defaulted field, such as enabled, but means absent
// for an optional one, such as accountId.
TEST(ArgumentRecords, DefaultsAndAbsentValues) {
    auto rule = read<rule::RuleView>({{"name", "N"}, {"action", "read"}});
    ASSERT_TRUE(rule);
    // Built from the defaults of the C++ type with just the two required fields set. The
    // comparison then covers every field that takes part in equality.
    rule::RuleView expected_rule;
    expected_rule.name = "N";
    expected_rule.action = "read";
    EXPECT_EQ(*rule, expected_rule);
    // Stated outright as well, because the comparison above would still hold if a default changed
    // in the type and the reader followed it.
    EXPECT_TRUE(rule->enabled);
    EXPECT_EQ(rule->id, "");
    EXPECT_FALSE(rule->account_id);
    // An empty text is a value of its own and must not be turned into an absent account.
    EXPECT_EQ(read<rule::RuleView>({{"name", "N"}, {"action", "read"}, {"accountId", ""}})->account_id, "");
    // The default is true, so only an explicit false shows that the field is read at all.
    EXPECT_FALSE(read<rule::RuleView>({{"name", "N"}, {"action", "read"}, {"enabled", false}})->enabled);

    auto on_reply = read<task::OnReply>({{"to", json::array()}, {"subject", ""}, {"body", ""}});
    ASSERT_TRUE(on_reply);
    // mode was left out. The reader falls back to new_message, whose JSON name is newMessage.
    EXPECT_EQ(on_reply->mode, task::ReplyMode::new_message);
    EXPECT_TRUE(on_reply->cc.empty());
    EXPECT_TRUE(on_reply->include_attachments);
    // One negated "or" holds all three flags to false. include_attachments above is the flag that
    // starts as true.
    EXPECT_FALSE(on_reply->only_with_attachment || on_reply->only_with_pdf || on_reply->auto_send);
    // A variant can also be written as an object with one key and a null value. {"forward": null}
    // reads like the plain text "forward", whereas an object with two keys is refused, as the
    // smtpSecurity case above shows.
    EXPECT_EQ(read<task::ReplyMode>({{"forward", nullptr}}), task::ReplyMode::forward);

    // A null until is the same as leaving it out. A null weekdays is a fault instead, because that
    // field is a defaulted list and not an optional.
    auto repeat = read<task::Repeat>({{"frequency", "weekly"}, {"interval", 1}, {"until", nullptr}});
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->frequency, "weekly");
    EXPECT_EQ(repeat->interval, 1u);
    EXPECT_TRUE(repeat->weekdays.empty());
    EXPECT_FALSE(repeat->month_day || repeat->until || repeat->count);

    // The minimal task must read with its nested records absent, not present and empty. An empty
    // repeat object would fail for want of frequency.
    auto input = read<task::TaskInput>(task());
    ASSERT_TRUE(input);
    EXPECT_FALSE(input->due_date || input->source || input->repeat || input->action || input->action_at);

    auto send = read<outbox::SendRequest>(send_request());
    ASSERT_TRUE(send);
    // Left out, attachments becomes an empty list. Sent as null, it is a fault in the cases above.
    EXPECT_TRUE(send->attachments.empty());
    EXPECT_FALSE(send->from || send->send_at || send->remind_at);

    // Uses the object form of the variant, and the lowest port that fits the type.
    auto server_read =
        read<password::Server>(with(server(), {{"smtpSecurity", {{"starttls", nullptr}}}, {"imapPort", 0}}));
    ASSERT_TRUE(server_read);
    EXPECT_EQ(server_read->smtp_security, password::Security::starttls);
    // The reader checks the range of u16 and nothing more, so a port of 0 is kept as given.
    EXPECT_EQ(server_read->imap_port, 0);

    auto request = read<password::PasswordRequest>(with(password_request(), {{"username", ""}}));
    ASSERT_TRUE(request);
    // The empty username is kept as present. Code that wants to fall back to another name has to
    // test for the empty text as well as for absence.
    EXPECT_EQ(request->username, "");
    EXPECT_FALSE(request->server);

    // A record given by position, in field order; trailing defaulted keys may be left off.
    auto positional = read<task::Repeat>(json::array({"daily", 2}));
    // Read by position, Repeat does not accept two values, although frequency and interval are the
    // only fields that an object must have.
    EXPECT_EQ(positional.error(), "invalid length 2, expected struct Repeat with 6 elements");
    // The values fall to frequency, interval, weekdays, month_day, until and count in turn. The
    // two nulls hold the places of month_day and until, so that the 3 lands in count.
    positional = read<task::Repeat>(json::array({"daily", 2, {1}, nullptr, nullptr, 3}));
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->frequency, "daily");
    EXPECT_EQ(positional->weekdays, std::vector<std::uint8_t>{1});
    EXPECT_FALSE(positional->month_day);
    EXPECT_EQ(positional->count, 3u);
    // Here the optional on_reply at the end is left off, and the six values before it are enough.
    // It must read as absent and not fail on the length.
    auto action = read<task::TaskAction>(json::array({"a", json::array(), json::array(), "s", "b", "en"}));
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->on_reply);
}

} // namespace
} // namespace corvella::commands::records_cases
