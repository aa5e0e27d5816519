#include "tasks/reminders.h"

#include "host/core.h"

#include <system_error>
#include <thread>

namespace corvella::tasks {

bool sleep_and_go_on(std::chrono::milliseconds period) {
    std::this_thread::sleep_for(period);
    return true;
}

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

bool start_notifier(std::shared_ptr<host::Core> core, NotifierTiming timing) {
    try {
        std::thread(reminder_loop, std::weak_ptr<host::Core>(core), std::move(timing)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace corvella::tasks
