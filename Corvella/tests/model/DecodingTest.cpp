/*
 * Feeds JSON to the snapshot, thread and rich-view decoders and checks both what they accept and
 * how they refuse. Most snapshot cases start from the fixture snapshot.json, which changed()
 * alters at one JSON pointer, so a result can be put down to that single edit. A refused edit must
 * fail the whole decode and report a path such as messages[0].to[0].name, while an accepted one
 * must still give a readable Snapshot. The later tests cover replies that are bare lists of
 * messages, the text type behind bodies and segments, and how server and account records encode
 * and compare.
 */
#include "model/session/MailRecords.h"
#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;
using Pointer = nlohmann::json::json_pointer;

namespace {

// The order counts: PrintTo uses the enumerator's value as an index into its table of names, so a
// new operation needs its name at the same position there and a case of its own in changed().
enum class Op { remove, null, set, rename };

// One edit to the fixture. The pointer follows JSON Pointer syntax, where /messages/0/to/0/name
// steps through object keys and array indexes alike.
struct Change {
    const char* pointer;
    Op op;
    // The remove and null operations do not read it, so their cases leave it out.
    Json value = nullptr; // set: the new value; rename: the new key name
};

// Works on a document of its own and returns it, so the edit of one case never reaches another.
Json changed(const Change& c) {
    Json doc = fixture("snapshot.json");
    const Pointer p(c.pointer);
    switch (c.op) {
    case Op::remove:
        // Erasing goes through the parent because erase takes a key, not a pointer. The key is a
        // string, so this removes members of objects; on an array the library throws. A key that
        // is not there is passed over silently, which leaves the document as it was.
        doc.at(p.parent_pointer()).erase(p.back());
        break;
    case Op::null:
        // The pointer form of operator[] creates a missing last key in an object, so a misspelt
        // pointer adds a key here instead of failing.
        doc[p] = nullptr;
        break;
    case Op::set:
        doc[p] = c.value;
        break;
    case Op::rename: {
        // The value is copied out before the erase destroys it. Renaming
        // /accounts/0/connection_state to connectionState leaves the old key missing and an
        // unknown one beside it, so the decoder has to report the old name.
        Json moved = doc.at(p);
        doc.at(p.parent_pointer()).erase(p.back());
        doc.at(p.parent_pointer())[c.value.get<std::string>()] = moved;
        break;
    }
    }
    return doc;
}

// A change and the exact path the error must carry. The path uses dots and bracketed indexes, and
// it may go deeper than the pointer: setting /outbox/0/to to [5] is reported at outbox[0].to[0],
// the element that has the wrong type.
struct Refused {
    Change change;
    const char* path; // where the failure is reported
};

// How a case is listed: by its change, not by the record's bytes, which hold this run's addresses of
// its texts and so named the case differently in every run (a failed case could not be run again
// by its name).
void PrintTo(const Refused& refused, std::ostream* out) {
    static constexpr const char* ops[] = {"remove", "null", "set", "rename"};
    *out << ops[static_cast<int>(refused.change.op)] << ' ' << refused.change.pointer;
}

// Has no state of its own. GoogleTest runs the test body once for each Refused value listed
// further down and hands the value over through GetParam().
class SnapshotRefused : public testing::TestWithParam<Refused> {};

// Reads the fixture unchanged, which is the ground for the refused cases: they fail because of
// their one edit and not because of the fixture. Lists whose size is not asserted first are read
// with at(0), which throws on an empty list, so the test fails instead of reading past the end.
TEST(SnapshotDecoding, FixtureDecodesEveryRecord) {
    const auto decoded = decodeSnapshot(dump(fixture("snapshot.json")));
    ASSERT_TRUE(decoded) << decoded.error().describe().toStdString();
    const Snapshot& s = *decoded;
    EXPECT_TRUE(s.configured);
    EXPECT_EQ(s.phase, QStringLiteral("idle"));
    ASSERT_EQ(s.accounts.size(), 1u);
    EXPECT_EQ(s.accounts[0].connectionState, QStringLiteral("connected"));
    ASSERT_TRUE(s.accounts[0].server);
    EXPECT_EQ(s.accounts[0].server->smtpPort, 587);
    ASSERT_EQ(s.messages.size(), 1u);
    const MailMessage& m = s.messages[0];
    EXPECT_EQ(m.subject, QStringLiteral("Orçamento"));
    ASSERT_EQ(m.segments.size(), 2u);
    EXPECT_FALSE(m.segments[0].href);
    // The href is optional, so this comparison also fails when the link is absent altogether.
    EXPECT_EQ(m.segments[1].href, QStringLiteral("https://cliente.com/o"));
    EXPECT_EQ(m.attachments.at(0).size, 1048576);
    EXPECT_EQ(m.lookalike->reason, Lookalike::Reason::brand);
    EXPECT_EQ(m.alert->kind, MailAlert::Kind::invoiceDue);
    EXPECT_FALSE(m.alert->percent);
    EXPECT_EQ(m.deadline->time, QStringLiteral("14:00"));
    EXPECT_EQ(m.invite->organizer->address, QStringLiteral("ana@cliente.com"));
    EXPECT_EQ(m.billPdfCandidate, true);
    EXPECT_FALSE(m.quoted);
    EXPECT_FALSE(m.aiAwaits);
    ASSERT_EQ(s.outbox.size(), 1u);
    EXPECT_EQ(s.outbox[0].state, OutboxItem::State::queued);
    EXPECT_EQ(s.outbox[0].holdUntil, QStringLiteral("2025-03-04T13:00:10Z"));
    EXPECT_EQ(s.outbox[0].attachments.at(0).size, 2048);
    EXPECT_EQ(s.turns.at(0).turn, Turn::theirs);
    EXPECT_EQ(s.archived.at(0).destination, ConversationHidden::spam);
    EXPECT_FALSE(s.failedActions.at(0).error);
    // QString() equals any empty string, so this expects an empty tag. A missing tagId is
    // something else and is refused, as one of the cases for muted shows.
    EXPECT_EQ(s.muted.at(0).tagId, QString());
    EXPECT_DOUBLE_EQ(s.ai.at(0).needsReply, 1.0); // a JSON integer reads as a score
    EXPECT_EQ(s.coverage.at(0).messages, 120);
    EXPECT_EQ(s.sync.at(0).state, SyncStatus::State::live);
    EXPECT_FALSE(s.sync.at(0).error);
}

// One bad value anywhere must refuse the snapshot as a whole. The assertion that decoding failed
// is fatal because error() may only be read when there is one.
TEST_P(SnapshotRefused, FailsWholeAndNamesThePath) {
    const auto decoded = decodeSnapshot(dump(changed(GetParam().change)));
    ASSERT_FALSE(decoded) << "decoded although " << GetParam().change.pointer << " was broken";
    EXPECT_EQ(decoded.error().path.toStdString(), GetParam().path)
        << decoded.error().describe().toStdString();
}

// Values are not converted to fit: 1 is no bool, and neither "993" nor 993.5 is a port number.
// Words for enums are matched with their case, so Live is refused although live is a known state.
// A missing key is reported under its own path, as if it were there, and a null list element under
// its index, as in messages[0].segments[1].
INSTANTIATE_TEST_SUITE_P(
    MissingNullMistypedOrUnknown, SnapshotRefused,
    testing::Values(
        // snapshot lists and flags
        Refused{{"/configured", Op::remove}, "configured"},
        Refused{{"/configured", Op::set, 1}, "configured"}, Refused{{"/coverage", Op::remove}, "coverage"},
        Refused{{"/sync", Op::null}, "sync"}, Refused{{"/tags", Op::set, Json::object()}, "tags"},
        // accounts
        Refused{{"/accounts/0/connection_state", Op::rename, "connectionState"},
                "accounts[0].connection_state"},
        Refused{{"/accounts/0/server/username", Op::remove}, "accounts[0].server.username"},
        Refused{{"/accounts/0/server/imapPort", Op::set, "993"}, "accounts[0].server.imapPort"},
        Refused{{"/accounts/0/server/imapPort", Op::set, 993.5}, "accounts[0].server.imapPort"},
        // sync and coverage
        Refused{{"/sync/0/state", Op::set, "paused"}, "sync[0].state"},
        Refused{{"/sync/0/state", Op::set, "Live"}, "sync[0].state"},
        Refused{{"/coverage/0/messages", Op::set, "120"}, "coverage[0].messages"},
        // messages
        Refused{{"/messages/0/replyTo", Op::remove}, "messages[0].replyTo"},
        Refused{{"/messages/0/replyTo", Op::null}, "messages[0].replyTo"},
        Refused{{"/messages/0/aiAwaits", Op::set, "0.2"}, "messages[0].aiAwaits"},
        Refused{{"/messages/0/billPdfCandidate", Op::set, 1}, "messages[0].billPdfCandidate"},
        Refused{{"/messages/0/unread", Op::set, "true"}, "messages[0].unread"},
        Refused{{"/messages/0/lookalike/reason", Op::set, "partner"}, "messages[0].lookalike.reason"},
        Refused{{"/messages/0/to/0/name", Op::remove}, "messages[0].to[0].name"},
        Refused{{"/messages/0/segments/1", Op::null}, "messages[0].segments[1]"},
        Refused{{"/messages/0/segments/0/text", Op::set, 5}, "messages[0].segments[0].text"},
        Refused{{"/messages/0/segments/0/text", Op::remove}, "messages[0].segments[0].text"},
        Refused{{"/messages/0/segments/0", Op::set, "texto"}, "messages[0].segments[0]"},
        Refused{{"/messages/0/body", Op::set, Json::array()}, "messages[0].body"},
        Refused{{"/messages/0/attachments/0/openable", Op::remove}, "messages[0].attachments[0].openable"},
        Refused{{"/messages/0/attachments/0/size", Op::remove}, "messages[0].attachments[0].size"},
        Refused{{"/messages/0/alert/kind", Op::set, "refund"}, "messages[0].alert.kind"},
        Refused{{"/messages/0/alert/level", Op::remove}, "messages[0].alert.level"},
        Refused{{"/messages/0/alert/percent", Op::set, "85"}, "messages[0].alert.percent"},
        Refused{{"/messages/0/deadline/excerpt", Op::remove}, "messages[0].deadline.excerpt"},
        Refused{{"/messages/0/invite/attendees", Op::remove}, "messages[0].invite.attendees"},
        Refused{{"/messages/0/invite/allDay", Op::set, "false"}, "messages[0].invite.allDay"},
        Refused{{"/messages/0/signIn/copied", Op::null}, "messages[0].signIn.copied"},
        // outbox
        Refused{{"/outbox/0/held", Op::remove}, "outbox[0].held"},
        Refused{{"/outbox/0/state", Op::set, "canceled"}, "outbox[0].state"},
        Refused{{"/outbox/0/state", Op::set, "Sent"}, "outbox[0].state"},
        Refused{{"/outbox/0/createdAt", Op::remove}, "outbox[0].createdAt"},
        Refused{{"/outbox/0/attachments/0/size", Op::set, "2048"}, "outbox[0].attachments[0].size"},
        Refused{{"/outbox/0/to", Op::set, Json::array({5})}, "outbox[0].to[0]"},
        // marks
        Refused{{"/turns/0/turn", Op::set, "yours"}, "turns[0].turn"},
        Refused{{"/archived/0/destination", Op::set, "inbox"}, "archived[0].destination"},
        Refused{{"/muted/0/tagId", Op::remove}, "muted[0].tagId"},
        Refused{{"/ai/0/needsReply", Op::set, "0.9"}, "ai[0].needsReply"},
        Refused{{"/subscriptions/0/organized", Op::set, "true"}, "subscriptions[0].organized"},
        Refused{{"/inviteAnswers/0/answer", Op::remove}, "inviteAnswers[0].answer"},
        Refused{{"/followups/0/dueAt", Op::null}, "followups[0].dueAt"}),
    [](const testing::TestParamInfo<Refused>& info) {
        // Test names must be unique, and a path alone is not: imapPort is broken in two ways. The
        // index in front tells them apart, so the first of the two becomes
        // 7_accounts_0__server_imapPort and the second starts with 8.
        std::string name = std::to_string(info.index) + "_" + info.param.path;
        // GoogleTest takes only ASCII letters, digits and underscores in these names, so brackets
        // and dots are replaced. The cast is needed because isalnum is undefined for negative
        // values, which a plain char can hold.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A change that must still decode, with a check of what it decoded to. std::function lets lambdas
// of different types stand in one vector.
struct Accepted {
    Change change;
    std::function<void(const Snapshot&)> check;
};

// The counterpart of the refused cases. Here null or a missing key stands for an absent value, and
// provider and category are kept as text, so a word such as proton or social comes through as it
// was sent.
TEST(SnapshotDecoding, OptionalKeysAndNewWordsAreAccepted) {
    const std::vector<Accepted> cases{
        {{"/phase", Op::remove},
         [](const Snapshot& s) {
             EXPECT_FALSE(s.phase);
         }},
        {{"/selectedAccountId", Op::null},
         [](const Snapshot& s) {
             EXPECT_FALSE(s.selectedAccountId);
         }},
        {{"/accounts/0/server", Op::null},
         [](const Snapshot& s) {
             EXPECT_FALSE(s.accounts[0].server);
         }},
        {{"/accounts/0/server", Op::remove},
         [](const Snapshot& s) {
             // A server that is missing reads like one that is null. Compare replyTo, where both
             // of these are refused.
             EXPECT_FALSE(s.accounts[0].server);
         }},
        {{"/accounts/0/provider", Op::set, "proton"},
         [](const Snapshot& s) {
             EXPECT_EQ(s.accounts[0].provider, QStringLiteral("proton"));
         }},
        {{"/sync/0/lastSyncedAt", Op::remove},
         [](const Snapshot& s) {
             EXPECT_FALSE(s.sync[0].lastSyncedAt);
         }},
        {{"/messages/0/lookalike", Op::null},
         [](const Snapshot& s) {
             EXPECT_FALSE(s.messages[0].lookalike);
         }},
        {{"/messages/0/aiAwaits", Op::set, 0.2},
         [](const Snapshot& s) {
             EXPECT_DOUBLE_EQ(*s.messages[0].aiAwaits, 0.2);
         }},
        {{"/messages/0/aiAwaits", Op::null},
         [](const Snapshot& s) {
             EXPECT_FALSE(s.messages[0].aiAwaits);
         }},
        {{"/messages/0/replyTo", Op::set, Json::array()},
         [](const Snapshot& s) {
             // An empty list is a valid answer for replyTo; only null or a missing key is refused.
             EXPECT_TRUE(s.messages[0].replyTo.empty());
         }},
        {{"/messages/0/segments/1/href", Op::null},
         [](const Snapshot& s) {
             EXPECT_FALSE(s.messages[0].segments[1].href);
         }},
        {{"/messages/0/category", Op::set, "social"},
         [](const Snapshot& s) {
             EXPECT_EQ(s.messages[0].category, QStringLiteral("social"));
         }},
        {{"/messages/0/invite", Op::null},
         [](const Snapshot& s) {
             EXPECT_FALSE(s.messages[0].invite);
         }},
        {{"/outbox/0/holdUntil", Op::null},
         [](const Snapshot& s) {
             EXPECT_FALSE(s.outbox[0].holdUntil);
         }},
        {{"/outbox/0/attachments", Op::set, Json::array()},
         [](const Snapshot& s) {
             EXPECT_TRUE(s.outbox[0].attachments.empty());
         }},
        {{"/failedActions/0/error", Op::remove},
         [](const Snapshot& s) {
             EXPECT_FALSE(s.failedActions[0].error);
         }},
        {{"/coverage/0/messages", Op::set, 120.0},
         [](const Snapshot& s) {
             // A number written as 120.0 has no fraction to lose, so it reads as the integer 120,
             // whereas 993.5 is refused as a port.
             EXPECT_EQ(s.coverage[0].messages, 120);
         }},
    };
    // All cases share one test, so the trace adds the pointer to whatever fails in this pass. A
    // decode that is refused ends the test there, because the check needs a snapshot; a failed
    // expectation inside a check lets the loop go on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change.pointer);
        const auto decoded = decodeSnapshot(dump(changed(c.change)));
        ASSERT_TRUE(decoded) << decoded.error().describe().toStdString();
        c.check(*decoded);
    }
}

TEST(SnapshotDecoding, EmptyListsDecodeEmpty) {
    Json doc = fixture("snapshot.json");
    // Empties each top-level list whatever its key, by assigning through the reference into doc.
    // The keys themselves stay, since a list that is missing or null would be refused.
    for (auto& [key, value] : doc.items())
        if (value.is_array())
            value = Json::array();
    const auto decoded = decodeSnapshot(dump(doc));
    ASSERT_TRUE(decoded) << decoded.error().describe().toStdString();
    EXPECT_TRUE(decoded->accounts.empty());
    EXPECT_TRUE(decoded->messages.empty());
    EXPECT_TRUE(decoded->sync.empty());
}

TEST(SnapshotDecoding, RepliesThatAreNullOrNotJson) {
    // In the optional form null is a success that holds no snapshot, while the plain form below
    // refuses it. value() throws on a refusal, so the two outcomes cannot be mistaken for each
    // other.
    EXPECT_EQ(decodeOptionalSnapshot("null").value(), std::nullopt);
    EXPECT_FALSE(decodeSnapshot("null"));
    // The text breaks off in the middle of true. Text that is not JSON has no record to point at,
    // so the error comes with an empty path.
    const auto broken = decodeSnapshot("{\"configured\": tru");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().path.isEmpty());
    // This is valid JSON, but a list where an object is needed.
    EXPECT_FALSE(decodeSnapshot("[]"));
}

TEST(MessageReplies, ThreadAndRichView) {
    // For a thread, null means no messages and reads like an empty list. Blanks around the list do
    // no harm.
    EXPECT_TRUE(decodeThreadReply("null").value().empty());
    EXPECT_TRUE(decodeThreadReply(" [] ").value().empty());
    const Json message = fixture("snapshot.json")["messages"][0];
    EXPECT_EQ(decodeThreadReply(dump(Json::array({message}))).value().size(), 1u);
    Json broken = message;
    broken["lookalike"]["reason"] = "partner";
    // The sound message stands first, so the path has to carry the index of the broken one, and
    // the sound one is not returned on its own. The reply is a bare list, which is why the path
    // begins with [1] and no key.
    const auto failed = decodeThreadReply(dump(Json::array({message, broken})));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().path, QStringLiteral("[1].lookalike.reason"));

