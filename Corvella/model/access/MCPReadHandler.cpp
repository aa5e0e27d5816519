// The body of MCPController::read: readiness, the strict parse, the sharing check, the five tools,
// and the second sharing check after any wait for the engine. Reads change nothing but the
// controller's last-read time, and that only on success.

#include "model/access/MCPAnswers.h"
#include "model/access/MCPController.h"
#include "model/session/Commands.h"

#include <QJsonDocument>

namespace corvella::app {

using namespace mcp;

namespace {

QString answerFor(MCPReadError error) {
    return errorResult(error == MCPReadError::invalid ? invalidText : deniedText);
}

// A failed engine command or an undecodable reply, kept apart from the sharing errors.
struct ReadFailed {};

} // namespace

QSet<QString> MCPController::currentAccountIds() const {
    QSet<QString> ids;
    if (model() && model()->snapshotValue())
        for (const auto& account : model()->snapshotValue()->accounts)
            ids.insert(account.id);
    return ids;
}

bool MCPController::isShared(const QString& accountId, const QUuid& startGeneration) const {
    return access_.enabled() && access_.generation() == startGeneration &&
           access_.accounts().contains(accountId) && currentAccountIds().contains(accountId);
}

std::expected<QString, MCPReadError> MCPController::successResult(QJsonObject payload,
                                                                  const MCPReadRequest& request,
                                                                  const QUuid& startGeneration) {
    // Again, after any wait: the choices may have changed meanwhile.
    if (!enabled_ || access_.generation() != startGeneration)
        return std::unexpected(MCPReadError::denied);
    if (request.name != QLatin1String("corvella_accounts") &&
        !isShared(request.arguments.accountId.value_or(QString()), startGeneration))
        return std::unexpected(MCPReadError::denied);
    const QDateTime at = now();
    payload.insert(QStringLiteral("contentTrust"), contentTrust);
    payload.insert(QStringLiteral("readAt"), timestamp(at));
    // QJsonObject keeps its keys sorted, so the compact text is key-sorted at every level.
    const QByteArray text = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    setLastReadAt(at);
    return successEnvelope(text);
}

void MCPController::finish(std::expected<QString, MCPReadError> result,
                           const std::function<void(QString)>& done) {
    done(result ? *result : answerFor(result.error()));
}

void MCPController::read(const QByteArray& text, std::function<void(QString)> done) {
    const QUuid start = access_.generation();
    if (!enabled_ || !model() || !model()->client())
        return done(errorResult(notReadyText));
    auto parsed = MCPReadRequest::parse(text);
    if (!parsed)
        return done(parsed.error().kind == MCPParseFailure::Kind::invalid ? answerFor(MCPReadError::invalid)
                                                                          : errorResult(failedText));
    const MCPReadRequest& request = *parsed;
    if (request.name != QLatin1String("corvella_accounts") &&
        !isShared(request.arguments.accountId.value_or(QString()), start))
        return done(answerFor(MCPReadError::denied));
    // The engine client of this moment serves the read's commands.
    const EngineClient client = *model()->client();
    if (request.name == QLatin1String("corvella_accounts"))
        return answerAccounts(request, start, std::move(done));
    if (request.name == QLatin1String("corvella_search"))
        return answerSearch(client, request, start, std::move(done));
    if (request.name == QLatin1String("corvella_conversation"))
        return answerConversation(client, request, start, std::move(done));
    if (request.name == QLatin1String("corvella_turns"))
        return answerTurns(request, start, std::move(done));
    if (request.name == QLatin1String("corvella_tasks"))
        return answerTasks(client, request, start, std::move(done));
    done(answerFor(MCPReadError::invalid));
}

void MCPController::answerAccounts(const MCPReadRequest& request, const QUuid& start,
                                   std::function<void(QString)> done) {
    QJsonArray items;
    if (model()->snapshotValue()) {
        const Snapshot& snapshot = *model()->snapshotValue();
        for (const auto& account : snapshot.accounts)
            if (isShared(account.id, start))
                items.append(accountItem(account, snapshot.coverage));
    }
    finish(successResult({{QStringLiteral("accounts"), items}}, request, start), done);
}

void MCPController::answerSearch(const EngineClient& client, const MCPReadRequest& request,
                                 const QUuid& start, std::function<void(QString)> done) {
    using Reply = std::optional<std::vector<SearchHit>>;
    QPointer<MCPController> self(this);
    client.call<Reply>(
        command::gmail_search(),
        {{QStringLiteral("accountId"), *request.arguments.accountId},
         {QStringLiteral("query"), *request.arguments.query}},
        this,
        [](const CallResult& reply) -> Reply {
            if (!reply)
                return std::nullopt;
            auto hits = decodeSearchHits(*reply);
            return hits ? Reply(std::move(*hits)) : std::nullopt;
        },
        [self, request, start, done](Reply hits) {
            if (!hits)
                return done(errorResult(failedText));
            const bool capped = hits->size() >= 30;
            QJsonArray results;
            for (const auto& hit : *hits)
                if (hit.accountId == *request.arguments.accountId && results.size() < 30)
                    results.append(searchItem(hit));
            self->finish(self->successResult({{QStringLiteral("coverage"), searchCoverage},
                                              {QStringLiteral("possiblyCapped"), capped},
                                              {QStringLiteral("results"), results}},
                                             request, start),
                         done);
        });
}

void MCPController::answerConversation(const EngineClient& client, const MCPReadRequest& request,
                                       const QUuid& start, std::function<void(QString)> done) {
    using Reply = std::optional<std::vector<MailMessage>>;
    QPointer<MCPController> self(this);
    client.call<Reply>(
        command::gmail_thread(),
        {{QStringLiteral("accountId"), *request.arguments.accountId},
         {QStringLiteral("threadId"), *request.arguments.threadId}},
        this,
        [](const CallResult& reply) -> Reply {
            if (!reply)
                return std::nullopt;
            auto messages = decodeThreadReply(*reply);
            return messages ? Reply(std::move(*messages)) : std::nullopt;
        },
        [self, request, start, done](Reply messages) {
            if (!messages)
                return done(errorResult(failedText));
            QJsonArray items;
            for (const auto& message : *messages)
                if (message.accountId == *request.arguments.accountId &&
                    message.threadId == *request.arguments.threadId)
                    items.append(messageItem(message));
            self->finish(
                self->successResult(page(items, request.arguments.offset.value_or(0), 20, pageCoverage),
                                    request, start),
                done);
        });
}

void MCPController::answerTurns(const MCPReadRequest& request, const QUuid& start,
                                std::function<void(QString)> done) {
    const QDateTime at = now();
    QJsonArray items;
    for (const Conversation* c :
         turnConversations(model()->conversationValues(), *request.arguments.accountId,
                           request.arguments.turn == QStringLiteral("mine"), at))
        items.append(turnItem(*c, at));
    finish(
        successResult(page(items, request.arguments.offset.value_or(0), 50, turnsCoverage), request, start),
        done);
}

void MCPController::answerTasks(const EngineClient& client, const MCPReadRequest& request, const QUuid& start,
                                std::function<void(QString)> done) {
    using Reply = std::optional<std::vector<MailTask>>;
    QPointer<MCPController> self(this);
    client.call<Reply>(
        command::task_list(), {}, this,
        [](const CallResult& reply) -> Reply {
            if (!reply)
                return std::nullopt;
            // The tasks feature's own decoder of the task records.
            auto tasks = app::decodeTaskList(*reply);
            return tasks ? Reply(std::move(*tasks)) : std::nullopt;
        },
        [self, request, start, done](Reply tasks) {
            if (!tasks)
                return done(errorResult(failedText));
            const QString& accountId = *request.arguments.accountId;
            std::vector<const MailTask*> kept;
            for (const auto& task : *tasks)
                if (taskBelongs(task, accountId))
                    kept.push_back(&task);
            std::sort(kept.begin(), kept.end(),
                      [](const MailTask* a, const MailTask* b) { return a->id < b->id; });
            QJsonArray items;
            for (const auto* task : kept)
                items.append(taskItem(*task, accountId));
            self->finish(
                self->successResult(page(items, request.arguments.offset.value_or(0), 50, tasksCoverage),
                                    request, start),
                done);
        });
}

} // namespace corvella::app
