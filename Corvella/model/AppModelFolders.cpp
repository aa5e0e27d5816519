// The folder views (archive, trash, found on the server, the accounts' own folders) and the move
// targets of every account.

#include "model/AppModel.h"

namespace corvella::app {

void AppModel::loadFolder(const ConversationFolder&, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::loadMoveTargets(std::optional<QString>, std::function<void()> then) {
    if (then)
        then();
}

std::vector<MailMessage> AppModel::removeFolderMessages(const Conversation&, const ConversationFolder&) {
    return {};
}

void AppModel::restoreFolderMessages(std::vector<MailMessage>, const std::optional<ConversationFolder>&) {}

QHash<ConversationFolder, int> AppModel::archiveMarkCounts(const Snapshot& snapshot) {
    QHash<ConversationFolder, int> counts;
    for (const auto& mark : snapshot.archived) {
        if (mark.destination == ConversationHidden::archive)
            ++counts[ConversationFolder{ConversationFolder::Kind::archive, {}, {}, {}}];
        else if (mark.destination == ConversationHidden::trash)
            ++counts[ConversationFolder{ConversationFolder::Kind::trash, {}, {}, {}}];
    }
    return counts;
}

} // namespace corvella::app
