#include "model/mail/PreparedSnapshot.h"

#include "model/session/EngineDates.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <unordered_set>

namespace corvella::app {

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
    auto consider = [&](const QString& text) {
        const auto at = parseIsoDateTime(text);
        if (at && *at > from && (!next.isValid() || *at < next))
            next = *at;
    };
    for (const auto& snooze : snapshot.snoozes)
        consider(snooze.until);
    for (const auto& followup : snapshot.followups)
        consider(followup.dueAt);
    return next;
}

QString turnAnalysisKey(const Snapshot& snapshot) {
    QStringList lines;
    lines.reserve(qsizetype(snapshot.messages.size()));
    for (const auto& m : snapshot.messages) {
        // Any hash that is equal for equal texts within one run serves.
        const qint64 bodyHash = qint64(qHash(m.body.utf8()));
        lines.append(QStringList{m.accountId, m.id, m.at,
                                 m.authorSelf ? QStringLiteral("true") : QStringLiteral("false"),
                                 QString::number(bodyHash), m.listKey.value_or(QString())}
                         .join(QLatin1Char('|')));
    }
    std::sort(lines.begin(), lines.end());
    QStringList accounts;
    for (const auto& a : snapshot.accounts)
        accounts.append(a.id);
    std::sort(accounts.begin(), accounts.end());
    return accounts.join(QLatin1Char(',')) + lines.join(QLatin1Char('\n'));
}

PreparedSnapshot prepareSnapshot(Snapshot snapshot, const AssemblyBasis& basis) {
    AssembledConversations assembled;
    assembled.generation = basis.generation;
    assembled.from = basis.now;
    assembled.until = nextAssemblyChange(snapshot, basis.now);
    assembled.conversations = makeConversations(snapshot, messagesOutside(snapshot, basis.extraThreads),
                                                basis.folderMessages, basis.now);
    if (basis.listRows)
        assembled.listPlan = std::make_shared<const ConversationListPlan>(planConversationList(
            basis.listRows, std::make_shared<const ConversationRows>(assembled.conversations)));
    QString analysisKey = turnAnalysisKey(snapshot);
    return {std::move(snapshot), std::move(assembled), std::move(analysisKey)};
}

} // namespace corvella::app
