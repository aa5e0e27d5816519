/*
 * Checks that decoding a snapshot with messages taken over from the previous one gives the same
 * result as decoding it whole. A MessageReuse object is handed to successive decodes and carries
 * the kept messages from one to the next, so the order of the decodes matters. A parameterized
 * test runs sequences of edits over one document, and two further tests cover failed decodes and
 * how long an answer's memory stays held. The counts are based on 32 messages: two accounts, four
 * threads, four messages.
 */
#include "model/session/MessageReuse.h"

#include "model/mail/OperationRecords.h"
#include "model/mail/PreparedSnapshot.h"
#include "model/session/MailRecords.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;

namespace {

const QDateTime reuseNow = utc(2025, 3, 5, 13);

// Two accounts of four threads of four messages each, every message a full one (the fixture's
// message with each optional part), bodies with escapes and without.
Json store() {
    Json doc = fixture("snapshot.json");
    // Copied before the list is emptied below, as it serves as the pattern for every message.
    const Json message = doc["messages"][0];
    Json second = doc["accounts"][0];
    second["id"] = "acc2";
    second["address"] = "outro@exemplo.com.br";
    doc["accounts"].push_back(second);
    doc["messages"] = Json::array();
    for (const char* account : {"acc1", "acc2"})
        for (int thread = 1; thread <= 4; ++thread)
            for (int n = 1; n <= 4; ++n) {
                Json m = message;
                const std::string id =
                    std::string(account) + "-t" + std::to_string(thread) + "-m" + std::to_string(n);
                m["id"] = id;
                m["accountId"] = account;
                m["threadId"] = "t" + std::to_string(thread);
                // Thread gives the day and message number the hour, so acc1-t2-m3 is at
                // 2025-03-02T13:00:00Z and no two messages of an account share a time.
                m["at"] = "2025-03-0" + std::to_string(thread) + "T1" + std::to_string(n) + ":00:00Z";
                m["body"] = n % 2 ? "Linha um\nlinha \"dois\" de " + id : "Só texto de " + id;
                // The last message of each thread is the user's own.
                m["authorSelf"] = n == 4;
                doc["messages"].push_back(m);
            }
    return doc;
}

// Returns a reference into the document, to be edited in place. It must not be held across an
// insertion into the list, which may move the messages. An unknown id throws, so a mistyped one
// cannot pass as a step that changes nothing.
Json& message(Json& doc, const std::string& id) {
    for (Json& m : doc["messages"])
        if (m["id"] == id)
            return m;
    throw std::runtime_error("no message " + id);
}

// Builds a new list of what stays, in the same order.
void removeWhere(Json& doc, const std::function<bool(const Json&)>& gone) {
    Json kept = Json::array();
    for (const Json& m : doc["messages"])
        if (!gone(m))
            kept.push_back(m);
    doc["messages"] = kept;
}

// One edit of the document and the count expected after decoding it. Edits add up: each step
// starts from the document the step before it left.
struct Step {
    const char* what;
    std::function<void(Json&)> change;
    std::size_t reused; // messages taken over, as the decode reports it
};

struct Sequence {
    // Also used as the suffix of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument type and prints the name in its messages; without it the
// parameter would be shown as raw bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name;
}

class ReuseSequence : public testing::TestWithParam<Sequence> {};

// Every decode that takes messages over gives what a whole decode of the same answer gives: the
// records, and what is assembled and keyed from them.
TEST_P(ReuseSequence, GivesWhatAWholeDecodeGives) {
    // Lives through all the steps, so each decode draws on what the one before it kept. The first
    // decode only fills it.
    MessageReuse reuse;
    Json doc = store();
    ASSERT_TRUE(decodeSnapshot(dump(doc), &reuse));
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(step.what);
        step.change(doc);
        const QByteArray answer = dump(doc);
        const auto reused = decodeSnapshot(answer, &reuse);
        // The same bytes without the reuse object: this is the reference for everything below.
        const auto whole = decodeSnapshot(answer);
        ASSERT_TRUE(whole) << whole.error().describe().toStdString();
        ASSERT_TRUE(reused) << reused.error().describe().toStdString();
        EXPECT_EQ(reuse.lastCounts().reused, step.reused);
        // Each message is either taken over or read, so the two counts must add up to the whole
        // list.
        EXPECT_EQ(reuse.lastCounts().reused + reuse.lastCounts().read, whole->messages.size());
        EXPECT_EQ(reused->messages, whole->messages);
        EXPECT_EQ(reused->accounts, whole->accounts);
        // Both preparations get the same basis and the same fixed time, so a difference can only
        // come from the decoded records.
        const PreparedSnapshot fromReused = prepareSnapshot(*reused, AssemblyBasis{1, {}, {}, reuseNow});
        const PreparedSnapshot fromWhole = prepareSnapshot(*whole, AssemblyBasis{1, {}, {}, reuseNow});
        EXPECT_EQ(fromReused.assembled->conversations, fromWhole.assembled->conversations);
        EXPECT_EQ(fromReused.analysisKey, fromWhole.analysisKey);
    }
}

