#include "shell/MailOperations.h"

#include "model/AppModel.h"
#include "model/InboxState.h"

namespace corvella::app {

void ModelMailOperations::open(InboxState& state, const QString& conversationId) {
    // A conversation the model holds is selected; fetching one it does not hold comes with the
    // thread loading of the connector.
    for (const auto& c : model_.conversationValues()) {
        if (c.id != conversationId)
            continue;
        const InboxFilter& f = state.filter();
        if (f.kind != InboxFilter::Kind::view || f.isView(InboxView::tasks) ||
            f.isView(InboxView::subscriptions) || f.isView(InboxView::agenda))
            state.setFilter(InboxFilter::of(InboxView::inbox));
        state.select(conversationId);
        return;
    }
}

} // namespace corvella::app

namespace corvella::app {

void ModelMailOperations::blockSender(const Conversation& c) {
    model_.blockSender(c);
}

} // namespace corvella::app
