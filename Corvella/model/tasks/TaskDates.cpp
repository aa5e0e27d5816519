#include "model/tasks/TaskDates.h"

#include "model/session/EngineDates.h"
#include "model/tasks/TaskParts.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace corvella::app {
namespace {

// Each piece between separators that reads whole as a decimal integer (optional sign, digits,
// within 64 bits); pieces that do not read are dropped.
// Read for every task of a list at every tick: the pieces are walked in place, nothing allocated
// for the usual three.
QVarLengthArray<qint64, 4> numbers(QStringView text, QChar separator) {
    QVarLengthArray<qint64, 4> out;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(separator, start);
        if (end < 0)
            end = text.size();
        const QStringView piece = text.sliced(start, end - start);
        start = end + 1;
        if (piece.isEmpty())
            continue;
        const bool negative = piece[0] == u'-';
        qsizetype i = piece[0] == u'+' || negative ? 1 : 0;
        if (i == piece.size())
            continue;
        // Digits only, read by hand (the locale-aware reader costs more than the rest of a
        // date); a piece beyond 64 bits is dropped like one that is not a number.
        quint64 magnitude = 0;
        bool fits = true;
        for (; i < piece.size() && fits; ++i) {
            const char16_t c = piece[i].unicode();
            if (c < u'0' || c > u'9')
                break;
            fits = magnitude <= (std::numeric_limits<quint64>::max() - (c - u'0')) / 10;
            magnitude = magnitude * 10 + (c - u'0');
        }
        const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                       : quint64(std::numeric_limits<qint64>::max());
        if (i != piece.size() || !fits || magnitude > limit)
            continue;
        out.push_back(negative ? qint64(0 - magnitude) : qint64(magnitude));
    }
    return out;
}

// The digits of `text` from `from` to `to`, as a number; false when one is not a digit.
bool digitsAt(QStringView text, qsizetype from, qsizetype to, qint64& value) {
    value = 0;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// The day and time texts the engine writes, "yyyy-MM-dd" and "HH:mm", read without looking for
// their separators: what numbers() gives for them, for the texts of every task of a list.
bool usualDay(QStringView text, QVarLengthArray<qint64, 4>& out) {
    qint64 y, m, d;
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-' || !digitsAt(text, 0, 4, y) ||
        !digitsAt(text, 5, 7, m) || !digitsAt(text, 8, 10, d))
        return false;
    out = {y, m, d};
    return true;
}
bool usualTime(QStringView text, QVarLengthArray<qint64, 4>& out) {
    qint64 h, m;
    if (text.size() != 5 || text[2] != u':' || !digitsAt(text, 0, 2, h) || !digitsAt(text, 3, 5, m))
        return false;
    out = {h, m};
    return true;
}

// The zone's offset from UTC on a day, when it keeps that one offset from the day before to the
// day after; none near a change of offset. A wall time of the day then turns into its instant (and
// back) by adding seconds, without asking the zone database, which costs far more than the rest of
// a task list's sorting and grouping: the offset is looked up once per zone and day, not per task.
std::optional<int> findSteadyOffset(const QTimeZone& zone, const QDate& day) {
    // Any wall time of the day lies within 14 hours of the day in UTC.
    const QDateTime from(day.addDays(-1), QTime(0, 0), Qt::UTC);
    const QDateTime to(day.addDays(2), QTime(0, 0), Qt::UTC);
    if (!from.isValid() || !to.isValid())
        return std::nullopt;
    const int atFrom = zone.offsetFromUtc(from);
    if (!zone.hasTransitions())
        return atFrom;
    const QTimeZone::OffsetData next = zone.nextTransition(from);
    if ((!next.atUtc.isValid() || next.atUtc > to) && zone.offsetFromUtc(to) == atFrom)
        return atFrom;
    return std::nullopt;
}

// A zone a task names, found in the system's database once per thread, with the steady offsets
// of the days asked so far.
struct KnownZone {
    QString name;
    QTimeZone zone;
    QByteArray id;
    QHash<qint64, std::optional<int>> offsets; // by Julian day

    std::optional<int> steadyOffset(const QDate& day) {
        const qint64 key = day.toJulianDay();
        if (const auto found = offsets.constFind(key); found != offsets.cend())
            return *found;
        if (offsets.size() > 4096) // a long-running process meets few days; bound it anyway
            offsets.clear();
        return *offsets.insert(key, findSteadyOffset(zone, day));
    }
};

