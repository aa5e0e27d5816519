/*
 * Gathers conversations whose newest message carries an alert under a text key, then sorts each
 * group by date and lets the newest one stand for the rest. It works on indexes into the caller's
 * vector and writes only earlierAlerts and replacedByAlert; Conversation::isInInbox reads the
 * latter to leave the others out of the inbox.
 */
#include "model/mail/BillAlerts.h"

#include <QHash>
#include <algorithm>

namespace corvella::app {

void collapseRepeatedAlerts(std::vector<Conversation>& conversations) {
    QHash<QString, std::vector<std::size_t>> byKey;
    std::vector<QString> keyOrder;
    for (std::size_t i = 0; i < conversations.size(); ++i) {
        const Conversation& c = conversations[i];
        const ConversationMessage* last = c.last();
        if (c.hidden || c.folder || !last || last->authorSelf || !last->alert)
            continue;
        const MailAlert& alert = *last->alert;
        QString detail;
        // The detail keeps different limits or dates apart. An absent one gives empty text, so
        // undated alerts of one kind share a key, as do all paymentFailed alerts from one sender.
        switch (alert.kind) {
        case MailAlert::Kind::usage:
            detail = alert.limit.value_or(QString());
            break;
        case MailAlert::Kind::suspension:
        case MailAlert::Kind::expiring:
        case MailAlert::Kind::invoiceDue:
            detail = alert.date.value_or(QString());
            break;
        case MailAlert::Kind::paymentFailed:
            break;
        }
        const QString key = c.accountId + u'|' + last->authorAddress.toLower() + u'|' +
                            alertKindWord(alert.kind) + u'|' + detail;
        auto& positions = byKey[key];
        if (positions.empty())
            keyOrder.push_back(key);
        positions.push_back(i);
    }
    for (const QString& key : keyOrder) {
        std::vector<std::size_t> positions = byKey.value(key);
        if (positions.size() < 2)
            continue;
        // Alerts of 1, 3 and 5 May sort to 5, 3, 1: the first is kept and the loop from k = 1
        // lists 3, then 1.
        std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
            return conversations[a].lastDate() > conversations[b].lastDate();
        });
        std::vector<EarlierAlert> earlier;
        for (std::size_t k = 1; k < positions.size(); ++k) {
            Conversation& other = conversations[positions[k]];
            if (const ConversationMessage* last = other.last(); last && last->alert)
                earlier.push_back({last->date, *last->alert});
            other.replacedByAlert = true;
        }
        conversations[positions[0]].earlierAlerts = std::move(earlier);
    }
}

} // namespace corvella::app
