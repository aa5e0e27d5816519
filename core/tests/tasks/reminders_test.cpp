/*
 * Drives task reminders with a settable clock and a recording host, from a single pass up to the
 * background thread. A test stores tasks with a reminder time, runs a pass and then takes what the
 * host recorded: one notice for each due task and one event with their count. Taking also empties
 * the record, so the next check sees only what came later. The clock stands at 09:00:00Z on 2
 * March 2026 until a test moves it. The last tests cover the loop and the thread that repeat the
 * pass.
 */
#include "support.h"
#include "tasks/reminders.h"

#include <future>
#include <thread>

namespace corvella::tasks::testing {
namespace {

using Notice = RecordingHost::Notice;
using Event = RecordingHost::Event;

class Reminders : public TaskFixture {
protected:
    void save_reminder(const std::string& id, const std::string& remind_at) {
        list("task_save",
             {{"task", with(plain_task(id), {{"title", "Lembrar " + id}, {"remindAt", remind_at}})}});
    }
    // A pass that finds something emits one event with the number of tasks; a pass with nothing
    // due emits none.
    std::vector<Event> due_events(std::size_t count) { return {{"tasks:due", count}}; }
    static constexpr const char* kBody = "Lembrete de tarefa do Corvella";
};

TEST_F(Reminders, ADueReminderIsPostedOnceWithTheLocalesBody) {
    save_reminder("t1", "2026-03-02T09:30:00Z");
    EXPECT_EQ(reminder_pass(*core_), 0u) << "not due before its time";
    EXPECT_TRUE(host_->take_notices().empty());
    EXPECT_TRUE(host_->take_events().empty());

    // The clock is set to the reminder's exact time: due means at or after it.
    clock_->set(at("2026-03-02T09:30:00Z"));
    EXPECT_EQ(reminder_pass(*core_), 1u);
    EXPECT_EQ(host_->take_notices(), (std::vector<Notice>{{"Lembrar t1", kBody}}));
    EXPECT_EQ(host_->take_events(), due_events(1));
    EXPECT_EQ(scalar("SELECT notified_at FROM tasks"), "2026-03-02T09:30:00Z");

    // The reminder time is still in the past here, but the task already has its notified_at, so a
    // later pass leaves it alone.
    clock_->advance(15s);
    EXPECT_EQ(reminder_pass(*core_), 0u);
    EXPECT_TRUE(host_->take_notices().empty());
    EXPECT_TRUE(host_->take_events().empty());
}

TEST_F(Reminders, TwoDueRemindersGiveTwoNotificationsAndOneCount) {
    // At 09:00 the first two are past and t3 is an hour away.
    save_reminder("t1", "2026-03-02T08:00:00Z");
    save_reminder("t2", "2026-03-02T08:30:00Z");
    save_reminder("t3", "2026-03-02T10:00:00Z");
    EXPECT_EQ(reminder_pass(*core_), 2u);
    auto notices = host_->take_notices();
    std::ranges::sort(notices, {}, &Notice::title);
    EXPECT_EQ(notices, (std::vector<Notice>{{"Lembrar t1", kBody}, {"Lembrar t2", kBody}}));
    EXPECT_EQ(host_->take_events(), due_events(2));
}

TEST_F(Reminders, TheBodyIsEnglishOnlyForLocalesBeginningWithEn) {
    // The match is on a lower-case "en" prefix: "en_GB" passes, "EN-US" does not, "e" is too
    // short, and a missing setting gives the Portuguese body.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"en-US", "Task reminder from Corvella"},
        {"en", "Task reminder from Corvella"},
        {"en_GB", "Task reminder from Corvella"},
        {"pt-BR", kBody},
        {"EN-US", kBody},
        {"e", kBody},
        {std::nullopt, kBody},
    };
    int n = 0;
    for (const auto& [locale, body] : cases) {
        if (locale)
            ASSERT_TRUE(core_->storage.set_setting("locale", *locale));
        else
            sql("DELETE FROM app_settings WHERE key = 'locale'");
        // Each round needs a new id: the tasks of earlier rounds are still stored but already
        // notified, so exactly one notice is expected.
        save_reminder("t" + std::to_string(n++), "2026-03-02T08:00:00Z");
        reminder_pass(*core_);
        auto notices = host_->take_notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].body, body) << locale.value_or("(none)");
    }
}