// Looking a zone up in the system's database is slow, and every task names one of a handful (most
// often all the same one): each thread keeps the zones it has found, and the last one asked for is
// tried first. None for an empty name or one the database does not know; those read in the local
// zone, which is read afresh, as it follows TZ.
KnownZone* knownZone(const QString& name) {
    if (name.isEmpty())
        return nullptr;
    thread_local KnownZone* last = nullptr;
    if (last && last->name == name)
        return last;
    thread_local std::unordered_map<QString, std::optional<KnownZone>> known;
    auto found = known.find(name);
    if (found == known.end()) {
        const QByteArray raw = name.toUtf8();
        std::optional<KnownZone> zone;
        if (QTimeZone::isTimeZoneIdAvailable(raw)) {
            QTimeZone z(raw);
            zone = KnownZone{name, z, z.id(), {}};
        }
        found = known.emplace(name, std::move(zone)).first;
    }
    if (!found->second)
        return nullptr;
    last = &*found->second;
    return last;
}

// The local zone's steady offset on a day (see findSteadyOffset), kept per zone and day.
std::optional<int> localSteadyOffset(const QTimeZone& zone, const QDate& day) {
    thread_local QHash<QPair<QByteArray, qint64>, std::optional<int>> known;
    const auto key = qMakePair(zone.id(), day.toJulianDay());
    if (const auto found = known.constFind(key); found != known.cend())
        return *found;
    if (known.size() > 4096)
        known.clear();
    return *known.insert(key, findSteadyOffset(zone, day));
}

// The steady offset on a day of the zone a task names (the local one when it names none).
std::optional<int> steadyOffset(const QString& name, const QDate& day, QTimeZone* zone) {
    if (KnownZone* z = knownZone(name)) {
        if (zone)
            *zone = z->zone;
        return z->steadyOffset(day);
    }
    const QTimeZone local = QTimeZone::systemTimeZone();
    if (zone)
        *zone = local;
    return localSteadyOffset(local, day);
}

qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

constexpr qint64 yearLimit = 1'000'000; // far beyond any real task, well inside QDate

const QString& noSubject() {
    static const QString text = QStringLiteral("(Sem assunto)");
    return text;
}

QString trimBlanksAndTabs(const QString& s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && (s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(begin, end - begin);
}

// The message text on one line, at most 160 user-visible characters (graphemes), "…" when cut.
QString excerptOf(const QString& body) {
    const QString flat = body.simplified();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, flat);
    qsizetype count = 0;
    qsizetype cut159 = -1;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
        if (count == 159)
            cut159 = graphemes.position();
        if (count > 160)
            return flat.left(cut159) + QStringLiteral("…");
    }
    return flat;
}

} // namespace

std::optional<QDateTime> taskDate(const QString& day, const QString& time, const QString& zone) {
    QVarLengthArray<qint64, 4> d, t;
    if (!usualDay(day, d))
        d = numbers(day, u'-');
    if (!usualTime(time, t))
        t = numbers(time, u':');
    if (d.size() != 3 || t.size() < 2)
        return std::nullopt;
    // Lenient carry: months beyond 12 roll into years, days beyond the month into the next, and
    // hours and minutes into days, as calendar arithmetic does.
    if (std::llabs(d[0]) > yearLimit || std::llabs(d[1]) > yearLimit * 12 ||
        std::llabs(d[2]) > yearLimit * 366 || std::llabs(t[0]) > yearLimit * 8784 ||
        std::llabs(t[1]) > yearLimit * 527040)
        return std::nullopt;
    const qint64 monthIndex = d[0] * 12 + (d[1] - 1);
    const qint64 year = floorDiv(monthIndex, 12);
    const qint64 month = monthIndex - year * 12 + 1;
    if (std::llabs(year) > yearLimit)
        return std::nullopt;
    const qint64 minutes = t[0] * 60 + t[1];
    const qint64 extraDays = floorDiv(minutes, 1440);
    const qint64 minuteOfDay = minutes - extraDays * 1440;
    const QDate date =
        QDate(static_cast<int>(year), static_cast<int>(month), 1).addDays(d[2] - 1 + extraDays);
    if (!date.isValid())
        return std::nullopt;
    const QTime wall(static_cast<int>(minuteOfDay / 60), static_cast<int>(minuteOfDay % 60));
    QTimeZone there;
    if (const auto offset = steadyOffset(zone, date, &there))
        return QDateTime(date, wall, Qt::UTC).addSecs(-*offset);
    const QDateTime local(date, wall, there);
    if (!local.isValid())
        return std::nullopt;
    return local.toUTC();
}

