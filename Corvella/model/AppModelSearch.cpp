// The local search, the search on the servers and the threads fetched beside the snapshot.

#include "model/AppModel.h"

namespace corvella::app {

void AppModel::search(const QString&, std::optional<QString>,
                      std::function<void(std::expected<std::vector<SearchHit>, OperationFailure>)> done) {
    if (done)
        done(std::vector<SearchHit>{});
}

void AppModel::serverSearch(const QString&, std::optional<QString>,
                            std::function<void(std::expected<ServerSearchReply, OperationFailure>)> done) {
    if (done)
        done(std::unexpected(OperationFailure::command(QStringLiteral("not_connected"))));
}

void AppModel::loadThread(const QString&, const QString&, bool, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::refreshExtraThreads(std::function<void()> then) {
    if (then)
        then();
}

} // namespace corvella::app
