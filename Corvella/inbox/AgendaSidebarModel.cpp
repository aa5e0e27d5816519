/*
 * Builds the agenda sidebar's quick rows and month grid from three moments: the selected date, the
 * current time and the month shown. The free functions do the work from their arguments and the
 * calendar, and the class holds the state and wraps their results for QML. Choosing a date brings
 * the shown month along, while shiftMonth() moves only the month. Results are computed at each
 * read, so every change of state must emit changed().
 */
#include "inbox/AgendaSidebarModel.h"

#include "model/AppModel.h"
#include "model/session/EngineDates.h"
#include "model/tasks/TaskTexts.h"

#include <QLocale>

namespace corvella::app {

namespace {

// The day depends on the zone: 23:30 UTC on 10 May is already 11 May at UTC+2. Comparing days only
// after this conversion keeps "selected" and "today" in step with the calendar.
QDate sidebarDayIn(const QDateTime& t, const QTimeZone& zone) {
    return t.toTimeZone(zone).date();
}

// Some locales end short names with a dot: "mai." becomes "mai".
QString sidebarWithoutDots(QString text) {
    return text.remove(u'.');
}

} // namespace

std::vector<AgendaQuickRow> agendaQuickRows(const QDateTime& date, const QDateTime& now,
                                            const AgendaMonth& calendar) {
    const QDate selected = sidebarDayIn(date, calendar.zone);
    const QDate today = sidebarDayIn(now, calendar.zone);
    std::vector<AgendaQuickRow> out;
    auto row = [&](const QString& title, const QString& symbol, const QDate& d) {
        const QDateTime start = calendar.startOfDay(d);
        out.push_back(
            {title, symbol, start, sidebarWithoutDots(formatSkeleton(start, "dMMM")), d == selected});
    };
    row(QStringLiteral("Hoje"), QStringLiteral("sun.max"), today);
    // addDays() gives an invalid date when today is invalid or the result leaves QDate's range;
    // the row is then left out.
    if (const QDate tomorrow = today.addDays(1); tomorrow.isValid())
        row(QStringLiteral("Amanhã"), QStringLiteral("sun.horizon"), tomorrow);
    return out;
}

std::vector<AgendaMonthCell> agendaMonthCells(const QDateTime& month, const QDateTime& date,
                                              const QDateTime& now, const AgendaMonth& calendar) {
    const QDate selected = sidebarDayIn(date, calendar.zone);
    const QDate today = sidebarDayIn(now, calendar.zone);
    const QDate shown = sidebarDayIn(calendar.start(month), calendar.zone);
    std::vector<AgendaMonthCell> out;
    for (const QDateTime& day : calendar.days(month)) {
        const QDate d = sidebarDayIn(day, calendar.zone);
        AgendaMonthCell cell;
        cell.day = day;
        cell.number = d.day();
        cell.selected = d == selected;
        cell.today = d == today;
        // Tells the shown month's days from others in the grid: with May shown, a cell for 1 June
        // gets false.
        cell.inMonth = d.year() == shown.year() && d.month() == shown.month();
        cell.spoken = formatSkeleton(day, "yMMMMEEEEd") + (cell.today ? QStringLiteral(", hoje") : QString());
        out.push_back(cell);
    }
    return out;
}

QStringList agendaWeekdayLabels(const AgendaMonth& calendar) {
    QStringList out;
    for (int index : calendar.weekdayIndexes())
        out << sidebarWithoutDots(weekdaySymbol(index, 1)).toLower();
    return out;
}

QString agendaMonthTitle(const QDateTime& month) {
    const QString name = formatSkeleton(month, "LLLL");
    // Only the first letter is raised, by the locale's own rules: "maio" becomes "Maio". The rest
    // stays as the locale writes it.
    return name.isEmpty() ? name : QLocale().toUpper(name.left(1)) + name.mid(1);
}

QString agendaYearText(const QDateTime& month) {
    return formatSkeleton(month, "y");
}

AgendaSidebarModel::AgendaSidebarModel(QObject* parent) : QObject(parent) {
    // The first weekday and the date are set before the month, which is computed from the calendar
    // and date_.
    calendar_.firstWeekday = QLocale().firstDayOfWeek();
    now_ = QDateTime::currentDateTime();
    date_ = now_;
    month_ = calendar_.start(date_);
}

QObject* AgendaSidebarModel::appModelObject() const {
    return model_;
}

void AgendaSidebarModel::setAppModelObject(QObject* object) {
    // Copied into the connection below, since it runs long after this function returns. An invalid
    // time from the store is ignored, which keeps the last good one.
    auto follow = [this] {
        if (model_->tasks().now().isValid())
            setNow(model_->tasks().now());
    };
    if (!model_.take(object, [this, follow](AppModel& model) {
            model_.connect(&model.tasks(), &TaskStore::nowChanged, this, follow);
        }))
        return;
    if (!model_)
        return;
    // Takes the store's present time at once, as nowChanged only tells of later changes. It reads
    // through model_, so the null check has to come first.
    follow();
    // setNow() stays silent when the time is invalid or unchanged, so the new model is signalled
    // here in any case.
    Q_EMIT changed();
}

void AgendaSidebarModel::setCalendar(const AgendaMonth& calendar) {
    calendar_ = calendar;
    // The month goes back to the selected date's, so any browsing by shiftMonth() is lost.
    month_ = calendar_.start(date_);
    Q_EMIT changed();
}

void AgendaSidebarModel::setDate(const QDateTime& date) {
    if (!date.isValid() || date == date_)
        return;
    // The time of day is kept as given and dateChosen is not sent, unlike in select(). A
    // dateChosen handler that writes the same date back is stopped by the equality test above.
    date_ = date;
    month_ = calendar_.start(date_);
    Q_EMIT changed();
}

void AgendaSidebarModel::setNow(const QDateTime& now) {
    if (!now.isValid() || now == now_)
        return;
    // Only the current time moves: past midnight the "today" mark changes day, while the selection
    // and the shown month stay.
    now_ = now;
    Q_EMIT changed();
}

void AgendaSidebarModel::select(const QDateTime& day) {
    if (!day.isValid())
        return;
    // Reduced to the start of the day in the calendar's zone, so a click at any hour of a day
    // selects the same moment.
    date_ = calendar_.startOfDay(day.toTimeZone(calendar_.zone).date());
    month_ = calendar_.start(day);
    Q_EMIT changed();
    // Sent last, so a handler already finds the new date and month in place. It is sent even when
    // the chosen day was already selected.
    Q_EMIT dateChosen(date_);
}

void AgendaSidebarModel::shiftMonth(int months) {
    month_ = calendar_.adding(months, month_);
    Q_EMIT changed();
}

QVariantList AgendaSidebarModel::quickRows() const {
    QVariantList out;
    for (const AgendaQuickRow& r : agendaQuickRows(date_, now_, calendar_))
        out.append(QVariantMap{{"title", r.title},
                               {"symbol", r.symbol},
                               {"day", r.day},
                               {"dateText", r.dateText},
                               {"selected", r.selected}});
    return out;
}

QVariantList AgendaSidebarModel::cells() const {
    QVariantList out;
    for (const AgendaMonthCell& c : agendaMonthCells(month_, date_, now_, calendar_))
        out.append(QVariantMap{{"day", c.day},
                               {"number", c.number},
                               {"selected", c.selected},
                               {"today", c.today},
                               {"inMonth", c.inMonth},
                               {"spoken", c.spoken}});
    return out;
}

QStringList AgendaSidebarModel::weekdays() const {
    return agendaWeekdayLabels(calendar_);
}

QString AgendaSidebarModel::monthTitle() const {
    return agendaMonthTitle(month_);
}

QString AgendaSidebarModel::yearText() const {
    return agendaYearText(month_);
}

} // namespace corvella::app
