#pragma once

#include "model/session/JsonReader.h"
#include "model/session/MailRecords.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// One mailing list or newsletter of one account, as the engine finds it in the stored mail, with
// the user's two choices about it and the state of the last unsubscribe request.
namespace corvella::app {

struct Subscription {
    struct Thread {
        QString threadId;
        QString subject;
        QString at;
        bool operator==(const Thread&) const = default;
    };

    QString accountId;
    QString key; // handed back unchanged in every command
    std::optional<QString> listId;
    std::optional<QString> listName;
    QString sender;
    QString senderAddress;
    qint64 total = 0;
    qint64 last30Days = 0;
    QString lastAt;
    std::vector<Thread> threads;
    bool oneClick = false;
    bool mailto = false;
    std::optional<QString> page;
    bool organized = false;
    bool notNewsletter = false;
    std::optional<QString> unsubscribeState;
    std::optional<QString> unsubscribeMethod;
    std::optional<QString> unsubscribeAt;
    std::optional<QString> unsubscribeDetail;

    bool operator==(const Subscription&) const = default;

    // accountId "|" key: what selections and the store's working slot hold.
    QString id() const { return accountId + QLatin1Char('|') + key; }
    QString displayName() const;
    std::optional<QString> statusText() const;
    std::optional<QString> detailText() const;
    // The way out the list offers: "oneClick", "mailto", "page" (a page that makes a valid https or
    // http address) or none.
    std::optional<QString> offer() const;
    // The method the confirmation sends: "oneClick", else "mailto", else none.
    std::optional<QString> confirmMethod() const;
};

Subscription::Thread readSubscriptionThread(const json::Value& value);
Subscription readSubscription(const json::Value& value);
// The list of "mail_subscriptions" and "mail_unsubscribe"; null gives none.
Decoded<std::optional<std::vector<Subscription>>> decodeSubscriptions(QByteArrayView reply);

// The footnote on how much history the volume counts cover.
QString volumeNote(const std::optional<Coverage>& coverage, const QDateTime& now);
// "2 inscrições · 5 mensagens em 30 dias"; empty before the first list.
QString subscriptionsSubtitle(const std::optional<std::vector<Subscription>>& items);
// Whether a page address may be opened: a valid absolute address with a scheme and a host.
bool isUnsubscribePage(const QString& page);

} // namespace corvella::app
