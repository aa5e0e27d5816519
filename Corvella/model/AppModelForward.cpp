// Forwarding: the model keeps each forward's preparation until the pane opened for it takes it.

#include "model/AppModel.h"

namespace corvella::app {

void AppModel::forward(const Conversation& conversation) {
    if (const ConversationMessage* message = forwardedMessage(conversation))
        forward(*message, conversation);
}

void AppModel::forward(const ConversationMessage& message, const Conversation& conversation) {
    ComposeSeed seed;
    seed.accountId = conversation.accountId;
    seed.forward = true;
    forwards_[seed.id] = forwardSeed(message, conversation);
    compose(std::move(seed));
}

std::optional<ForwardSeed> AppModel::takeForward(const QUuid& id) {
    const auto found = forwards_.find(id);
    if (found == forwards_.end())
        return std::nullopt;
    ForwardSeed seed = std::move(found->second);
    forwards_.erase(found);
    return seed;
}

} // namespace corvella::app
