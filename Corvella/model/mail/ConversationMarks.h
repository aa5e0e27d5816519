#pragma once

#include "model/mail/Conversation.h"
#include "model/session/MailRecords.h"

#include <vector>

// Folds the snapshot's marks into the assembled conversations: newsletter state, local moves,
// stored turns, mutes, paid bills, snoozes, follow-ups and tags. Marks with an anchor (move, turn,
// snooze) hold only while their anchor is still the conversation's newest message.
namespace corvella::app {

void applyMarks(const Snapshot& snapshot, std::vector<Conversation>& conversations, const QDateTime& now);

} // namespace corvella::app
