#pragma once

#include "model/mail/Conversation.h"
#include "model/session/MailRecords.h"

#include <vector>

// Outgoing mail in its conversation: every outbox entry becomes a message authored by its account,
// carrying its send state, so a reply shows the moment it is queued.
namespace corvella::app {

// The snapshot's accounts by identifier; the first of two with one identifier wins. A user has a
// handful of accounts, so a scan beats hashing every message's account identifier.
class AccountsById {
public:
    explicit AccountsById(const std::vector<MailAccount>& accounts) {
        for (const MailAccount& a : accounts)
            if (!value(a.id))
                accounts_.push_back(&a);
    }
    const MailAccount* value(QStringView id) const {
        for (const MailAccount* a : accounts_)
            if (a->id == id)
                return a;
        return nullptr;
    }
    bool contains(QStringView id) const { return value(id) != nullptr; }

private:
    std::vector<const MailAccount*> accounts_;
};

// The address inside "Name <address>", else the whole text; trimmed of blanks and tabs.
QString bareAddress(const QString& text);

// Whether the file at `index` of the item is the program's own HTML rendering of a formatted body,
// kept with the send so the mail leaves with an HTML part: the engine stores it after every
// attached and pasted file, under one fixed name. It is neither shown nor counted as a file.
bool isOwnHtmlRendering(const OutboxItem& item, std::size_t index);

// The item as a message of its conversation; its files are those the user attached or pasted.
ConversationMessage conversationMessageFromOutbox(const OutboxItem& item, const MailAccount& account);

// Appends each item to the conversation of its thread, or starts a conversation for a "new:"
// thread; items of unknown accounts, or replies whose thread is not listed, are left out.
void mergeOutbox(const std::vector<OutboxItem>& outbox, const AccountsById& accounts,
                 std::vector<Conversation>& conversations);

} // namespace corvella::app