DayAndTime taskDayAndTime(const QDateTime& moment, const QString& zone) {
    const KnownZone* known = knownZone(zone);
    const QTimeZone z = known ? known->zone : QTimeZone::systemTimeZone();
    const QByteArray zoneId = known ? known->id : z.id();
    // Grouping a list asks for the day of one `now` in one zone once per task: the last answer
    // is kept.
    struct Last {
        qint64 at = 0;
        QByteArray zone;
        DayAndTime answer;
    };
    thread_local std::optional<Last> last;
    const bool valid = moment.isValid();
    const qint64 at = valid ? moment.toMSecsSinceEpoch() : 0;
    if (valid && last && last->at == at && last->zone == zoneId)
        return last->answer;
    const QDateTime utc = moment.toUTC();
    const auto offset = utc.isValid() ? steadyOffset(zone, utc.date(), nullptr) : std::nullopt;
    const QDateTime there = offset ? utc.addSecs(*offset) : moment.toTimeZone(z);
    const QDate d = there.date();
    const QTime t = there.time();
    DayAndTime answer{QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day()),
                      QString::asprintf("%02d:%02d", t.hour(), t.minute())};
    if (valid)
        last = Last{at, zoneId, answer};
    return answer;
}

qint64 daysBetween(const QString& a, const QString& b) {
    static const QString taskNoon = QStringLiteral("12:00");
    static const QString utc = QStringLiteral("UTC");
    const auto from = taskDate(a, taskNoon, utc);
    const auto to = taskDate(b, taskNoon, utc);
    if (!from || !to)
        return 0;
    return std::llround(static_cast<double>(from->secsTo(*to)) / 86400.0);
}

std::vector<Participant> participants(const std::vector<const MailMessage*>& messages,
                                      const QString& selfAddress) {
    // Qt folds case one UTF-16 unit at a time, so texts of different lengths never match; checking
    // the length first keeps the common case (different people) cheap.
    auto sameAddress = [](const QString& a, const QString& b) {
        return a.size() == b.size() && (a == b || a.compare(b, Qt::CaseInsensitive) == 0);
    };
    std::vector<Participant> list;
    auto offer = [&](const QString& name, const QString& address, ParticipantRole role) {
        if (address.isEmpty())
            return;
        for (Participant& p : list) {
            if (!sameAddress(p.address, address))
                continue;
            if (static_cast<int>(role) < static_cast<int>(p.role))
                p.role = role;
            if (!name.isEmpty() && p.name == p.address)
                p.name = name;
            return;
        }
        list.push_back({name.isEmpty() ? address : name, address, role, sameAddress(address, selfAddress)});
    };
    for (const MailMessage* m : messages) {
        offer(m->sender, m->senderAddress, ParticipantRole::from);
        for (const auto& a : m->to)
            offer(a.name, a.address, ParticipantRole::to);
        for (const auto& a : m->cc)
            offer(a.name, a.address, ParticipantRole::cc);
    }
    std::stable_partition(list.begin(), list.end(), [](const Participant& p) { return !p.isSelf; });
    return list;
}

QString firstName(const QString& name) {
    // The first piece between blanks and "@" signs; the whole text when there is none.
    qsizetype begin = 0;
    while (begin < name.size() && (name[begin] == u' ' || name[begin] == u'@'))
        ++begin;
    if (begin == name.size())
        return name;
    qsizetype end = begin;
    while (end < name.size() && name[end] != u' ' && name[end] != u'@')
        ++end;
    return name.mid(begin, end - begin);
}

QString conversationTitle(const std::vector<Participant>& people) {
    std::vector<const Participant*> others, senders;
    for (const auto& p : people) {
        if (p.isSelf)
            continue;
        others.push_back(&p);
        if (p.role == ParticipantRole::from)
            senders.push_back(&p);
    }
    const auto& names = senders.empty() ? others : senders;
    if (names.empty())
        return QStringLiteral("Você");
    if (names.size() == 1)
        return names[0]->name;
    QString out = firstName(names[0]->name) + QStringLiteral(", ") + firstName(names[1]->name);
    if (names.size() > 2)
        out += QStringLiteral(" +") + QString::number(names.size() - 2);
    return out;
}

QString conversationSubject(const std::vector<const MailMessage*>& messages) {
    for (const MailMessage* m : messages)
        if (!trimBlanksAndTabs(m->subject).isEmpty())
            return m->subject;
    return noSubject();
}

