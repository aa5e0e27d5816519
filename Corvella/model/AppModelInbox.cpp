#include "model/AppModel.h"
#include "platform/Clock.h"

#include <QPointer>
#include <memory>

namespace corvella::app {

namespace {

QJsonObject muteArguments(const Conversation& c, bool on) {
    return {{QStringLiteral("accountId"), c.accountId},
            {QStringLiteral("threadId"), c.threadId},
            {QStringLiteral("on"), on}};
}

} // namespace

QString batchMoveText(qsizetype count, const MoveTarget& target) {
    QString where;
    switch (target.kind) {
    case MoveTarget::Kind::inbox:
        where = QStringLiteral("de volta à Caixa");
        break;
    case MoveTarget::Kind::archive:
        where = QStringLiteral("arquivadas");
        break;
    case MoveTarget::Kind::trash:
        where = QStringLiteral("movidas para a Lixeira");
        break;
    case MoveTarget::Kind::spam:
        where = QStringLiteral("denunciadas como spam");
        break;
    case MoveTarget::Kind::folder:
        where = QStringLiteral("movidas para ") + target.title;
        break;
    }
    return QString::number(count) + QStringLiteral(" conversas ") + where + u'.';
}

void AppModel::moveConversations(const std::vector<Conversation>& list, const MoveTarget& target) {
    // One after the other; the batch ends with one notice that counts them.
    auto rest = std::make_shared<std::vector<Conversation>>(list);
    auto next = std::make_shared<std::function<void(size_t)>>();
    QPointer<AppModel> self(this);
    *next = [self, rest, target, next](size_t i) {
        if (!self)
            return;
        if (i >= rest->size()) {
            self->setNotice(Notice{batchMoveText(qsizetype(rest->size()), target), false});
            *next = nullptr; // lets go of the chain
            return;
        }
        self->move((*rest)[i], target, [next, i] {
            if (*next)
                (*next)(i + 1);
        });
    };
    (*next)(0);
}

void AppModel::mute(const Conversation& c) {
    if (!client_)
        return;
    QPointer<AppModel> self(this);
    const Conversation conversation = c;
    client_->call(
        QStringLiteral("mail_mute"), muteArguments(c, true), this, [self, conversation](CallResult reply) {
            if (!self)
                return;
            if (!reply) {
                self->setNotice(
                    Notice{QStringLiteral("Não foi possível silenciar a conversa. Tente de novo."), true});
                return;
            }
            // A muted conversation in the inbox goes to the archive; new replies will follow it there.
            if (!conversation.folder && !conversation.hidden)
                self->move(conversation, moveTo(MoveTarget::Kind::archive));
            self->refresh();
            UndoAction undo;
            undo.text = QStringLiteral("Silenciada. Respostas novas vão direto para o Arquivo.");
            undo.run = [self, conversation] {
                if (self)
                    self->unmute(conversation);
            };
            self->setUndo(std::move(undo));
        });
}

void AppModel::unmute(const Conversation& c) {
    if (!client_)
        return;
    QPointer<AppModel> self(this);
    client_->call(QStringLiteral("mail_mute"), muteArguments(c, false), this, [self](CallResult reply) {
        if (self && reply)
            self->refresh();
    });
}

// ---- the application's model ----

const std::vector<Conversation>& AppModelInboxOperations::conversations() const {
    return model_.conversationValues();
}

QDateTime AppModelInboxOperations::now() const {
    return model_.platform().clock ? model_.platform().clock->now() : QDateTime::currentDateTime();
}

void AppModelInboxOperations::move(const Conversation& c, const MoveTarget& target) {
    model_.move(c, target);
}

void AppModelInboxOperations::moveConversations(const std::vector<Conversation>& list,
                                                const MoveTarget& target) {
    model_.moveConversations(list, target);
}

void AppModelInboxOperations::snooze(const Conversation& c, const QDateTime& until) {
    model_.snooze(c, until);
}

void AppModelInboxOperations::toggleStar(const Conversation& c) {
    model_.toggleStar(c);
}

void AppModelInboxOperations::conversationOpened(const Conversation& c) {
    model_.conversationOpened(c);
}

void AppModelInboxOperations::loadThread(const QString& accountId, const QString& threadId, bool asFound,
                                         std::function<void()> done) {
    model_.loadThread(accountId, threadId, asFound, std::move(done));
}

void AppModelInboxOperations::star(const Conversation& c, bool on, std::function<void()> done) {
    if (!model_.client()) {
        done();
        return;
    }
    QPointer<AppModel> model(&model_);
    model_.client()->call(QStringLiteral("mail_star"),
                          {{QStringLiteral("accountId"), c.accountId},
                           {QStringLiteral("threadId"), c.threadId},
                           {QStringLiteral("on"), on}},
                          &model_, [model, done = std::move(done)](CallResult reply) {
                              if (!model)
                                  return;
                              std::optional<Decoded<Snapshot>> snapshot;
                              if (reply)
                                  snapshot = decodeSnapshot(*reply);
                              if (snapshot && *snapshot)
                                  model->apply(std::move(**snapshot));
                              else
                                  model->setNotice(Notice{QStringLiteral("Não foi possível guardar a mudança "
                                                                         "neste computador. Tente de novo."),
                                                          true});
                              done();
                          });
}

} // namespace corvella::app
