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
#include <thread>

namespace corvella::host {
struct Core;
}

namespace corvella::tasks {

// Waits `period` between two passes; answers whether to go on.
using Wait = std::function<bool(std::chrono::milliseconds period)>;

struct NotifierTiming {
    std::chrono::milliseconds period{15'000};
    // Empty: the notifier's own wait, which a stop cuts short.
    Wait wait;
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

// The reminder thread. It belongs to the engine object, not to the shared state: once the engine
// is gone no pass holds the data folder's lock, and a new engine can open the folder at once.
class Notifier {
public:
    struct Stop;

    // Ends the loop at its next wait (a pass under way finishes first) and waits for the thread.
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

private:
    friend std::unique_ptr<Notifier> start_notifier(std::shared_ptr<host::Core> core, NotifierTiming timing);
    Notifier() = default;

    std::shared_ptr<Stop> stop_;
    std::thread thread_;
};

// Starts `reminder_loop` on a thread of its own; none when the system refused the thread (the engine
// then runs without reminders).
std::unique_ptr<Notifier> start_notifier(std::shared_ptr<host::Core> core, NotifierTiming timing = {});

} // namespace corvella::tasks
