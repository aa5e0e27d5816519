#include "model/turns/MailNotifier.h"

#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QTextBoundaryFinder>

namespace corvella::app {

namespace {

// The first `count` user-perceived characters: a cut never splits an accent from its letter or an
// emoji sequence.
QString notifiedGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

bool inPlainInbox(const Conversation& c) {
    return !c.folder && !c.hidden && !c.muted && !c.snoozedUntil;
}

bool organizedNewsletter(const Conversation& c) {
    return c.subscription && c.subscription->organized;
}

} // namespace

NotifyPreference notifyPreference(const UserDefaults* defaults) {
    const QString text = defaults ? defaults->value(QStringLiteral("notify")).toString() : QString();
    if (text == QLatin1String("all"))
        return NotifyPreference::all;
    if (text == QLatin1String("off"))
        return NotifyPreference::off;
    return NotifyPreference::yourTurn;
}

QString messageKey(const QString& accountId, const QString& messageId) {
    // The UTF-8 length counted in place: the notifier builds a key for each recent message on
    // every pass.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < accountId.size(); ++i) {
        const char16_t u = accountId[i].unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < accountId.size() && accountId[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else
            bytes += 3; // a lone surrogate becomes U+FFFD, three bytes, as toUtf8 writes it
    }
    QString key = QString::number(bytes);
    key.reserve(key.size() + 1 + accountId.size() + messageId.size());
    key.append(QLatin1Char(':')).append(accountId).append(messageId);
    return key;
}

bool shouldNotify(const Conversation& c, NotifyPreference preference, const QDateTime& now) {
    if (preference == NotifyPreference::off)
        return false;
    const ConversationMessage* last = c.last();
    if (!last || last->authorSelf)
        return false;
    if (!inPlainInbox(c) || c.replacedByAlert || c.unread < 1 || organizedNewsletter(c))
        return false;
    if (last->signIn)
        return false;
    const bool mine = c.currentTurn(now) == Turn::mine;
    if (!last->alert)
        return preference == NotifyPreference::all || mine;
    if (last->alert->effectiveLevel(now) == MailAlert::Level::urgent || preference == NotifyPreference::all)
        return true;
    return mine;
}

bool yourTurnStillPending(const Conversation& c, const QString& messageId, NotifyPreference preference,
                          const QDateTime& now) {
    if (preference == NotifyPreference::off)
        return false;
    const ConversationMessage* last = c.last();
    if (!last || last->id != messageId)
        return false;
    if (c.currentTurn(now) != Turn::mine)
        return false;
    if (!inPlainInbox(c) || organizedNewsletter(c) || c.replacedByAlert)
        return false;
    return !last->authorSelf && !last->signIn;
}

void MailNotifier::notifyNewMail(const std::vector<Conversation>& conversations,
                                 const std::vector<MailAccount>& accounts, bool applicationActive,
                                 const QDateTime& now) {
    // This runs after every rebuild over every conversation: ages are taken against one reading of
    // `now`, and only messages inside the window get a key built.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // Whole seconds cut toward zero, as QDateTime::secsTo counts them.
    auto age = [nowMs](const QDateTime& date) {
        return (nowMs - date.toMSecsSinceEpoch()) / 1000;
    };
    // 1. Accounts seen for the first time are marked, not announced.
    QSet<QString> fresh;
    const QString* lastChecked = nullptr; // the list comes grouped by account more often than not
    for (const auto& c : conversations) {
        if (lastChecked && *lastChecked == c.accountId)
            continue;
        lastChecked = &c.accountId;
        if (!loadedAccounts_.contains(c.accountId))
            fresh.insert(c.accountId);
    }
    loadedAccounts_ += fresh;
    // 2. What was seen before this call: the loop below adds nothing to it.
    const QHash<QString, QDateTime>& seenBefore = seen_;
    // 3. Read at each call: the settings may have changed it.
    const NotifyPreference preference = notifyPreference(defaults_);
    // 4. The cheap tests first: most conversations of a large mailbox are older than the window, and
    // nothing is announced while the application is in front.
    for (const auto& c : conversations) {
        if (applicationActive)
            break;
        const ConversationMessage* last = c.last();
        if (!last)
            continue;
        const qint64 lastAge = age(last->date);
        if (lastAge < 0 || lastAge >= windowSeconds)
            continue;
        if (fresh.contains(c.accountId))
            continue;
        const QString key = messageKey(c.accountId, last->id);
        if (seenBefore.contains(key) || !shouldNotify(c, preference, now))
            continue;
        QString name = last->authorName;
        for (const auto& account : accounts)
            if (account.id == c.accountId) {
                name += QStringLiteral(" · ") + account.name;
                break;
            }
        QString body;
        if (!last->alert)
            body = !c.subject.isEmpty() ? c.subject : notifiedGraphemes(last->body.text(), bodyGraphemes);
        else
            body = last->alert->title() + QStringLiteral(" · ") + last->alert->headline(false);
        const QString identifier = QStringLiteral("mail.") + key;
        const bool mine = c.currentTurn(now) == Turn::mine;
        if (mine && onTurn) {
            onTurn(TurnAlert{identifier, c.id, last->id, name, body});
            continue;
        }
        if (!notifications_)
            continue;
        NotificationRequest request;
        request.identifier = identifier;
        request.body = body;
        if (mine) {
            request.title = QStringLiteral("Sua vez");
            request.subtitle = name;
            request.category = QStringLiteral("your-turn");
            request.userInfo = {{QStringLiteral("conversation"), c.id},
                                {QStringLiteral("message"), last->id}};
        } else {
            request.title = name;
            request.userInfo = {{QStringLiteral("conversation"), c.id}};
        }
        notifications_->add(request);
    }
    // 5. Entries dated in the future stay.
    seen_.removeIf(
        [&](const QHash<QString, QDateTime>::iterator it) { return age(it.value()) >= windowSeconds; });
    // 6. Whatever the preference and the focus: what was current while nobody was told stays untold.
    for (const auto& c : conversations)
        for (const auto& m : c.messages)
            if (age(m.date) < windowSeconds)
                seen_.insert(messageKey(c.accountId, m.id), m.date);
}

} // namespace corvella::app
