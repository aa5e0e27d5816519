// Moving conversations and taking moves back, reporting changes that failed on the server, and the
// small changes the engine answers with a whole snapshot (star, turn, bill paid, tags).

#include "model/AppModel.h"

namespace corvella::app {

void AppModel::reportFailedActions(const std::vector<FailedAction>&) {}

void AppModel::move(const Conversation&, const MoveTarget&, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::undoMove(MoveReply, Conversation, std::vector<MailMessage>, std::optional<MoveTarget>,
                        std::function<void()> then) {
    if (then)
        then();
}

QString AppModel::moveFailureText(const OperationFailure&) {
    return QStringLiteral("Não foi possível mover a conversa. Tente de novo.");
}

QString AppModel::failureNotice(const FailedAction&, int) {
    return {};
}

void AppModel::saveChange(const QString&, const QJsonObject&, std::function<void(bool)> done) {
    if (done)
        done(false);
}

void AppModel::toggleStar(const Conversation&, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::setTurn(const Conversation&, std::optional<Turn>, std::function<void(bool)> done) {
    if (done)
        done(false);
}

void AppModel::setBillPaid(const Conversation&, bool, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::createTag(const QString&, const std::optional<Conversation>&, std::function<void(bool)> done) {
    if (done)
        done(false);
}

void AppModel::renameTag(const QString&, const QString&, std::function<void(bool)> done) {
    if (done)
        done(false);
}

void AppModel::setTag(const Conversation&, const QString&, bool, std::function<void()> then) {
    if (then)
        then();
}

} // namespace corvella::app
