#pragma once

#include "model/Conversation.h"

#include <optional>
#include <vector>

// The Your-turn and Their-turn lists that the assistant and the tray show, and where a conversation's
// turn comes from, in words.
namespace corvella::app {

enum class TurnQuery { mine, theirs };

// Inbox conversations of that turn (only the given account's when one is given). Mine: urgent first,
// then the oldest newest message first, ties by id. Theirs: longest waiting first, undated last,
// ties by id.
std::vector<const Conversation*> selectConversations(const std::vector<Conversation>& conversations,
                                                     TurnQuery query, const std::optional<QString>& accountId,
                                                     const QDateTime& now);

enum class TurnSource { setByUser, followupDue, ai, latestMessage };
TurnSource turnSource(const Conversation& c, const QDateTime& now);
QString turnSourceLabel(TurnSource source, bool english);

} // namespace corvella::app
