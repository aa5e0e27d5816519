/*
 * Looks for a folder hint in an inbox conversation, walking back from the last message.
 */
#include "model/mail/FolderSuggestions.h"

namespace corvella::app {

std::optional<FolderSuggestion> folderSuggestion(const Conversation& c, const QDateTime& now) {
    if (c.folder || !c.isInInbox(now))
        return std::nullopt;
    for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it) {
        if (it->authorSelf)
            continue;
        // An incoming message without a hint ends the search; older hints are not used.
        if (!it->aiFolder)
            return std::nullopt;
        return FolderSuggestion{it->id, *it->aiFolder};
    }
    return std::nullopt;
}

} // namespace corvella::app
