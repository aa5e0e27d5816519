#pragma once

#include "model/mail/ConversationAssembly.h"
#include "model/mail/ConversationListPlan.h"
#include "model/mail/ConversationMarks.h"
#include "model/session/MailRecords.h"
#include "model/session/MessageReuse.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A snapshot made ready away from the main thread: decoded, and its conversations assembled from
// the inputs the model held when it asked. A snapshot of many thousand messages costs the main
// thread a long stall to assemble; made ready on the pool, the main thread only takes the list over,
// as long as nothing it was assembled from has changed since.
namespace corvella::app {

// Threads fetched beside the snapshot, each under its "account:thread" key.
using ExtraThreads = std::vector<std::pair<QString, std::vector<MailMessage>>>;

// What the assembly reads besides the snapshot, copied on the main thread when the call is made.
struct AssemblyBasis {
    std::uint64_t generation = 0; // the model's count of changes to the two lists below
    ExtraThreads extraThreads;
    FolderMessages folderMessages;
    QDateTime now;
    SharedConversationRows listRows; // what the conversation list model shows; none: no list plan
    // What the decoding may take over from the snapshots decoded before; none: nothing is.
    std::shared_ptr<MessageReuse> reuse;
    LeavingMarks leaving; // the model's count covers them too
};

// The conversations of one snapshot, and what they hold for: the same inputs, and any moment from
// `from` up to (not including) `until`, the first snooze end or follow-up due after `from` (invalid
// when there is none): between two such moments the assembly gives the same list.
struct AssembledConversations {
    std::uint64_t generation = 0;
    QDateTime from;
    QDateTime until;
    std::vector<Conversation> conversations;
    // The list model's steps from `basis.listRows` to these conversations, when there was a list.
    std::shared_ptr<const ConversationListPlan> listPlan;

    bool holds(std::uint64_t currentGeneration, const QDateTime& now) const {
        return generation == currentGeneration && from <= now && (!until.isValid() || now < until);
    }
};

struct PreparedSnapshot {
    Snapshot snapshot;
    std::optional<AssembledConversations> assembled;
    std::optional<QString> analysisKey; // turnAnalysisKey(snapshot)
};

// The fetched threads' messages that the snapshot does not hold itself: a thread it holds is shown
// from the snapshot, never twice.
std::vector<MailMessage> messagesOutside(const Snapshot& snapshot, const ExtraThreads& extraThreads);

// The first snooze end or follow-up due of the snapshot after `from`; invalid when there is none.
QDateTime nextAssemblyChange(const Snapshot& snapshot, const QDateTime& from);

// What the turn analysis compares to tell whether its inputs changed: the accounts and, for every
// message, what the classification reads of it, in one order whatever the snapshot's.
QString turnAnalysisKey(const Snapshot& snapshot);

// Assembles the snapshot's conversations as the main thread would from `basis`, plans the list
// model's steps to them, and makes its turn analysis key. Runs on any thread.
PreparedSnapshot prepareSnapshot(Snapshot snapshot, const AssemblyBasis& basis);

} // namespace corvella::app