    EXPECT_EQ(decodeMailRich("null").value(), std::nullopt);
    const auto rich = decodeMailRich(R"({"html":"<p>x</p>","trackers":[],"cleanedLinks":0})");
    // Two things are tested: that decoding succeeded, and that the optional inside holds a view,
    // which it does not for null. Hence the two steps to reach a field below.
    ASSERT_TRUE(rich && *rich);
    EXPECT_EQ((*rich)->cleanedLinks, 0);
    // Leaving out cleanedLinks is a refusal and does not count as 0, the value the previous reply
    // spelled out.
    EXPECT_FALSE(decodeMailRich(R"({"html":"<p>x</p>","trackers":[]})"));
}

// Bodies and segments stay UTF-8 until they are read: what a reader gets must be what decoding
// straight into a QString gave (the reader's own text()), for escapes, characters beyond the BMP,
// lone surrogates and bytes that are not UTF-8.
TEST(MessageReplies, BodyTextsReadAsTheyWouldHaveDecoded) {
    struct Case {
        const char* name;
        QByteArray literal; // the JSON string, quotes included, spliced into the reply as is
        // A null string means that no fixed text is expected; such a case only compares the two
        // ways of decoding with each other.
        QString expected;
    };
    const QString fffd(QChar(0xFFFD));
    // U+1F600 lies above U+FFFF, so a QString holds it as two units, D83D and DE00, the same pair
    // that the escaped case below spells out.
    const QString grin = QString::fromUcs4(U"\U0001F600");
    // The literal with the byte FF is split before the b because a hex escape takes in every hex
    // digit that follows. In the last case C3 and A9 would make é side by side, but the escaped
    // newline between them leaves each one invalid.
    const Case cases[] = {
        {"accents", "\"Olá, reunião às 10h\"", QStringLiteral("Olá, reunião às 10h")},
        {"beyond the BMP, raw", "\"\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E\"",
         grin + " " + QString::fromUcs4(U"\U0001D11E")},
        {"beyond the BMP, escaped", R"("\ud83d\ude00!")", grin + "!"},
        {"lone surrogate", R"("a\ud800b\udc00")", "a" + fffd + "b" + fffd},
        {"control escapes", R"("l1\n\tl2 \"q\" \\ \/ \u00e9")", QStringLiteral("l1\n\tl2 \"q\" \\ / é")},
        {"escaped NUL", R"("a\u0000b")", QString("a") + QChar(0) + "b"},
        {"invalid bytes",
         "\"a\xFF"
         "b\xE2\x82\"",
         QString()}, // what Qt's decoder makes of them
        {"invalid bytes and escapes", "\"\xC3\\n\xA9\"", QString()},
    };
    Json message = fixture("snapshot.json")["messages"][0];
    // The placeholders are swapped for the literals in the finished bytes, not in the Json value.
    // Encoding a literal through the library would write its escapes anew and reject invalid
    // UTF-8, so the decoder would never see the bytes under test.
    message["body"] = "@body@";
    message["segments"] =
        Json::array({{{"text", "@text@"}}, {{"text", "fim"}, {"href", "https://x.example"}}});
    const QByteArray reply = dump(Json::array({message}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own copy, because replace() changes the array in place and would use
        // up the placeholders.
        QByteArray text = reply;
        // The quotes belong to the searched text, since each literal brings its own.
        text.replace("\"@body@\"", c.literal).replace("\"@text@\"", c.literal);
        const auto decoded = decodeThreadReply(text);
        ASSERT_TRUE(decoded) << decoded.error().describe().toStdString();
        const MailMessage& m = decoded->at(0);

        // Wrapped in a one-element list, the literal is node 1 of the parsed document. Reading it
        // there gives the direct QString that the stored texts must match.
        const QByteArray array = "[" + c.literal + "]";
        const auto document = json::Document::parse(array);
        ASSERT_TRUE(document);
        const QString direct = document->string(document->node(1));
        if (!c.expected.isNull()) {
            EXPECT_EQ(direct, c.expected);
        }
        EXPECT_EQ(m.body.text(), direct);
        EXPECT_EQ(m.segments.at(0).text.text(), direct);
        // The neighbouring segment must come through untouched by the splice.
        EXPECT_EQ(m.segments.at(1).text.text(), QStringLiteral("fim"));
        EXPECT_EQ(m.body, m.segments.at(0).text);
    }
}

