#include "model/session/DayTexts.h"

#include <QHash>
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

} // namespace corvella::app
