/*
 * Gathers tasks, invitations and events for date_ into one sorted list and answers the view from
 * it. refresh() is the one place that fills invites_ and entries_; titles, week cells, badges and
 * rows are worked out when read, and changed() tells the view to read them again. Navigation runs
 * through choose(), which sets the date and announces it, while open() and eventSheet() find an
 * entry by the id its row carries.
 */
#include "agenda/AgendaDayModel.h"

#include "agenda/AgendaCalendar.h"
#include "agenda/AgendaTexts.h"
#include "model/AppModel.h"
#include "model/session/EngineDates.h"
#include "model/tasks/TaskTexts.h"

#include <QLocale>

namespace corvella::app {

namespace {

AgendaMonth localCalendar() {
    AgendaMonth m;
    m.firstWeekday = QLocale().firstDayOfWeek();
    return m;
}

// Falls back from the name to the address, and to "Conta" when the account is not found or no
// model is set.
QString accountName(const AppModel* model, const QString& accountId) {
    if (model)
        for (const MailAccount& a : model->accounts())
            if (a.id == accountId)
                return a.name.isEmpty() ? a.address : a.name;
    return QStringLiteral("Conta");
}

} // namespace

AgendaDayModel::AgendaDayModel(QObject* parent) : QObject(parent) {}

QObject* AgendaDayModel::appModelObject() const {
    return model_;
}

void AgendaDayModel::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model.tasks(), &TaskStore::tasksChanged, this, &AgendaDayModel::refresh);
            model_.connect(&model.tasks(), &TaskStore::nowChanged, this, &AgendaDayModel::refresh);
            model_.connect(&model, &AppModel::conversationsChanged, this, &AgendaDayModel::refresh);
            model_.connect(&model, &AppModel::snapshotChanged, this, &AgendaDayModel::refresh);
        }))
        return;
    refresh();
}

QObject* AgendaDayModel::calendarObject() const {
    return calendar_;
}

void AgendaDayModel::setCalendarObject(QObject* object) {
    auto* calendar = qobject_cast<AgendaCalendar*>(object);
    if (calendar == calendar_)
        return;
    if (calendar_)
        disconnect(calendar_, nullptr, this, nullptr);
    calendar_ = calendar;
    if (calendar_) {
        connect(calendar_, &AgendaCalendar::changed, this, &AgendaDayModel::refresh);
        // The calendar is shared and may still hold another day's events, so it is pointed at this
        // page's date before the entries are built.
        calendar_->reload(date_);
    }
    refresh();
}

void AgendaDayModel::setDate(const QDateTime& date) {
    // Equality is by instant: another time on the same day is accepted, and moveDay() then counts
    // from it.
    if (!date.isValid() || date == date_)
        return;
    date_ = date;
    if (calendar_)
        calendar_->reload(date_);
    // Needed even after reload(): the calendar stays silent when its events did not change, as
    // between two days without events, but the tasks and titles still belong to the old day.
    refresh();
}

void AgendaDayModel::setNow(const QDateTime& now) {
    now_ = now;
    refresh();
}

QDateTime AgendaDayModel::now() const {
    // A time given by setNow() wins over the task store's clock, and that one over the system's.
    if (now_)
        return *now_;
    if (model_ && model_->tasks().now().isValid())
        return model_->tasks().now();
    return QDateTime::currentDateTime();
}

void AgendaDayModel::refresh() {
    const AgendaDay day = agendaDay(date_);
    static const std::vector<MailTask> noTasks;
    static const std::vector<Conversation> noConversations;
    static const std::vector<AgendaEvent> noEvents;
    const auto& tasks = model_ ? model_->tasks().tasks() : noTasks;
    const auto& conversations = model_ ? model_->conversationValues() : noConversations;
    const auto& events = calendar_ ? calendar_->events() : noEvents;
    // invites_ keeps those that entries_ leaves out because an event stands for them; eventSheet()
    // needs them for its links.
    invites_ = dayInvites(conversations, day);
    entries_ = agendaEntries(dayTasks(tasks, day), visibleInvites(invites_, events), events);
    Q_EMIT changed();
}

