// The watcher of an account read through the Gmail REST interface, against the Gmail fake with the
// watcher's limits shrunk: polling, nudges, the expired history id, the client's lifetime, and the
// read marks pushed back through "modify".
#include "commands/dispatch.h"
#include "gmail/fake.h"
#include "gmail/sync.h"
#include "support/net_peers.h"
#include "sync/reading_limits.h"
#include "sync/rest_listing.h"
#include "sync/unread.h"
#include "sync/watchers.h"

#include <gtest/gtest.h>
#include <thread>

namespace corvella::sync {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using gmail::testing::message;

using corvella::testing::eventually;

class RestWatcher : public gmail::testing::GmailFake {
protected:
    RestWatcher() {
        account_ = account();
        limits_.backoff = {50ms, 100ms, 150ms, 200ms, 250ms};
        limits_.network = network_;
        reading_limits(*core_).network = network_; // the folder views' requests
        limits_.rest_wait = 1h;                    // each test shrinks what it watches
    }
    ~RestWatcher() override {
        watchers(*core_).stop_all();
        std::this_thread::sleep_for(50ms); // the aborted task lets go of the core
    }

    void start() {
        watchers(*core_).set_limits(limits_);
        watchers(*core_).ensure(core_, account_.id);
    }
    std::optional<WatchStatus> status() {
        for (auto& s : watchers(*core_).statuses())
            if (s.account_id == account_.id)
                return s;
        return std::nullopt;
    }
    bool live() {
        auto s = status();
        return s && s->state == "live" && !s->error;
    }
    std::size_t stored() { return core_->storage.gmail_cached_ids(account_.id).value().size(); }
    std::optional<std::string> history() { return core_->storage.gmail_history(account_.id).value(); }
    std::size_t count(std::string_view method, std::string_view path) {
        std::size_t n = 0;
        for (const auto& r : peer_.requests())
            if (r["method"] == method && r["path"] == path)
                ++n;
        return n;
    }
    std::size_t history_requests() { return count("GET", std::string(gmail::base_path) + "history"); }

    // One inbox message 0x11, unread; history at 100.
    static Json box() {
        return {{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "100"}}},
                {"historyId", "100"},
                {"oldestHistoryId", "50"},
                {"messages", {message("11", "11", {"INBOX", "UNREAD"}, 1'700'000'001'000)}}};
    }
    // `box` and a new inbox message 0x12 reported by history 101.
    static Json with_new_mail() {
        auto b = box();
        b["messages"].push_back(message("12", "12", {"INBOX", "UNREAD"}, 1'700'000'002'000));
        b["historyId"] = "101";
        b["history"] = Json::array(
            {{{"id", "101"}, {"messagesAdded", {{{"message", {{"id", "12"}, {"threadId", "12"}}}}}}}});
        return b;
    }

    domain::AccountRecord account_;
    WatchLimits limits_;
};

TEST_F(RestWatcher, PollsAtItsIntervalAndStoresNewMail) {
    peer_.mailbox(box());
    limits_.rest_wait = 200ms;
    start();
    ASSERT_TRUE(eventually([&] { return live() && stored() == 1; }));
    EXPECT_EQ(history(), "100");
    EXPECT_EQ(core_->storage.mail_account_by_id(account_.id).value()->connection_state, "connected");
    EXPECT_TRUE(status()->last_synced_at.has_value());

    peer_.mailbox(with_new_mail());
    ASSERT_TRUE(eventually([&] { return stored() == 2; }));
    EXPECT_EQ(history(), "101");
    // Rounds go on without any nudge, each one history request.
    const auto rounds = history_requests();
    ASSERT_TRUE(eventually([&] { return history_requests() >= rounds + 2; }));
    EXPECT_TRUE(eventually([&] { return live(); }));
    // One client for the whole session: later rounds ask for no token. (The background jobs of the
    // first round, which then rest, bring their own.)
    const auto tokens = count("POST", "/token");
    const auto later = history_requests();
    ASSERT_TRUE(eventually([&] { return history_requests() >= later + 2; }));
    EXPECT_EQ(count("POST", "/token"), tokens);
}

