#pragma once

#include "model/mail/Conversation.h"
#include "model/session/MailRecords.h"

#include <optional>
#include <vector>

// Folds the snapshot's marks into the assembled conversations: newsletter state, local moves,
// stored turns, mutes, paid bills, snoozes, follow-ups and tags. Marks with an anchor (move, turn,
// snooze) hold only while their anchor is still the conversation's newest message.
namespace corvella::app {

void applyMarks(const Snapshot& snapshot, std::vector<Conversation>& conversations, const QDateTime& now);

// A conversation of the inbox on its way elsewhere in a batch of moves: shown where it goes before
// the engine has taken its move, so that the whole selection leaves the list at once. `destination`
// is where it is hidden as, none for back in the inbox. Like a move's mark, it holds only while
// `anchor` is still the conversation's newest message.
struct LeavingMark {
    QString conversationId;
    QString anchor;
    std::optional<ConversationHidden> destination;
    bool operator==(const LeavingMark&) const = default;
};
using LeavingMarks = std::vector<LeavingMark>;

// Places the conversations of the marks where they go, over the snapshot's own marks: a mark is
// newer than any the engine had when it built the snapshot.
void applyLeavingMarks(const LeavingMarks& marks, std::vector<Conversation>& conversations);
// Whether the snapshot's own marks already place every conversation of the marks where they say:
// then taking them off changes nothing.
bool placesAsMarked(const Snapshot& snapshot, const LeavingMarks& marks);

} // namespace corvella::app
