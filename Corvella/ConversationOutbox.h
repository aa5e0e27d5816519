#pragma once

#include "Conversation.h"
#include "MailRecords.h"

#include <QHash>
#include <vector>

// Outgoing mail in its conversation: every outbox entry becomes a message authored by its account,
// carrying its send state, so a reply shows the moment it is queued.
namespace corvella::app {

using AccountsById = QHash<QString, const MailAccount*>;

// The address inside "Name <address>", else the whole text; trimmed of blanks and tabs.
QString bareAddress(const QString& text);

ConversationMessage conversationMessageFromOutbox(const OutboxItem& item, const MailAccount& account);

// Appends each item to the conversation of its thread, or starts a conversation for a "new:"
// thread; items of unknown accounts, or replies whose thread is not listed, are left out.
void mergeOutbox(const std::vector<OutboxItem>& outbox, const AccountsById& accounts,
                 std::vector<Conversation>& conversations);

} // namespace corvella::app
