#pragma once

#include "model/Conversation.h"
#include "model/ConversationOutbox.h"
#include "model/MailRecords.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

// Turns an engine snapshot (plus threads fetched outside it and the messages of opened folders)
// into the sorted list of conversations that every view shows. Pure: the same inputs and `now`
// give the same list, and nothing is kept between calls.
namespace corvella::app {

// Account and message (or thread) identifiers as one key, without building a joined text.
struct IdPair {
    QStringView first;
    QStringView second;
    bool operator==(const IdPair&) const = default;
};
struct IdPairHash {
    // FNV-1a over both texts: identifiers are short, and this is cheaper than Qt's seeded hash.
    size_t operator()(const IdPair& p) const noexcept {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (const QChar c : p.first)
            h = (h ^ c.unicode()) * 0x100000001b3ULL;
        h = (h ^ 0x3a) * 0x100000001b3ULL;
        for (const QChar c : p.second)
            h = (h ^ c.unicode()) * 0x100000001b3ULL;
        return static_cast<size_t>(h);
    }
};
using VerdictsByMessage = std::unordered_map<IdPair, const AiVerdict*, IdPairHash>;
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
