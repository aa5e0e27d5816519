#pragma once
// Task reminders: a thread of its own, outside the runtime, that posts each reminder once when
// its time has passed. A pass takes the due reminders and marks them posted in one transaction,
// before the host is asked, so a crash or a refused notification never posts one twice; a
// notification the host did not post is recorded on the task as "unnotified" instead. A reminder
// becomes due again only when a snooze, an advance or an edit of its time clears the mark.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace corvella::host {
struct Core;
}

namespace corvella::tasks {

// Waits `period` between two passes; answers whether to go on.
using Wait = std::function<bool(std::chrono::milliseconds period)>;

// Sleeps the period and always goes on.
bool sleep_and_go_on(std::chrono::milliseconds period);

struct NotifierTiming {
    std::chrono::milliseconds period{15'000};
    Wait wait = sleep_and_go_on;
};

// "Lembrete de tarefa do Corvella", or its English twin when `locale` begins with "en".
const char* reminder_body(std::string_view locale);

// One pass: posts every due reminder through the host (title: the task's title), then emits
// "tasks:due" with their number. Without due reminders, or when they cannot be read, it asks the
// host nothing. Answers the number of reminders taken.
std::size_t reminder_pass(host::Core& core);

// Passes for as long as `core` lives and `timing.wait` goes on: the first at once, each later one a
// period after the previous one ended. The loop does not keep `core` alive between passes.
void reminder_loop(std::weak_ptr<host::Core> core, NotifierTiming timing);

// Starts `reminder_loop` on a detached thread; false when the system refused the thread (the
// engine then runs without reminders).
bool start_notifier(std::shared_ptr<host::Core> core, NotifierTiming timing = {});

} // namespace corvella::tasks
