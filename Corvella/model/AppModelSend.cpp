// Sending, taking sends back, resolving uncertain sends, and the engine's send-delay and snooze-sync
// settings.

#include "model/AppModel.h"

namespace corvella::app {

void AppModel::send(const ReplyRequest&, std::function<void(std::expected<void, OperationFailure>)> done) {
    if (done)
        done({});
}

void AppModel::sendNew(const NewMailRequest&,
                       std::function<void(std::expected<QString, OperationFailure>)> done) {
    if (done)
        done(std::unexpected(OperationFailure::command(QStringLiteral("not_connected"))));
}

void AppModel::offerSendUndo(const QString&, std::optional<QDateTime>) {}

void AppModel::undoSend(const QString&, std::function<void()> then) {
    if (then)
        then();
}

std::optional<ReturnedSend> AppModel::takeReturnedMail(const QUuid& id) {
    const auto found = returnedMails_.find(id);
    if (found == returnedMails_.end())
        return std::nullopt;
    ReturnedSend mail = std::move(found->second);
    returnedMails_.erase(found);
    return mail;
}

std::optional<std::vector<StagedFile>> AppModel::takeReturnedFiles(const QString& conversationKey) {
    const auto found = returnedFiles_.find(conversationKey);
    if (found == returnedFiles_.end())
        return std::nullopt;
    auto files = std::move(found->second);
    returnedFiles_.erase(found);
    return files;
}

void AppModel::resolveSend(SendResolution, const QString&, std::function<void()> then) {
    if (then)
        then();
}

std::vector<MailMessage> AppModel::messages(const Conversation&) const {
    return {};
}

std::optional<QString> AppModel::sendBlockedReason(const MailAccount&) const {
    return std::nullopt;
}

void AppModel::loadSendDelay(std::function<void()> then) {
    if (then)
        then();
}

void AppModel::setSendDelay(int, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::loadSnoozeSync(std::function<void()> then) {
    if (then)
        then();
}

void AppModel::setSnoozeSync(bool, std::function<void()> then) {
    if (then)
        then();
}

} // namespace corvella::app
