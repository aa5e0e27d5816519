#pragma once

#include "Conversation.h"
#include "ConversationOutbox.h"
#include "MailRecords.h"

#include <utility>
#include <vector>

// Turns an engine snapshot (plus threads fetched outside it and the messages of opened folders)
// into the sorted list of conversations that every view shows. Pure: the same inputs and `now`
// give the same list, and nothing is kept between calls.
namespace corvella::app {

using VerdictsByMessage = QHash<QString, const AiVerdict*>;
// The messages of each opened folder, in the order the folders are visited.
using FolderMessages = std::vector<std::pair<ConversationFolder, std::vector<MailMessage>>>;

std::vector<Conversation> makeConversations(const Snapshot& snapshot, const std::vector<MailMessage>& extra,
                                            const FolderMessages& folderMessages, const QDateTime& now);

std::vector<Conversation> groupConversations(const std::vector<const MailMessage*>& messages,
                                             const AccountsById& accounts, const VerdictsByMessage& verdicts);

ConversationMessage conversationMessageFromMail(const MailMessage& message, const AiVerdict* verdict);
// The same with the message's date already read.
ConversationMessage conversationMessageFromMail(const MailMessage& message, const AiVerdict* verdict,
                                                QDateTime date);

} // namespace corvella::app
