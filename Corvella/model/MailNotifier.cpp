/*
 * Decides which new messages deserve a notification and delivers them, either to the onTurn
 * handler or as system notifications. notifyNewMail is the entry point: it filters by account, age
 * and earlier sightings, then asks shouldNotify about the conversation's last message. State
 * carried between calls is the set of loaded accounts and the dates of recently seen messages,
 * both keyed so that a message is announced at most once while it is recent. yourTurnStillPending
 * answers the later question of whether an earlier turn alert still applies.
 */
#include "model/MailNotifier.h"

#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QTextBoundaryFinder>

namespace corvella::app {

namespace {

// The first `count` user-perceived characters: a cut never splits an accent from its letter or an
// emoji sequence.
QString firstGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    // Boundaries are UTF-16 positions, not character counts. For "e", a combining accent, "x", "y"
    // and a count of 2, they fall at 2 and 3, so three units are kept. A text shorter than the
    // count ends with -1 and is returned whole.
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
    // A missing store, an unset value and an unknown text all end up here.
    return NotifyPreference::yourTurn;
}

QString messageKey(const QString& accountId, const QString& messageId) {
    // The length prefix keeps the join unambiguous: account "a" with message "bc" gives "1:abc",
    // account "ab" with message "c" gives "2:abc".
    return QString::number(accountId.toUtf8().size()) + QLatin1Char(':') + accountId + messageId;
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
    // An urgent alert gets through even when it is not the user's turn. Under yourTurn, a plain
    // message with the turn elsewhere is silent, while the same message with an urgent alert
    // notifies.
    if (last->alert->effectiveLevel(now) == MailAlert::Level::urgent || preference == NotifyPreference::all)
        return true;
    return mine;
}

// Unlike shouldNotify, this ignores the unread count, so reading the message does not settle the
// turn. A newer last message does, because the id no longer matches.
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
    // 1. Accounts seen for the first time are marked, not announced.
    QSet<QString> fresh;
    for (const auto& c : conversations)
        if (!loadedAccounts_.contains(c.accountId))
            fresh.insert(c.accountId);
    loadedAccounts_ += fresh;
    // 2. What was seen before this call: the loop below adds nothing to it.
    const QHash<QString, QDateTime>& seenBefore = seen_;
    // 3. Read at each call: the settings may have changed it.
    const NotifyPreference preference = notifyPreference(defaults_);
    // 4. The cheap tests first: most conversations of a large mailbox are older than the window.
    for (const auto& c : conversations) {
        if (fresh.contains(c.accountId))
            continue;
        const ConversationMessage* last = c.last();
        if (!last)
            continue;
        // The age is positive for past dates. A message dated five minutes ahead gives -300 and is
        // skipped, yet the last loop records it, so it is not announced when its time comes.
        const qint64 age = last->date.secsTo(now);
        if (age < 0 || age >= windowSeconds || applicationActive)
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
            body = !c.subject.isEmpty() ? c.subject : firstGraphemes(last->body.text(), bodyGraphemes);
        else
            body = last->alert->title() + QStringLiteral(" · ") + last->alert->headline(false);
        const QString identifier = QStringLiteral("mail.") + key;
        const bool mine = c.currentTurn(now) == Turn::mine;
        // The handler replaces the system notification and is tried before the notifications_
        // test, so it works without that object. With no handler, the same turn becomes a
        // "your-turn" notification below.
        if (mine && onTurn) {
            onTurn(TurnAlert{identifier, c.id, last->id, name, body});
            continue;
        }
        if (!notifications_)
            continue;
        NotificationRequest request;
        request.identifier = identifier;
        request.body = body;
        request.threadIdentifier = c.id;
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
    for (auto it = seen_.begin(); it != seen_.end();) {
        // The age test above already rejects messages this old, so forgetting them cannot repeat
        // an announcement and keeps the table small. The insert below uses the opposite condition
        // and never puts an expired entry back.
        if (it.value().secsTo(now) >= windowSeconds)
            it = seen_.erase(it);
        else
            ++it;
    }
    // 6. Whatever the preference and the focus: what was current while nobody was told stays untold.
    for (const auto& c : conversations)
        for (const auto& m : c.messages)
            if (m.date.secsTo(now) < windowSeconds)
                seen_.insert(messageKey(c.accountId, m.id), m.date);
}

} // namespace corvella::app