TEST_F(RestWatcher, ANudgeCutsTheWait) {
    peer_.mailbox(box());
    start(); // waits an hour between rounds
    ASSERT_TRUE(eventually([&] { return live() && stored() == 1; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(history_requests(), 0u);

    peer_.mailbox(with_new_mail());
    watchers(*core_).nudge(account_.id);
    ASSERT_TRUE(eventually([&] { return stored() == 2 && live(); }));
    EXPECT_EQ(history_requests(), 1u);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(history_requests(), 1u); // and then waits again
}

TEST_F(RestWatcher, AnExpiredHistoryIdGivesAFullPassInTheSameRound) {
    auto old = box();
    old["profile"]["historyId"] = "60";
    peer_.mailbox(old);
    start();
    ASSERT_TRUE(eventually([&] { return live() && history() == "60"; }));

    auto b = with_new_mail();
    b["oldestHistoryId"] = "90"; // 60 is gone on the server
    b["profile"]["historyId"] = "101";
    peer_.mailbox(b);
    peer_.clear_requests();
    watchers(*core_).nudge(account_.id);
    ASSERT_TRUE(eventually([&] { return history() == "101" && stored() == 2; }));
    ASSERT_TRUE(eventually([&] { return live(); }));
    EXPECT_EQ(history_requests(), 1u);
    EXPECT_EQ(count("GET", std::string(gmail::base_path) + "profile"), 1u);
}

TEST_F(RestWatcher, TheClientIsRebuiltAfterItsLifetime) {
    peer_.mailbox(box());
    limits_.rest_wait = 50ms;
    limits_.lifetime = 300ms;
    start();
    ASSERT_TRUE(eventually([&] { return live(); }));
    // Each new session refreshes the access token again.
    ASSERT_TRUE(eventually([&] { return count("POST", "/token") >= 3; }));
    EXPECT_TRUE(watchers(*core_).running(account_.id));
    ASSERT_TRUE(eventually([&] { return live(); }));
}

TEST_F(RestWatcher, FailuresAreReportedAndRetried) {
    peer_.mailbox(box());
    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}},
                  {route("GET", "profile"), {{"drop", true}, {"times", 1}}}});
    start();
    ASSERT_TRUE(eventually([&] {
        auto s = status();
        return s && s->state == "retrying";
    }));
    EXPECT_EQ(status()->error, "network_failed");
    ASSERT_TRUE(eventually([&] { return live() && stored() == 1; })); // the next session, after back-off

    // A refusal only the user can cure ends the watcher.
    peer_.script(
        {{"/token", {{"json", {{"access_token", "at-1"}}}}}, {route("GET", "history"), {{"status", 401}}}});
    watchers(*core_).nudge(account_.id);
    ASSERT_TRUE(eventually([&] {
        auto s = status();
        return s && s->state == "reconnect";
    }));
    EXPECT_EQ(status()->error, "session_expired");
    ASSERT_TRUE(eventually([&] { return !watchers(*core_).running(account_.id); }));
    EXPECT_EQ(core_->storage.mail_account_by_id(account_.id).value()->connection_state, "reconnect");
}

class RestReadMarks : public RestWatcher {
protected:
    // Three unread inbox messages in thread 0x10; stored by one pass.
    void SetUp() override {
        auto b = box();
        b["messages"] = {message("11", "10", {"INBOX", "UNREAD"}, 1'700'000'001'000),
                         message("12", "10", {"INBOX", "UNREAD"}, 1'700'000'002'000),
                         message("13", "10", {"INBOX", "UNREAD"}, 1'700'000'003'000)};
        peer_.mailbox(b);
        watchers(*core_).set_limits(limits_);
        ASSERT_TRUE(run(gmail::sync::synchronize(client(), core_, account_)));
        peer_.clear_requests();
    }
    std::vector<std::string> modified() {
        std::vector<std::string> out;
        for (const auto& r : gmail_requests())
            if (r["method"] == "POST" && std::string(r["path"]).ends_with("/modify")) {
                EXPECT_EQ(r["json"], Json::parse(R"({"removeLabelIds":["UNREAD"]})"));
                out.push_back(r["path"]);
            }
        return out;
    }
    std::size_t pending() {
        auto p = core_->storage.pending_seen(account_.id).value();
        return p ? p->uids.size() : 0;
    }
    // One push of the account's pending marks, to its end.
    void push() {
        run([](std::shared_ptr<host::Core> core, std::string id) -> asio::awaitable<bool> {
            co_await unread::push_seen(std::move(core), std::move(id));
            co_return true;
        }(core_, account_.id));
    }
    std::string call(std::string name, Json args) {
        auto answer = run(commands::dispatch(core_, std::move(name), std::move(args)));
        return answer ? *answer : "error: " + answer.error().field;
    }
};