std::optional<ReminderChoice> reminderChoiceFromRaw(QStringView raw) {
    if (raw == u"none")
        return ReminderChoice::none;
    if (raw == u"atDue")
        return ReminderChoice::atDue;
    if (raw == u"hourBefore")
        return ReminderChoice::hourBefore;
    if (raw == u"dayBefore")
        return ReminderChoice::dayBefore;
    if (raw == u"custom")
        return ReminderChoice::custom;
    return std::nullopt;
}

namespace {

const QString taskNoon = QStringLiteral("12:00");
const QString taskUtcZone = QStringLiteral("UTC");

// The due moment that orders and groups tasks: a day without a time counts until 23:59.
std::optional<QDateTime> dueMoment(const MailTask& task) {
    if (!task.dueDate)
        return std::nullopt;
    return taskDate(*task.dueDate, task.dueTime.value_or(QStringLiteral("23:59")), task.timeZone);
}

} // namespace

int weekdayIndex(const QString& day) {
    const auto d = taskDate(day, taskNoon, taskUtcZone);
    return d ? d->date().dayOfWeek() % 7 : 0;
}

QString shiftDay(const QString& day, qint64 days) {
    const auto d = taskDate(day, taskNoon, taskUtcZone);
    if (!d)
        return day;
    return taskDayAndTime(d->addSecs(days * 86400), taskUtcZone).day;
}

std::optional<QString> dueMomentText(const std::optional<QString>& day, const std::optional<QString>& time,
                                     const QString& zone) {
    if (!day)
        return std::nullopt;
    const auto due = taskDate(*day, time.value_or(QStringLiteral("09:00")), zone);
    if (!due)
        return std::nullopt;
    return isoInstantText(*due);
}

std::optional<QString> reminderTime(const std::optional<QString>& day, const std::optional<QString>& time,
                                    const QString& zone, ReminderChoice choice,
                                    const std::optional<QDateTime>& custom) {
    switch (choice) {
    case ReminderChoice::none:
        return std::nullopt;
    case ReminderChoice::custom:
        return custom ? std::optional(isoInstantText(*custom)) : std::nullopt;
    case ReminderChoice::atDue:
    case ReminderChoice::hourBefore:
    case ReminderChoice::dayBefore:
        break;
    }
    if (!day)
        return std::nullopt;
    const auto due = taskDate(*day, time.value_or(QStringLiteral("09:00")), zone);
    if (!due)
        return std::nullopt;
    if (choice == ReminderChoice::atDue)
        return isoInstantText(*due);
    if (choice == ReminderChoice::hourBefore)
        return time ? std::optional(isoInstantText(due->addSecs(-3600))) : std::nullopt;
    return isoInstantText(due->addSecs(-86400));
}

ReminderChoice reminderChoice(const MailTask& task) {
    if (!task.remindAt)
        return ReminderChoice::none;
    const QDateTime r = parseEngineDate(*task.remindAt);
    for (ReminderChoice c : {ReminderChoice::atDue, ReminderChoice::hourBefore, ReminderChoice::dayBefore}) {
        const auto t = reminderTime(task.dueDate, task.dueTime, task.timeZone, c, std::nullopt);
        if (t && std::llabs(r.msecsTo(parseEngineDate(*t))) < 1000)
            return c;
    }
    return ReminderChoice::custom;
}

std::optional<MailTask> postponed(const MailTask& task, qint64 days) {
    if (!task.dueDate)
        return std::nullopt;
    const QString time = task.dueTime.value_or(QStringLiteral("23:59"));
    const auto old = taskDate(*task.dueDate, time, task.timeZone);
    if (!old)
        return std::nullopt;
    const QString day = shiftDay(*task.dueDate, days);
    const auto moved = taskDate(day, time, task.timeZone);
    if (!moved)
        return std::nullopt;
    MailTask out = task;
    out.dueDate = day;
    if (task.remindAt)
        out.remindAt = isoInstantText(parseEngineDate(*task.remindAt).addSecs(old->secsTo(*moved)));
    if (task.action)
        out.actionAt = dueMomentText(day, task.dueTime, task.timeZone);
    return out;
}

Repeat defaultRepeat(Repeat::Frequency frequency, const QString& day, qint64 interval) {
    Repeat r;
    r.frequency = frequency;
    r.interval = interval;
    if (frequency == Repeat::Frequency::monthly || frequency == Repeat::Frequency::yearly) {
        bool ok = false;
        const qint64 n = day.right(2).toLongLong(&ok);
        if (ok && day.size() >= 2)
            r.monthDay = n;
    }
    return r;
}

