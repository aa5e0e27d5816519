// The folder views (archive, trash, found on the server, the accounts' own folders) and the move
// targets of every account.

#include "model/AppModel.h"
#include "model/session/Commands.h"

#include <QPointer>

namespace corvella::app {

namespace {

// Null means the folder has no entry yet, which differs from an entry with no messages. The
// pointer leads into the list itself, so look it up again after entries are added.
std::vector<MailMessage>* entryOf(FolderMessages& folders, const ConversationFolder& folder) {
    for (auto& [key, messages] : folders)
        if (key == folder)
            return &messages;
    return nullptr;
}

} // namespace

// Loads one folder and replaces what was held for it. When that folder is already loading, the
// callback runs at once and does not wait for the running load to end.
void AppModel::loadFolder(const ConversationFolder& folder, std::function<void()> then) {
    // Holds the callback by reference, so it may be used only before this method returns; the
    // reply handler below takes its own copy.
    auto finish = [&then] {
        if (then)
            then();
    };
    // The found view is filled by the server search and the thread fetch: the engine has no folder
    // of that role, and asking it would mark every account as failed.
    if (!client_ || folder.kind == ConversationFolder::Kind::found || folderLoading_.contains(folder))
        return finish();
    // Marked before the command goes out, so a second request for the same folder meanwhile ends
    // at the check above.
    folderLoading_.insert(folder);
    Q_EMIT folderLoadingChanged();
    QString command = command::mail_folder();
    QJsonObject arguments;
    switch (folder.kind) {
    case ConversationFolder::Kind::archive:
        arguments.insert(QStringLiteral("role"), QStringLiteral("archive"));
        break;
    case ConversationFolder::Kind::trash:
        arguments.insert(QStringLiteral("role"), QStringLiteral("trash"));
        break;
    case ConversationFolder::Kind::found:
        break;
    // The prefix has seven characters, so a target "folder:Work/2024" is sent as "Work/2024".
    case ConversationFolder::Kind::custom:
        command = command::mail_custom_folder();
        arguments.insert(QStringLiteral("accountId"), folder.account);
        // The target is "folder:" and the server's name, which may itself hold "/" or ":".
        arguments.insert(QStringLiteral("folder"), folder.target.mid(7));
        break;
    }
    QPointer<AppModel> self(this);
    client_->call<Decoded<FolderReply>>(
        command, arguments, this,
        [](const CallResult& reply) -> Decoded<FolderReply> {
            // A failed call is turned into a decoding error, so the handler below has a single
            // failure branch for both.
            if (!reply)
                return std::unexpected(DecodeError{{}, reply.error().shortForm()});
            return decodeFolderReply(*reply);
        },
        [self, folder, then](Decoded<FolderReply> reply) {
            if (reply) {
                // Raised before folderMessages_ changes, as removeFolderMessages and
                // restoreFolderMessages also do; a new place that changes the folder messages
                // should keep to this.
                ++self->assemblyGeneration_;
                if (auto* entry = entryOf(self->folderMessages_, folder))
                    *entry = std::move(reply->messages);
                else
                    self->folderMessages_.emplace_back(folder, std::move(reply->messages));
                const QStringList failed(reply->failed.begin(), reply->failed.end());
                // The contains check matters because value() gives an empty list for an unknown
                // folder too. The first load without failures thus stores an empty list and
                // signals; a second one with the same result stays silent.
                if (!self->folderFailed_.contains(folder) || self->folderFailed_.value(folder) != failed) {
                    self->folderFailed_.insert(folder, failed);
                    Q_EMIT self->folderFailedChanged();
                }
                self->rebuildConversations();
            } else {
                // On failure the messages held from an earlier load stay. A custom folder belongs
                // to one account, so only that one is marked; archive and trash span the accounts,
                // so every account of the snapshot is. Without a snapshot the list is empty.
                QStringList failed;
                if (folder.kind == ConversationFolder::Kind::custom)
                    failed.append(folder.account);
                else if (self->snapshot_)
                    for (const auto& account : self->snapshot_->accounts)
                        failed.append(account.id);
                if (!self->folderFailed_.contains(folder) || self->folderFailed_.value(folder) != failed) {
                    self->folderFailed_.insert(folder, failed);
                    Q_EMIT self->folderFailedChanged();
                }
            }
            // Cleared on success and failure alike, and before the callback, so the callback may
            // load the same folder again.
            self->folderLoading_.remove(folder);
            Q_EMIT self->folderLoadingChanged();
            if (then)
                then();
        });
}

void AppModel::loadMoveTargets(std::optional<QString> accountId, std::function<void()> then) {
    if (!client_) {
        if (then)
            then();
        return;
    }
    // The accounts are fixed before the first command.
    auto accounts = std::make_shared<QStringList>();
    // A given id is used as it is, without being looked up in the snapshot. With neither an id nor
    // a snapshot the list stays empty and the first step below ends at once.
    if (accountId)
        accounts->append(*accountId);
    else if (snapshot_)
        for (const auto& account : snapshot_->accounts)
            accounts->append(account.id);
    // One account at a time, each reply awaited before the next command.
    auto next = std::make_shared<std::function<void(qsizetype)>>();
    QPointer<AppModel> self(this);
    *next = [self, accounts, next, then](qsizetype index) {
        // The walk ends after the last account, or early when the model or its client is gone, and
        // the callback runs in each case. With two accounts the steps are 0 and 1, and index 2
        // equals the size and ends it.
        if (!self || index >= accounts->size() || !self->client_) {
            if (then)
                then();
            *next = nullptr; // breaks the cycle
            return;
        }
        const QString account = accounts->at(index);
        self->client_->call(command::mail_folders(), {{QStringLiteral("accountId"), account}}, self,
                            [self, account, next, index](CallResult reply) {
                                if (reply) {
                                    auto options = decodeFolderOptions(*reply);
                                    // Two checks: the reply must decode, and it must hold a list.
                                    // If either fails the account keeps the targets it had, and
                                    // the walk still goes on to the next account.
                                    if (options && *options) {
                                        auto found = self->moveTargets_.find(account);
                                        if (found == self->moveTargets_.end() || found->second != **options) {
                                            self->moveTargets_[account] = std::move(**options);
                                            Q_EMIT self->moveTargetsChanged();
                                        }
                                    }
                                }
                                (*next)(index + 1);
                            });
    };
    (*next)(0);
}

// Splits the folder's entry by account and thread together, keeping the order on both sides. The
// removed messages are moved out, so the returned list is what a caller must hold on to for
// restoreFolderMessages to put them back.
std::vector<MailMessage> AppModel::removeFolderMessages(const Conversation& of,
                                                        const ConversationFolder& from) {
    std::vector<MailMessage> removed;
    ++assemblyGeneration_;
    if (auto* entry = entryOf(folderMessages_, from)) {
        std::vector<MailMessage> kept;
        kept.reserve(entry->size());
        for (auto& message : *entry) {
            if (message.accountId == of.accountId && message.threadId == of.threadId)
                removed.push_back(std::move(message));
            else
                kept.push_back(std::move(message));
        }
        *entry = std::move(kept);
    }
    rebuildFolderViews();
    return removed;
}

// Without a target or messages nothing changes and no view is rebuilt. Messages return at the end,
// not at their old place: taking b out of a, b, c and restoring it gives a, c, b.
void AppModel::restoreFolderMessages(std::vector<MailMessage> messages,
                                     const std::optional<ConversationFolder>& to) {
    if (!to || messages.empty())
        return;
    ++assemblyGeneration_;
    auto* entry = entryOf(folderMessages_, *to);
    if (!entry) {
        // A folder with no entry gets an empty one first; the new entry is the last, so back()
        // finds it.
        folderMessages_.emplace_back(*to, std::vector<MailMessage>{});
        entry = &folderMessages_.back().second;
    }
    entry->insert(entry->end(), std::make_move_iterator(messages.begin()),
                  std::make_move_iterator(messages.end()));
    rebuildFolderViews();
}

// Counts marks, not messages, and skips other destinations. Three archive marks and one trash mark
// give 3 and 1; a destination without marks has no key at all, so read it with value(), which
// gives 0.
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
