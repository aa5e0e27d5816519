/*
 * Derives the short texts and chips of a conversation's row from its messages and flags.
 * showsChipStrip decides whether the row has chips at all, and rowChips asks it first, then
 * appends them in the fixed order of its numbered steps. Much of this looks at the last message
 * only, while invitations are searched through the whole conversation. What depends on time is
 * measured against the `now` handed in, so both functions need the same one to agree.
 */
#include "inbox/RowTexts.h"

#include "model/mail/LaterChoices.h"
#include "model/session/EngineDates.h"
#include "model/session/MailInvite.h"
#include "model/tasks/Deadlines.h"
#include "model/tasks/TaskDates.h"

#include <QTimeZone>

namespace corvella::app {

namespace {

const MailInvite* newestInvite(const Conversation& c) {
    // Walks from the back, so the invitation nearest the end wins and a later cancellation
    // replaces the original.
    for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it)
        if (it->invite)
            return &it->invite.value();
    return nullptr;
}

bool sendTrouble(const Conversation& c) {
    const ConversationMessage* m = c.last();
    return m && m->sendState && (*m->sendState == SendState::failed || *m->sendState == SendState::uncertain);
}

// Days are keyed in the system time zone, so "today" changes at the user's local midnight.
QString todayKey(const QDateTime& now) {
    return taskDayAndTime(now, QString::fromUtf8(QTimeZone::systemTimeZoneId())).day;
}

} // namespace

QString chipToneName(ChipTone tone) {
    // The tone's value is the index, so this order must follow the enumerators of ChipTone.
    static const char* names[] = {"plain", "danger", "warning", "attention", "accent"};
    return QString::fromLatin1(names[int(tone)]);
}

QVariantMap RowChip::toMap() const {
    return {{QStringLiteral("text"), text},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("tone"), chipToneName(tone)},
            {QStringLiteral("tooltip"), tooltip}};
}

QString alertSymbol(MailAlert::Kind kind) {
    switch (kind) {
    case MailAlert::Kind::usage:
        return QStringLiteral("gauge.with.dots.needle.67percent");
    case MailAlert::Kind::paymentFailed:
        return QStringLiteral("creditcard.trianglebadge.exclamationmark");
    case MailAlert::Kind::suspension:
        return QStringLiteral("pause.circle");
    case MailAlert::Kind::expiring:
        return QStringLiteral("calendar.badge.exclamationmark");
    case MailAlert::Kind::invoiceDue:
        return QStringLiteral("doc.text");
    }
    // An alert kind without a case gets no symbol.
    return {};
}

// The gate for rowChips: a chip whose condition isn't met by any test here stays hidden when
// nothing else opens the strip. A new kind of chip therefore needs its condition in both
// functions.
bool showsChipStrip(const Conversation& c, const QDateTime& now) {
    const ConversationMessage* m = c.last();
    if (c.snoozedUntil || c.wokeAt || c.followupIsDue(now) || c.lookalike || c.senderCheckFailed())
        return true;
    if (m && (m->signIn || m->alert))
        return true;
    if (newestInvite(c))
        return true;
    // Urgency counts only while the turn is the user's; an urgent conversation waiting on the
    // others doesn't open the strip for that reason.
    if (c.isUrgent() && c.currentTurn(now) == Turn::mine)
        return true;
    if (activeDeadline(c, now))
        return true;
    if (sendTrouble(c))
        return true;
    return !c.attachments().empty() || !c.tags.empty();
}