TEST_F(Reminders, AReminderTheHostDidNotPostIsNotedAndNotPostedAgain) {
    host_->posts = false;
    save_reminder("t1", "2026-03-02T08:00:00Z");
    // The pass counts due tasks, not successful posts, and the host records the attempt even when
    // it does not post.
    EXPECT_EQ(reminder_pass(*core_), 1u);
    EXPECT_EQ(host_->take_notices().size(), 1u);
    EXPECT_EQ(host_->take_events(), due_events(1)) << "the count is emitted all the same";
    clock_->advance(15s);
    reminder_pass(*core_);
    EXPECT_TRUE(host_->take_notices().empty());
    // A second entry would show up in group_concat if the pass at 09:00:15 had noted the task
    // again.
    EXPECT_EQ(scalar("SELECT group_concat(kind || '@' || at) FROM task_events WHERE kind = 'unnotified'"),
              "unnotified@2026-03-02T09:00:00Z");
}

TEST_F(Reminders, ClosedOrDismissedTasksNeverRemind) {
    save_reminder("done", "2026-03-02T08:00:00Z");
    list("task_set_state", {{"id", "done"}, {"state", "done"}});
    save_reminder("canceled", "2026-03-02T08:00:00Z");
    list("task_set_state", {{"id", "canceled"}, {"state", "canceled"}});
    save_reminder("dismissed", "2026-03-02T10:00:00Z");
    list("task_dismiss_reminder", {{"id", "dismissed"}});
    // This is later than all three reminder times, so it is the state or the dismissal that holds
    // the tasks back. The dismissed one was not yet due when it was dismissed.
    clock_->set(at("2026-03-02T11:00:00Z"));
    EXPECT_EQ(reminder_pass(*core_), 0u);
    EXPECT_TRUE(host_->take_notices().empty());
    EXPECT_TRUE(host_->take_events().empty());
}

TEST_F(Reminders, ASnoozeMakesAPostedReminderDueAgain) {
    save_reminder("t1", "2026-03-02T08:00:00Z");
    reminder_pass(*core_);
    list("task_dismiss_reminder", {{"id", "t1"}});
    host_->take_notices();
    host_->take_events();

    // The snooze sets a new time and clears both marks; a notified_at left from the first pass
    // would keep the task quiet at 09:10.
    list("task_snooze", {{"id", "t1"}, {"remindAt", "2026-03-02T09:10:00Z"}});
    EXPECT_EQ(
        scalar("SELECT coalesce(notified_at, 'none') || ' ' || coalesce(reminded_at, 'none') FROM tasks"),
        "none none");
    clock_->set(at("2026-03-02T09:09:59Z"));
    EXPECT_EQ(reminder_pass(*core_), 0u);
    clock_->set(at("2026-03-02T09:10:00Z"));
    EXPECT_EQ(reminder_pass(*core_), 1u);
    EXPECT_EQ(host_->take_notices(), (std::vector<Notice>{{"Lembrar t1", kBody}}));
}

