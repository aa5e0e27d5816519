#include "model/session/EngineDates.h"

#include "model/session/DayTexts.h"

#include <QLocale>
#include <QTimeZone>
#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace corvella::app {
namespace {

constexpr qint64 msPerDay = 86'400'000;

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's days_from_civil.
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

constexpr bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
constexpr int daysInMonth(int y, int m) {
    constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[static_cast<std::size_t>(m - 1)];
}

// Reads `count` ASCII digits at `pos`.
bool digits(QStringView s, qsizetype pos, int count, int& out) {
    if (pos + count > s.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    out = v;
    return true;
}

// RFC 3339 internet date-time: yyyy-MM-ddTHH:mm:ss[.fraction](Z|±hh:mm). The fraction is read only
// when allowed, and then required (the two shared parsers of the engine's dates differ just there).
std::optional<QDateTime> parseInternetDateTime(QStringView s, bool withFraction) {
    int year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != u'-' || !digits(s, 5, 2, month) || s[7] != u'-' ||
        !digits(s, 8, 2, day) || s[10] != u'T' || !digits(s, 11, 2, hour) || s[13] != u':' ||
        !digits(s, 14, 2, minute) || s[16] != u':' || !digits(s, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    qsizetype pos = 19;
    qint64 millis = 0;
    if (withFraction) {
        if (pos >= s.size() || s[pos] != u'.')
            return std::nullopt;
        ++pos;
        int scale = 100, count = 0;
        while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
            millis += (s[pos].unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
            ++count;
        }
        if (count == 0)
            return std::nullopt;
    }
    qint64 offsetMinutes = 0;
    if (pos < s.size() && s[pos] == u'Z') {
        ++pos;
    } else if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) {
        int oh, om;
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != u':' ||
            !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetMinutes = (oh * 60 + om) * (s[pos] == u'-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;
    const qint64 ms =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * msPerDay +
        ((hour * 60 + minute) * 60 + second) * 1000LL + millis - offsetMinutes * 60'000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Seconds since 1970 as strtod reads them in the C locale, the whole text consumed. strtod skips
// leading white space, which the engine never writes, so a leading blank is refused here; so are
// "nan" and "inf", which strtod reads but which name no moment.
std::optional<QDateTime> parseEpochSeconds(QStringView s) {
    if (s.isEmpty() || s.size() > 64)
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(s.size());
    for (QChar c : s) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.append(static_cast<char>(c.unicode()));
    }
    if (std::isspace(static_cast<unsigned char>(ascii[0])))
        return std::nullopt;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double seconds = strtod_l(ascii.constData(), &end, cLocale);
    if (end != ascii.constData() + ascii.size() || !std::isfinite(seconds))
        return std::nullopt;
    // Keep to what a QDateTime holds (about ±292 million years); beyond that there is no date.
    const double ms = std::round(seconds * 1000.0);
    if (std::fabs(ms) > 9.0e15)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

struct Formatters {
    std::map<std::pair<QString, std::string>, std::unique_ptr<icu::DateFormat>> byKey;
};

icu::DateFormat* formatterFor(const char* skeleton) {
    // One set per thread: ICU formatters are not safe to share while formatting.
    thread_local Formatters cache;
    // The "C" locale has no names of its own in ICU (its root locale writes months as "M03"); the
    // POSIX English names are what a C locale means.
    const QLocale userLocale;
    const QString localeName =
        userLocale.language() == QLocale::C ? QStringLiteral("en_US_POSIX") : userLocale.name();
    auto key = std::make_pair(localeName, std::string(skeleton ? skeleton : ""));
    auto found = cache.byKey.find(key);
    if (found != cache.byKey.end())
        return found->second.get();
    const icu::Locale locale(localeName.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format;
    if (skeleton) {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_SUCCESS(status)) {
            const icu::UnicodeString pattern =
                generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
            if (U_SUCCESS(status))
                format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        }
    } else {
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    }
    if (!format || U_FAILURE(status))
        return nullptr;
    // Moments are handed over as their wall-clock time written in GMT (see formatWallClock).
    format->setTimeZone(*icu::TimeZone::getGMT());
    return cache.byKey.emplace(std::move(key), std::move(format)).first->second.get();
}

QString formatWallClock(const QDateTime& wall, const char* skeleton) {
    icu::DateFormat* format = formatterFor(skeleton);
    if (!format)
        return QString();
    // The wall-clock fields of the moment in the user's zone, as if they were UTC: ICU then uses
    // exactly the calendar day and time that Qt computed, so the two never disagree about the zone.
    const QDateTime floating(wall.date(), wall.time(), Qt::UTC);
    icu::UnicodeString out;
    format->format(static_cast<UDate>(floating.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QDateTime inZone(const QDateTime& moment, const QByteArray& zoneId) {
    const QTimeZone zone(zoneId);
    return zone.isValid() ? moment.toTimeZone(zone) : moment.toLocalTime();
}

const std::array<QString, 12>& monthNames() {
    static const std::array<QString, 12> names{
        QStringLiteral("janeiro"), QStringLiteral("fevereiro"), QStringLiteral("março"),
        QStringLiteral("abril"),   QStringLiteral("maio"),      QStringLiteral("junho"),
        QStringLiteral("julho"),   QStringLiteral("agosto"),    QStringLiteral("setembro"),
        QStringLiteral("outubro"), QStringLiteral("novembro"),  QStringLiteral("dezembro")};
    return names;
}

// The month table is indexed by the Gregorian month (1 to 12) that QDate always gives; a month
// outside it yields the empty text rather than a read outside the table.
QString monthName(int month) {
    return month >= 1 && month <= 12 ? monthNames()[static_cast<std::size_t>(month - 1)] : QString();
}

} // namespace

QDateTime distantPast() {
    static const QDateTime past = QDateTime::fromMSecsSinceEpoch(-62'135'596'800'000LL, Qt::UTC);
    return past;
}

QDateTime distantFuture() {
    static const QDateTime future = QDateTime::fromMSecsSinceEpoch(64'092'211'200'000LL, Qt::UTC); // 4001
    return future;
}

QDateTime parseEngineDate(QStringView text) {
    if (auto d = parseInternetDateTime(text, false))
        return *d;
    if (auto d = parseInternetDateTime(text, true))
        return *d;
    if (auto d = parseEpochSeconds(text))
        return *d;
    return distantPast();
}

std::optional<QDateTime> parseIsoDateTime(QStringView text) {
    return parseInternetDateTime(text, false);
}

QString isoInstantText(const QDateTime& moment) {
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

qint64 localDaysBetween(const QDateTime& a, const QDateTime& b) {
    return a.toLocalTime().date().daysTo(b.toLocalTime().date());
}

QString dayMonthLabel(const QDateTime& date) {
    const QDate day = date.toLocalTime().date();
    return QString::number(day.day()) + u' ' + monthName(day.month()).left(3);
}

QString longDayLabel(const QDateTime& date, const QDateTime& now) {
    const QDate day = date.toLocalTime().date();
    QString out = QString::number(day.day()) + QStringLiteral(" de ") + monthName(day.month());
    if (day.year() != now.toLocalTime().date().year())
        out += QStringLiteral(" de ") + QString::number(day.year());
    return out;
}

QString shortDateLabel(const QDateTime& date, const QDateTime& now) {
    const qint64 days = localDaysBetween(date, now);
    if (days == 0)
        return formatShortTime(date);
    if (days == 1)
        return QStringLiteral("Ontem");
    if (days > 6)
        return formatSkeleton(date, "dMMM");
    return formatSkeleton(date, "EEEE");
}

QString dayHeaderLabel(const QDateTime& date, const QDateTime& now) {
    const qint64 days = localDaysBetween(date, now);
    if (days == 0)
        return QStringLiteral("Hoje");
    if (days == 1)
        return QStringLiteral("Ontem");
    if (date.toLocalTime().date().year() == now.toLocalTime().date().year())
        return formatSkeleton(date, "EEEEdMMMM");
    return formatSkeleton(date, "dMMMMy");
}

std::optional<DayGroup> dayGroupFromRaw(int raw) {
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<DayGroup>(raw);
}

DayGroup dayGroupOf(const QDateTime& date, const QDateTime& now) {
    const qint64 days = localDaysBetween(date, now);
    if (days <= 0)
        return DayGroup::today;
    if (days == 1)
        return DayGroup::yesterday;
    return days <= 6 ? DayGroup::thisWeek : DayGroup::earlier;
}

QString deadlineDayLabel(const QDateTime& date) {
    return formatSkeleton(date, "EEEEdMMM");
}

QString deadlineWhen(const QDateTime& now, const QString& date, const std::optional<QString>& time) {
    const qint64 days = daysBetween(taskDayAndTime(now, QString()).day, date);
    QString out;
    if (days == -1) {
        out = QStringLiteral("ontem");
    } else if (days == 0) {
        out = QStringLiteral("hoje");
    } else if (days == 1) {
        out = QStringLiteral("amanhã");
    } else if (auto noon = taskDate(date, QStringLiteral("12:00"), QString())) {
        out = deadlineDayLabel(*noon);
    } else {
        out = date;
    }
    if (time)
        out += QStringLiteral(" às ") + *time;
    return out;
}

QString deadlineLabel(const QDateTime& now, const QString& date, const std::optional<QString>& time) {
    const qint64 days = daysBetween(taskDayAndTime(now, QString()).day, date);
    if (days < 0)
        return QStringLiteral("Prazo pedido passou (") + deadlineWhen(now, date, time) + u')';
    return QStringLiteral("Pedido para ") + deadlineWhen(now, date, time);
}

QString formatSkeleton(const QDateTime& moment, const char* skeleton) {
    return formatWallClock(moment.toLocalTime(), skeleton);
}

QString formatShortTime(const QDateTime& moment) {
    return formatWallClock(moment.toLocalTime(), nullptr);
}

QString formatShortTimeInZone(const QDateTime& moment, const QByteArray& zoneId) {
    return formatWallClock(inZone(moment, zoneId), nullptr);
}

} // namespace corvella::app
