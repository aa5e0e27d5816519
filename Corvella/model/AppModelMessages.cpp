// What the reading view does to one conversation or message: noting that it was opened, the rich
// view, attachments and the original message, trusting a sender's domain.

#include "model/AppModel.h"

namespace corvella::app {

void AppModel::conversationOpened(const Conversation&) {}

void AppModel::mailRich(const QString&, const QString&, std::function<void(std::optional<MailRich>)> done) {
    if (done)
        done(std::nullopt);
}

void AppModel::openAttachment(const MailAttachment&, const ConversationMessage&, bool,
                              std::function<void()> then) {
    if (then)
        then();
}

void AppModel::saveOriginal(const ConversationMessage&, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::runFileAction(const QString&, FileStep, std::function<void()> then) {
    if (then)
        then();
}

void AppModel::trustSender(const EngineClient&, const QString&, const QString&, std::function<void()> then) {
    if (then)
        then();
}

} // namespace corvella::app
