#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/ConversationOutbox.h"
#include "model/session/MailRecords.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

// Turns an engine snapshot (plus threads fetched outside it and the messages of opened folders)
// into the sorted list of conversations that every view shows. Pure: the same inputs and `now`
// give the same list, and nothing is kept between calls.
namespace corvella::app {

// Account and message (or thread) identifiers as one key, without building a joined text. The hash
// is computed once, with the key: a whole mailbox's tables outgrow the processor's caches, and a
// lookup that had to rehash (or compare) each neighbour in its bucket would read that neighbour's
// texts from memory; with the hash at hand only a real match reads them.
struct IdPair {
    QStringView first;
    QStringView second;
    size_t hash = 0;

    IdPair(QStringView first, QStringView second)
        : first(first), second(second), hash(hashOf(first, second)) {}
    bool operator==(const IdPair& other) const {
        return hash == other.hash && first == other.first && second == other.second;
    }

    // FNV-1a over both texts: identifiers are short, and this is cheaper than Qt's seeded hash.
    static size_t hashOf(QStringView first, QStringView second) noexcept {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (const QChar c : first)
            h = (h ^ c.unicode()) * 0x100000001b3ULL;
        h = (h ^ 0x3a) * 0x100000001b3ULL;
        for (const QChar c : second)
            h = (h ^ c.unicode()) * 0x100000001b3ULL;
        return static_cast<size_t>(h);
    }
};
struct IdPairHash {
    size_t operator()(const IdPair& p) const noexcept { return p.hash; }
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
