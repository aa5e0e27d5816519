#pragma once

#include "model/mail/Conversation.h"

#include <cstdint>
#include <memory>
#include <vector>

// The steps that bring the conversation list model from one list to the next. Comparing two lists of
// many thousand conversations field by field costs a long stall, so the steps are worked out on the
// pool beside the snapshot's assembly, and the main thread only carries them out, in a time that
// grows with the steps, not with the list. Both lists are shared and never changed once made: the
// pool reads the list the model shows while the main thread does.
namespace corvella::app {

using ConversationRows = std::vector<Conversation>;
using SharedConversationRows = std::shared_ptr<const ConversationRows>;

struct ListStep {
    enum class Kind : std::uint8_t { remove, move, insert, change };
    Kind kind = Kind::change;
    int first = 0; // remove: the first row; move: the row it leaves; insert: the new row; change: the row
    int last = 0;  // remove: the last row; move: the row it goes to; otherwise `first`
    bool operator==(const ListStep&) const = default;
};

struct ConversationListPlan {
    SharedConversationRows base; // the list the steps start from
    SharedConversationRows next; // the list they end at
    std::vector<ListStep> steps;
};

// The steps from `base` to `next` by identifier, as the list model takes them (rows that left go
// first, from the bottom up in runs; then each row of `next` is kept, moved up or inserted in turn, and
// a kept row whose fields differ is changed). Runs on any thread.
ConversationListPlan planConversationList(SharedConversationRows base, SharedConversationRows next);

} // namespace corvella::app