TEST_F(RestReadMarks, MarkReadSendsModifyAndClearsThePendingMarks) {
    EXPECT_EQ(call("mail_mark_read", {{"accountId", account_.id}, {"threadId", "16"}}), "null");
    ASSERT_TRUE(eventually([&] { return pending() == 0; }));
    auto sent = modified();
    std::ranges::sort(sent);
    EXPECT_EQ(sent,
              (std::vector<std::string>{"messages/11/modify", "messages/12/modify", "messages/13/modify"}));
    const auto state = peer_.mailbox_state(); // kept: a range-for does not keep a temporary's member alive
    for (const auto& m : state["messages"])
        EXPECT_EQ(m["labelIds"], Json::array({"INBOX"}));
}

TEST_F(RestReadMarks, OneFailedModifyKeepsEveryMark) {
    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}},
                  {route("POST", "messages/12/modify"), {{"status", 400}}}});
    ASSERT_TRUE(core_->storage.mark_thread_read(account_.id, "16").value());
    push();
    // One request at a time, in the order of the inbox UIDs: the failed one is the last sent.
    const auto sent = modified();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "messages/12/modify");
    EXPECT_EQ(pending(), 3u); // those sent before it, too

    peer_.script({{"/token", {{"json", {{"access_token", "at-1"}}}}}});
    peer_.clear_requests();
    push();
    EXPECT_EQ(modified().size(), 3u);
    EXPECT_EQ(pending(), 0u);
}

TEST_F(RestReadMarks, MarksOfMessagesNoLongerStoredAreClearedWithoutRequests) {
    ASSERT_TRUE(core_->storage.mark_thread_read(account_.id, "16").value());
    ASSERT_TRUE(core_->storage.transaction([&](storage::Connection& db) {
        return db.execute("DELETE FROM messages WHERE account_id = ?1", account_.id);
    }));
    ASSERT_EQ(pending(), 3u);
    push();
    EXPECT_TRUE(modified().empty());
    EXPECT_EQ(pending(), 0u);
}

// The trash and archive views of a REST account come from the REST listing, by whole conversations.
TEST_F(RestWatcher, FolderViewsThroughTheRestListing) {
    auto b = box();
    b["messages"] = {
        message("10", "10", {"TRASH"}, 1'700'000'001'000), message("20", "20", {"INBOX"}, 1'700'000'002'000),
        message("30", "30", {"SENT"}, 1'700'000'003'000), message("31", "30", {}, 1'700'000'004'000),
        message("32", "32", {"Label_C"}, 1'700'000'005'000)};
    b["labels"] = {{{"id", "Label_C"}, {"name", "Corvella"}, {"type", "user"}}};
    peer_.mailbox(b);
    watchers(*core_).set_limits(limits_);
    const auto ids = [](const listing::Listing& l) {
        std::vector<std::string> out;
        for (const auto& r : l.messages)
            out.push_back(r.id);
        return out;
    };
    auto trash = run(listing::rest_folder_listing(core_, account_, "trash"));
    ASSERT_TRUE(trash) << trash.error();
    EXPECT_EQ(trash->folder, "trash");
    EXPECT_EQ(trash->uidvalidity, 1u);
    EXPECT_EQ(ids(*trash), (std::vector<std::string>{"16"}));
    auto archive = run(listing::rest_folder_listing(core_, account_, "archive"));
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(ids(*archive), (std::vector<std::string>{"48", "49"})); // with its sent reply
    peer_.clear_requests();
    for (const char* bad : {"inbox", "Trash", "folder:Corvella"})
        EXPECT_EQ(run(listing::rest_folder_listing(core_, account_, bad)).error(), "invalid_folder") << bad;
    EXPECT_TRUE(peer_.requests().empty());
    // A failing request is the listing's failure.
    peer_.script(
        {{"/token", {{"json", {{"access_token", "at-1"}}}}}, {route("GET", "messages"), {{"status", 404}}}});
    EXPECT_EQ(run(listing::rest_folder_listing(core_, account_, "trash")).error(), "gmail_not_found");
}

} // namespace
} // namespace corvella::sync