// Evidence is looked for in the body's bytes where that cannot differ from looking in its text.
TEST(MessageReplies, BodyContainsAsItsText) {
    const QString fffd(QChar(0xFFFD));
    const QString grin = QString::fromUcs4(U"\U0001F600");
    struct Case {
        QByteArray utf8;
        QString piece;
        bool found;
    };
    // The byte FF and the real encoding EF BF BD both read as U+FFFD, so a piece with U+FFFD must
    // be found in both, although only the second body contains the bytes of that piece. An empty
    // piece is found as well.
    const Case cases[] = {
        {"até sexta-feira, ok", QStringLiteral("sexta-feira"), true},
        {"até sexta-feira, ok", QStringLiteral("Sexta-feira"), false},
        {"até", QStringLiteral("ate"), false},
        {"ate\xCC\x81", QStringLiteral("até"), false}, // a combining accent is another text
        {"x \xF0\x9F\x98\x80 y", grin, true},
        {"x \xF0\x9F\x98\x80 y", QString(grin.at(0)), true}, // half a pair: compared in UTF-16, as ever
        {"a\xFF"
         "b",
         "a" + fffd + "b", true}, // bad bytes read as U+FFFD
        {"a\xEF\xBF\xBD"
         "b",
         "a" + fffd + "b", true},
        {"abc", QString(), true},
        {"", QStringLiteral("a"), false},
    };
    for (const Case& c : cases) {
        const MailText body = MailText::fromUtf8(c.utf8);
        SCOPED_TRACE(c.utf8.toStdString() + " / " + c.piece.toStdString());
        EXPECT_EQ(body.contains(c.piece), c.found);
        // The line above fixes the answer by hand; this one ties it to QString's own search over
        // the decoded text, so the two cannot drift apart.
        EXPECT_EQ(body.contains(c.piece), body.text().contains(c.piece));
    }
    // A reply over someone else's bytes is copied from, not kept: the texts outlive those bytes.
    {
        Json message = fixture("snapshot.json")["messages"][0];
        message["body"] = "corpo original";
        std::string bytes = dump(Json::array({message})).toStdString();
        // fromRawData wraps the string's memory without copying it, so bytes has to stay alive and
        // unchanged until the decode has returned.
        auto decoded = decodeThreadReply(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
        ASSERT_TRUE(decoded);
        // Overwriting comes before releasing because freed memory may keep its old content for a
        // while, and a body that still pointed there could then read correctly by chance.
        std::fill(bytes.begin(), bytes.end(), 'x');
        bytes = std::string();
        EXPECT_EQ(decoded->at(0).body.text(), QStringLiteral("corpo original"));
    }
    // A text given as a QString reads back the same.
    const QString typed = "Olá " + grin;
    EXPECT_EQ(MailText(typed).text(), typed);
    // Two texts with the same content are equal whether they were given as a QString or as UTF-8.
    EXPECT_EQ(MailText(typed), MailText::fromUtf8(typed.toUtf8()));
}

TEST(MessageReplies, MessageWithOnlyRequiredKeys) {
    Json message = fixture("snapshot.json")["messages"][0];
    // These are keys a message may lack. Erasing a key that is not there does nothing, so the list
    // may name more than the fixture holds. Making one of them required in the decoder would break
    // this test.
    for (const char* key : {"quoted", "signature", "layout", "lookalike", "listKey", "signIn", "alert",
                            "senderAuth", "invite", "category", "deadline", "billSource", "billPdfCandidate",
                            "aiAwaits", "aiAwaitsEvidence", "aiFolder", "futureKey"})
        message.erase(key);
    const auto decoded = decodeThreadReply(dump(Json::array({message})));
    ASSERT_TRUE(decoded) << decoded.error().describe().toStdString();
    const MailMessage& m = decoded->at(0);
    EXPECT_FALSE(m.lookalike || m.signIn || m.alert || m.invite || m.deadline || m.aiFolder ||
                 m.billPdfCandidate);
}

TEST(AccountRecords, ServerEncodingAndEquality) {
    // No username is given, and the encoded object has no such key. Its keys come out in
    // alphabetical order because QJsonObject sorts them, so the compact text can be compared byte
    // for byte.
    const MailServer server{"imap.x", 993, "smtp.x", 587, "starttls"};
    EXPECT_EQ(QJsonDocument(server.toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"imapHost":"imap.x","imapPort":993,"smtpHost":"smtp.x","smtpPort":587,)"
                         R"("smtpSecurity":"starttls"})"));

    const Snapshot s = decodeSnapshot(dump(fixture("snapshot.json"))).value();
    // A copy that is changed step by step: equality has to look into the server record, where only
    // the username differs, and then has to tell an account with a server from one without.
    MailAccount other = s.accounts[0];
    EXPECT_EQ(other, s.accounts[0]);
    other.server->username = QStringLiteral("outro");
    EXPECT_NE(other, s.accounts[0]);
    other.server.reset();
    EXPECT_NE(other, s.accounts[0]);
}

} // namespace
