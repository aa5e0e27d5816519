/*
 * Records the edits that turn one conversation list into another, without touching a model.
 * `planConversationList` wraps the rows of both lists as pointers, and `applyById` matches them by
 * conversation id and reports to a `RecordingSink`.
 */
#include "model/mail/ConversationListPlan.h"

#include "model/mail/ListDiff.h"

namespace corvella::app {

namespace {

// A row as the comparison sees it: moved about as a pointer, compared field by field.
struct RowRef {
    const Conversation* conversation = nullptr;
    bool operator==(const RowRef& other) const {
        // The pointer test spares the field comparison when both refer to the same object.
        return conversation == other.conversation || *conversation == *other.conversation;
    }
};

struct RecordingSink {
    std::vector<ListStep>& steps;
    void beginRemove(int first, int last) { steps.push_back({ListStep::Kind::remove, first, last}); }
    void endRemove() {}
    void beginMove(int from, int to) { steps.push_back({ListStep::Kind::move, from, to}); }
    void endMove() {}
    void beginInsert(int at) { steps.push_back({ListStep::Kind::insert, at, at}); }
    void endInsert() {}
    void changed(int row) { steps.push_back({ListStep::Kind::change, row, row}); }
};

std::vector<RowRef> refsTo(const ConversationRows& rows) {
    std::vector<RowRef> refs;
    refs.reserve(rows.size());
    for (const auto& row : rows)
        refs.push_back({&row});
    return refs;
}

} // namespace

ConversationListPlan planConversationList(SharedConversationRows base, SharedConversationRows next) {
    // A null `base` counts as an empty list; `next` has no such fallback and must be set.
    if (!base)
        base = std::make_shared<const ConversationRows>();
    ConversationListPlan plan{std::move(base), std::move(next), {}};
    // The references point into the lists the plan now holds, since both parameters have been
    // moved from.
    std::vector<RowRef> rows = refsTo(*plan.base);
    const std::vector<RowRef> wanted = refsTo(*plan.next);
    RecordingSink sink{plan.steps};
    applyById(
        rows, wanted, [](const RowRef& r) -> const QString& { return r.conversation->id; }, sink);
    return plan;
}

} // namespace corvella::app