std::vector<RowChip> rowChips(const Conversation& c, const QDateTime& now, bool showsAmounts) {
    std::vector<RowChip> out;
    if (!showsChipStrip(c, now))
        return out;
    // Null when the conversation has no messages, hence the test of `m` before each use below.
    const ConversationMessage* m = c.last();
    // 1. The sender.
    if (c.lookalike)
        out.push_back({QStringLiteral("Possível phishing"), QStringLiteral("exclamationmark.triangle.fill"),
                       ChipTone::danger, c.lookalike->domain});
    else if (c.senderCheckFailed())
        out.push_back({QStringLiteral("Remetente não confirmado"),
                       QStringLiteral("exclamationmark.shield"),
                       ChipTone::warning,
                       {}});
    // 2. The invitation.
    if (const MailInvite* invite = newestInvite(c)) {
        // A cancellation hides the time of the event. An invitation whose label is empty gets no
        // chip.
        if (invite->method == QLatin1String("CANCEL"))
            out.push_back({QStringLiteral("Cancelado"), QStringLiteral("calendar"), ChipTone::danger, {}});
        else if (const QString when = invite->whenLabel(); !when.isEmpty())
            out.push_back({when, QStringLiteral("calendar"), ChipTone::accent, {}});
    }
    // 3. A sign-in code.
    if (m && m->signIn)
        out.push_back({m->signIn->code, QStringLiteral("lock.fill"), ChipTone::accent,
                       QStringLiteral("Código de acesso")});
    // 4. The bill or alert.
    if (c.billPaidAt) {
        // A paid bill replaces the alert's chip and, with it, the count of earlier alerts.
        out.push_back({QStringLiteral("Paga"), QStringLiteral("checkmark.circle"), ChipTone::accent, {}});
    } else if (m && m->alert) {
        const MailAlert& a = m->alert.value();
        // The chip has room for the summary only, so the alert's title goes to the tooltip.
        out.push_back(
            {a.summary(now, showsAmounts), alertSymbol(a.kind),
             a.effectiveLevel(now) == MailAlert::Level::urgent ? ChipTone::warning : ChipTone::attention,
             a.title()});
        // Counts the alerts besides the one just shown: with two earlier ones the chip reads "+2"
        // and the tooltip spells it out.
        if (const qsizetype n = qsizetype(c.earlierAlerts.size()); n > 0)
            out.push_back({u'+' + QString::number(n),
                           {},
                           ChipTone::plain,
                           n == 1 ? QStringLiteral("Mais 1 aviso anterior deste remetente")
                                  : QStringLiteral("Mais ") + QString::number(n) +
                                        QStringLiteral(" avisos anteriores deste remetente")});
    }
    // 5. Snooze.
    if (c.snoozedUntil)
        out.push_back({QStringLiteral("Até ") + snoozeLabel(*c.snoozedUntil, now),
                       QStringLiteral("clock"),
                       ChipTone::accent,
                       {}});
    else if (c.wokeAt)
        out.push_back({QStringLiteral("Voltou do adiamento"),
                       QStringLiteral("clock.arrow.circlepath"),
                       ChipTone::accent,
                       {}});
    // 6. A deadline asked of the user.
    if (const auto deadline = activeDeadline(c, now)) {
        // Whole days from today to the deadline: -1 reads "Prazo passou", 0 and 1 name the date in
        // the warning tone, and 2 or more use the accent tone.
        const qint64 days = daysBetween(todayKey(now), deadline->date);
        out.push_back({days < 0
                           ? QStringLiteral("Prazo passou")
                           : QStringLiteral("Pedido p/ ") + deadlineWhen(now, deadline->date, deadline->time),
                       QStringLiteral("calendar.badge.clock"),
                       days < 2 ? ChipTone::warning : ChipTone::accent, deadline->excerpt});
    }
    // 7. A follow-up that fell due.
    if (c.followupIsDue(now))
        out.push_back({QStringLiteral("Sem resposta"), QStringLiteral("bell"), ChipTone::warning,
                       QStringLiteral("Você pediu para lembrar se não respondessem")});
    // 8. Urgent, unless an alert speaks for it.
    if (c.isUrgent() && c.currentTurn(now) == Turn::mine && !(m && m->alert))
        out.push_back(
            {QStringLiteral("Urgente"), QStringLiteral("exclamationmark.circle"), ChipTone::warning, {}});
    // 9. Delivery.
    if (m && m->sendState == SendState::failed)
        out.push_back({QStringLiteral("Não enviado"),
                       QStringLiteral("exclamationmark.triangle"),
                       ChipTone::danger,
                       {}});
    else if (m && m->sendState == SendState::uncertain)
        out.push_back({QStringLiteral("Envio sem confirmação"),
                       QStringLiteral("questionmark.circle"),
                       ChipTone::warning,
                       {}});
    // 10. Files.
    const auto files = c.attachments();
    // One file is shown by name; several share one chip with their number, so attachments never
    // take more than one place.
    if (files.size() == 1)
        out.push_back({files.front().name, QStringLiteral("paperclip"), ChipTone::plain, {}});
    else if (files.size() > 1)
        out.push_back({QString::number(files.size()) + QStringLiteral(" anexos"),
                       QStringLiteral("paperclip"),
                       ChipTone::plain,
                       {}});
    // 11. Tags.
    for (const QString& tag : c.tags)
        out.push_back({tag, {}, ChipTone::accent, {}});
    return out;
}

QString rowExcerpt(const Conversation& c) {
    const ConversationMessage* m = c.last();
    // A conversation can be known without having its messages here, and the row then says so
    // instead of staying blank.
    if (!m)
        return QStringLiteral("Nenhuma mensagem carregada neste computador.");
    QString body = m->body.text();
    // Each line break becomes a blank, so the excerpt runs on as one line of text.
    body.replace(u'\n', u' ');
    return body;
}

bool excerptIsOwn(const Conversation& c) {
    // False also when there is no message, which goes with the notice that rowExcerpt gives then.
    return c.last() && c.last()->authorSelf;
}

QString unreadCountText(qint64 unread) {
    // A single unread message gets no number: 1 gives an empty text, 2 gives "2", 99 gives "99"
    // and 100 gives "99+".
    if (unread < 2)
        return {};
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

QString snoozeLabel(const QDateTime& until, const QDateTime& now) {
    // Uses the same wording as the snooze entries of the row's menu, so a chosen time reads alike
    // in both places.
    return LaterChoices::label(until, now);
}

} // namespace corvella::app
