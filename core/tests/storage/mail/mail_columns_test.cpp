/*
 * Checks how a mail record is turned into columns of the messages table and decoded from them
 * again. Records go in through apply_mail_batch and come back through thread_mail, while raw SQL
 * looks at the stored text in between or damages it. The fixture prepares the account and its
 * INBOX scope before each test, so a test can write at once. Many queries here have no WHERE
 * clause and rely on the table holding a single row, which is why rows are deleted before another
 * record is written.
 */
#include "support.h"

#include <gtest/gtest.h>

namespace corvella::storage::testing {
namespace {

using domain::MailRecord;

// Fills the optional parts of a record and picks values that are easy to lose: quotes and accents
// in names, an empty name, a control character in the body, and the largest 64-bit and 32-bit
// unsigned numbers as attachment size and invite sequence. A decoder that went through signed or
// floating-point numbers would change those two.
MailRecord full_record() {
    MailRecord r = message("m1", "t1", 42);
    r.to = {{"Bia \"B\"", "bia@example.com"}, {"", "c@example.com"}};
    r.cc = {{"Çé", "d@example.com"}};
    r.reply_to = {{"R", "r@example.com"}};
    r.body = "linha 1\nlinha\t2 \x01";
    r.segments = R"([{"kind":"text", "t":1}])"; // kept byte for byte, spaces included
    r.attachments = {{"2", "nota.pdf", "application/pdf", 18446744073709551615u, "base64", false},
                     {"3", "img.png", "image/png", 10, "base64", true}};
    r.references = {"<a@x>", "<b@x>"};
    r.quoted = "> antes";
    r.rfc_message_id = "<m1@x>";
    r.signature = "--\nAna";
    r.layout = "designed";
    r.rich = domain::MailRich{"<p>oi</p>", {"pixel.example"}, 3};
    r.list = domain::MailList{{"<mailto:u@x>", "<https://x/u>"}, "news.x", "News", true};
    r.sender_auth = "verified";
    domain::invite::Invite invite;
    invite.method = "REQUEST";
    invite.uid = "u1";
    invite.sequence = 4294967295u;
    invite.summary = "Reunião";
    invite.start = "2025-01-20T10:00:00Z";
    invite.organizer = domain::invite::Person{"Ana", "ana@example.com"};
    invite.attendees = {{"Bia", "bia@example.com", "ACCEPTED"}};
    invite.lines.dtstart = "DTSTART:20250120T100000Z";
    r.invite = invite;
    r.category = "updates";
    r.truncated = true;
    r.author_self = true;
    return r;
}

class MailColumns : public MailStore {
protected:
    void SetUp() override {
        add_account();
        begin("INBOX");
    }
    // ASSERT_TRUE leaves only this helper when it fails; the calling test is marked failed but
    // keeps running, so later expectations may fail as a consequence.
    void write(const MailRecord& record) {
        auto written = store().apply_mail_batch("a1", "INBOX", "7", {record}, std::nullopt, "1");
        ASSERT_TRUE(written) << written.error().message();
    }
    // Returns the error instead of asserting, because some tests expect decoding to fail and
    // because ASSERT macros need a function returning void. With no row it gives a default record
    // after the size expectation has failed, so front() is not called on an empty list.
    StorageResult<MailRecord> read_back() {
        auto read = store().thread_mail("a1", "t1");
        if (!read)
            return std::unexpected(read.error());
        EXPECT_EQ(read->size(), 1u);
        return read->empty() ? MailRecord{} : read->front();
    }
};

TEST_F(MailColumns, JsonColumnsAreCompactWithKeysInTheirFixedOrder) {
    write(full_record());
    // Pairs of an SQL expression and its exact text. Absent invite fields are written as null
    // rather than left out. The last entry joins five columns with ||, which yields NULL if one of
    // them is NULL, so it also shows that each is set: the two trailing 1s are list_one_click and
    // list_read.
    const std::pair<std::string, std::string> columns[] = {
        {"to_json",
         R"([{"name":"Bia \"B\"","address":"bia@example.com"},{"name":"","address":"c@example.com"}])"},
        {"cc_json", R"([{"name":"Çé","address":"d@example.com"}])"},
        {"reply_to_json", R"([{"name":"R","address":"r@example.com"}])"},
        {"attachments_json",
         R"([{"section":"2","name":"nota.pdf","mime":"application/pdf","size":18446744073709551615,)"
         R"("encoding":"base64","inline":false},{"section":"3","name":"img.png","mime":"image/png","size":10,)"
         R"("encoding":"base64","inline":true}])"},
        {"references_json", R"(["<a@x>","<b@x>"])"},
        {"list_unsubscribe", R"(["<mailto:u@x>","<https://x/u>"])"},
        {"view_json", R"({"cleanedLinks":3,"trackers":["pixel.example"]})"},
        {"segments_json", R"([{"kind":"text", "t":1}])"},
        {"invite_json",
         R"({"method":"REQUEST","uid":"u1","sequence":4294967295,"summary":"Reunião","start":"2025-01-20T10:00:00Z",)"
         R"("end":null,"allDay":false,"timeZone":null,"location":null,"description":null,"conference":null,)"
         R"("organizer":{"name":"Ana","address":"ana@example.com"},)"
         R"("attendees":[{"name":"Bia","address":"bia@example.com","status":"ACCEPTED"}],"recurring":false,)"
         R"("lines":{"dtstart":"DTSTART:20250120T100000Z","dtend":null,"organizer":null,"recurrenceId":null}})"},
        {"view_html || list_id || list_name || list_one_click || list_read", "<p>oi</p>news.xNews11"},
    };
    for (const auto& [column, expected] : columns)
        EXPECT_EQ(scalar("SELECT " + column + " FROM messages"), expected) << column;
}

TEST_F(MailColumns, AControlCharacterIsEscapedAsRfc8259Requires) {
    MailRecord r = message("m1", "t1", 1);
    r.to = {{"a\"b\\c\n\x01\x7f", "x"}};
    write(r);
    EXPECT_EQ(scalar("SELECT to_json FROM messages"),
              "[{\"name\":\"a\\\"b\\\\c\\n\\u0001\x7f\",\"address\":\"x\"}]");
}

TEST_F(MailColumns, AWrittenRecordReadsBackEqualWithoutItsRichView) {
    MailRecord original = full_record();
    write(original);
    auto read = read_back();
    ASSERT_TRUE(read) << read.error().message();
    MailRecord expected = original;
    // thread_mail leaves the rich view out, so it is cleared here before the whole records are
    // compared; mail_rich is the call that reads it.
    expected.rich.reset();
    EXPECT_EQ(*read, expected);

    // Absent optional values and empty lists survive too.
    sql("DELETE FROM messages");
    MailRecord plain = message("m1", "t1", 0);
    write(plain);
    // quote() turns a NULL column into the text NULL; without it the whole concatenation would be
    // NULL. Absent optional values are stored as NULL, but an empty reference list is stored as
    // [].
    EXPECT_EQ(scalar("SELECT quote(list_unsubscribe) || quote(view_json) || quote(invite_json) || "
                     "references_json FROM messages"),
              "NULLNULLNULL[]");
    EXPECT_EQ(read_back().value(), plain);

    // A list with neither id nor unsubscribe targets is written but reads back absent.
    sql("DELETE FROM messages");
    MailRecord bare_list = plain;
    // The name and the one-click flag are set, yet they do not keep the list alive by themselves:
    // decoding needs an id or at least one unsubscribe target.
    bare_list.list = domain::MailList{{}, std::nullopt, "Lost", true};
    write(bare_list);
    EXPECT_EQ(read_back().value().list, std::nullopt);
}

// One way of damaging a stored row and what reading it must give. For a row that still decodes,
// error_part is empty and is not looked at.
struct RowCase {
    const char* name;
    const char* assignments; // SET clause applied to the stored row
    bool fails;
    const char* error_part; // part of the error text when it fails
};

// Addresses, attachments, references and the uid are strict: one bad value fails the whole read,
// mostly with the column or key in the error. Segments, invite and list details are forgiving and
// fall back to an absent or default value. Some cases sit right at a limit: 4294967296 is one more
// than a 32-bit uid can hold, and x'35' is the byte of the character 5 but has blob type, so the
// body is refused for its type. The cast of x'ff' gives it text type, so it is the UTF-8 check
// that fails.
TEST_F(MailColumns, DecodingForgivesSomeColumnsAndFailsOnOthers) {
    const RowCase cases[] = {
        {"bare text address", R"(to_json = '["x@y"]')", false, ""},
        {"array address", R"(to_json = '[["N","x@y"]]')", false, ""},
        {"object with extra keys", R"(to_json = '[{"address":"x@y","name":"N","z":1}]')", false, ""},
        {"object without address", R"(to_json = '[{"name":"N"}]')", true,
         "data did not match any variant of untagged enum Stored"},
        {"object with a repeated key", R"(to_json = '[{"name":"N","address":"a","address":"b"}]')", true,
         "data did not match any variant of untagged enum Stored"},
        {"array of three", R"(cc_json = '[["a","b","c"]]')", true, "untagged enum Stored"},
        {"address list as object", R"(to_json = '{"name":"N","address":"a"}')", true, "to_json"},
        {"to_json as number", "to_json = 5", true, "to_json"},
        {"NULL segments", "segments_json = NULL", false, ""},
        {"non-JSON segments", "segments_json = 'not json'", false, ""},
        {"NULL references", "references_json = NULL", false, ""},
        {"references not texts", "references_json = '[1]'", true, "references_json"},
        {"attachment without inline",
         R"(attachments_json = '[{"section":"1","name":"","mime":"a","size":1,"encoding":"b"}]')", true,
         "inline"},
        {"negative attachment size",
         R"(attachments_json = '[{"section":"1","name":"","mime":"a","size":-1,"encoding":"b","inline":true}]')",
         true, "size"},
        {"trailing characters", "reply_to_json = '[] x'", true, "reply_to_json"},
        {"empty invite object", "invite_json = '{}'", false, ""},
        {"invite not JSON", "invite_json = 'nope'", false, ""},
        {"list name not text", R"(list_id = 'l', list_name = x'00')", false, ""},
        {"one-click as text", R"(list_id = 'l', list_one_click = 'x')", false, ""},
        {"uid out of range", "remote_uid = 4294967296", true, "remote_uid"},
        {"uid NULL", "remote_uid = NULL", true, "remote_uid"},
        {"truncated as text", "truncated = 'x'", true, "truncated"},
        {"body as blob", "body = x'35'", true, "body"},
        {"subject NULL", "subject = NULL", false, ""},
        {"subject not UTF-8", "subject = CAST(x'ff' AS TEXT)", true, "UTF-8"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly written row, so the damage of one case cannot reach the
        // next.
        sql("DELETE FROM messages");
        write(message("m1", "t1", 1));
        sql(std::string("UPDATE messages SET ") + c.assignments);
        auto read = read_back();
        if (c.fails) {
            ASSERT_FALSE(read);
            // Decoding failures carry the same error kind as failures of SQLite itself; the detail
            // text tells them apart.
            EXPECT_EQ(read.error().kind, StorageErrorKind::sqlite);
            EXPECT_NE(read.error().detail.find(c.error_part), std::string::npos) << read.error().detail;
        } else {
            ASSERT_TRUE(read) << read.error().message();
        }
    }
}

// Looks at the values that the tolerated forms decode to, where the case table above only asks
// whether the read succeeds.
TEST_F(MailColumns, DecodedValuesOfTheForgivingForms) {
    write(message("m1", "t1", 1));
    sql(R"(UPDATE messages SET to_json = '["x@y",["N","n@y"]]', segments_json = NULL,)"
        R"( list_id = NULL, list_unsubscribe = '["<u>"]', list_name = x'00', list_one_click = 'yes',)"
        R"( invite_json = '{"method":"REQUEST"}')");
    auto read = read_back();
    ASSERT_TRUE(read) << read.error().message();
    // A bare text is an address with an empty name; a two-element array is name first, then
    // address.
    EXPECT_EQ(read->to, (std::vector<domain::MailAddress>{{"", "x@y"}, {"N", "n@y"}}));
    EXPECT_EQ(read->segments, "[]");
    // The single unsubscribe target keeps the list although its id is NULL. The blob name becomes
    // absent and the text one-click flag becomes false.
    EXPECT_EQ(read->list, (domain::MailList{{"<u>"}, std::nullopt, std::nullopt, false}));
    EXPECT_EQ(read->invite, std::nullopt);

    // Nested records may be arrays of their values in key order.
    sql(R"(UPDATE messages SET invite_json = '["REQUEST","u",1,"S","2025",null,true,null,null,null,null,)"
        R"(["Ana","a@x"],[["Bia","b@x","ACCEPTED"]],false,["DTSTART:2025",null,null,null]]')");
    // The array follows the key order of the stored object, so the seventh value, true, is allDay,
    // and nulls must hold the places of absent fields.
    auto invite = read_back().value().invite;
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->organizer, (domain::invite::Person{"Ana", "a@x"}));
    EXPECT_EQ(invite->attendees, (std::vector<domain::invite::Attendee>{{"Bia", "b@x", "ACCEPTED"}}));
    EXPECT_EQ(invite->lines.dtstart, "DTSTART:2025");
    EXPECT_TRUE(invite->all_day);
    // An array that stops after two of the values gives no invite, and the read still succeeds.
    sql(R"(UPDATE messages SET invite_json = '["REQUEST","u"]')");
    EXPECT_EQ(read_back().value().invite, std::nullopt);

    // list_id is still NULL from the first update, so emptying the targets removes the last thing
    // that kept the list.
    sql(R"(UPDATE messages SET list_unsubscribe = '[]')");
    EXPECT_EQ(read_back().value().list, std::nullopt);
}

} // namespace
} // namespace corvella::storage::testing
