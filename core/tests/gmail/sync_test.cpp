// The sync entry against the Gmail fake into a real SQLite store: the full pass (inbox, labels,
// conversation context, refreshes by metadata, removals, the history id), the history pass, the
// fall-back to a full pass, failures that leave the store untouched, and unreadable messages that
// are left out without stopping the account.
#include "gmail/fake.h"
#include "gmail/sync.h"

#include <fmt/core.h>

namespace corvella::gmail {
namespace {

using Json = nlohmann::json;
using sync::SyncSummary;
using testing::message;

// The stored columns the tests compare. Ids are the decimal form of the server's hexadecimal ones,
// so message 0x11 appears as "17".
struct Row {
    std::string id, scope, conversation, category, sent_at;
    bool unread = false, flagged = false;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print rows when a comparison fails;
// `sent_at` is not among the printed fields.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.id << "/" << r.scope << "/" << r.conversation << "/" << r.category << "/" << r.unread
               << r.flagged;
}

// One history record of `kind` naming the messages `ids`.
Json record(std::string id, std::string kind, std::vector<std::string> ids) {
    Json changes = Json::array();
    // One entry shape serves all kinds of change. A label change carries `labelIds` beside the
    // message, and the other kinds can carry it as an extra key.
    for (const auto& m : ids)
        changes.push_back(Json{{"message", Json{{"id", m}}}, {"labelIds", Json::array({"UNREAD"})}});
    return Json{{"id", id}, {kind, changes}};
}

// A payload nested `levels` deep below its top-level part.
Json deep_payload(int levels) {
    Json part = {{"partId", "x"}, {"mimeType", "text/plain"}, {"body", {{"size", 1}, {"data", "YQ"}}}};
    // Each round wraps the part so far in a new multipart, so the text leaf ends up exactly
    // `levels` below the top.
    for (int i = 0; i < levels; ++i)
        part = {{"partId", ""}, {"mimeType", "multipart/mixed"}, {"parts", {part}}};
    return part;
}

class GmailSync : public testing::GmailFake {
protected:
    GmailSync() { account_ = account(); }

    // The entry under test chooses the pass itself: history when a history id is stored and still
    // accepted, a full pass otherwise. Tests that need a full pass whatever is stored call
    // `sync::sync_account` directly.
    Outcome<SyncSummary> synchronize() { return run(sync::synchronize(client(), core_, account_)); }

    // Ids are stored as text, so they are cast for sorting; as text "100" would come before "16".
    // COALESCE turns a missing category into an empty string, because the row reader expects text.
    std::vector<Row> rows() {
        return core_->storage
            .transaction([&](storage::Connection& db) {
                return db.query_rows(
                    "SELECT id, scope, conversation_id, COALESCE(category, ''), sent_at, unread, flagged"
                    " FROM messages WHERE account_id = ?1 ORDER BY CAST(id AS INTEGER)",
                    [](const storage::Row& row) -> storage::StorageResult<Row> {
                        return Row{row.text(0).value(),         row.text(1).value(),
                                   row.text(2).value(),         row.text(3).value(),
                                   row.text(4).value(),         row.integer<bool>(5).value(),
                                   row.integer<bool>(6).value()};
                    },
                    account_.id);
            })
            .value();
    }
    std::optional<std::string> history() { return core_->storage.gmail_history(account_.id).value(); }
    // Method and path of the requests in the order they were made, without the query, for counting
    // and comparing.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : gmail_requests())
            out.push_back(std::string(r["method"]) + " " + std::string(r["path"]));
        return out;
    }