// A reminder written with an offset is due at its instant, not when its text sorts before the
// clock's; one written without milliseconds is due from the start of its second.
TEST_F(Reminders, RemindersFallDueAtTheirInstant) {
    save_reminder("offset", "2026-03-02T07:00:00-03:00"); // 10:00 UTC
    save_reminder("whole", "2026-03-02T11:00:00Z");
    // Compared as text, "07:00:00-03:00" sorts before this clock and would fire; as an instant it
    // is one millisecond away.
    clock_->set(at("2026-03-02T09:59:59Z") + 999ms);
    EXPECT_EQ(reminder_pass(*core_), 0u);
    clock_->set(at("2026-03-02T10:00:00Z"));
    EXPECT_EQ(reminder_pass(*core_), 1u);
    clock_->set(at("2026-03-02T11:00:00Z"));
    EXPECT_EQ(reminder_pass(*core_), 1u);
    auto notices = host_->take_notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].title, "Lembrar offset");
    EXPECT_EQ(notices[1].title, "Lembrar whole");
}

TEST_F(Reminders, TheLoopPassesOncePerPeriodUntilToldToStop) {
    save_reminder("t1", "2026-03-02T09:00:20Z");
    std::vector<std::chrono::milliseconds> waits;
    // Called after each pass, this moves the clock instead of sleeping, and its result says
    // whether to go on. It gives true, true, false, so there is no pass at 09:00:45.
    NotifierTiming timing{15s, [&](std::chrono::milliseconds period) {
                              waits.push_back(period);
                              clock_->advance(period);
                              return waits.size() < 3;
                          }};
    reminder_loop(core_, timing);
    // Passes at 09:00:00, 09:00:15, 09:00:30: the third one posts.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(3, 15s));
    EXPECT_EQ(host_->take_notices().size(), 1u);
    EXPECT_EQ(scalar("SELECT notified_at FROM tasks"), "2026-03-02T09:00:30Z");
}

TEST_F(Reminders, TheLoopEndsOnceTheEnginesStateIsGone) {
    std::weak_ptr<host::Core> weak = core_;
    int waits = 0;
    // The result is true, so what ends the loop is the weak pointer that no longer locks. The loop
    // must not hold a strong reference during the wait, or reset() here would not release the
    // state.
    NotifierTiming timing{15s, [&](std::chrono::milliseconds) {
                              ++waits;
                              core_.reset(); // the engine went away during the wait
                              return true;
                          }};
    reminder_loop(weak, timing);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(Reminders, TheNotifierThreadPassesAtOnce) {
    save_reminder("t1", "2026-03-02T08:00:00Z");
    // Shared with the thread, which may still be inside set_value when the test goes on.
    auto waited = std::make_shared<std::promise<void>>();
    auto done = waited->get_future();
    // The promise is fulfilled after the first pass, so once the future is ready the host's
    // records can be compared. Returning false ends the loop; a second set_value would throw.
    auto notifier = start_notifier(core_, {15s, [waited](std::chrono::milliseconds) {
                                               waited->set_value();
                                               return false;
                                           }});
    ASSERT_TRUE(notifier);
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(host_->take_notices(), (std::vector<Notice>{{"Lembrar t1", kBody}}));
    EXPECT_EQ(host_->take_events(), due_events(1));
}

// The engine's notifier waits an hour here: stopping it must cut the wait short and leave nothing
// holding the shared state.
TEST_F(Reminders, StoppingTheNotifierEndsItsWaitAndReleasesTheState) {
    save_reminder("t1", "2026-03-02T08:00:00Z");
    // With an empty wait function the notifier uses its own wait, the one that stopping has to
    // interrupt.
    auto notifier = start_notifier(core_, {std::chrono::hours(1), {}});
    ASSERT_TRUE(notifier);
    auto passed = [this] {
        std::lock_guard lock(host_->mutex);
        return !host_->events.empty();
    };
    for (int i = 0; i < 10'000 && !passed(); ++i)
        std::this_thread::sleep_for(1ms); // until the first pass has run
    // The use count is read right after this, so reset() has to return with the thread already
    // done with the state. The fixture's core_ is then the one owner left.
    notifier.reset();
    EXPECT_EQ(core_.use_count(), 1);
    EXPECT_EQ(host_->take_notices().size(), 1u);
    EXPECT_EQ(host_->take_events(), due_events(1));
}

} // namespace
} // namespace corvella::tasks::testing
