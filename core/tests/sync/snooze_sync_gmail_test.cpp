// Snooze sync on a Gmail REST account, against the Gmail fake's mailbox model.
#include "gmail/fake.h"
#include "gmail/mime.h"
#include "organize/fixture.h"
#include "sync/snooze_sync.h"
#include "sync/watchers.h"

namespace corvella::sync::snooze_sync {
namespace {

using Json = nlohmann::json;

class SnoozeSyncRest : public gmail::testing::GmailFake {
protected:
    SnoozeSyncRest() {
        account_ = account();
        sync::WatchLimits limits;
        limits.network = network_;
        sync::watchers(*core_).set_limits(limits);
        core_->clock = [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(1736933400));
        };
        core_->storage.set_setting(kSetting, "on").value();
        peer_.mailbox({{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "1"}}},
                       {"messages", Json::array()},
                       {"labels", Json::array()}});
        forget_runs();
    }
    void run_once(bool force = true) {
        peer_.clear_requests();
        organize::testing::run_void(io_, snooze_sync::run(core_, account_.id, force));
    }
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& r : gmail_requests())
            out.push_back(std::string(r["method"]) + " " + std::string(r["path"]));
        return out;
    }
    Json request(const std::string& method, const std::string& path) {
        for (const auto& r : gmail_requests())
            if (r["method"] == method && r["path"] == path)
                return r;
        return nullptr;
    }
    // Messages of the model under the label and not in the trash.
    std::vector<std::string> live_copies() {
        std::vector<std::string> ids;
        const Json state = peer_.mailbox_state();
        for (const auto& m : state["messages"]) {
            const auto labels = m["labelIds"].get<std::vector<std::string>>();
            if (std::ranges::find(labels, "Label_1") != labels.end() &&
                std::ranges::find(labels, "TRASH") == labels.end())
                ids.push_back(m["id"]);
        }
        return ids;
    }

    domain::AccountRecord account_;
};

TEST_F(SnoozeSyncRest, LabelImportAndTrashedCopiesNeverReadAgain) {
    run_once();
    // The first run makes the hidden label and files one copy under it alone.
    const std::vector<std::string> first = {"GET labels", "POST labels", "GET messages",
                                            "POST messages/import"};
    EXPECT_EQ(sent(), first);
    EXPECT_EQ(request("POST", "labels")["json"], Json({{"name", "Corvella"},
                                                       {"labelListVisibility", "labelHide"},
                                                       {"messageListVisibility", "hide"}}));
    const Json import = request("POST", "messages/import");
    EXPECT_EQ(corvella::testing::HttpsPeer::value(import["query"], "neverMarkSpam"), "true");
    EXPECT_EQ(import["json"]["labelIds"], Json::array({"Label_1"}));
    const std::string raw = import["json"]["raw"];
    EXPECT_EQ(raw.find('='), std::string::npos); // unpadded
    EXPECT_EQ(read(gmail::mime::decode(raw).value()), SnoozeState{});
    const Json listing = request("GET", "messages");
    EXPECT_EQ(corvella::testing::HttpsPeer::value(listing["query"], "includeSpamTrash"), "false");

    // A quiet run: the single copy equals the local state.
    run_once();
    ASSERT_EQ(live_copies().size(), 1u);
    const std::string copy = live_copies().front();
    EXPECT_EQ(sent(), (std::vector<std::string>{"GET labels", "GET messages", "GET messages/" + copy}));

    // Another installation filed a second copy: both are merged, one new copy replaces them.
    Json box = peer_.mailbox_state();
    const std::string other =
        message(gmail::testing::me, {{{"t3", "a3", "2025-01-23T08:00:00Z", "2025-01-15T09:00:00Z"}}, {}});
    box["messages"].push_back({{"id", "2001"},
                               {"threadId", "2001"},
                               {"labelIds", {"Label_1"}},
                               {"internalDate", "1"},
                               {"payload", {{"headers", Json::array()}}},
                               {"raw", gmail::mime::encode_url(other)}});
    peer_.mailbox(box);
    run_once();
    EXPECT_EQ(core_->storage.snoozes(account_.id, core_->clock()).value().size(), 1u);
    EXPECT_NE(request("POST", "messages/" + copy + "/trash"), nullptr);
    EXPECT_NE(request("POST", "messages/2001/trash"), nullptr);
    ASSERT_EQ(live_copies().size(), 1u);

    // The trashed copies keep the label, but they are neither read nor trashed again: the next run
    // finds the single new copy and writes nothing.
    const std::string fresh = live_copies().front();
    run_once();
    EXPECT_EQ(sent(), (std::vector<std::string>{"GET labels", "GET messages", "GET messages/" + fresh}));
    run_once();
    EXPECT_EQ(live_copies(), std::vector<std::string>{fresh});
}

TEST_F(SnoozeSyncRest, UnforcedRunsKeepTheirGap) {
    run_once(false); // the first unforced run of the process goes ahead
    EXPECT_FALSE(sent().empty());
    run_once(false);
    EXPECT_TRUE(sent().empty());
    run_once(true);
    EXPECT_FALSE(sent().empty());
    auto t = timing();
    t.unforced_gap = std::chrono::seconds(0);
    set_timing(t);
    run_once(false);
    EXPECT_FALSE(sent().empty());
    set_timing({});
}

} // namespace
} // namespace corvella::sync::snooze_sync
