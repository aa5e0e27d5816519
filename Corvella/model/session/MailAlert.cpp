/*
 * Turns one JSON alert into a MailAlert and derives its Portuguese texts, its urgency and its
 * dates. The reader stores values as they come, with the date still as text; dueDate parses that
 * text on each call, daysLeft counts from it, and effectiveLevel, relativeDaySuffix and taskDate
 * build on that count. The current time comes in as an argument and no result is kept, so a stored
 * alert can turn urgent as days pass without being read again. The title and headline of a usage
 * alert must rule out the running total before they speak of a plan limit.
 */
#include "model/session/MailAlert.h"

#include "model/session/EngineDates.h"

namespace corvella::app {
namespace {

constexpr json::Word<MailAlert::Level> levelWords[] = {{"urgent", MailAlert::Level::urgent},
                                                       {"attention", MailAlert::Level::attention}};
// Serves both directions: readMailAlert goes from text to kind and alertKindWord from kind to
// text, so a new Kind needs its row here.
constexpr json::Word<MailAlert::Kind> kindWords[] = {{"usage", MailAlert::Kind::usage},
                                                     {"paymentFailed", MailAlert::Kind::paymentFailed},
                                                     {"suspension", MailAlert::Kind::suspension},
                                                     {"expiring", MailAlert::Kind::expiring},
                                                     {"invoiceDue", MailAlert::Kind::invoiceDue}};

} // namespace

QString alertKindWord(MailAlert::Kind kind) {
    for (const auto& w : kindWords)
        if (w.value == kind)
            return QString::fromLatin1(w.text.data(), static_cast<qsizetype>(w.text.size()));
    // Reached only for a kind that has no row in the table.
    return QString();
}

// Fields are not checked against each other or against the kind: a usage alert may lack a limit,
// and a date that names no real day is noticed only in dueDate.
MailAlert readMailAlert(const json::Value& value) {
    const json::Object o = value.object();
    MailAlert a;
    a.level = o.word("level", levelWords);
    a.kind = o.word("kind", kindWords);
    a.used = o.optText("used");
    a.limit = o.optText("limit");
    a.percent = o.optInteger("percent");
    a.date = o.optText("date");
    a.amount = o.optText("amount");
    return a;
}

bool MailAlert::isRunningTotal() const {
    // With only `used` set, attention gives true. The same alert at urgent gives false, so title
    // then reports the limit as reached.
    return kind == Kind::usage && used && !limit && !percent && level == Level::attention;
}

std::optional<QDateTime> MailAlert::dueDate() const {
    if (!date)
        return std::nullopt;
    // A fixed "yyyy-MM-dd" reading, independent of the user's locale; QDate refuses days that do
    // not exist (2025-02-30).
    const QDate day = QDate::fromString(*date, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    // The first valid moment of the day, which is not 00:00 where a clock change skips midnight.
    return day.startOfDay();
}

std::optional<qint64> MailAlert::daysLeft(const QDateTime& from) const {
    const auto due = dueDate();
    if (!due)
        return std::nullopt;
    // Counts days, not hours: from 23:00 on the 9th to a due date on the 10th is 1.
    return localDaysBetween(from, *due);
}

MailAlert::Level MailAlert::effectiveLevel(const QDateTime& now) const {
    if (kind == Kind::expiring || kind == Kind::invoiceDue) {
        const auto left = daysLeft(now);
        // Can only raise the level. A count of -1 or 2, or no readable date, leaves the stored
        // level as it is.
        if (left && (*left == 0 || *left == 1))
            return Level::urgent;
    }
    return level;
}

QString MailAlert::title() const {
    switch (kind) {
    case Kind::paymentFailed:
        return QStringLiteral("Pagamento recusado");
    case Kind::suspension:
        return QStringLiteral("Conta pode ser suspensa");
    case Kind::expiring:
        return QStringLiteral("Vencimento próximo");
    case Kind::invoiceDue:
        return QStringLiteral("Fatura a vencer");
    case Kind::usage:
        break;
    }
    // Must come before the limit wordings: with no percent and level attention, the next test
    // would say the use is near a limit that the alert does not have.
    if (isRunningTotal())
        return QStringLiteral("Consumo em andamento");
    // A percent outweighs the level: 100 at attention reads as reached, 95 at urgent as near. The
    // level decides only when there is no percent.
    const bool reached = percent ? *percent >= 100 : level == Level::urgent;
    return reached ? QStringLiteral("Limite do plano atingido")
                   : QStringLiteral("Uso perto do limite do plano");
}

QString MailAlert::headline(bool showingAmount) const {
    // A hidden amount is treated as an absent one, so each kind falls back to its wording without
    // it. `used` and `limit` are not covered by the flag.
    const std::optional<QString> shownAmount = showingAmount ? amount : std::nullopt;
    const auto due = dueDate();
    switch (kind) {
    case Kind::paymentFailed:
        return shownAmount ? QStringLiteral("Pagamento recusado · ") + *shownAmount
                           : QStringLiteral("Pagamento recusado");
    case Kind::suspension:
        return due ? QStringLiteral("Suspensão ") + dayMonthLabel(*due)
                   : QStringLiteral("Risco de suspensão");
    case Kind::expiring:
        return due ? QStringLiteral("Vence ") + dayMonthLabel(*due) : QStringLiteral("Vence em breve");
    case Kind::invoiceDue:
        if (due)
            return shownAmount ? *shownAmount + QStringLiteral(" · vence ") + dayMonthLabel(*due)
                               : QStringLiteral("Fatura vence ") + dayMonthLabel(*due);
        return shownAmount ? *shownAmount : QStringLiteral("Fatura a vencer");
    case Kind::usage:
        break;
    }
    // isRunningTotal has already checked `used`, which makes the dereference valid.
    if (isRunningTotal())
        return *used + QStringLiteral(" de consumo acumulado");
    // "8 GB", "10 GB" and 80 give "8 GB de 10 GB (80%)". If either text is missing, the percent
    // alone is shown, or failing that the level.
    if (used && limit) {
        QString out = *used + QStringLiteral(" de ") + *limit;
        if (percent)
            out += QStringLiteral(" (") + QString::number(*percent) + QStringLiteral("%)");
        return out;
    }
    if (!percent)
        return level == Level::attention ? QStringLiteral("Perto do limite")
                                         : QStringLiteral("Limite atingido");
    return QString::number(*percent) + QStringLiteral("% do limite");
}

QString MailAlert::relativeDaySuffix(const QDateTime& now) const {
    const auto left = daysLeft(now);
    if (!left)
        return QString();
    // The suffixes begin with a space because countdownLabel appends them straight to the day
    // label.
    if (*left < 0)
        return QStringLiteral(" (já passou)");
    if (*left == 0)
        return QStringLiteral(" (hoje)");
    if (*left == 1)
        return QStringLiteral(" (amanhã)");
    // At least 2 here, so the plural "dias" fits.
    return QStringLiteral(" (daqui a ") + QString::number(*left) + QStringLiteral(" dias)");
}

std::optional<QString> MailAlert::countdownLabel(const QDateTime& now) const {
    const auto due = dueDate();
    if (!due)
        return std::nullopt;
    const QString body = longDayLabel(*due, now) + relativeDaySuffix(now);
    switch (kind) {
    // For a usage alert the date is worded as the day of renewal, not as a deadline.
    case Kind::usage:
        return QStringLiteral("Renova em ") + body + u'.';
    // No countdown for a refused payment, even when it carries a date.
    case Kind::paymentFailed:
        return std::nullopt;
    case Kind::suspension:
        return QStringLiteral("Suspensão prevista para ") + body + u'.';
    case Kind::expiring:
    case Kind::invoiceDue:
        return QStringLiteral("Vence em ") + body + u'.';
    }
    return std::nullopt;
}

QString MailAlert::summary(const QDateTime& now, bool showingAmount) const {
    // Uses the level for `now`: an invoice stored as attention but due tomorrow starts with
    // "Urgente".
    const QString lead =
        effectiveLevel(now) == Level::urgent ? QStringLiteral("Urgente") : QStringLiteral("Atenção");
    return lead + QStringLiteral(" · ") + headline(showingAmount);
}

std::optional<QDateTime> MailAlert::taskDate(const QDateTime& now) const {
    if (kind == Kind::usage)
        return std::nullopt;
    const auto days = daysLeft(now);
    // Compares days and not moments: a due date of today began at the start of the day, before
    // `now`, yet counts 0 and is kept.
    if (!days || *days < 0)
        return std::nullopt;
    return dueDate();
}

} // namespace corvella::app
