/*
 * Derives the texts, colour name, symbol and button flags of an alert card from the struct's
 * fields and a given time. A set paidAt takes precedence nearly everywhere: it fixes state, symbol
 * and title, and silences the countdown, the missing note and both button rows. The methods are
 * const and cache nothing, so content can gather them into one map. It passes the same time to
 * each part that needs one, which keeps tag, tint and countdown consistent within a redraw.
 */
#include "model/mail/AlertCard.h"

#include "model/session/EngineDates.h"

#include <algorithm>

namespace corvella::app {

namespace {
using Kind = MailAlert::Kind;
} // namespace

AlertCard::State AlertCard::state(const QDateTime& now) const {
    // Paid is tested before the level, so an urgent alert stops being urgent once it is paid.
    if (paidAt)
        return State::paid;
    return alert.effectiveLevel(now) == MailAlert::Level::urgent ? State::urgent : State::attention;
}

QString AlertCard::tagText(const QDateTime& now) const {
    // Without a default branch, compilers can warn here when a state is added. The return after
    // the switch serves values outside the enum.
    switch (state(now)) {
    case State::paid:
        return QStringLiteral("Paga");
    case State::urgent:
        return QStringLiteral("Urgente");
    case State::attention:
        return QStringLiteral("Atenção");
    }
    return {};
}

// Follows the same state as tagText, so colour and tag cannot disagree for one time.
QString AlertCard::tint(const QDateTime& now) const {
    switch (state(now)) {
    case State::paid:
        return QStringLiteral("green");
    case State::urgent:
        return QStringLiteral("orange");
    case State::attention:
        return QStringLiteral("amber");
    }
    return {};
}

QString AlertCard::symbol() const {
    // The check mark replaces the symbol of whichever kind the alert has.
    if (paidAt)
        return QStringLiteral("checkmark.circle");
    switch (alert.kind) {
    case Kind::usage:
        return QStringLiteral("gauge.with.dots.needle.67percent");
    case Kind::paymentFailed:
        return QStringLiteral("creditcard.trianglebadge.exclamationmark");
    case Kind::suspension:
        return QStringLiteral("pause.circle");
    case Kind::expiring:
        return QStringLiteral("calendar.badge.exclamationmark");
    case Kind::invoiceDue:
        return QStringLiteral("doc.text");
    }
    return {};
}

QString AlertCard::title() const {
    return paidAt ? QStringLiteral("Conta paga") : alert.title();
}

QString AlertCard::amountLine() const {
    // Usage alerts show no amount line even when amounts are allowed.
    if (alert.kind == Kind::usage || !showsAmounts || !alert.amount)
        return {};
    return *alert.amount;
}

std::optional<int> AlertCard::usageProgress() const {
    if (alert.kind != Kind::usage || !alert.percent)
        return std::nullopt;
    // Clamped while still 64 bits wide, so a huge value cannot wrap when narrowed to int. 130
    // fills the bar at 100 and -5 gives 0.
    return int(std::clamp<qint64>(*alert.percent, 0, 100));
}

QString AlertCard::usageHeadline() const {
    return alert.kind == Kind::usage ? alert.headline(false) : QString();
}

QString AlertCard::missingNote() const {
    // While the PDF is being read the note stays empty, as the missing values may still turn up.
    if (alert.kind != Kind::invoiceDue || paidAt || readingPDF)
        return {};
    // The case with both missing must come first, or the single checks below would report just the
    // amount.
    if (!alert.amount && !alert.date)
        return QStringLiteral("Valor e vencimento ainda não confirmados.");
    if (!alert.amount)
        return QStringLiteral("Valor ainda não confirmado.");
    if (!alert.date)
        return QStringLiteral("Vencimento ainda não confirmado.");
    return {};
}

QString AlertCard::countdown(const QDateTime& now) const {
    if (paidAt)
        return {};
    return alert.countdownLabel(now).value_or(QString());
}

QString AlertCard::earlierLine() const {
    if (earlier.empty())
        return {};
    QStringList entries;
    for (const EarlierAlert& e : earlier) {
        // An earlier usage alert with a percent is cut down to its number, not clamped as the bar
        // is: 80 gives "80% em " and the day. Others use their headline without the amount.
        // Entries keep the order of the earlier list.
        const QString what = e.alert.kind == Kind::usage && e.alert.percent
                                 ? QString::number(*e.alert.percent) + QLatin1Char('%')
                                 : e.alert.headline(false);
        entries.append(what + QStringLiteral(" em ") + dayMonthLabel(e.date));
    }
    return QStringLiteral("Antes: ") + entries.join(QStringLiteral(" · "));
}

bool AlertCard::showsBillRow() const {
    // One available action is enough for the row; the separate flags in content tell which buttons
    // it holds.
    return !paidAt && (hasReadPDF || hasEdit);
}

bool AlertCard::showsActionRow() const {
    return !paidAt && (hasPaid || hasTask);
}

QString AlertCard::paidLabel() const {
    return paidAt ? QStringLiteral("Paga em ") + dayMonthLabel(*paidAt) : QString();
}

QString AlertCard::taskLabel(const QDateTime& now) const {
    return alertTaskLabel(alert, now);
}

QVariantMap AlertCard::content(const QDateTime& now) const {
    // Kept optional so that no progress reaches the view as an invalid value, distinct from a real
    // 0.
    const auto progress = usageProgress();
    // markPaid and task report only whether the action exists, so the view must also respect
    // actionRow, which is false once paid. undoPaid needs both a payment date and the paid action.
    return {{QStringLiteral("tag"), tagText(now)},
            {QStringLiteral("tint"), tint(now)},
            {QStringLiteral("symbol"), symbol()},
            {QStringLiteral("title"), title()},
            {QStringLiteral("usage"), alert.kind == MailAlert::Kind::usage},
            {QStringLiteral("progress"), progress ? QVariant(*progress) : QVariant()},
            {QStringLiteral("usageHeadline"), usageHeadline()},
            {QStringLiteral("amount"), amountLine()},
            {QStringLiteral("note"), missingNote()},
            {QStringLiteral("countdown"), countdown(now)},
            {QStringLiteral("earlier"), earlierLine()},
            {QStringLiteral("billRow"), showsBillRow()},
            {QStringLiteral("readPDF"), hasReadPDF},
            {QStringLiteral("reading"), readingPDF},
            {QStringLiteral("edit"), hasEdit},
            {QStringLiteral("paid"), paidAt.has_value()},
            {QStringLiteral("paidLabel"), paidLabel()},
            {QStringLiteral("undoPaid"), paidAt.has_value() && hasPaid},
            {QStringLiteral("actionRow"), showsActionRow()},
            {QStringLiteral("markPaid"), hasPaid},
            {QStringLiteral("task"), hasTask},
            {QStringLiteral("taskLabel"), taskLabel(now)}};
}

QString alertTaskLabel(const MailAlert& alert, const QDateTime& now) {
    // The date depends on now, so the label can change between redraws of the same alert.
    const auto date = alert.taskDate(now);
    if (!date)
        return QStringLiteral("Criar tarefa");
    return QStringLiteral("Lembrar antes de ") + dayMonthLabel(*date);
}

} // namespace corvella::app