QString AgendaDayModel::title() const {
    return agendaDayTitle(date_, now());
}

QString AgendaDayModel::dateText() const {
    return agendaDateText(date_);
}

QVariantList AgendaDayModel::week() const {
    QVariantList out;
    for (const AgendaWeekCell& c : agendaWeek(date_, now(), localCalendar()))
        out.append(QVariantMap{{"day", c.day},
                               {"number", c.number},
                               {"weekday", c.weekday},
                               {"spoken", c.spoken},
                               {"selected", c.selected},
                               {"today", c.today}});
    return out;
}

QString AgendaDayModel::taskBadge() const {
    return agendaTaskBadge(agendaTaskCount(entries_));
}

QString AgendaDayModel::eventBadge() const {
    return agendaEventBadge(agendaEventCount(entries_));
}

bool AgendaDayModel::footnote() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const AgendaEntry& e) { return e.projected(); });
}

QVariantList AgendaDayModel::rows(bool allDay) const {
    QVariantList out;
    // Both sections come from this same walk, which keeps the order of entries_, so an entry lands
    // in exactly one of them.
    for (const AgendaEntry& e : entries_) {
        if (e.allDay() != allDay)
            continue;
        const auto detail = agendaEntryDetail(e);
        out.append(QVariantMap{{"id", e.id()},
                               {"kind", agendaEntryKind(e)},
                               {"taskId", e.task() ? e.task()->id() : QString()},
                               {"title", agendaEntryTitle(e)},
                               {"subtitle", agendaEntrySubtitle(e)},
                               {"detail", detail.value_or(QString())},
                               {"time", agendaEntryTime(e)}});
    }
    return out;
}

void AgendaDayModel::choose(const QDateTime& date) {
    if (!date.isValid())
        return;
    // The date is set first, so listeners to dateChosen find the new day's entries. The signal
    // goes out even when that date was already set; setDate() alone never sends it.
    setDate(date);
    Q_EMIT dateChosen(date);
}

void AgendaDayModel::goToday() {
    choose(now());
}

void AgendaDayModel::moveDay(int days) {
    choose(agendaMoveDay(date_, days));
}

void AgendaDayModel::selectDay(const QDateTime& day) {
    choose(day);
}

void AgendaDayModel::open(const QString& entryId) {
    for (const AgendaEntry& e : entries_) {
        if (e.id() != entryId)
            continue;
        if (const auto* t = e.task())
            Q_EMIT taskRequested(t->id());
        else if (const auto* i = e.invite())
            Q_EMIT inviteRequested(i->conversationId, i->messageId);
        else
            Q_EMIT eventRequested(entryId);
        // A listener may have changed the date and rebuilt entries_, so the walk must not go on
        // after the signal.
        return;
    }
}

QVariantMap AgendaDayModel::eventSheet(const QString& entryId) const {
    for (const AgendaEntry& e : entries_) {
        const auto* event = e.event();
        if (!event || e.id() != entryId)
            continue;
        QVariantList invites;
        // Looks in invites_, not entries_, where a matched invitation is absent unless cancelled.
        // A cancelled one is therefore both a row of its own and a link here.
        for (const AgendaInvite& i : eventInvites(invites_, *event))
            invites.append(QVariantMap{
                {"text", QStringLiteral("Abrir convite no e-mail · ") + accountName(model_, i.accountId)},
                {"conversationId", i.conversationId},
                {"messageId", i.messageId}});
        const QString when = event->allDay
                                 ? QStringLiteral("Dia inteiro")
                                 : formatSkeleton(event->start, "yMMMdjmm") + QStringLiteral(" – ") +
                                       formatSkeleton(event->end, "yMMMdjmm");
        return {{"title", event->title},
                {"when", when},
                {"calendar", event->calendar},
                {"location", event->location.value_or(QString())},
                {"invites", invites}};
    }
    // An unknown id, or that of a task or invitation, gives an empty map.
    return {};
}

} // namespace corvella::app