bool taskPrecedes(const MailTask& a, const MailTask& b) {
    const bool aOpen = a.state == TaskState::open, bOpen = b.state == TaskState::open;
    if (aOpen != bOpen)
        return aOpen;
    if (!aOpen)
        return a.updatedAt > b.updatedAt;
    const QDateTime am = dueMoment(a).value_or(distantFuture());
    const QDateTime bm = dueMoment(b).value_or(distantFuture());
    if (am == bm)
        return a.createdAt > b.createdAt;
    return am < bm;
}

namespace {

// A task with what its place in a list depends on, read once: the comparison of taskPrecedes
// then compares numbers, not dates.
struct Keyed {
    const MailTask* task;
    bool open;
    qint64 due; // milliseconds since the epoch; the distant future without a due moment
    TaskGroup group;
};

void sortKeyed(std::vector<Keyed>& keyed) {
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.open != b.open)
            return a.open;
        if (!a.open)
            return a.task->updatedAt > b.task->updatedAt;
        if (a.due == b.due)
            return a.task->createdAt > b.task->createdAt;
        return a.due < b.due;
    });
}

} // namespace

void sortTasks(std::vector<const MailTask*>& tasks) {
    std::vector<Keyed> keyed;
    keyed.reserve(tasks.size());
    const qint64 never = distantFuture().toMSecsSinceEpoch();
    for (const MailTask* t : tasks) {
        const bool open = t->state == TaskState::open;
        const auto due = open ? dueMoment(*t) : std::nullopt;
        keyed.push_back({t, open, due ? due->toMSecsSinceEpoch() : never, TaskGroup::done});
    }
    sortKeyed(keyed);
    for (std::size_t i = 0; i < keyed.size(); ++i)
        tasks[i] = keyed[i].task;
}

std::vector<PlacedTask> placeTasks(const std::vector<const MailTask*>& tasks, const QDateTime& now) {
    // Today's day in each zone the tasks name: a list names few zones, each worked out once.
    std::vector<std::pair<QString, QString>> todays;
    const auto todayIn = [&](const QString& zone) -> QString {
        for (const auto& [name, day] : todays)
            if (name == zone)
                return day;
        QString day = taskDayAndTime(now, zone).day;
        if (todays.size() < 16)
            todays.emplace_back(zone, day);
        return day;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(tasks.size());
    const qint64 never = distantFuture().toMSecsSinceEpoch();
    for (const MailTask* t : tasks) {
        // The rules of taskGroup, with the due moment the order reads too.
        if (t->state != TaskState::open) {
            keyed.push_back({t, false, never, TaskGroup::done});
            continue;
        }
        const auto due = dueMoment(*t);
        TaskGroup group = TaskGroup::someday;
        if (due)
            group = *due < now                            ? TaskGroup::overdue
                    : *t->dueDate == todayIn(t->timeZone) ? TaskGroup::today
                                                          : TaskGroup::upcoming;
        keyed.push_back({t, true, due ? due->toMSecsSinceEpoch() : never, group});
    }
    sortKeyed(keyed);
    std::vector<PlacedTask> placed;
    placed.reserve(keyed.size());
    for (const Keyed& k : keyed)
        placed.push_back({k.task, k.group});
    return placed;
}

TaskGroup taskGroup(const MailTask& task, const QDateTime& now) {
    if (task.state != TaskState::open)
        return TaskGroup::done;
    const auto due = dueMoment(task);
    if (!due)
        return TaskGroup::someday;
    if (*due < now)
        return TaskGroup::overdue;
    if (*task.dueDate == taskDayAndTime(now, task.timeZone).day)
        return TaskGroup::today;
    return TaskGroup::upcoming;
}

TaskEditorTarget TaskEditorTarget::fromConversation(const Conversation& conversation,
                                                    const ConversationMessage* message) {
    const ConversationMessage* m = message ? message : conversation.last();
    TaskSource source;
    source.accountId = conversation.accountId;
    source.threadId = conversation.threadId;
    source.title = conversation.title + QStringLiteral(" · ") + conversation.subject;
    if (m) {
        source.messageId = m->id;
        source.excerpt = excerptOf(m->body.text());
        source.at = isoInstantText(m->date);
    }
    TaskEditorTarget target;
    target.id = QUuid::createUuid();
    target.title = conversation.subject;
    target.source = std::move(source);
    return target;
}

} // namespace corvella::app