    // Inbox 0x11 (unread, starred, promotions) in thread 0x11 with an older sent reply 0x10; inbox
    // 0x20 in spam; an inbox draft 0x30.
    Json box() {
        // Returned by value, so a test changes its own copy and hands it to the peer again. Tests
        // reach messages by position: index 0 is 0x11 and index 2 is 0x20. The profile's history
        // id has a sign and leading zeros on purpose; it is valid and reads as 100.
        return {
            {"profile", {{"emailAddress", "ME@example.org"}, {"historyId", "+00100"}}},
            {"historyId", "100"},
            {"oldestHistoryId", "50"},
            {"messages",
             {message("11", "10", {"INBOX", "UNREAD", "STARRED", "CATEGORY_PROMOTIONS"}, 1'700'000'002'000),
              message("10", "10", {"SENT"}, 1'700'000'001'000),
              message("20", "20", {"INBOX", "SPAM"}, 1'700'000'003'000),
              message("30", "30", {"INBOX", "DRAFT"}, 1'700'000'004'000)}}};
    }

    domain::AccountRecord account_;
};

TEST_F(GmailSync, FullPassStoresTheInboxWithLabelsAndContext) {
    peer_.mailbox(box());
    auto summary = synchronize();
    ASSERT_TRUE(summary) << summary.error();
    // The 3 are the rows below, and the 1 is draft 0x30, which carries the inbox label but is not
    // kept.
    EXPECT_EQ(*summary, (SyncSummary{3, 1, 0, 0, true})); // the inbox draft counts as gone
    // 0x10 has no inbox label and comes in only through its thread, as context. 0x20 does have the
    // label, but spam takes it out of the inbox scope. Times are the milliseconds cut to whole
    // seconds: 1'700'000'001'000 is 22:13:21.
    EXPECT_EQ(rows(), (std::vector<Row>{
                          {"16", "CONTEXT", "thread:16", "primary", "2023-11-14T22:13:21Z", false, false},
                          {"17", "INBOX", "thread:16", "promotions", "2023-11-14T22:13:22Z", true, true},
                          {"32", "CONTEXT", "thread:32", "primary", "2023-11-14T22:13:23Z", false, false},
                      }));
    // The id is stored exactly as the server wrote it, not as the number 100.
    EXPECT_EQ(history(), "+00100");
    const auto sent = gmail_requests();
    // The profile is asked for first, so request 1 is the inbox listing.
    EXPECT_EQ(sent[1]["query"][0], (Json{"maxResults", "100"}));
    EXPECT_EQ(sent[1]["query"][2], (Json{"labelIds", "INBOX"}));
    std::vector<std::string> thread_requests;
    for (const auto& p : paths())
        if (p.starts_with("GET threads/"))
            thread_requests.push_back(p);
    // 0x11 and 0x10 share thread 10, which is read once, and the draft's thread 30 is not read at
    // all.
    EXPECT_EQ(thread_requests, (std::vector<std::string>{"GET threads/10", "GET threads/20"}));
}

TEST_F(GmailSync, FullPassRefreshesStoredMessagesByMetadataAndRemovesTheGone) {
    peer_.mailbox(box());
    ASSERT_TRUE(synchronize());
    auto changed = box();
    // The social label is stored as the category "updates", as the expected row for 17 shows.
    changed["messages"][0]["labelIds"] = {"INBOX", "CATEGORY_SOCIAL"}; // read, unstarred, updates
    changed["messages"].erase(2);                                      // 0x20 deleted on the server
    changed["profile"]["historyId"] = "120";
    peer_.mailbox(changed);
    // Drops the requests of the first pass, so that the checks below see only the second.
    peer_.clear_requests();
    // The stored history id could still serve here, so the test calls the full pass directly
    // instead of letting the entry choose.
    auto summary = run(sync::sync_account(client(), core_, account_));
    ASSERT_TRUE(summary) << summary.error();
    // Two rows stay, 0x10 and 0x11. The two gone are 0x20, deleted on the server, and draft 0x30,
    // which counts again.
    EXPECT_EQ(*summary, (SyncSummary{2, 2, 0, 0, true}));
    EXPECT_EQ(rows(), (std::vector<Row>{
                          {"16", "CONTEXT", "thread:16", "primary", "2023-11-14T22:13:21Z", false, false},
                          {"17", "INBOX", "thread:16", "updates", "2023-11-14T22:13:22Z", false, false},
                      }));
    EXPECT_EQ(history(), "120");
    for (const auto& r : gmail_requests()) {
        // Content already in the store is not downloaded again: the request asks for metadata and
        // limits the answer to the fields from which labels, thread and time are refreshed.
        if (r["path"] == "messages/11" || r["path"] == "messages/10") {
            EXPECT_EQ(
                r["query"],
                Json::parse(R"([["format","metadata"],["fields","id,threadId,labelIds,internalDate"]])"));
        }
    }
    const auto p = paths();
    EXPECT_NE(std::ranges::find(p, "GET threads/10"), p.end()); // the inbox thread is still read in full
}

TEST_F(GmailSync, ContextTakesTheThirtyNewestOfAThread) {
    auto b = box();
    b["messages"] = Json::array();
    // 45 messages of one thread, one second apart so that their age order is unambiguous. Only the
    // newest is in the inbox; the others can come in only as context.
    for (int i = 1; i <= 45; ++i)
        b["messages"].push_back(message(fmt::format("{:x}", 0x100 + i), "101", {i == 45 ? "INBOX" : "SENT"},
                                        1'700'000'000'000 + i * 1000));
    peer_.mailbox(b);
    ASSERT_TRUE(synchronize());
    const auto stored = rows();
    // The inbox message counts towards the thirty: messages 16 to 45 remain, stored as ids 272 to
    // 301, and the 15 oldest are left out.
    ASSERT_EQ(stored.size(), 30u);
    EXPECT_EQ(stored.front().id, std::to_string(0x100 + 16));
    EXPECT_EQ(stored.back().id, std::to_string(0x100 + 45));
}

TEST_F(GmailSync, HistoryPassAppliesChanges) {
    peer_.mailbox(box());
    ASSERT_TRUE(synchronize());
    auto b = box();
    b["messages"][0]["labelIds"] = {"INBOX"};                                             // 0x11 read
    b["messages"].erase(2);                                                               // 0x20 deleted
    b["messages"].push_back(message("40", "40", {"INBOX", "UNREAD"}, 1'700'000'005'000)); // added
    b["historyId"] = "130";
    // 0x11 appears in two records, which lets the test check that a message changed twice is
    // fetched once.
    b["history"] =
        Json::array({record("101", "messagesAdded", {"40"}), record("102", "labelsRemoved", {"11"}),
                     record("103", "messagesDeleted", {"20"}), record("104", "labelsAdded", {"11"})});
    peer_.mailbox(b);
    peer_.clear_requests();
    auto summary = synchronize();
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_FALSE(summary->full);
    EXPECT_EQ(summary->removed, 1u);
    // In this history pass each stored message also counts as arrived, unlike the full pass above,
    // where the last two counters stay 0.
    EXPECT_EQ(summary->arrived, summary->stored);
    const auto p = paths();
    EXPECT_EQ(std::ranges::count(p, "GET messages/11"), 1);
    // The stored id goes back to the server unchanged, sign and zeros included.
    EXPECT_EQ(gmail_requests()[0]["query"],
              Json::parse(R"([["startHistoryId","+00100"],["maxResults","500"]])"));
    // 0x11 has lost its star, unread mark and category, and so falls back to "primary". 0x10 is
    // named in no record and keeps its row.
    EXPECT_EQ(rows(), (std::vector<Row>{
                          {"16", "CONTEXT", "thread:16", "primary", "2023-11-14T22:13:21Z", false, false},
                          {"17", "INBOX", "thread:16", "primary", "2023-11-14T22:13:22Z", false, false},
                          {"64", "INBOX", "thread:64", "primary", "2023-11-14T22:13:25Z", true, false},
                      }));
    // The new id comes from the history answer; the profile in this mailbox still says "+00100".
    EXPECT_EQ(history(), "130");

    // Nothing changed since: one request, all counters 0.
    peer_.clear_requests();
    // Equality with a default summary also checks that the pass was not a full one.
    EXPECT_EQ(synchronize().value(), SyncSummary{});
    EXPECT_EQ(paths(), (std::vector<std::string>{"GET history"}));
}

TEST_F(GmailSync, ExpiredHistoryFallsBackToAFullPassInTheSameCall) {
    peer_.mailbox(box());
    ASSERT_TRUE(synchronize());
    auto b = box();
    // The stored id 100 is now older than anything the server keeps, so the history request is
    // refused and the same call has to go on with a full pass.
    b["oldestHistoryId"] = "1000";
    b["profile"]["historyId"] = "1001";
    peer_.mailbox(b);
    auto summary = synchronize();
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_TRUE(summary->full);
    // After the fall-back the stored id is the profile's, not the "100" of the history answer.
    EXPECT_EQ(history(), "1001");
}

TEST_F(GmailSync, FailuresLeaveTheStoreAsItWas) {
    peer_.mailbox(box());
    ASSERT_TRUE(synchronize());
    auto b = box();
    b["oldestHistoryId"] = "1000"; // every run below is a full pass
    b["profile"]["historyId"] = "2000";
    // A message not yet in the store, so the full pass has to fetch it and the first fault below
    // has something to hit.
    b["messages"].push_back(message("40", "40", {"INBOX"}, 1'700'000'005'000));
    peer_.mailbox(b);
    const auto before = rows();
    // The faults strike at different points of a full pass: a single message, the profile, a
    // thread whose connection drops, and the inbox listing.
    const Json faults[] = {
        {{route("GET", "messages/40"), {{"status", 503}}}},
        {{route("GET", "profile"), {{"status", 401}}}},
        {{route("GET", "threads/*"), {{"drop", true}}}},
        {{route("GET", "messages"), {{"status", 500}}}},
    };
    // A pass that breaks off midway must write nothing, neither rows nor history id. If the id
    // moved on without the rows, later history passes would start past changes that were never
    // stored.
    for (const auto& fault : faults) {
        peer_.script(fault);
        EXPECT_FALSE(synchronize()) << fault.dump();
        EXPECT_EQ(rows(), before) << fault.dump();
        EXPECT_EQ(history(), "+00100") << fault.dump();
    }
    // With the faults removed the next pass succeeds, so the failed ones left nothing behind that
    // blocks the account.
    peer_.script(Json::object());
    EXPECT_EQ(run(sync::sync_account(client(), core_, account_)).value().full, true);
}

TEST_F(GmailSync, ProfileChecks) {
    auto b = box();
    b["profile"]["emailAddress"] = "me@example.org ";
    peer_.mailbox(b);
    EXPECT_EQ(synchronize().error(), "wrong_account");
    // A history id must be a number above zero that fits 64 unsigned bits. The last value is 2^64,
    // one more than fits.
    for (const char* bad : {"0", "+000", "12a", "", "-1", "18446744073709551616"}) {
        b["profile"] = {{"emailAddress", "Me@Example.org"}, {"historyId", bad}};
        peer_.mailbox(b);
        peer_.clear_requests();
        EXPECT_EQ(synchronize().error(), "gmail_invalid_response") << bad;
        // The pass stops at the profile: a bad id is refused before any message is listed or read.
        EXPECT_EQ(paths(), (std::vector<std::string>{"GET profile"})) << bad;
    }
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(history(), std::nullopt);
}

TEST_F(GmailSync, UnreadableMessagesAreLeftOut) {
    peer_.mailbox(box());
    ASSERT_TRUE(synchronize());
    auto b = box();
    auto deep = message("50", "50", {"INBOX"}, 1'700'000'006'000);
    // The answer is still valid JSON; it is the depth of the nested parts that makes the message
    // unreadable.
    deep["payload"] = deep_payload(40);
    auto bad_base64 = message("51", "51", {"INBOX"}, 1'700'000'007'000);
    bad_base64["payload"]["body"]["data"] = "not base64!";
    auto bad_date = message("52", "52", {"INBOX"}, 0);
    bad_date["internalDate"] = "soon";
    b["messages"].push_back(deep);
    b["messages"].push_back(bad_base64);
    b["messages"].push_back(bad_date);
    // The readable message comes after the three unreadable ones, so it is stored only if the pass
    // goes on past them.
    b["messages"].push_back(message("53", "53", {"INBOX"}, 1'700'000'008'000));
    b["historyId"] = "140";
    b["history"] = Json::array();
    for (const char* id : {"50", "51", "52", "53"})
        b["history"].push_back(record("101", "messagesAdded", {id}));
    peer_.mailbox(b);
    auto summary = synchronize();
    ASSERT_TRUE(summary) << summary.error();
    // The id moves on although three messages were left out; otherwise one unreadable message
    // would hold the account at the same point forever.
    EXPECT_EQ(history(), "140");
    const auto stored = rows();
    // Three rows from the first pass plus 0x53.
    EXPECT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored.back().id, std::to_string(0x53));

