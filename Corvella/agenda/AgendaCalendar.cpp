#include "agenda/AgendaCalendar.h"

namespace corvella::app {

AgendaCalendar::AgendaCalendar(QObject* parent) : QObject(parent) {}

void AgendaCalendar::reload(const QDateTime&) {
    // Without a calendar store there is nothing to read: the state stays what it is.
}

void AgendaCalendar::requestAccess() {
    setRequestFailed(false);
}

void AgendaCalendar::setState(bool authorized, std::vector<AgendaEvent> events) {
    if (!authorized)
        events.clear();
    if (authorized == authorized_ && events == events_)
        return;
    authorized_ = authorized;
    events_ = std::move(events);
    Q_EMIT changed();
}

void AgendaCalendar::setRequestFailed(bool failed) {
    if (failed == requestFailed_)
        return;
    requestFailed_ = failed;
    Q_EMIT changed();
}

} // namespace corvella::app
