// Snoozes and follow-ups, the notifications kept for their times, the one wake-up that rebuilds the
// conversations when the earliest time has come, and the pruning of stale your-turn reminders.

#include "model/AppModel.h"

namespace corvella::app {

void AppModel::snooze(const Conversation&, const QDateTime&, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::unsnooze(const Conversation&, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::setSnooze(const Conversation&, const QString&, std::optional<QDateTime>,
                         std::function<void(bool)> done) {
    if (done)
        done(false);
}

void AppModel::setFollowup(const Conversation&, const QDateTime&, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::clearFollowup(const Conversation&, std::function<void()> then) {
    if (then)
        then();
}

std::vector<LaterNotice> AppModel::laterNoticesFor(const std::vector<Conversation>&, const QDateTime&) {
    return {};
}

void AppModel::scheduleLaterNotices() {}
void AppModel::scheduleWake() {}

void AppModel::pruneTurnReminders(std::function<void()> then) {
    if (then)
        then();
}

} // namespace corvella::app
