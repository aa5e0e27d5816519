// The Gmail REST records: objects only, strict types, duplicate keys refused, unknown keys skipped,
// required keys checked, and the reason test of error answers.
#include "gmail/records.h"

#include <gtest/gtest.h>

namespace corvella::gmail {
namespace {

// Reduces a read to whether it worked, for the cases where only acceptance matters.
template <class T> bool reads(std::string_view text) {
    return read_answer<T>(text).has_value();
}

TEST(GmailRecords, MessageDefaultsAndStrictTypes) {
    // The id is the one key a message must have; the rest fall back to empty values, so callers
    // can't tell an absent key from an empty one.
    auto bare = read_answer<Message>(R"({"id":"1a"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id, "1a");
    EXPECT_TRUE(bare->thread_id.empty() && bare->label_ids.empty() && bare->internal_date.empty() &&
                bare->raw.empty());
    // An absent payload equals a default-built part, not an error.
    EXPECT_EQ(bare->payload, Part{});

    struct Case {
        const char* text;
        bool ok;
    };
    // Absent and null are different things: a message without `labelIds` reads, one with null does
    // not. A size must be an unsigned whole number, up to 18446744073709551615, the largest 64-bit
    // value. A repeated key is refused even with equal values, since a parser that kept one of
    // them would hide the conflict.
    const Case cases[] = {
        {R"({"threadId":"1"})", false},                               // no id
        {R"({"id":"1","labelIds":null})", false},                     // null list
        {R"({"id":"1","labelIds":[]})", true},                        //
        {R"({"id":"1","labelIds":["A",1]})", false},                  // not all strings
        {R"({"id":"1","threadId":null})", false},                     // null text
        {R"({"id":"1","id":"1"})", false},                            // repeated key, equal values
        {R"({"id":"1","historyId":"77","snippet":{"x":[1]}})", true}, // unknown keys skipped
        {R"(["1","2"])", false},                                      // array form not accepted
        {R"(  {"id":"1"}  )", true},                                  //
        {R"({"id":"1"} x)", false},                                   // trailing text
        {R"({"id":"1","payload":{"body":{"size":"3"}}})", false},     // size as text
        {R"({"id":"1","payload":{"body":{"size":-1}}})", false},      //
        {R"({"id":"1","payload":{"body":{"size":1.5}}})", false},     //
        {R"({"id":"1","payload":{"body":{"size":18446744073709551615}}})", true},
        {R"({"id":"1","payload":{"headers":[{"name":"A"}]}})", false},              // header without value
        {R"({"id":"1","payload":{"headers":[{"name":"A","value":null}]}})", false}, //
    };
    for (const auto& c : cases)
        EXPECT_EQ(reads<Message>(c.text), c.ok) << c.text;
}

TEST(GmailRecords, BodyKeepsDataAndHandle) {
    auto m = read_answer<Message>(
        R"({"id":"1","payload":{"partId":"","body":{"size":3,"data":"YWJj","attachmentId":"h-1"},)"
        R"("parts":[{"partId":"0","mimeType":"text/plain","headers":[{"name":"A","value":"b"}]}]}})");
    ASSERT_TRUE(m);
    // The data stays in its encoded form: "YWJj" stands for the three bytes "abc", which is what
    // `size` counts. Data and attachment handle can both be present.
    EXPECT_EQ(m->payload.body, (Body{3, "YWJj", "h-1"}));
    ASSERT_EQ(m->payload.parts.size(), 1u);
    EXPECT_EQ(m->payload.parts[0].headers, (std::vector<Header>{{"A", "b"}}));
    // Nothing in a body is required, so an empty object gives size 0.
    EXPECT_EQ(read_answer<Body>("{}")->size, 0u);
}

TEST(GmailRecords, HistoryLabelsAndDrafts) {
    auto page = read_answer<HistoryPage>(R"({"historyId":"9","history":[{"id":"5","messages":[{"id":"a"}]},)"
                                         R"({"labelsAdded":[{"message":{"id":"b"},"labelIds":["X"]}]}]})");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->history.size(), 2u);
    // The plain `messages` list of a history record is skipped and does not count as messages
    // added.
    EXPECT_TRUE(page->history[0].messages_added.empty() && page->history[0].labels_removed.empty());
    // The second record has no id of its own and is still accepted.
    EXPECT_EQ(page->history[1].labels_added.at(0).message.id, "b");
    // A label change that names no message makes the whole page fail, not just that record.
    EXPECT_FALSE(reads<HistoryPage>(R"({"historyId":"9","history":[{"labelsAdded":[{"labelIds":["X"]}]}]})"));
    // Without its history id a page can't say where the next pass should start, so it is refused
    // even when the list is empty.
    EXPECT_FALSE(reads<HistoryPage>(R"({"history":[]})"));

    auto labels = read_answer<Labels>(R"({"labels":[{"id":"L1","name":"Work","color":{"x":1}}]})");
    ASSERT_TRUE(labels);
    // The third text is absent from the input and stays empty, and the unknown `color` object is
    // skipped.
    EXPECT_EQ(labels->labels.at(0), (Label{"L1", "Work", ""}));
    EXPECT_FALSE(reads<Labels>(R"({"labels":[{"id":"L1"}]})"));

    auto drafts = read_answer<DraftPage>(R"({"drafts":[{"id":"d1"}],"nextPageToken":""})");
    ASSERT_TRUE(drafts);
    // A draft may come without its message, so a reader has to expect an empty message id here.
    // The draft's own id is required, as the next check shows.
    EXPECT_TRUE(drafts->drafts.at(0).message.id.empty());
    EXPECT_FALSE(reads<DraftPage>(R"({"drafts":[{"message":{"id":"1"}}]})"));
    EXPECT_FALSE(reads<Profile>(R"({"emailAddress":"a@b"})"));
}

TEST(GmailRecords, DeepPayloadWithinTheNestingLimit) {
    std::string text = R"({"id":"1","payload":)";
    // Each round opens an object and a list, so with the outer object and the innermost `{}` the
    // text is 2 × 60 + 2 = 122 levels deep.
    for (int i = 0; i < 60; ++i)
        text += R"({"parts":[)";
    text += "{}";
    for (int i = 0; i < 60; ++i)
        text += "]}";
    text += "}";
    EXPECT_TRUE(reads<Message>(text));
    // A parser that called itself once per bracket could use up the stack here; the read has to
    // come back with a plain failure.
    std::string hostile(100000, '[');
    EXPECT_FALSE(reads<Message>(hostile));
}

TEST(GmailRecords, ReasonTest) {
    // The result is dereferenced unchecked, so the texts given to this helper must be valid JSON.
    const auto answer = [](std::string_view text) {
        return *parse_answer(text);
    };
    // The number and the entry whose reason is not text are stepped over, and the search goes on
    // to the third entry.
    const auto errors = answer(R"({"error":{"errors":[3,{"reason":1},{"reason":"rateLimitExceeded"}]}})");
    EXPECT_TRUE(names_reason(errors, "rateLimitExceeded"));
    // Reasons are compared with their exact case.
    EXPECT_FALSE(names_reason(errors, "ratelimitexceeded"));
    // `errors` must be a list: a single object does not match, although it carries the reason.
    EXPECT_FALSE(
        names_reason(answer(R"({"error":{"errors":{"reason":"rateLimitExceeded"}}})"), "rateLimitExceeded"));
    // A null document answers false instead of throwing.
    EXPECT_FALSE(names_reason(nlohmann::json(), "x"));
}

} // namespace
} // namespace corvella::gmail
