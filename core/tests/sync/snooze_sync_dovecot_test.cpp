// Snooze sync through a private Dovecot: two engines with their own data folders share one account
// and converge through the hidden state message in its "Corvella" folder.
#include "organize/fixture.h"
#include "sync/snooze_sync.h"

namespace corvella::sync::snooze_sync {
namespace {

using organize::testing::kEpoch;
using namespace std::chrono_literals;

class SnoozeSyncDovecot : public organize::testing::DovecotAccount {
protected:
    void SetUp() override {
        start();
        // Forced runs armed by the commands would sleep past the test: it runs each run by hand.
        auto t = timing();
        t.delay = 1h;
        set_timing(t);
        forget_runs();
        other_ = make_engine(dir_.path() / "other.db");
        for (auto* core : {&core_, &other_})
            (*core)->storage.set_setting(kSetting, "on").value();
    }
    void TearDown() override {
        set_timing({});
        DovecotAccount::TearDown();
    }
    std::shared_ptr<host::Core> make_engine(const std::filesystem::path& file) {
        auto core = std::make_shared<host::Core>(storage::LockFile(-1), storage::testing::open_store(file),
                                                 dir_.path(), "", "", nullptr);
        core->credentials = credentials_;
        core->clock = core_->clock;
        core->storage.upsert_account(account_).value();
        core->storage.save_mail_server(account_.id, {"127.0.0.1", port_, "127.0.0.1", 465, "tls", "alice"})
            .value();
        sync::watchers(*core).set_limits(sync::watchers(*core_).limits());
        return core;
    }
    void run_on(const std::shared_ptr<host::Core>& core, bool force = true) {
        organize::testing::run_void(io_, run(core, account_.id, force));
    }
    void snooze(const std::shared_ptr<host::Core>& core, const std::string& thread,
                std::optional<std::string> until) {
        const std::string now = clock::iso_ago(0, core->clock);
        core->storage.set_snooze(account_.id, thread, "anchor-" + thread, until, now).value();
    }
    std::string snoozes(const std::shared_ptr<host::Core>& core) {
        std::string out;
        const auto stored = core->storage.snoozes(account_.id, core->clock()).value();
        for (const auto& s : stored)
            out += s.thread_id + "=" + s.until + " ";
        return out;
    }
    // The state of the last state message in the folder (empty when there is none).
    SnoozeState read_state() {
        auto s = open();
        corvella::testing::run(io_, imap::select("select", s, "Corvella")).value();
        std::vector<std::string> bodies;
        auto gather = [&bodies](imap::response::Response& r) {
            if (auto* f = std::get_if<imap::response::Fetch>(&r))
                for (auto& section : f->sections)
                    if (section.data)
                        bodies.push_back(*section.data);
            return true;
        };
        const std::vector<std::string> items = {"UID", "BODY.PEEK[]"};
        imap::Command fetch("UID FETCH");
        fetch.set_from(1).fetch_items(items);
        corvella::testing::run(io_, s.run_ok(std::move(fetch), gather)).value();
        SnoozeState state;
        for (const auto& body : bodies)
            if (auto read_back = read(body))
                state = *read_back;
        return state;
    }
    // The UIDs of the state folder.
    std::set<std::uint32_t> copies() { return server("Corvella", "UNDELETED"); }

    std::shared_ptr<host::Core> other_;
};

TEST_F(SnoozeSyncDovecot, TwoEnginesConverge) {
    snooze(core_, "t1", "2025-01-20T08:00:00Z");
    run_on(core_);
    ASSERT_EQ(copies().size(), 1u); // the folder was created and holds one copy
    host_->take();

    run_on(other_); // merges the copy; its own state is the same, so nothing is written
    EXPECT_EQ(snoozes(other_), "t1=2025-01-20T08:00:00Z ");
    EXPECT_EQ(copies().size(), 1u);

    *now_ += 60;
    snooze(other_, "t1", std::nullopt); // a later removal on the other engine
    run_on(other_);
    EXPECT_EQ(copies().size(), 1u);
    run_on(core_);
    EXPECT_EQ(snoozes(core_), "");
    EXPECT_EQ(host_->take(), std::vector<std::string>{
                                 "gmail:sync {\"accountId\":\"imap:alice@example.org\",\"changed\":true}"});

    // Equal change times keep each engine's own entry.
    snooze(core_, "t2", "2025-01-21T08:00:00Z");
    snooze(other_, "t2", "2025-01-22T08:00:00Z");
    run_on(core_);
    run_on(other_);
    EXPECT_EQ(snoozes(other_), "t2=2025-01-22T08:00:00Z ");
}

TEST_F(SnoozeSyncDovecot, QuietRunsWriteNothingAndCopiesBecomeOne) {
    snooze(core_, "t1", "2025-01-20T08:00:00Z");
    run_on(core_);
    const auto first = copies();
    ASSERT_EQ(first.size(), 1u);
    run_on(core_);
    EXPECT_EQ(copies(), first); // the same single copy: nothing appended, nothing removed

    // A second installation wrote at the same moment, and a stranger's message lies there too.
    append("Corvella",
           message(account_.address, {{{"t3", "a3", "2025-01-23T08:00:00Z", "2025-01-15T09:00:00Z"}}, {}},
                   core_->clock()));
    append("Corvella", raw("other@example.org", "not a state"));
    ASSERT_EQ(copies().size(), 3u);
    run_on(core_);
    EXPECT_EQ(copies().size(), 2u); // one fresh copy and the stranger
    EXPECT_EQ(snoozes(core_), "t1=2025-01-20T08:00:00Z t3=2025-01-23T08:00:00Z ");
    run_on(core_);
    EXPECT_EQ(copies().size(), 2u);
}

TEST_F(SnoozeSyncDovecot, SwitchAndTheGapBetweenUnforcedRuns) {
    core_->storage.set_setting(kSetting, "off").value();
    EXPECT_EQ(call("mail_snooze_sync"), false);
    run_on(core_);
    EXPECT_FALSE(mailbox_exists("Corvella")); // off: the mailbox is never touched
    EXPECT_EQ(call("mail_set_snooze_sync", {{"on", true}}), true);
    EXPECT_EQ(call("mail_snooze_sync"), true);

    run_on(core_, false); // the first unforced run of the process goes ahead
    ASSERT_EQ(copies().size(), 1u);
    snooze(core_, "t1", "2025-01-20T08:00:00Z");
    run_on(core_, false); // within 120 s of the last start: nothing
    EXPECT_EQ(read_state(), SnoozeState{});
    run_on(core_, true);
    EXPECT_EQ(read_state().snoozes.size(), 1u);
    EXPECT_EQ(call("mail_set_snooze_sync", {{"on", false}}), false);
}

} // namespace
} // namespace corvella::sync::snooze_sync
