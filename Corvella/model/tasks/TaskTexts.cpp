/*
 * Turns task records, days and moments into display text, taking names and formats from ICU and
 * QLocale. taskDueLabel is the base for days: the day, repetition, history and run texts reach it
 * with the machine's own zone, so they carry no city. Engine codes are looked up in fixed phrase
 * tables, with a fallback text for codes that are not there. currentZoneId and taskDueLabel keep
 * thread-local caches, so a thread never sees another's entries and no lock is needed.
 */
#include "model/tasks/TaskTexts.h"

#include "model/session/EngineDates.h"
#include "model/tasks/TaskDates.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <array>
#include <memory>
#include <unicode/dtfmtsym.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>

namespace corvella::app {
namespace {

const QString noon = QStringLiteral("12:00");
const QString utcZone = QStringLiteral("UTC");

// Qt names its C locale "C", which is no language tag, so ICU gets its POSIX locale instead. Any
// other name, such as "pt_BR", is one ICU reads as it is.
icu::Locale userLocale() {
    const QLocale l;
    return icu::Locale(l.language() == QLocale::C ? "en_US_POSIX" : l.name().toUtf8().constData());
}

// Both sides hold UTF-16, so the units are copied without conversion. The length is passed because
// ICU's buffer need not end in a null.
QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// The numbers of a text split at a separator, pieces that are not decimal integers dropped.
std::vector<qint64> splitNumbers(const QString& text, QChar separator) {
    std::vector<qint64> out;
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    for (const QString& piece : text.split(separator, Qt::SkipEmptyParts)) {
        if (!integer.match(piece).hasMatch())
            continue;
        // Digits alone do not make a number fit: a piece beyond the range of qint64 passes the
        // pattern, fails here and is dropped. "2026-03-05" split at "-" gives 2026, 3 and 5.
        bool ok = false;
        const qint64 v = piece.toLongLong(&ok);
        if (ok)
            out.push_back(v);
    }
    return out;
}

// A moment whose local wall clock shows the given UTC day at noon, so that the local formatters
// write that very day whatever the process's zone.
QDateTime dayAsLocal(const QDateTime& utcNoon) {
    // The date must be taken in UTC before it is rebuilt as local. Noon UTC on 5 March is already
    // 6 March in a zone at +13, while the result here is 5 March, 12:00 local. Noon also stays
    // clear of the clock changes that can remove midnight in some zones.
    const QDateTime u = utcNoon.toUTC();
    return QDateTime(u.date(), QTime(12, 0));
}

// A code as the engine writes it and the text shown for it. Codes are compared as Latin-1 and must
// stay ASCII; texts hold accents and have to be read as UTF-8.
struct Phrase {
    const char* code;
    const char* text;
};

// A missing code and one the table does not hold end in the same fallback, so a caller can append
// the result without testing it.
QString phraseOf(const Phrase* table, std::size_t size, const std::optional<QString>& code) {
    if (code)
        for (std::size_t i = 0; i < size; ++i)
            if (*code == QLatin1String(table[i].code))
                return QString::fromUtf8(table[i].text);
    return QStringLiteral("motivo desconhecido");
}

constexpr Phrase sendFailureReasons[] = {{"not_connected", "conta desconectada"},
                                         {"session_expired", "acesso expirado"},
                                         {"auth_failed", "acesso recusado"},
                                         {"rejected", "o servidor recusou"},
                                         {"invalid_recipient", "destinatário inválido"},
                                         {"no_recipient", "sem destinatário"},
                                         {"empty_body", "texto vazio"},
                                         {"timeout", "sem resposta a tempo"},
                                         {"unreachable", "sem conexão"}};

constexpr Phrase replyFailureReasons[] = {
    {"attachment_too_large", "anexos grandes demais"},
    {"download_failed", "não deu para baixar os anexos"},
    {"message_moved", "a resposta mudou de pasta"},
    {"not_connected", "conta desconectada"},
    {"session_expired", "acesso expirado"},
    {"invalid_recipient", "destinatário inválido"},
    {"no_recipient", "sem destinatário"},
    {"empty_body", "texto vazio"},
    {"message_truncated", "o texto recebido está incompleto para encaminhar"},
    {"body_too_large", "mensagem grande demais"},
    {"invalid_subject", "assunto inválido"}};

constexpr Phrase editedFieldNames[] = {{"title", "título"},     {"notes", "notas"},
                                       {"due", "prazo"},        {"reminder", "lembrete"},
                                       {"repeat", "repetição"}, {"action", "envio automático"}};

// Fixed tables rather than ICU names, because the month variables follow the language passed for
// the mail, not the user's locale. Index 0 is January, and both tables must keep the same order.
constexpr std::array<const char*, 12> englishMonths = {"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};
constexpr std::array<const char*, 12> portugueseMonths = {"janeiro",  "fevereiro", "março",    "abril",
                                                          "maio",     "junho",     "julho",    "agosto",
                                                          "setembro", "outubro",   "novembro", "dezembro"};

// ICU puts in the separators and the final "and" of the user's language: in Portuguese, three
// names become "título, prazo e notas". If the formatter can't be made or fails, the items are
// joined with commas, so no name is lost.
QString joinedList(const QStringList& items) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> f(icu::ListFormatter::createInstance(userLocale(), status));
    if (!f || U_FAILURE(status))
        return items.join(QStringLiteral(", "));
    std::vector<icu::UnicodeString> parts;
    for (const QString& s : items)
        parts.emplace_back(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
    icu::UnicodeString out;
    f->format(parts.data(), int32_t(parts.size()), out, status);
    return U_SUCCESS(status) ? fromIcu(out) : items.join(QStringLiteral(", "));
}

} // namespace

QString currentZoneId() {
    // Asking the system for its zone reads the zone file's link each time, and every due label asks:
    // the answer is kept for a second, and dropped at once when TZ (which it follows) changes.
    struct Known {
        // tzSet is kept next to tz because an unset TZ and an empty one both give an empty array,
        // yet they are different settings.
        QByteArray tz;
        bool tzSet = false;
        qint64 readAt = 0;
        QString id;
    };
    thread_local Known known;
    const bool tzSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray tz = tzSet ? qgetenv("TZ") : QByteArray();
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    // An empty id forces the first reading, and a new one after the system gave none. The test for
    // a time before readAt covers a clock set back: the difference would be negative, and the old
    // zone would stay until the clock caught up.
    if (known.id.isEmpty() || tzSet != known.tzSet || tz != known.tz || at - known.readAt > 1000 ||
        at < known.readAt) {
        known = {tz, tzSet, at, QString::fromUtf8(QTimeZone::systemTimeZoneId())};
    }
    return known.id;
}

QString zoneCity(const QString& zone) {
    // Only the last part counts: "America/Argentina/Buenos_Aires" gives "Buenos Aires". A zone
    // without "/" such as "UTC" is its own city, and an identifier with no parts is returned as it
    // came.
    const QStringList parts = zone.split(u'/', Qt::SkipEmptyParts);
    QString city = parts.isEmpty() ? zone : parts.last();
    return city.replace(u'_', u' ');
}

// With a day given the result always holds a value, even for a day that can't be read.
// taskDayLabel, repeatText and taskRunText depend on this: they dereference the result without a
// test.
std::optional<QString> taskDueLabel(const std::optional<QString>& day, const std::optional<QString>& time,
                                    const QString& zone, const QDateTime& now) {
    if (!day)
        return std::nullopt;
    // A list labels many tasks at one `now`, most in one zone and on few days: today and tomorrow
    // are worked out once per moment and zone, and each day's text once while they and the
    // locale stay the same.
    struct Days {
        QDateTime now;
        QString zone;
        QLocale locale;
        QString today;
        QString tomorrow;
        QString suffix; // " (city)" of the zone, for a zone that is not the user's
        // Keyed by the day text. "Hoje" and "Amanhã" are decided before the lookup and never
        // stored, so an entry does not go stale when one of those days moves on.
        QHash<QString, QString> texts;
    };
    thread_local Days days;
    const QLocale locale;
    // QDateTime compares moments, so the same instant in UTC and in local time counts as equal;
    // the time spec is compared as well to tell them apart. The empty today marks a cache that was
    // never filled.
    if (days.now != now || days.now.timeSpec() != now.timeSpec() || days.zone != zone ||
        days.locale != locale || days.today.isEmpty()) {
        const QString today = taskDayAndTime(now, zone).day;
        // The stored texts depend on today, which decides whether the year is written, and on the
        // locale. A `now` that only moved some seconds within the same day keeps them all.
        if (today != days.today || locale != days.locale)
            days.texts.clear();
        days.now = now;
        days.zone = zone;
        days.locale = locale;
        days.today = today;
        days.tomorrow = shiftDay(today, 1);
        days.suffix = QStringLiteral(" (") + zoneCity(zone) + u')';
    }
    QString label;
    if (*day == days.today) {
        label = QStringLiteral("Hoje");
    } else if (*day == days.tomorrow) {
        label = QStringLiteral("Amanhã");
    } else if (const auto known = days.texts.constFind(*day); known != days.texts.cend()) {
        label = *known;
    } else if (const auto read = taskDate(*day, noon, utcZone)) {
        // The first four characters are the year. With today at "2026-03-05", "2026-12-30" is
        // written without its year and "2025-12-30" with it.
        const bool otherYear = day->left(4) != days.today.left(4);
        label = formatSkeleton(dayAsLocal(*read), otherYear ? "dMMMy" : "dMMM");
        // The cap bounds the memory of a long-lived thread. Past 4096 days a label is still
        // written, only not kept.
        if (days.texts.size() < 4096)
            days.texts.insert(*day, label);
    } else {
        label = *day;
    }
    // One allocation for the whole label, with room for a caller's " · atrasada".
    const bool foreign = zone != currentZoneId();
    QString out;
    out.reserve(label.size() + (time ? 1 + time->size() : 0) + (foreign ? days.suffix.size() : 0) + 12);
    out += label;
    if (time) {
        out += u' ';
        out += *time;
    }
    // Whether the zone is foreign is asked on each call and not cached with the suffix, because
    // the machine's zone can change while day, zone and locale stay the same.
    if (foreign)
        out += days.suffix;
    return out;
}

QString taskDayLabel(const std::optional<QString>& text, const QDateTime& now) {
    if (!text)
        return QString();
    // Only the shape is tested. A text of this shape that is still no readable day comes back
    // unchanged from taskDueLabel, so both ways out show the original text.
    static const QRegularExpression dayText(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!dayText.match(*text).hasMatch())
        return *text;
    return *taskDueLabel(*text, std::nullopt, currentZoneId(), now);
}

QString taskMomentLabel(const QString& instant, const QDateTime& now) {
    const QDateTime at = parseEngineDate(instant);
    const QString time = formatShortTime(at);
    // Today and tomorrow go by calendar days, not by hours: at 23:00, a moment at 01:00 is two
    // hours away and still reads "amanhã".
    const qint64 days = localDaysBetween(now, at);
    if (days == 0)
        return QStringLiteral("hoje ") + time;
    if (days == 1)
        return QStringLiteral("amanhã ") + time;
    // 604800 seconds are seven days, and the limit itself is out, so a weekday never stands for
    // the same weekday a full week ahead. From Thursday 10:00, next Thursday 09:00 is 601200
    // seconds away and shows its weekday; 10:00 shows the date. A moment on an earlier day also
    // gets the date.
    const qint64 ahead = now.secsTo(at);
    if (at > now && ahead < 604800)
        return formatSkeleton(at, "EEE") + u' ' + time;
    return formatSkeleton(at, "dMMMjm");
}

QString repeatText(const Repeat& rule, const QDateTime& now) {
    using F = Repeat::Frequency;
    QString head;
    if (rule.interval == 1) {
        switch (rule.frequency) {
        case F::daily:
            head = QStringLiteral("Todo dia");
            break;
        case F::weekly:
            head = QStringLiteral("Toda semana");
            break;
        case F::monthly:
            head = QStringLiteral("Todo mês");
            break;
        case F::yearly:
            head = QStringLiteral("Todo ano");
            break;
        }
    } else {
        // Used for any interval other than 1: a weekly rule with interval 2 starts with "A cada 2
        // semanas".
        const char* plural = rule.frequency == F::daily     ? "dias"
                             : rule.frequency == F::weekly  ? "semanas"
                             : rule.frequency == F::monthly ? "meses"
                                                            : "anos";
        head = QStringLiteral("A cada ") + QString::number(rule.interval) + u' ' + QString::fromUtf8(plural);
    }
    if (rule.frequency == F::weekly && !rule.weekdays.empty()) {
        // Sorted in a copy, since the rule is const, so the names run from Sunday (0) on whatever
        // order the rule holds. Each number is then brought into 0 to 6: -1 becomes 6, Saturday.
        std::vector<qint64> days = rule.weekdays;
        std::sort(days.begin(), days.end());
        QStringList names;
        for (qint64 d : days)
            names << weekdaySymbol(int(((d % 7) + 7) % 7), 1);
        head += QStringLiteral(" · ") + names.join(QStringLiteral(", "));
    }
    // An end date wins over a count: when a rule has both, only the date is shown.
    if (rule.until)
        head += QStringLiteral(" · até ") + *taskDueLabel(*rule.until, std::nullopt, currentZoneId(), now);
    else if (rule.count)
        head += QStringLiteral(" · ") + QString::number(*rule.count) +
                (*rule.count == 1 ? QStringLiteral(" vez") : QStringLiteral(" vezes"));
    return head;
}

// Works on months counted from year 0, so crossing a year needs no special case. [2026, 1] with
// offset -1 gives 24312 + 0 - 1 = 24311, index 11 and year 24300 / 12 = 2025: "dezembro de 2025".
// Numbers after the first two are ignored, and fewer than two give an empty text.
QString monthYearText(const std::vector<qint64>& numbers, qint64 offset, bool english) {
    if (numbers.size() < 2)
        return QString();
    const qint64 total = numbers[0] * 12 + (numbers[1] - 1) + offset;
    // The second modulo keeps the index between 0 and 11 for a negative total too, where C++'s %
    // alone would give a negative one and read outside the tables.
    const qint64 index = ((total % 12) + 12) % 12;
    const qint64 year = (total - index) / 12;
    if (english)
        return QString::fromUtf8(englishMonths[size_t(index)]) + u' ' + QString::number(year);
    return QString::fromUtf8(portugueseMonths[size_t(index)]) + QStringLiteral(" de ") +
           QString::number(year);
}

QString fillTaskVariables(const QString& text, const QString& day, const QString& locale) {
    const std::vector<qint64> n = splitNumbers(day, u'-');
    // A day that does not split into exactly three numbers leaves the text as it is, with its
    // variables still in it.
    if (n.size() != 3)
        return text;
    const bool english = locale.startsWith(QLatin1String("en"));
    QString date;
    if (english) {
        const qint64 m = n[1];
        // The month comes from text and may be out of range. It is written as a number then, since
        // it could not index the table.
        const QString month =
            m >= 1 && m <= 12 ? QString::fromUtf8(englishMonths[size_t(m - 1)]) : QString::number(m);
        date = month + u' ' + QString::number(n[2]) + QStringLiteral(", ") + QString::number(n[0]);
    } else {
        date = QString::asprintf("%02lld/%02lld/%04lld", n[2], n[1], n[0]);
    }
    // The locale picks the language of the value, not the form used: "{previous month}" in a mail
    // that is not English, for 2026-03-05, becomes "fevereiro de 2026". The forms without accent
    // are accepted as well, and a null marks an unused place.
    const struct {
        std::array<const char*, 3> forms;
        QString value;
    } rows[] = {
        {{"{mês anterior}", "{mes anterior}", "{previous month}"}, monthYearText(n, -1, english)},
        {{"{mês atual}", "{mes atual}", "{current month}"}, monthYearText(n, 0, english)},
        {{"{mês seguinte}", "{mes seguinte}", "{next month}"}, monthYearText(n, 1, english)},
        {{"{data}", "{date}", nullptr}, date},
    };
    QString out = text;
    for (const auto& row : rows)
        for (const char* form : row.forms)
            if (form)
                out.replace(QString::fromUtf8(form), row.value);
    return out;
}

// What the detail holds depends on the kind: a list of field codes, a day with an optional count,
// a moment, or a day alone. A kind not handled here is shown as its own code, so the history line
// is never blank for it.
QString taskEventText(const QString& kind, const std::optional<QString>& detailOrNone, const QDateTime& now) {
    const QString detail = detailOrNone.value_or(QString());
    if (kind == u"created")
        return QStringLiteral("Criada");
    if (kind == u"edited") {
        QStringList names;
        // Names follow the order of the detail, and codes not in the table are left out. If none
        // is left, the line ends after "Editada: ".
        for (const QString& piece : detail.split(u',', Qt::SkipEmptyParts))
            for (const Phrase& p : editedFieldNames)
                if (piece == QLatin1String(p.code))
                    names << QString::fromUtf8(p.text);
        return QStringLiteral("Editada: ") + (names.isEmpty() ? QString() : joinedList(names));
    }
    if (kind == u"completed")
        return QStringLiteral("Concluída");
    if (kind == u"reopened")
        return QStringLiteral("Reaberta");
    if (kind == u"canceled")
        return QStringLiteral("Cancelada");
    if (kind == u"reminded")
        return QStringLiteral("Lembrete visto");
    if (kind == u"occurrence" || kind == u"skipped") {
        // The detail is a day, then optionally how many late occurrences were passed over with it.
        // "2026-03-05,2" for "occurrence" reads "Ocorrência de 5 de mar. concluída · 2 atrasadas
        // puladas junto", with "Hoje" or "Amanhã" in place of the date when it is one of those
        // days.
        const QStringList pieces = detail.split(u',', Qt::SkipEmptyParts);
        const QString dayLabel = pieces.isEmpty() ? QString() : taskDayLabel(pieces[0], now);
        QString text = QStringLiteral("Ocorrência de ") + dayLabel +
                       (kind == u"occurrence" ? QStringLiteral(" concluída") : QStringLiteral(" pulada"));
        if (pieces.size() > 1) {
            // The piece has no comma left, so this yields one number, or none when it is not an
            // integer, and then the addition is left out.
            const auto n = splitNumbers(pieces[1], u',');
            if (n.size() == 1)
                text +=
                    QStringLiteral(" · ") + QString::number(n[0]) +
                    (n[0] == 1 ? QStringLiteral(" atrasada pulada") : QStringLiteral(" atrasadas puladas")) +
                    QStringLiteral(" junto");
        }
        return text;
    }
    if (kind == u"snoozed")
        return QStringLiteral("Lembrar de novo: ") +
               (detailOrNone ? taskMomentLabel(detail, now) : QString());
    if (kind == u"action")
        return QStringLiteral("Envio automático da ocorrência de ") + taskDayLabel(detailOrNone, now);
    if (kind == u"late")
        return QStringLiteral("Envio de ") + taskDayLabel(detailOrNone, now) +
               QStringLiteral(" saiu atrasado (app fechado na hora)");
    if (kind == u"replied")
        return QStringLiteral("Resposta ao envio de ") + taskDayLabel(detailOrNone, now) +
               QStringLiteral(" chegou");
    if (kind == u"unnotified")
        return QStringLiteral(
            "O sistema não mostrou a notificação (avisos desativados?); o lembrete ficou no app");
    return kind;
}

// A state other than the four named reads as unconfirmed, so a new state is never shown as sent.
// The reason is added only for a failed run that has a detail.
QString taskRunText(const TaskRun& run, const QDateTime& now) {
    const QString day = *taskDueLabel(run.dueDate, std::nullopt, currentZoneId(), now);
    QString word;
    if (run.state == u"queued")
        word = QStringLiteral("na fila");
    else if (run.state == u"pending")
        word = QStringLiteral("enviando");
    else if (run.state == u"sent")
        word = QStringLiteral("enviado");
    else if (run.state == u"failed")
        word = QStringLiteral("falhou");
    else
        word = QStringLiteral("sem confirmação");
    QString text = day + QStringLiteral(": ") + word;
    if (run.state == u"failed" && run.detail)
        text +=
            QStringLiteral(" · ") + phraseOf(sendFailureReasons, std::size(sendFailureReasons), run.detail);
    return text;
}

std::optional<QString> taskRunReplyText(const TaskRun& run) {
    if (!run.replyState || *run.replyState == u"working")
        return std::nullopt;
    QString key = *run.replyState;
    // A reply marked sent whose forward is not yet sent is described by the forward instead:
    // "sent" with "pending" looks up "forward.pending". When both are "sent", the plain key stays.
    if (key == u"sent" && run.forwardState && *run.forwardState != u"sent")
        key = QStringLiteral("forward.") + *run.forwardState;
    static const Phrase texts[] = {{"draft", "Resposta chegou · e-mail pronto para revisar"},
                                   {"done", "Resposta chegou · e-mail revisado e enviado"},
                                   {"discarded", "Resposta chegou · e-mail descartado"},
                                   {"sent", "Resposta chegou · e-mail enviado automaticamente"},
                                   {"forward.queued", "Resposta chegou · envio na fila"},
                                   {"forward.pending", "Resposta chegou · enviando"},
                                   {"forward.failed", "Resposta chegou · envio falhou"},
                                   {"forward.uncertain", "Resposta chegou · envio sem confirmação"}};
    // The text for a failed reply, and for any key the table does not hold.
    QString text = QStringLiteral("Resposta chegou · não deu para preparar o e-mail");
    for (const Phrase& p : texts)
        if (key == QLatin1String(p.code))
            text = QString::fromUtf8(p.text);
    // An absent forwardState compares unequal, so it needs no test. "sent" with forward "failed"
    // and detail "body_too_large" gives "Resposta chegou · envio falhou · mensagem grande demais".
    if (*run.replyState == u"failed" || run.forwardState == QStringLiteral("failed"))
        text += QStringLiteral(" · ") +
                phraseOf(replyFailureReasons, std::size(replyFailureReasons), run.replyDetail);
    return text;
}

QString taskLongMomentText(const QDateTime& moment) {
    return formatSkeleton(moment, "EEEEdMMMMy") + QStringLiteral(", ") + formatShortTime(moment);
}

QString weekdaySymbol(int weekday, int width) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(userLocale(), status);
    if (U_FAILURE(status))
        return QString();
    int32_t count = 0;
    const auto w = width == 0   ? icu::DateFormatSymbols::NARROW
                   : width == 1 ? icu::DateFormatSymbols::ABBREVIATED
                                : icu::DateFormatSymbols::WIDE;
    // The array belongs to `symbols` and goes away with it, so the name is copied into a QString
    // before returning.
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, w);
    // ICU counts from 1 = Sunday, with an empty entry 0.
    const int index = ((weekday % 7) + 7) % 7 + 1;
    return index < count ? fromIcu(names[index]) : QString();
}

int firstWeekday() {
    // Qt counts Monday as 1 to Sunday as 7; the modulo turns 7 into 0 and leaves the others.
    return QLocale().firstDayOfWeek() % 7;
}

} // namespace corvella::app
