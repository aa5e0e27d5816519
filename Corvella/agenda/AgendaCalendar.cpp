/*
 * Copies one day's events out of the calendar store and tells listeners when the result differs.
 * reload() does the reading and remembers its date; store changes, recorded links and activation
 * go through reloadLast(), which repeats that date and does nothing before a first reload(). use()
 * swaps the sources and their connections. No events are kept without full access, a rule
 * setState() follows too.
 */
#include "agenda/AgendaCalendar.h"

#include "model/AppModel.h"
#include "model/agenda/AgendaLinks.h"
#include "platform/CalendarStore.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QGuiApplication>
#include <algorithm>

namespace corvella::app {

AgendaEvent agendaEventOf(const CalendarEvent& event, const QHash<QString, QString>& links) {
    AgendaEvent e;
    // A start at 1741510800500 ms ends the id in "1741510800.5", a whole second in ".0". Two
    // events with one item id but different starts thus keep separate ids.
    const qint64 ms = event.start.toMSecsSinceEpoch();
    e.id = event.itemId + u':' +
           (ms % 1000 == 0 ? QString::number(ms / 1000) + QStringLiteral(".0")
                           : QString::number(ms / 1000.0, 'g', 17));
    e.externalID = event.uid;
    if (const auto link = links.constFind(event.itemId); link != links.cend())
        e.linkedInviteID = *link;
    e.title = event.title.value_or(QStringLiteral("Sem título"));
    e.start = event.start;
    e.end = event.end;
    e.allDay = event.allDay;
    e.location = event.location;
    e.calendar = event.calendar;
    return e;
}

AgendaCalendar::AgendaCalendar(QObject* parent) : QObject(parent) {
    // Under a plain QCoreApplication the cast gives null and activation is not followed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                reloadLast();
        });
}

QObject* AgendaCalendar::appModelObject() const {
    return model_;
}

void AgendaCalendar::setAppModelObject(QObject* object) {
    if (!model_.take(object,
                     [this](AppModel& model) { use(model.platform().calendars, model.platform().defaults); }))
        return;
    Q_EMIT changed();
}

void AgendaCalendar::use(CalendarStore* store, UserDefaults* defaults) {
    // The old sources are cut off first, or their changes would go on reloading the day.
    if (store_)
        disconnect(store_, nullptr, this, nullptr);
    if (defaults_)
        disconnect(defaults_, nullptr, this, nullptr);
    store_ = store;
    defaults_ = defaults;
    if (store_)
        connect(store_, &CalendarStore::changed, this, &AgendaCalendar::reloadLast);
    if (defaults_)
        connect(defaults_, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == agendaLinksKey)
                reloadLast();
        });
    reloadLast();
}

void AgendaCalendar::reloadLast() {
    if (lastDate_)
        reload(*lastDate_);
}

void AgendaCalendar::reload(const QDateTime& date) {
    if (!store_)
        return;
    // The date may refer to lastDate_ itself, when reloadLast() calls, so lastDate_ must not be
    // cleared before this.
    lastDate_ = date;
    const bool authorized = store_->access() == CalendarStore::Access::full;
    std::vector<AgendaEvent> events;
    const AgendaDay day = agendaDay(date);
    if (authorized && day.start.isValid() && day.end.isValid()) {
        const auto links = agendaLinks(defaults_);
        // An event counts when it overlaps the day, with both bounds exclusive: one from 23:00 to
        // 00:00 stays off the following day's list.
        for (const CalendarEvent& e : store_->events(day.start, day.end))
            if (e.start < day.end && e.end > day.start)
                events.push_back(agendaEventOf(e, links));
        std::stable_sort(events.begin(), events.end(),
                         [](const AgendaEvent& a, const AgendaEvent& b) { return a.start < b.start; });
    }
    // AgendaDayModel rebuilds on changed(), so an unchanged result stays silent.
    if (authorized == authorized_ && events == events_)
        return;
    authorized_ = authorized;
    events_ = std::move(events);
    Q_EMIT changed();
}

void AgendaCalendar::requestAccess() {
    // A missing store counts as a refusal; a granted request clears an earlier failure.
    setRequestFailed(!store_ || !store_->requestFull());
}

void AgendaCalendar::revealFolder() {
    if (!store_ || store_->folder().isEmpty())
        return;
    QDir().mkpath(store_->folder());
    if (model_ && model_->platform().workspace)
        model_->platform().workspace->reveal(store_->folder());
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