    // The full pass leaves them out the same way.
    b["oldestHistoryId"] = "1000";
    b["profile"]["historyId"] = "1001";
    peer_.mailbox(b);
    summary = synchronize();
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(history(), "1001");
}

// A message that did not read once is asked for again by the next passes, and stored once it
// reads; one that never reads is asked for a bounded number of passes, and stays counted.
TEST_F(GmailSync, ALeftOutMessageIsAskedForAgainUntilItReads) {
    peer_.mailbox(box());
    ASSERT_TRUE(synchronize());
    auto b = box();
    auto bad_once = message("51", "51", {"INBOX"}, 1'700'000'007'000);
    // Copied before the data is spoilt, so that the message can be mended later.
    const Json good_payload = bad_once["payload"];
    bad_once["payload"]["body"]["data"] = "not base64!";
    auto never = message("50", "50", {"INBOX"}, 1'700'000'006'000);
    never["payload"] = deep_payload(40);
    b["messages"].push_back(never);
    // Added last on purpose: the mending below reaches this message through `back()`.
    b["messages"].push_back(bad_once);
    b["historyId"] = "140";
    b["history"] = Json::array({record("101", "messagesAdded", {"50", "51"})});
    peer_.mailbox(b);
    // First request for both messages; neither reads, so both are counted as left out.
    ASSERT_TRUE(synchronize());
    EXPECT_EQ(history(), "140");
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(core_->storage.diagnostic_counts()->gmail_left_out, 2);

    // The next pass has no change to read, and still asks for both.
    b["history"] = Json::array();
    b["historyId"] = "141";
    peer_.mailbox(b);
    peer_.clear_requests();
    ASSERT_TRUE(synchronize());
    auto p = paths();
    EXPECT_EQ(std::ranges::count(p, "GET messages/50"), 1);
    EXPECT_EQ(std::ranges::count(p, "GET messages/51"), 1);
    EXPECT_EQ(rows().size(), 3u);

    // Now it reads: stored, and no longer asked for.
    b["messages"].back()["payload"] = good_payload;
    b["historyId"] = "142";
    peer_.mailbox(b);
    // Third request for both: 0x51 reads and leaves the count, while 0x50 fails again.
    ASSERT_TRUE(synchronize());
    EXPECT_EQ(rows().back().id, std::to_string(0x51));
    EXPECT_EQ(core_->storage.diagnostic_counts()->gmail_left_out, 1);

    // The one that never reads: asked for by five passes in all, then given up but still counted.
    peer_.clear_requests();
    // Six more passes, yet only the first two ask for 0x50. Three requests were made before the
    // log was cleared, and 3 + 2 reaches the bound of five.
    for (int pass = 0; pass < 6; ++pass)
        ASSERT_TRUE(synchronize());
    p = paths();
    EXPECT_EQ(std::ranges::count(p, "GET messages/50"), 2); // passes 4 and 5
    EXPECT_EQ(std::ranges::count(p, "GET messages/51"), 0);
    // Giving up ends the requests, not the count, so the missing message stays visible in the
    // diagnostics.
    EXPECT_EQ(core_->storage.diagnostic_counts()->gmail_left_out, 1);
}

} // namespace
} // namespace corvella::gmail
