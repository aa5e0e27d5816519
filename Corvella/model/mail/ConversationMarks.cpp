/*
 * Overlays stored marks on conversations that are already assembled. `applyMarks` first builds
 * lookup tables from the snapshot, then visits each conversation once and looks its marks up, so
 * the thread keys must have the same form as the conversation's `id`. `applyLeavingMarks` writes
 * the same `hidden` field and therefore has to run after `applyMarks` to prevail. `placesAsMarked`
 * compares the two sources of moves by their anchors alone, without reading a conversation.
 */
#include "model/mail/ConversationMarks.h"

#include "model/session/EngineDates.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace corvella::app {
namespace {

// Account "a1" and thread "t9" give "a1:t9", the form that `c.id` is looked up with below.
QString threadKey(const QString& accountId, const QString& threadId) {
    return accountId + u':' + threadId;
}

// Tables keep the first entry of a key.
template <class Table, class Key, class Value>
void insertFirst(Table& table, const Key& key, const Value& value) {
    if (!table.contains(key))
        table.insert(key, value);
}

// The table points into `marks`, so it is valid only while that vector lives unchanged.
template <class Mark> QHash<QString, const Mark*> firstByThread(const std::vector<Mark>& marks) {
    QHash<QString, const Mark*> table;
    table.reserve(static_cast<qsizetype>(marks.size()));
    for (const Mark& m : marks)
        insertFirst(table, threadKey(m.accountId, m.threadId), &m);
    return table;
}

} // namespace

void applyMarks(const Snapshot& snapshot, std::vector<Conversation>& conversations, const QDateTime& now) {
    QHash<QString, const SubscriptionMark*> subscriptions;
    for (const auto& m : snapshot.subscriptions)
        insertFirst(subscriptions, m.accountId + u'|' + m.key, &m);
    const auto archived = firstByThread(snapshot.archived);
    const auto turns = firstByThread(snapshot.turns);
    const auto snoozes = firstByThread(snapshot.snoozes);
    // The follow-up due first wins: the smallest dueAt text; on equal texts the later mark.
    QHash<QString, const FollowupMark*> followups;
    for (const auto& m : snapshot.followups) {
        const QString key = threadKey(m.accountId, m.threadId);
        auto it = followups.find(key);
        if (it == followups.end())
            followups.insert(key, &m);
        else if (m.dueAt <= (*it)->dueAt)
            *it = &m;
    }
    QSet<QString> muted;
    for (const auto& m : snapshot.muted)
        muted.insert(threadKey(m.accountId, m.threadId));
    // Keyed by message, not by thread: a payment belongs to one alert message.
    QHash<QString, const QString*> paidBills;
    for (const auto& m : snapshot.paidBills)
        insertFirst(paidBills, m.accountId + u':' + m.messageId, &m.paidAt);
    QHash<QString, QString> tagNames;
    for (const auto& t : snapshot.tags)
        insertFirst(tagNames, t.id, t.name);
    QHash<QString, std::vector<QString>> tagsByThread;
    for (const auto& m : snapshot.conversationTags) {
        const auto name = tagNames.constFind(m.tagId);
        // A tag mark whose tag is not in the snapshot is dropped, as there is no name to show.
        if (name != tagNames.cend())
            tagsByThread[threadKey(m.accountId, m.threadId)].push_back(*name);
    }
    QCollator collator; // the user's locale

    for (Conversation& c : conversations) {
        // `back()` below needs at least one message.
        if (c.messages.empty())
            continue;
        // With messages m1 and m2 the anchor is m2, so a move, turn or snooze marked at m1 no
        // longer applies.
        const QString& anchor = c.messages.back().id;

        // 1. The newsletter state of the newest message the user did not write.
        for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it) {
            if (it->authorSelf)
                continue;
            if (it->listKey) {
                const SubscriptionMark* mark = subscriptions.value(c.accountId + u'|' + *it->listKey);
                // Without a stored mark the lookup gives null, and both flags come out false.
                c.subscription = ConversationSubscription{*it->listKey, mark && mark->organized,
                                                          mark && mark->notNewsletter};
            }
            // The search ends at the first incoming message even if it has no list key, so an
            // older newsletter in the thread does not count.
            break;
        }
        // 2. A local move.
        if (const ArchiveMark* mark = archived.value(c.id); mark && mark->anchor == anchor)
            c.hidden = mark->destination;
        // 3. A turn set by hand.
        if (const TurnMark* mark = turns.value(c.id); mark && mark->anchor == anchor)
            c.turn = mark->turn;
        // 4. Mute.
        c.muted = muted.contains(c.id);
        // 5. The paid bill of the latest alert.
        if (const ConversationMessage* alertMessage = c.latestAlertMessage()) {
            if (const QString* paidAt = paidBills.value(c.accountId + u':' + alertMessage->id))
                c.billPaidAt = parseEngineDate(*paidAt);
        }
        // 6. Snooze: still asleep, or woken (and then unread at least once).
        if (const SnoozeMark* mark = snoozes.value(c.id); mark && mark->anchor == anchor) {
            if (const auto until = parseIsoDateTime(mark->until)) {
                // A snooze that ends exactly now counts as woken. An unread count of 0 then
                // becomes 1, while 3 stays 3.
                if (*until > now) {
                    c.snoozedUntil = until;
                } else {
                    c.wokeAt = until;
                    c.unread = std::max<qint64>(c.unread, 1);
                }
            }
        }
        // 7. Follow-up, without anchor.
        if (const FollowupMark* mark = followups.value(c.id)) {
            c.followupMessageId = mark->messageId;
            c.followupDue = parseIsoDateTime(mark->dueAt);
        }
        // 8. Tag names in the user's collation order.
        if (auto tags = tagsByThread.constFind(c.id); tags != tagsByThread.cend()) {
            c.tags = *tags;
            std::stable_sort(c.tags.begin(), c.tags.end(),
                             [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        } else {
            c.tags.clear();
        }
    }
}

void applyLeavingMarks(const LeavingMarks& marks, std::vector<Conversation>& conversations) {
    if (marks.empty())
        return;
    QHash<QString, const LeavingMark*> byConversation;
    byConversation.reserve(static_cast<qsizetype>(marks.size()));
    // `insert` replaces an earlier entry, the opposite of `insertFirst`, so the last mark in the
    // list is the one kept.
    for (const LeavingMark& m : marks)
        byConversation.insert(m.conversationId, &m); // the newest mark of a conversation wins
    for (Conversation& c : conversations) {
        if (c.folder || c.messages.empty())
            continue;
        const LeavingMark* mark = byConversation.value(c.id);
        if (mark && mark->anchor == c.messages.back().id)
            c.hidden = mark->destination;
    }
}

bool placesAsMarked(const Snapshot& snapshot, const LeavingMarks& marks) {
    if (marks.empty())
        return true;
    const auto archived = firstByThread(snapshot.archived);
    return std::all_of(marks.begin(), marks.end(), [&](const LeavingMark& m) {
        const ArchiveMark* own = archived.value(m.conversationId);
        // A snapshot mark with another anchor counts as no move. A leaving mark without
        // destination is then already satisfied, while one with a destination is not.
        const bool hidden = own && own->anchor == m.anchor;
        return m.destination ? hidden && own->destination == *m.destination : !hidden;
    });
}

} // namespace corvella::app
