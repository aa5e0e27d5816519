#pragma once

#include "model/mail/Conversation.h"

#include <optional>

// The folder that the AI suggests for an inbox conversation, from its newest incoming message.
namespace corvella::app {

struct FolderSuggestion {
    QString messageId;
    FolderHint hint;
};

// Only for a conversation without folder that is in the inbox: the newest message not written by the
// user, when it carries a hint.
std::optional<FolderSuggestion> folderSuggestion(const Conversation& c, const QDateTime& now);

} // namespace corvella::app
