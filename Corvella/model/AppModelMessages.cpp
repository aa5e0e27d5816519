// What the reading view does to one conversation or message: noting that it was opened, the rich
// view, attachments and the original message, trusting a sender's domain.

#include "model/AppModel.h"
#include "model/session/Commands.h"
#include "model/text/SendTexts.h"

#include <QCoreApplication>
#include <QPointer>

namespace corvella::app {

namespace {

// A file command's answer: the name of the file the engine wrote, followed by what happened.
AppModel::FileStep fileCommand(QString command, QJsonObject arguments, QString suffix) {
    // The step keeps its own copies of the command, arguments and suffix, because it runs after
    // this function has returned.
    return [command = std::move(command), arguments = std::move(arguments), suffix = std::move(suffix)](
               const EngineClient& client,
               std::function<void(std::expected<QString, OperationFailure>)> answer) {
        // The reply is tied to the application object, not to a model, so the step itself knows
        // nothing of AppModel. runFileAction checks its own QPointer when the answer arrives.
        auto* context = QCoreApplication::instance();
        client.call(command, arguments, context, [answer, suffix](CallResult reply) {
            if (!reply)
                return answer(std::unexpected(OperationFailure::fromCall(reply.error())));
            auto name = decodeText(*reply);
            if (!name)
                return answer(std::unexpected(OperationFailure::fromDecode(name.error())));
            // The suffix carries its own leading space: "nota.pdf" with " foi aberto." gives
            // "nota.pdf foi aberto.", which runFileAction shows as the notice.
            answer(*name + suffix);
        });
    };
}

} // namespace

// Two independent effects: a conversation with wokeAt set is unsnoozed, and one with unread
// messages is marked read. The first is tested before the client check, so a missing client or a
// zero unread count does not skip it.
void AppModel::conversationOpened(const Conversation& conversation) {
    QPointer<AppModel> self(this);
    if (conversation.wokeAt)
        runOn(this, [self, conversation] {
            if (self)
                self->unsnooze(conversation);
        });
    if (conversation.unread < 1 || !client_)
        return;
    // Only the two ids are copied, since the queued work must not hold on to the caller's
    // reference.
    const QString accountId = conversation.accountId;
    const QString threadId = conversation.threadId;
    runOn(this, [self, accountId, threadId] {
        // Both are tested again here, because the model or its client may be gone by the time the
        // work runs.
        if (!self || !self->client_)
            return;
        self->client_->call(
            command::mail_mark_read(),
            {{QStringLiteral("accountId"), accountId}, {QStringLiteral("threadId"), threadId}}, self,
            [self](CallResult) { self->refresh(); });
    });
}

// The callback gets nullopt for a missing client, a failed call and an undecodable reply alike, so
// a caller cannot tell these apart. An empty callback is accepted.
void AppModel::mailRich(const QString& accountId, const QString& messageId,
                        std::function<void(std::optional<MailRich>)> done) {
    if (!client_) {
        if (done)
            done(std::nullopt);
        return;
    }
    client_->call(command::gmail_mail_rich(),
                  {{QStringLiteral("accountId"), accountId}, {QStringLiteral("messageId"), messageId}}, this,
                  [done](CallResult reply) {
                      std::optional<MailRich> rich;
                      if (reply)
                          if (auto decoded = decodeMailRich(*reply))
                              rich = std::move(*decoded);
                      if (done)
                          done(std::move(rich));
                  });
}

// The save flag selects both the action sent to the engine and the sentence shown afterwards, and
// the two must stay in step. The key joins message id and section: message "m1" with section "2"
// gives "m1:2", which tells attachments of one message apart.
void AppModel::openAttachment(const MailAttachment& attachment, const ConversationMessage& in, bool save,
                              std::function<void()> then) {
    runFileAction(
        in.id + QLatin1Char(':') + attachment.section,
        fileCommand(command::gmail_attachment(),
                    {{QStringLiteral("accountId"), in.accountId},
                     {QStringLiteral("messageId"), in.id},
                     {QStringLiteral("section"), attachment.section},
                     {QStringLiteral("action"), save ? QStringLiteral("save") : QStringLiteral("open")}},
                    save ? QStringLiteral(" foi salvo em Downloads.") : QStringLiteral(" foi aberto.")),
        std::move(then));
}

void AppModel::saveOriginal(const ConversationMessage& message, std::function<void()> then) {
    runFileAction(message.id + QStringLiteral(":original"),
                  fileCommand(command::gmail_original(),
                              {{QStringLiteral("accountId"), message.accountId},
                               {QStringLiteral("messageId"), message.id}},
                              QStringLiteral(" foi salvo em Downloads.")),
                  std::move(then));
}

// One file action runs at a time, and pendingFile_ is the slot: its key says which file is busy. A
// request made while the slot is taken, or without a client, sends nothing and raises no notice,
// but its continuation still runs so the caller is not left waiting.
void AppModel::runFileAction(const QString& key, FileStep step, std::function<void()> then) {
    // The check and the setting of pendingFile happen together, before anything is awaited.
    if (!client_ || pendingFile_) {
        if (then)
            then();
        return;
    }
    pendingFile_ = key;
    Q_EMIT pendingFileChanged();
    // Clears the notice of an earlier action, so that it is not read as the result of this one.
    setNotice(std::nullopt);
    QPointer<AppModel> self(this);
    step(*client_, [self, then](std::expected<QString, OperationFailure> outcome) {
        if (!self)
            return;
        if (outcome)
            self->setNotice(Notice{*outcome, false});
        else
            self->setNotice(Notice{downloadErrorMessage(outcome.error().commandCode().value_or(
                                       QStringLiteral("download_failed"))),
                                   true});
        // The slot is freed before the continuation runs, so the continuation may start another
        // file action at once.
        self->pendingFile_.reset();
        Q_EMIT self->pendingFileChanged();
        if (then)
            then();
    });
}

// Works with the client it is given and not with client_. The reply's result is not passed on: the
// refresh and the continuation follow a failed call too.
void AppModel::trustSender(const EngineClient& client, const QString& accountId, const QString& domain,
                           std::function<void()> then) {
    QPointer<AppModel> self(this);
    client.call(command::gmail_trust_sender(),
                {{QStringLiteral("accountId"), accountId}, {QStringLiteral("domain"), domain}}, this,
                [self, then](CallResult) {
                    self->refresh();
                    if (then)
                        then();
                });
}

} // namespace corvella::app
