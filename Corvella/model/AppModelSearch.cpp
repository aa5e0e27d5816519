// The local search, the search on the servers and the threads fetched beside the snapshot.

#include "model/AppModel.h"
#include "model/session/Commands.h"

#include <QPointer>
#include <unordered_set>

namespace corvella::app {

namespace {

// The one entry of kind `found` is made on first use. The reference points into `folders`, so it
// is to be used before entries are added or removed.
std::vector<MailMessage>& foundList(FolderMessages& folders) {
    const ConversationFolder found{ConversationFolder::Kind::found, {}, {}, {}};
    for (auto& [key, messages] : folders)
        if (key == found)
            return messages;
    folders.emplace_back(found, std::vector<MailMessage>{});
    return folders.back().second;
}

} // namespace

// Hits go to `done` alone and leave the conversations shown untouched, unlike serverSearch.
// Without an engine the answer is an empty success.
void AppModel::search(const QString& query, std::optional<QString> accountId,
                      std::function<void(std::expected<std::vector<SearchHit>, OperationFailure>)> done) {
    using Result = std::expected<std::vector<SearchHit>, OperationFailure>;
    if (!client_) {
        if (done)
            done(std::vector<SearchHit>{});
        return;
    }
    client_->call(
        command::gmail_search(),
        {{QStringLiteral("query"), query}, {QStringLiteral("accountId"), optionalArgument(accountId)}}, this,
        [done](CallResult reply) {
            Result result = [&]() -> Result {
                if (!reply)
                    return std::unexpected(OperationFailure::fromCall(reply.error()));
                auto hits = decodeSearchHits(*reply);
                if (!hits)
                    return std::unexpected(OperationFailure::fromDecode(hits.error()));
                return std::move(*hits);
            }();
            if (done)
                done(std::move(result));
        });
}

void AppModel::serverSearch(const QString& query, std::optional<QString> accountId,
                            std::function<void(std::expected<ServerSearchReply, OperationFailure>)> done) {
    using Result = std::expected<ServerSearchReply, OperationFailure>;
    if (!client_) {
        // Here a missing engine is an error, which the caller can tell from a search that found
        // nothing.
        if (done)
            done(std::unexpected(OperationFailure::command(QStringLiteral("not_connected"))));
        return;
    }
    QPointer<AppModel> self(this);
    // The first function decodes on the background thread, as in refreshRound, and captures
    // nothing of the model; the second changes the model with the result.
    client_->call<Result>(
        command::mail_server_search(),
        {{QStringLiteral("query"), query}, {QStringLiteral("accountId"), optionalArgument(accountId)}}, this,
        [](const CallResult& reply) -> Result {
            if (!reply)
                return std::unexpected(OperationFailure::fromCall(reply.error()));
            auto decoded = decodeServerSearchReply(*reply);
            if (!decoded)
                return std::unexpected(OperationFailure::fromDecode(decoded.error()));
            return std::move(*decoded);
        },
        [self, done](Result result) {
            if (result) {
                // An earlier search's results go.
                ++self->assemblyGeneration_;
                // The whole list is replaced, so a search with no hits clears the earlier ones,
                // while a failed search keeps them. Copied, since `done` still gets the full
                // result below.
                foundList(self->folderMessages_) = result->messages;
                self->rebuildConversations();
            }
            if (done)
                done(std::move(result));
        });
}

void AppModel::loadThread(const QString& accountId, const QString& threadId, bool asFound,
                          std::function<void()> then) {
    // Account a1 and thread t9 give "a1:t9", the form of Conversation::id, so a thread already
    // listed is not fetched again.
    const QString key = accountId + QLatin1Char(':') + threadId;
    const bool listed = std::any_of(conversations_.begin(), conversations_.end(),
                                    [&](const Conversation& c) { return c.id == key; });
    if (!client_ || listed) {
        if (then)
            then();
        return;
    }
    QPointer<AppModel> self(this);
    client_->call<std::vector<MailMessage>>(
        command::gmail_thread(),
        {{QStringLiteral("accountId"), accountId}, {QStringLiteral("threadId"), threadId}}, this,
        [](const CallResult& reply) -> std::vector<MailMessage> {
            // Failure and an unreadable reply both come back as an empty list, which below changes
            // nothing and still lets `then` run.
            if (!reply)
                return {};
            auto decoded = decodeThreadReply(*reply);
            return decoded ? std::move(*decoded) : std::vector<MailMessage>{};
        },
        [self, key, asFound, then](std::vector<MailMessage> messages) {
            if (!messages.empty()) {
                // Raised along with the change to the threads or the found list, and before the
                // rebuild: a list assembled in the background carries the older number, by which
                // rebuildConversations can tell that it lacks these messages.
                ++self->assemblyGeneration_;
                if (asFound) {
                    auto& found = foundList(self->folderMessages_);
                    QSet<QString> fetched;
                    for (const auto& m : messages)
                        fetched.insert(m.id);
                    // Older copies of the fetched messages go first, so none is listed twice: m1,
                    // m2 held and m2, m3 fetched leave m1, m2, m3 with the newer m2.
                    std::erase_if(found, [&](const MailMessage& m) { return fetched.contains(m.id); });
                    found.insert(found.end(), messages.begin(), messages.end());
                } else {
                    // One entry per thread: a second fetch of the same key replaces the messages
                    // instead of adding to them. Entries here are fetched again by
                    // refreshExtraThreads, which leaves the found list alone.
                    auto entry = std::find_if(self->extraThreads_.begin(), self->extraThreads_.end(),
                                              [&](const auto& e) { return e.first == key; });
                    if (entry != self->extraThreads_.end())
                        entry->second = std::move(messages);
                    else
                        self->extraThreads_.emplace_back(key, std::move(messages));
                }
                self->rebuildConversations();
            }
            if (then)
                then();
        });
}

void AppModel::refreshExtraThreads(std::function<void()> then) {
    if (!client_ || extraThreads_.empty()) {
        if (then)
            then();
        return;
    }
    // Keys of the threads in the snapshot as it is now; one applied during the pass is not looked
    // at.
    auto held = std::make_shared<QSet<QString>>();
    if (snapshot_)
        for (const auto& m : snapshot_->messages)
            held->insert(m.accountId + QLatin1Char(':') + m.threadId);
    // The entries as they are now, visited one after the other.
    auto keys = std::make_shared<QStringList>();
    // Only keys are kept, because entries may have moved or gone by the time a later reply
    // arrives.
    for (const auto& [key, messages] : extraThreads_)
        keys->append(key);
    QPointer<AppModel> self(this);
    // Calls go out one at a time, each reply starting the next step. With keys a, b, c and b in
    // the snapshot, step 0 asks for a, step 1 drops b and asks for c, and step 3 ends the pass.
    auto visit = std::make_shared<std::function<void(qsizetype)>>();
    *visit = [self, held, keys, visit, then](qsizetype index) {
        auto end = [&] {
            // One rebuild covers the whole pass instead of one per thread.
            if (self)
                self->rebuildConversations();
            if (then)
                then();
            *visit = nullptr;
        };
        if (!self)
            return end();
        for (; index < keys->size(); ++index) {
            const QString key = keys->at(index);
            auto& threads = self->extraThreads_;
            auto entry =
                std::find_if(threads.begin(), threads.end(), [&](const auto& e) { return e.first == key; });
            if (entry == threads.end())
                continue;
            // The snapshot has this thread, so the entry is dropped without a call.
            if (held->contains(key)) {
                ++self->assemblyGeneration_;
                threads.erase(entry);
                continue;
            }
            // The ids for the call come from the entry's first message, so an empty entry cannot
            // be asked for.
            if (entry->second.empty() || !self->client_)
                continue;
            const auto& first = entry->second.front();
            self->client_->call(command::gmail_thread(),
                                {{QStringLiteral("accountId"), first.accountId},
                                 {QStringLiteral("threadId"), first.threadId}},
                                self, [self, key, visit, index](CallResult reply) {
                                    // A failed or unreadable reply keeps the messages held, and
                                    // the pass goes on.
                                    if (reply) {
                                        // Null gives none and leaves the entry; an empty list removes it.
                                        const bool isNull = reply->trimmed() == "null";
                                        auto decoded = decodeThreadReply(*reply);
                                        if (decoded && !isNull) {
                                            auto& threads = self->extraThreads_;
                                            // Looked up again, since the entry may have gone while
                                            // the call was out.
                                            auto entry =
                                                std::find_if(threads.begin(), threads.end(),
                                                             [&](const auto& e) { return e.first == key; });
                                            if (entry != threads.end()) {
                                                ++self->assemblyGeneration_;
                                                if (decoded->empty())
                                                    threads.erase(entry);
                                                else
                                                    entry->second = std::move(*decoded);
                                            }
                                        }
                                    }
                                    (*visit)(index + 1);
                                });
            return;
        }
        end();
    };
    (*visit)(0);
}

} // namespace corvella::app
