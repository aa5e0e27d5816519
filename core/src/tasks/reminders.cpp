#include "tasks/reminders.h"

#include "host/core.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace corvella::tasks {

const char* reminder_body(std::string_view locale) {
    // Case-sensitive on purpose: the application writes locales as "en-US", "pt-BR".
    return locale.starts_with("en") ? "Task reminder from Corvella" : "Lembrete de tarefa do Corvella";
}

std::size_t reminder_pass(host::Core& core) {
    // A failed read skips the pass; the next one tries again.
    auto due = core.storage.take_due_notifications(core.clock());
    if (!due || due->empty())
        return 0;
    const std::string locale = core.locale();
    const char* body = reminder_body(locale);
    for (const auto& reminder : *due) {
        if (!core.host->notify(reminder.title, body)) {
            // Only a note for the task's history: the reminder stays marked, and a failure to
            // write the note changes nothing for the user.
            (void)core.storage.note_task_event(reminder.task_id, "unnotified", std::nullopt, core.clock());
        }
    }
    core.host->emit("tasks:due", due->size());
    return due->size();
}

void reminder_loop(std::weak_ptr<host::Core> core, NotifierTiming timing) {
    for (;;) {
        {
            auto held = core.lock();
            if (!held)
                return;
            reminder_pass(*held);
        }
        if (!timing.wait(timing.period))
            return;
    }
}

struct Notifier::Stop {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;

    // Waits the period; false once a stop was asked for.
    bool wait(std::chrono::milliseconds period) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, period, [this] { return stopping; });
    }
};

Notifier::~Notifier() {
    {
        std::lock_guard lock(stop_->mutex);
        stop_->stopping = true;
    }
    stop_->wake.notify_all();
    // The last owner may be a host callback running on the reminder thread itself.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else if (thread_.joinable())
        thread_.join();
}

std::unique_ptr<Notifier> start_notifier(std::shared_ptr<host::Core> core, NotifierTiming timing) {
    std::unique_ptr<Notifier> notifier(new Notifier());
    notifier->stop_ = std::make_shared<Notifier::Stop>();
    if (!timing.wait)
        timing.wait = [stop = notifier->stop_](std::chrono::milliseconds period) {
            return stop->wait(period);
        };
    try {
        notifier->thread_ = std::thread(reminder_loop, std::weak_ptr<host::Core>(core), std::move(timing));
    } catch (const std::system_error&) {
        return nullptr;
    }
    return notifier;
}

} // namespace corvella::tasks
