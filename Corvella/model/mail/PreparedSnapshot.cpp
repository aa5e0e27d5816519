/*
 * Turns a snapshot into the conversations, list plan and analysis key that the model takes over,
 * in one pass. prepareSnapshot drives the rest: it finds how long the result holds, adds the
 * messages of threads the snapshot lacks, assembles the conversations, applies the leaving marks
 * and plans the list. It works only on its arguments, and the snapshot moves through it into the
 * result.
 */
#include "model/mail/PreparedSnapshot.h"

#include "model/session/EngineDates.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <unordered_set>

namespace corvella::app {

// Adds whole threads only: a thread with even one message in the snapshot is left to the snapshot,
// so no message appears twice through its extra copy.
std::vector<MailMessage> messagesOutside(const Snapshot& snapshot, const ExtraThreads& extraThreads) {
    std::vector<MailMessage> extra;
    if (extraThreads.empty())
        return extra;
    std::unordered_set<IdPair, IdPairHash> held;
    held.reserve(snapshot.messages.size());
    for (const auto& message : snapshot.messages)
        held.insert({message.accountId, message.threadId});
    for (const auto& [key, messages] : extraThreads) {
        if (messages.empty())
            continue;
        // The first message stands for its whole thread, so the messages under one key must share
        // account and thread. The empty test above it keeps front() valid.
        const auto& first = messages.front();
        if (held.contains({first.accountId, first.threadId}))
            continue;
        extra.insert(extra.end(), messages.begin(), messages.end());
    }
    return extra;
}

QDateTime nextAssemblyChange(const Snapshot& snapshot, const QDateTime& from) {
    // Every mark's time counts, also one the assembly ends up not using: an earlier bound only
    // means the main thread assembles once more itself.
    QDateTime next;
    // Keeps the earliest time strictly after the start: from 10:00, marks at 9:00, 12:00 and 11:00
    // give 11:00. A text that does not parse is passed over.
    auto consider = [&](const QString& text) {
        const auto at = parseIsoDateTime(text);
        if (at && *at > from && (!next.isValid() || *at < next))
            next = *at;
    };
    for (const auto& snooze : snapshot.snoozes)
        consider(snooze.until);
    for (const auto& followup : snapshot.followups)
        consider(followup.dueAt);
    // Stays an invalid date when no mark lies ahead, so a caller must check it before comparing.
    return next;
}

// Gives equal keys for snapshots with the same accounts and the same message details, whatever
// order they arrive in. A change of read state or tags alone leaves the key as it was.
QString turnAnalysisKey(const Snapshot& snapshot) {
    // One text a message, built in place: for a whole mailbox this runs on every snapshot, and a
    // list of parts joined per message cost several allocations each.
    const QString yes = QStringLiteral("true");
    const QString no = QStringLiteral("false");
    std::vector<QString> lines;
    lines.reserve(snapshot.messages.size());
    qsizetype total = 0;
    for (const auto& m : snapshot.messages) {
        // Any hash that is equal for equal texts within one run serves.
        const QString bodyHash = QString::number(qint64(qHash(m.body.utf8())));
        const QString& self = m.authorSelf ? yes : no;
        const qsizetype listKeySize = m.listKey ? m.listKey->size() : 0;
        QString line;
        // The 5 counts the separators between six fields. Lengths of 2, 3, 20, 4 and 5 with no
        // list key reserve 39 characters, so the appends below need no further allocation.
        line.reserve(m.accountId.size() + m.id.size() + m.at.size() + self.size() + bodyHash.size() +
                     listKeySize + 5);
        line.append(m.accountId).append(u'|').append(m.id).append(u'|').append(m.at).append(u'|');
        line.append(self).append(u'|').append(bodyHash).append(u'|');
        if (m.listKey)
            line.append(*m.listKey);
        total += line.size() + 1;
        lines.push_back(std::move(line));
    }
    // Sorting the lines, and the accounts after them, is what makes the key independent of the
    // snapshot's order.
    std::sort(lines.begin(), lines.end());
    QStringList accounts;
    for (const auto& a : snapshot.accounts)
        accounts.append(a.id);
    std::sort(accounts.begin(), accounts.end());
    QString key = accounts.join(QLatin1Char(','));
    key.reserve(key.size() + total);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            key.append(QLatin1Char('\n'));
        key.append(lines[i]);
    }
    return key;
}

PreparedSnapshot prepareSnapshot(Snapshot snapshot, const AssemblyBasis& basis) {
    AssembledConversations assembled;
    assembled.generation = basis.generation;
    assembled.from = basis.now;
    // The bound is taken from the same moment the conversations are assembled for, so from and
    // until describe one span.
    assembled.until = nextAssemblyChange(snapshot, basis.now);
    assembled.conversations = makeConversations(snapshot, messagesOutside(snapshot, basis.extraThreads),
                                                basis.folderMessages, basis.now);
    // Must come before the list is planned, because the plan is made from the conversations as
    // they stand with these marks.
    applyLeavingMarks(basis.leaving, assembled.conversations);
    if (basis.listRows)
        assembled.listPlan = std::make_shared<const ConversationListPlan>(planConversationList(
            basis.listRows, std::make_shared<const ConversationRows>(assembled.conversations)));
    // The key has to be built before the next line moves the snapshot away.
    QString analysisKey = turnAnalysisKey(snapshot);
    return {std::move(snapshot), std::move(assembled), std::move(analysisKey)};
}

} // namespace corvella::app
