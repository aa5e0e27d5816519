#pragma once

#include "model/assistant/AssistantQuery.h"
#include "model/mail/Conversation.h"
#include "model/session/MailRecords.h"

#include <QHash>
#include <QSet>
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

// How the assistant picks the conversations a clearing request names.
namespace AssistantSelection {

// Removed from the words of a clearing request.
inline const QStringList stopWords = {"a",  "o",   "as",  "os",  "de", "da",
                                      "do", "das", "dos", "the", "of", "from"};

// The words of a text: folded like the text fold (with the current locale's case rules), split at
// every code point that is no letter or digit, empty pieces dropped.
QSet<QString> tokens(const QString& text);

// The orders of the Your-turn list: urgent first, then the older last message, then the smaller id.
bool urgencyOrder(const Conversation& a, const Conversation& b);

// The proposal for one conversation, when it is in scope, its account is known, it stands in Your
// turn or Their turn, it has messages and it matches: every request word among the words of its
// subject, title, sender name and address, or, for a request without words, its id among `visible`.
std::optional<AssistantTurnProposal> proposal(const Conversation& conversation,
                                              const std::optional<QString>& accountId,
                                              const QHash<QString, MailAccount>& accounts,
                                              const QSet<QString>& terms, const QSet<QString>& visible,
                                              const QDateTime& now);

// Every proposal for a clearing request's terms, in the conversations' order; none when the terms
// held only stop words or punctuation.
std::vector<AssistantTurnProposal> proposals(const QString& terms, const std::optional<QString>& accountId,
                                             const std::vector<Conversation>& conversations,
                                             const QHash<QString, MailAccount>& accounts,
                                             const QSet<QString>& visible, const QDateTime& now);

} // namespace AssistantSelection

} // namespace corvella::app
