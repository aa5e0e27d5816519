// Blocking senders: the engine keeps the list and sends what later arrives from a blocked address
// straight to the trash; here the model blocks the counterpart of a conversation (moving it to the
// trash and offering one undo for both), unblocks, and loads the list for the settings pane.

#include "model/AppModel.h"
#include "model/session/BlockedSenders.h"
#include "model/session/Commands.h"

namespace corvella::app {

namespace {

constexpr const char* blockFailed = "Não foi possível bloquear o remetente. Tente de novo.";
constexpr const char* blockedUndo = " bloqueado. O que chegar dele vai para a Lixeira.";

} // namespace

void AppModel::setBlockedSenders(QStringList list) {
    if (list == blockedSenders_)
        return;
    blockedSenders_ = std::move(list);
    Q_EMIT blockedSendersChanged();
}

void AppModel::blockSender(const Conversation& conversation, std::function<void()> then) {
    const auto address = conversation.counterpartAddress();
    if (!client_ || !address) {
        if (then)
            then();
        return;
    }
    QPointer<AppModel> self(this);
    client_->call(command::mail_block_sender(), {{QStringLiteral("address"), *address}}, this,
                  [self, conversation, address = *address, then](CallResult reply) {
                      if (!self)
                          return;
                      const auto list = reply ? decodeBlockedList(*reply) : std::nullopt;
                      // The engine may have stored the block even when it answered null; the user is
                      // told it failed and may try again, which is harmless.
                      if (!list || !list->addresses) {
                          self->setNotice(Notice{QString::fromUtf8(blockFailed), true});
                          if (then)
                              then();
                          return;
                      }
                      self->setBlockedSenders(*list->addresses);
                      const auto offerUndo = [self, address, then] {
                          if (!self)
                              return;
                          std::function<void()> previous =
                              self->undo_ ? self->undo_->run : std::function<void()>();
                          UndoAction action;
                          action.text = address + QString::fromUtf8(blockedUndo);
                          action.seconds = 7;
                          QPointer<AppModel> weak = self;
                          action.run = [previous, weak, address] {
                              if (previous)
                                  previous(); // the conversation goes back where it was first
                              if (weak)
                                  weak->unblockSender(address);
                          };
                          self->setUndo(std::move(action));
                          if (then)
                              then();
                      };
                      if (conversation.location().kind == ConversationLocation::Kind::trash)
                          offerUndo();
                      else
                          self->move(conversation, MoveTarget{MoveTarget::Kind::trash, {}, {}}, offerUndo);
                  });
}

void AppModel::unblockSender(const QString& address, std::function<void()> then) {
    if (!client_) {
        if (then)
            then();
        return;
    }
    QPointer<AppModel> self(this);
    client_->call(command::mail_unblock_sender(), {{QStringLiteral("address"), address}}, this,
                  [self, then](CallResult reply) {
                      if (self && reply)
                          if (const auto list = decodeBlockedList(*reply); list && list->addresses)
                              self->setBlockedSenders(*list->addresses);
                      if (then)
                          then();
                  });
}

void AppModel::loadBlockedSenders(std::function<void()> then) {
    if (!client_) {
        if (then)
            then();
        return;
    }
    QPointer<AppModel> self(this);
    client_->call(command::mail_blocked_senders(), QJsonObject{}, this, [self, then](CallResult reply) {
        if (self && reply)
            if (const auto list = decodeBlockedList(*reply); list && list->addresses)
                self->setBlockedSenders(*list->addresses);
        if (then)
            then();
    });
}

} // namespace corvella::app