// The count is what the previous decode had and the new answer repeats unchanged. Changing one
// message of 32 gives 31; adding a 33rd still gives 32; a message listed twice gives 33, since one
// kept message serves both places.
INSTANTIATE_TEST_SUITE_P(
    MessageReuse, ReuseSequence,
    testing::Values(
        Sequence{"one_message_changed",
                 {{"read", [](Json& d) { message(d, "acc1-t2-m3")["unread"] = false; }, 31},
                  {"body", [](Json& d) { message(d, "acc1-t2-m3")["body"] = "Outro\ttexto"; }, 31},
                  {"unchanged", [](Json&) {}, 32}}},
        Sequence{
            "added_and_removed",
            {{"added",
              [](Json& d) {
                  // A copy, not a reference, since it is changed and then appended to the list it
                  // came from.
                  Json m = message(d, "acc2-t1-m1");
                  m["id"] = "acc2-t1-m5";
                  m["at"] = "2025-03-09T10:00:00Z";
                  d["messages"].push_back(m);
              },
              32},
             {"removed",
              [](Json& d) { removeWhere(d, [](const Json& m) { return m["id"] == "acc1-t1-m1"; }); }, 32}}},
        Sequence{"conversation_gone_and_back",
                 {{"gone",
                   [](Json& d) {
                       removeWhere(d, [](const Json& m) {
                           return m["accountId"] == "acc1" && m["threadId"] == "t2";
                       });
                   },
                   28},
                  {"back",
                   [](Json& d) {
                       // The four messages come back just as they were, yet 28 is expected: the
                       // decode in between did not have them, so they are no longer kept and must
                       // be read again.
                       const Json all = store();
                       for (const Json& m : all["messages"])
                           if (m["accountId"] == "acc1" && m["threadId"] == "t2")
                               d["messages"].push_back(m);
                   },
                   28}}},
        Sequence{"flags_and_labels_only",
                 {{"one thread",
                   [](Json& d) {
                       for (Json& m : d["messages"])
                           if (m["accountId"] == "acc2" && m["threadId"] == "t3") {
                               m["unread"] = false;
                               m["flagged"] = true;
                               m["category"] = "updates";
                           }
                   },
                   28}}},
        Sequence{"account_removed",
                 {{"acc2 gone",
                   [](Json& d) {
                       // acc2 is the second account in the list. Its account entry and messages go
                       // together, leaving the 16 messages of acc1.
                       d["accounts"].erase(1);
                       removeWhere(d, [](const Json& m) { return m["accountId"] == "acc2"; });
                   },
                   16}}},
        Sequence{"most_messages_changed",
                 {{"every one read",
                   [](Json& d) {
                       // Touches every message, so nothing can be taken over. The next step shows
                       // that this full read was kept in turn: 31 of 32 are reused.
                       for (Json& m : d["messages"])
                           m["unread"] = false;
                   },
                   0},
                  {"one more", [](Json& d) { message(d, "acc1-t4-m4")["flagged"] = true; }, 31}}},
        Sequence{"same_message_twice",
                 {{"duplicated", [](Json& d) { d["messages"].push_back(message(d, "acc1-t1-m2")); }, 33}}}),
    [](const testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// A message that breaks the answer fails the decode with the failure a whole decode names, and the
// decode after it starts from what was kept before.
TEST(MessageReuse, AFailureIsTheWholeDecodesAndKeepsNothing) {
    MessageReuse reuse;
    Json doc = store();
    ASSERT_TRUE(decodeSnapshot(dump(doc), &reuse));
    // Each row breaks a valid answer in one place: inside a message, between messages, in the list
    // itself, or in a part outside it.
    const struct {
        const char* what;
        std::function<void(Json&)> change;
    } broken[] = {
        {"a new message lacks its body",
         [](Json& d) {
             message(d, "acc1-t3-m2").erase("body");
         }},
        {"an unchanged message follows a null one",
         [](Json& d) {
             // Placed at index 1, so that a good message comes before the null one and unchanged
             // messages after it.
             d["messages"].insert(d["messages"].begin() + 1, nullptr);
         }},
        {"no messages at all",
         [](Json& d) {
             d.erase("messages");
         }},
        {"messages is not a list",
         [](Json& d) {
             d["messages"] = Json::object();
         }},
        {"an account breaks after the messages",
         [](Json& d) {
             // The messages themselves are all intact here; the failure comes from a sync state
             // the decoder does not accept.
             d["sync"][0]["state"] = "asleep";
         }},
    };
    for (const auto& row : broken) {
        SCOPED_TRACE(row.what);
        // A fresh copy for each row, so that the breakages do not add up and doc stays valid for
        // the last decode.
        Json bad = doc;
        row.change(bad);
        const QByteArray answer = dump(bad);
        const auto reused = decodeSnapshot(answer, &reuse);
        const auto whole = decodeSnapshot(answer);
        ASSERT_FALSE(whole);
        ASSERT_FALSE(reused);
        // The message must be the same too, so an error names the same place whether or not
        // messages were taken over.
        EXPECT_EQ(reused.error().describe(), whole.error().describe());
    }
    // What was kept stays good to take over: a failed decode keeps nothing it failed on.
    message(doc, "acc2-t2-m2")["flagged"] = true;
    // Five failed decodes lie in between, yet only the one flagged message has to be read: the 31
    // others still come from the first decode.
    const auto next = decodeSnapshot(dump(doc), &reuse);
    ASSERT_TRUE(next);
    EXPECT_EQ(reuse.lastCounts().reused, 31u);
    EXPECT_EQ(next->messages, decodeSnapshot(dump(doc))->messages);
}

// What is kept holds on to one answer at most: an answer whose messages are mostly taken over is
// not kept alive by the few read from it, nor by what is kept for the next decode; one read whole is.
TEST(MessageReuse, KeepsOnlyTheAnswerReadWhole) {
    // Uses Qt's implicit sharing as the probe: a QByteArray is detached when nothing else shares
    // its buffer, so isDetached tells whether an answer is still being held.
    MessageReuse reuse;
    Json doc = store();
    QByteArray first = dump(doc);
    {
        // The inner block destroys the decoded snapshot before the check, since its messages could
        // hold the buffer themselves. What remains is what the reuse object holds.
        const auto decoded = decodeSnapshot(first, &reuse);
        ASSERT_TRUE(decoded);
    }
    EXPECT_FALSE(first.isDetached()); // its messages are kept

    message(doc, "acc1-t1-m1")["body"] = "Mudou";
    QByteArray second = dump(doc);
    {
        const auto decoded = decodeSnapshot(second, &reuse);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(reuse.lastCounts().reused, 31u);
        // The changed message is the first one in the store, hence index 0.
        EXPECT_EQ(message(doc, "acc1-t1-m1")["body"], decoded->messages[0].body.text().toStdString());
    }
    // One message was read from this answer and 31 were taken over. Holding the whole buffer for
    // that one message would keep two answers in memory.
    EXPECT_TRUE(second.isDetached());

    // The same through a move's answer, whose snapshot is one key of it.
    message(doc, "acc1-t1-m2")["unread"] = false;
    QByteArray moved = dump(Json{{"action", "a1"}, {"snapshot", doc}});
    {
        const auto decoded = decodeMoveReply(moved, &reuse);
        ASSERT_TRUE(decoded);
        // Only acc1-t1-m2 is new. The 31 include acc1-t1-m1, read from the second answer, so it
        // was kept although that answer's buffer was let go.
        EXPECT_EQ(reuse.lastCounts().reused, 31u);
        EXPECT_EQ(decoded->snapshot.messages, decodeMoveReply(moved)->snapshot.messages);
    }
    EXPECT_TRUE(moved.isDetached());
}

} // namespace
