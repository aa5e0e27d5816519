// Sending, taking sends back, resolving uncertain sends, and the engine's send-delay and snooze-sync
// settings.

#include "model/AppModel.h"
#include "model/mail/LaterChoices.h"
#include "model/session/Commands.h"
#include "model/session/EngineDates.h"
#include "model/text/SendTexts.h"
#include "platform/Clock.h"

#include <QPointer>

namespace corvella::app {

namespace {

// The form of Conversation::id, as loadThread builds it; the files of a returned reply are stored
// under this key.
QString conversationKey(const QString& accountId, const QString& threadId) {
    return accountId + QLatin1Char(':') + threadId;
}

// A send time that does not read counts as none: the message goes after the usual delay.
std::optional<QDateTime> sendTime(const std::optional<QString>& sendAt) {
    return sendAt ? parseIsoDateTime(*sendAt) : std::nullopt;
}

// T is deduced from both arguments and must be the same in each, which is why callers wrap an
// error in the full result type first. An empty `done` is skipped.
template <class T> void finish(const std::function<void(T)>& done, T value) {
    if (done)
        done(std::move(value));
}

} // namespace

void AppModel::send(const ReplyRequest& request,
                    std::function<void(std::expected<void, OperationFailure>)> done) {
    if (!client_)
        return finish(done, std::expected<void, OperationFailure>{});
    QPointer<AppModel> self(this);
    // Taken out now because the reply arrives after this function returns, when `request` may be
    // gone.
    const QString operationId = request.operationId;
    const auto at = sendTime(request.sendAt);
    client_->call(command::gmail_send(), {{QStringLiteral("request"), request.toJson()}}, this,
                  [self, operationId, at, done](CallResult reply) {
                      if (!reply)
                          return finish(done, std::expected<void, OperationFailure>(std::unexpected(
                                                  OperationFailure::fromCall(reply.error()))));
                      // Reached only when the call succeeded, so a failed send offers nothing to
                      // undo.
                      self->offerSendUndo(operationId, at);
                      self->refresh();
                      finish(done, std::expected<void, OperationFailure>{});
                  });
}

void AppModel::sendNew(const NewMailRequest& request,
                       std::function<void(std::expected<QString, OperationFailure>)> done) {
    using Result = std::expected<QString, OperationFailure>;
    if (!client_)
        return finish(done,
                      Result(std::unexpected(OperationFailure::command(QStringLiteral("not_connected")))));
    QPointer<AppModel> self(this);
    const QString operationId = request.operationId;
    const QString accountId = request.accountId;
    const auto at = sendTime(request.sendAt);
    client_->call(
        command::gmail_send_new(), {{QStringLiteral("request"), request.toJson()}}, this,
        [self, operationId, accountId, at, done](CallResult reply) {
            if (!reply)
                return finish(done, Result(std::unexpected(OperationFailure::fromCall(reply.error()))));
            auto threadId = decodeText(*reply);
            if (!threadId)
                return finish(done, Result(std::unexpected(OperationFailure::fromDecode(threadId.error()))));
            self->offerSendUndo(operationId, at);
            self->refresh();
            // The caller gets the conversation's key, not the bare thread id the engine answered
            // with.
            finish(done, Result(conversationKey(accountId, *threadId)));
        });
}

// A scheduled send is offered back for a fixed 7 seconds. One without a time is offered for the
// send delay, so a delay of 10 gives 10 seconds and a delay below 1 gives no offer.
void AppModel::offerSendUndo(const QString& operationId, std::optional<QDateTime> sendAt) {
    UndoAction action;
    // Lets undoSend tell whether the offer on show belongs to the send it is taking back.
    action.sendId = operationId;
    QPointer<AppModel> self(this);
    action.run = [self, operationId] {
        runOn(self, [self, operationId] {
            if (self)
                self->undoSend(operationId);
        });
    };
    if (sendAt) {
        action.text = QStringLiteral("Agendado para ") +
                      LaterChoices::label(*sendAt, platform_.clock->now()) + QLatin1Char('.');
        action.seconds = 7;
    } else {
        if (sendDelay_ < 1)
            return;
        action.text = QStringLiteral("Enviando…");
        action.seconds = sendDelay_;
    }
    setUndo(std::move(action));
}

void AppModel::undoSend(const QString& operationId, std::function<void()> then) {
    if (!client_) {
        if (then)
            then();
        return;
    }
    // Only this send's own offer is withdrawn; one made since for another send stays.
    if (undo_ && undo_->sendId == operationId)
        setUndo(std::nullopt);
    QPointer<AppModel> self(this);
    client_->call(command::gmail_send_undo(), {{QStringLiteral("operationId"), operationId}}, this,
                  [self, then](CallResult reply) {
                      // Set only on failure. A returned new mail opens the composer, a returned
                      // reply opens its conversation, and a failure gives a notice; the refresh
                      // and `then` follow in all three cases.
                      std::optional<OperationFailure> failure;
                      if (!reply)
                          failure = OperationFailure::fromCall(reply.error());
                      else if (auto returned = decodeReturnedSend(*reply); !returned)
                          failure = OperationFailure::fromDecode(returned.error());
                      else if (returned->isNewMail()) {
                          ComposeSeed seed;
                          // Read before the returned send is moved into the map.
                          seed.accountId = returned->accountId;
                          seed.returned = true;
                          // Stored before compose(), so that takeReturnedMail finds the mail under
                          // the seed's id as soon as it is asked.
                          self->returnedMails_[seed.id] = std::move(*returned);
                          self->compose(seed);
                      } else {
                          const QString key = conversationKey(returned->accountId, returned->threadId);
                          // The files are in place before the conversation is opened and the
                          // counter raised, so whoever reacts to either can already take them.
                          self->returnedFiles_[key] = std::move(returned->attachments);
                          self->setOpenRequest(key);
                          self->setDraftsReturned(self->draftsReturned_ + 1);
                      }
                      if (failure)
                          self->setNotice(Notice{
                              // Code `too_late` is the one failure for which trying again is not
                              // suggested; a reply that does not decode gets the second text.
                              failure->isCommand(u"too_late")
                                  ? QStringLiteral("A mensagem já saiu. Não dá mais para desfazer o envio.")
                                  : QStringLiteral("Não foi possível desfazer o envio. Tente de novo."),
                              true});
                      self->refresh();
                      if (then)
                          then();
                  });
}

// Handed over once: the entry is erased, so a second call with the same id gives nullopt.
std::optional<ReturnedSend> AppModel::takeReturnedMail(const QUuid& id) {
    const auto found = returnedMails_.find(id);
    if (found == returnedMails_.end())
        return std::nullopt;
    ReturnedSend mail = std::move(found->second);
    returnedMails_.erase(found);
    return mail;
}

// Also handed over once. Nullopt says that nothing is waiting under this key, while an empty list
// is a reply returned without files.
std::optional<std::vector<StagedFile>> AppModel::takeReturnedFiles(const QString& conversationKey) {
    const auto found = returnedFiles_.find(conversationKey);
    if (found == returnedFiles_.end())
        return std::nullopt;
    auto files = std::move(found->second);
    returnedFiles_.erase(found);
    return files;
}

void AppModel::resolveSend(SendResolution resolution, const QString& operationId,
                           std::function<void()> then) {
    // One resolution at a time: a call during another is dropped, not queued, yet its `then` runs
    // at once.
    if (!client_ || busySend_) {
        if (then)
            then();
        return;
    }
    busySend_ = operationId;
    Q_EMIT busySendChanged();
    setNotice(std::nullopt);
    QPointer<AppModel> self(this);
    client_->call(
        sendResolutionCommand(resolution), {{QStringLiteral("operationId"), operationId}}, this,
        [self, resolution, then](CallResult reply) {
            // Three levels: the outer one is empty when the call failed, the middle one holds a
            // decoding error, and the inner one is empty for a null answer, which counts as
            // success.
            std::optional<Decoded<std::optional<QString>>> answer;
            if (reply)
                answer = decodeOptionalText(*reply);
            if (answer && *answer) {
                // With "wait" the send is still unsettled, so the notice's flag is false, where
                // the failure below passes true.
                if (**answer == std::optional<QString>(QStringLiteral("wait")))
                    self->setNotice(Notice{
                        QStringLiteral(
                            "A mensagem ainda não apareceu em Enviados. O servidor pode levar alguns "
                            "minutos para arquivá-la depois de uma queda; verifique de novo daqui a pouco "
                            "antes de enviar outra vez."),
                        false});
                if (resolution == SendResolution::discard)
                    self->setDraftsReturned(self->draftsReturned_ + 1);
            } else {
                // An unreadable reply has no command code, so like a failure without one it shows
                // the text for `network_failed`.
                const auto code = reply ? std::nullopt : CallError(reply.error()).commandCode();
                self->setNotice(
                    Notice{sendErrorMessage(code.value_or(QStringLiteral("network_failed"))), true});
            }
            self->refresh();
            // Cleared on success and failure alike; left set, it would turn away later
            // resolutions.
            self->busySend_.reset();
            Q_EMIT self->busySendChanged();
            if (then)
                then();
        });
}

// Reads the snapshot alone, in its order: threads held in extraThreads_ or the found list add
// nothing.
std::vector<MailMessage> AppModel::messages(const Conversation& conversation) const {
    std::vector<MailMessage> out;
    if (!snapshot_)
        return out;
    for (const auto& message : snapshot_->messages)
        if (message.accountId == conversation.accountId && message.threadId == conversation.threadId)
            out.push_back(message);
    return out;
}

// Either sign blocks sending: an account not `connected`, or a sync status asking to reconnect.
// Without a sync status the account's state decides alone; nullopt means not blocked.
std::optional<QString> AppModel::sendBlockedReason(const MailAccount& account) const {
    const auto sync = syncStatus(account);
    if (account.connectionState != QLatin1String("connected") ||
        (sync && sync->state == SyncStatus::State::reconnect))
        return QStringLiteral("Entre de novo em ") + account.name + QStringLiteral(" para enviar.");
    return std::nullopt;
}

// ---- settings kept by the engine: written only with what the engine answered ----

void AppModel::loadSendDelay(std::function<void()> then) {
    setSendDelayFrom(command::mail_send_delay(), {}, std::move(then));
}

void AppModel::setSendDelay(int seconds, std::function<void()> then) {
    // If 30 is asked for and the engine answers 20, sendDelay_ becomes 20.
    setSendDelayFrom(command::mail_set_send_delay(), {{QStringLiteral("seconds"), seconds}}, std::move(then));
}

void AppModel::setSendDelayFrom(const QString& command, const QJsonObject& arguments,
                                std::function<void()> then) {
    if (!client_) {
        if (then)
            then();
        return;
    }
    QPointer<AppModel> self(this);
    client_->call(command, arguments, this, [self, then](CallResult reply) {
        // A failed, unreadable or null answer keeps the value held; `then` runs regardless.
        if (reply)
            if (auto value = decodeOptionalInteger(*reply);
                value && *value && int(**value) != self->sendDelay_) {
                self->sendDelay_ = int(**value);
                Q_EMIT self->sendDelayChanged();
            }
        if (then)
            then();
    });
}

void AppModel::loadSnoozeSync(std::function<void()> then) {
    setSnoozeSyncFrom(command::mail_snooze_sync(), {}, std::move(then));
}

void AppModel::setSnoozeSync(bool on, std::function<void()> then) {
    setSnoozeSyncFrom(command::mail_set_snooze_sync(), {{QStringLiteral("on"), on}}, std::move(then));
}

void AppModel::setSnoozeSyncFrom(const QString& command, const QJsonObject& arguments,
                                 std::function<void()> then) {
    if (!client_) {
        if (then)
            then();
        return;
    }
    QPointer<AppModel> self(this);
    client_->call(command, arguments, this, [self, then](CallResult reply) {
        // `*value` tests that a flag was given, not that it is on, so an answer of false still
        // reaches the comparison and can switch snooze sync off.
        if (reply)
            if (auto value = decodeOptionalFlag(*reply); value && *value && **value != self->snoozeSync_) {
                self->snoozeSync_ = **value;
                Q_EMIT self->snoozeSyncChanged();
            }
        if (then)
            then();
    });
}

} // namespace corvella::app
