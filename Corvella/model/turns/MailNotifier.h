#pragma once

#include "model/mail/Conversation.h"
#include "model/session/MailRecords.h"
#include "model/turns/TurnAlerts.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// New-mail notifications. After every rebuild of the conversation list the notifier looks at the
// newest message of each conversation and announces, at most once per message, what arrived in the
// last 15 minutes and is worth it under the user's "notify" preference. The first time an account
// has conversations it is only marked, never announced, so a launch announces nothing old. Memory
// only: a restart starts empty. Main thread.
namespace corvella::app {

class Notifications;
class UserDefaults;

enum class NotifyPreference { yourTurn, all, off };
// The user default "notify"; missing or unknown text counts as yourTurn.
NotifyPreference notifyPreference(const UserDefaults* defaults);

// "<byte length of the account id in UTF-8>:<account id><message id>".
QString messageKey(const QString& accountId, const QString& messageId);

bool shouldNotify(const Conversation& c, NotifyPreference preference, const QDateTime& now);
bool yourTurnStillPending(const Conversation& c, const QString& messageId, NotifyPreference preference,
                          const QDateTime& now);

class MailNotifier {
public:
    // Announcements younger than this are made; older ones never.
    static constexpr qint64 windowSeconds = 900;
    static constexpr int bodyGraphemes = 140;

    MailNotifier(Notifications* notifications, const UserDefaults* defaults)
        : notifications_(notifications), defaults_(defaults) {}

    void notifyNewMail(const std::vector<Conversation>& conversations,
                       const std::vector<MailAccount>& accounts, bool applicationActive,
                       const QDateTime& now);

    std::function<void(const TurnAlert&)> onTurn;

private:
    Notifications* notifications_;
    const UserDefaults* defaults_;
    QHash<QString, QDateTime> seen_;
    QSet<QString> loadedAccounts_;
};

} // namespace corvella::app
