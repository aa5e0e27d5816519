#include "model/TurnLists.h"

#include <algorithm>

namespace corvella::app {

std::vector<const Conversation*> selectConversations(const std::vector<Conversation>& conversations,
                                                     TurnQuery query, const std::optional<QString>& accountId,
                                                     const QDateTime& now) {
    const Turn wanted = query == TurnQuery::mine ? Turn::mine : Turn::theirs;
    std::vector<const Conversation*> out;
    for (const auto& c : conversations) {
        if (accountId && c.accountId != *accountId)
            continue;
        if (c.isInInbox(now) && c.currentTurn(now) == wanted)
            out.push_back(&c);
    }
    if (query == TurnQuery::mine) {
        // A conversation without messages counts as the earliest date.
        auto newest = [](const Conversation* c) {
            return c->last() ? c->last()->date
                             : QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2);
        };
        std::stable_sort(out.begin(), out.end(), [&](const Conversation* a, const Conversation* b) {
            if (a->isUrgent() != b->isUrgent())
                return a->isUrgent();
            const QDateTime da = newest(a), db = newest(b);
            if (da != db)
                return da < db;
            return a->id < b->id;
        });
    } else {
        std::vector<std::pair<const Conversation*, std::optional<QDateTime>>> keyed;
        for (const auto* c : out)
            keyed.emplace_back(c, c->waitingSince(now));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            if (a.second.has_value() != b.second.has_value())
                return a.second.has_value();
            if (a.second && *a.second != *b.second)
                return *a.second < *b.second;
            return a.first->id < b.first->id;
        });
        for (size_t i = 0; i < keyed.size(); ++i)
            out[i] = keyed[i].first;
    }
    return out;
}

TurnSource turnSource(const Conversation& c, const QDateTime& now) {
    if (c.turn)
        return TurnSource::setByUser;
    if (c.followupIsDue(now))
        return TurnSource::followupDue;
    const ConversationMessage* last = c.last();
    if (!last)
        return TurnSource::latestMessage;
    // Needs-reply scores for incoming mail, the awaits-reply score for the user's own.
    const bool scored = last->authorSelf ? last->aiAwaits.has_value() : last->ai.has_value();
    return scored ? TurnSource::ai : TurnSource::latestMessage;
}

QString turnSourceLabel(TurnSource source, bool english) {
    switch (source) {
    case TurnSource::setByUser:
        return english ? QStringLiteral("Set by you") : QStringLiteral("Ajustado por você");
    case TurnSource::followupDue:
        return english ? QStringLiteral("Follow-up reminder due")
                       : QStringLiteral("Lembrete de retorno vencido");
    case TurnSource::ai:
        return english ? QStringLiteral("AI classification") : QStringLiteral("Classificação por IA");
    case TurnSource::latestMessage:
        return english ? QStringLiteral("Based on the latest message")
                       : QStringLiteral("Pela última mensagem");
    }
    return {};
}

} // namespace corvella::app
