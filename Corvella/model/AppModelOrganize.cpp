// Moving conversations and taking moves back, reporting changes that failed on the server, and the
// small changes the engine answers with a whole snapshot (star, turn, bill paid, tags).

#include "model/AppModel.h"
#include "model/mail/MoveTargets.h"
#include "model/session/Commands.h"
#include "model/text/TextFold.h"

#include <QPointer>
#include <QUuid>
#include <memory>
#include <utility>

namespace corvella::app {

namespace {

// The id of the last message in the list, or JSON null when there is none: messages a, b, c give
// "c". back() on an empty vector would be undefined, hence the test.
QJsonValue anchorOf(const Conversation& conversation) {
    return conversation.messages.empty() ? QJsonValue(QJsonValue::Null)
                                         : QJsonValue(conversation.messages.back().id);
}

// The name of the place the conversation is being shown from, as the engine expects it. No folder
// means the inbox, and a custom folder gives its own target in place of a fixed word.
QString sourceOf(const Conversation& conversation) {
    if (!conversation.folder)
        return QStringLiteral("inbox");
    switch (conversation.folder->kind) {
    case ConversationFolder::Kind::custom:
        return conversation.folder->target;
    case ConversationFolder::Kind::archive:
        return QStringLiteral("archive");
    case ConversationFolder::Kind::trash:
        return QStringLiteral("trash");
    case ConversationFolder::Kind::found:
        return QStringLiteral("found");
    }
    // Reached only for a value outside the listed kinds. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when a kind is added.
    return QStringLiteral("inbox");
}

// Horizontal white space only: a line break stays.
QString trimmedName(const QString& name) {
    auto horizontal = [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && horizontal(name.at(begin)))
        ++begin;
    while (end > begin && horizontal(name.at(end - 1)))
        --end;
    return name.mid(begin, end - begin);
}

// Shared by the changes that go through saveChange.
const QString saveFailedText =
    QStringLiteral("Não foi possível guardar a mudança neste computador. Tente de novo.");

} // namespace

// ---- moving ----

void AppModel::move(const Conversation& moving, const MoveTarget& target, std::function<void()> then) {
    // The plain form of moveStep: the undo step is dropped here, but the undo offer is still made
    // inside moveStep.
    moveStep(moving, target, [then](UndoStep) {
        if (then)
            then();
    });
}

// Moves one conversation and hands back a step that can undo it. The two callbacks mark different
// moments: replied runs when the engine's answer arrives, before decoding, and done runs once the
// snapshot is applied or the failure is reported. With no client, or a target where the
// conversation already is, both run at once and done gets an empty step.
void AppModel::moveStep(const Conversation& moving, const MoveTarget& target,
                        std::function<void(UndoStep)> done, std::function<void()> replied) {
    // A copy: the caller's reference may point into the list that the rebuild below replaces.
    const Conversation conversation = movingPart(moving);
    // Holds references to the parameters, so it may be used only before this method returns. The
    // asynchronous callbacks below take copies instead.
    auto finish = [&done, &replied] {
        if (replied)
            replied();
        if (done)
            done({});
    };
    if (!client_)
        return finish();
    if (conversation.location() == target.location())
        return finish();
    // A conversation shown from a folder view leaves that list at once; a failure puts it back.
    std::vector<MailMessage> removed;
    if (conversation.folder)
        removed = removeFolderMessages(conversation, *conversation.folder);
    const QJsonObject arguments{{QStringLiteral("accountId"), conversation.accountId},
                                {QStringLiteral("threadId"), conversation.threadId},
                                {QStringLiteral("source"), sourceOf(conversation)},
                                {QStringLiteral("target"), target.wireValue()},
                                {QStringLiteral("anchor"), anchorOf(conversation)},
                                {QStringLiteral("subject"), conversation.subject}};
    QPointer<AppModel> self(this);
    // Shared, because the reply handler and the undo step both need these messages after this
    // method has ended. A failed move puts them back; a successful one keeps them until the undo
    // asks for them.
    auto taken = std::make_shared<std::vector<MailMessage>>(std::move(removed));
    // The offer's seconds run from now: the engine's delay before the server is reached started
    // when it took the move, however long its answer takes to come back.
    const qint64 asked = elapsedMs();
    // The move's snapshot is decoded and assembled on the pool, like a refresh's.
    struct PreparedMove {
        std::optional<QString> action;
        PreparedSnapshot snapshot;
    };
    using Prepared = std::expected<PreparedMove, OperationFailure>;
    // The reply is taken on the main thread first: what waits for the move goes on while the
    // snapshot is decoded, and the decoding starts from what the model holds by then.
    client_->callTakingFirst<Prepared>(
        command::mail_move(), arguments, this,
        [self, replied](const CallResult&) -> std::function<Prepared(const CallResult&)> {
            if (replied)
                replied();
            // The decoding captures the basis alone and not the model, so the pool thread does not
            // touch model state. The basis is taken here, when the reply arrives, not when the
            // move was sent.
            return [basis = self->assemblyBasis()](const CallResult& reply) -> Prepared {
                if (!reply)
                    return std::unexpected(OperationFailure::fromCall(reply.error()));
                auto decoded = decodeMoveReply(*reply, basis->reuse.get());
                if (!decoded)
                    return std::unexpected(OperationFailure::fromDecode(decoded.error()));
                return PreparedMove{std::move(decoded->action),
                                    prepareSnapshot(std::move(decoded->snapshot), *basis)};
            };
        },
        [self, conversation, target, taken, done, asked](Prepared reply) {
            // A model that is gone gets neither a notice nor a call to done.
            if (!self)
                return;
            UndoStep step;
            if (!reply) {
                // Moving out of the shared list is fine on this branch, since no undo step is
                // created that would need it later.
                self->restoreFolderMessages(std::move(*taken), conversation.folder);
                self->setNotice(Notice{moveFailureText(reply.error()), true});
            } else {
                // The undo needs only the action: the snapshot goes to apply, not into the offer.
                MoveReply kept{reply->action, {}};
                self->applyOperationSnapshot(std::move(reply->snapshot));
                // The captured copy predates the move, so its location is the place the
                // conversation left. undoMove falls back to it when the reply named no action.
                const auto previous = MoveTarget::fromLocation(conversation.location());
                QPointer<AppModel> weak = self;
                // The move is taken back once: by its own offer or by its batch's combined undo,
                // whichever comes first. The other finds nothing left to take back.
                auto undone = std::make_shared<bool>(false);
                step.taken = undone;
                step.run = [weak, reply = std::move(kept), conversation, taken, previous,
                            undone](std::function<void()> after) {
                    // exchange sets the flag and returns its old value: the first call sees false
                    // and goes on, a second sees true and only runs its continuation. Setting it
                    // before the work is queued keeps two quick calls from both undoing the move.
                    if (std::exchange(*undone, true)) {
                        if (after)
                            after();
                        return;
                    }
                    runOn(weak, [weak, reply, conversation, taken, previous, after] {
                        // The messages are copied here, not moved, because the captures of this
                        // lambda are const.
                        if (weak)
                            weak->undoMove(reply, conversation, *taken, previous, after);
                        else if (after)
                            after();
                    });
                };
                UndoAction action;
                action.text = target.movedNotice();
                action.seconds = 7;
                // A move asked at 10000 ms and answered at 12500 ms has 4.5 of its 7 seconds left
                // when the offer appears.
                action.sinceMs = asked;
                action.run = [step] {
                    step({});
                };
                self->setUndo(std::move(action));
            }
            if (done)
                done(std::move(step));
        });
}

// Takes a move back in one of two ways. If the engine named an action, mail_undo cancels it;
// otherwise the conversation is moved to its previous place. With neither an action nor a previous
// place, nothing changes and only the continuation runs. The parameters are values because the
// list and the undo offer they came from may change meanwhile.
void AppModel::undoMove(MoveReply reply, Conversation conversation, std::vector<MailMessage> removed,
                        std::optional<MoveTarget> previous, std::function<void()> then) {
    auto finish = [&then] {
        if (then)
            then();
    };
    if (!client_)
        return finish();
    if (reply.action) {
        QPointer<AppModel> self(this);
        auto taken = std::make_shared<std::vector<MailMessage>>(std::move(removed));
        client_->call<std::expected<PreparedSnapshot, OperationFailure>>(
            command::mail_undo(), {{QStringLiteral("actionId"), *reply.action}}, this,
            [basis =
                 assemblyBasis()](const CallResult& r) -> std::expected<PreparedSnapshot, OperationFailure> {
                if (!r)
                    return std::unexpected(OperationFailure::fromCall(r.error()));
                auto decoded = decodeSnapshot(*r, basis->reuse.get());
                if (!decoded)
                    return std::unexpected(OperationFailure::fromDecode(decoded.error()));
                return prepareSnapshot(std::move(*decoded), *basis);
            },
            [self, conversation, taken, then](std::expected<PreparedSnapshot, OperationFailure> snapshot) {
                if (snapshot) {
                    // The folder's messages go back and the leaving mark is lifted before the
                    // snapshot is applied, so the list it produces already counts the conversation
                    // as staying.
                    self->restoreFolderMessages(std::move(*taken), conversation.folder);
                    // Taken back while its batch still runs: it no longer leaves the list.
                    self->stopLeaving(conversation.id);
                    // Applied only on success: both failure branches leave the lists as they are
                    // and show a notice.
                    self->applyOperationSnapshot(std::move(*snapshot));
                } else if (snapshot.error().isCommand(u"too_late")) {
                    self->setNotice(Notice{
                        QStringLiteral(
                            "A mudança já foi para o servidor. Para desfazer, mova a conversa de volta."),
                        true});
                } else {
                    self->setNotice(
                        Notice{QStringLiteral("Não foi possível desfazer. Tente de novo."), true});
                }
                if (then)
                    then();
            });
        return;
    }
    // Without a queued change to take back, the conversation is moved back as a move of its own.
    if (previous) {
        // Looked up by id in the present list, because the captured conversation dates from before
        // the move and would give the wrong source and current location. If it is no longer
        // listed, only the continuation runs.
        for (const auto& current : conversations_)
            if (current.id == conversation.id) {
                // Copied because the move can rebuild conversations_, which would leave a
                // reference into it dangling. The loop is left right after for the same reason.
                const Conversation found = current;
                // This goes through the ordinary move, so it makes an undo offer of its own.
                move(found, *previous, std::move(then));
                return;
            }
    }
    finish();
}

// Two command codes get a text saying what to do next. A failure with no code compares unequal to
// both and gets the general text.
QString AppModel::moveFailureText(const OperationFailure& failure) {
    const auto code = failure.commandCode();
    if (code == QLatin1String("action_busy"))
        return QStringLiteral("Essa conversa ainda está indo para o servidor. Tente de novo em instantes.");
    if (code == QLatin1String("message_moved"))
        return QStringLiteral("A conversa mudou no servidor. Atualize a pasta e tente de novo.");
    return QStringLiteral("Não foi possível mover a conversa. Tente de novo.");
}

// ---- changes that failed on the server ----

void AppModel::reportFailedActions(const std::vector<FailedAction>& failures) {
    // Pointers into the caller's vector, valid only during this call. What runs later takes a copy
    // of the id.
    std::vector<const FailedAction*> fresh;
    for (const auto& failure : failures)
        if (!reportedFailures_.contains(failure.id))
            fresh.push_back(&failure);
    // Without a client nothing is marked as reported, so a later call with one can still announce
    // these failures.
    if (!client_ || fresh.empty())
        return;
    // Marked before the dismissals are sent, so a snapshot that arrives in between and still lists
    // them raises no second notice.
    for (const auto* failure : fresh)
        reportedFailures_.insert(failure->id);
    UndoAction action;
    // Only the first failure is described and the rest are counted: three fresh failures give
    // others = 2.
    action.text = failureNotice(*fresh.front(), int(fresh.size()) - 1);
    action.seconds = 7;
    // This uses the undo offer's place for its text and seconds, but sets no run: there is nothing
    // to take back.
    setUndo(std::move(action));
    QPointer<AppModel> self(this);
    for (const auto* failure : fresh) {
        const QString id = failure->id;
        runOn(this, [self, id] {
            if (self && self->client_)
                self->client_->call(command::mail_action_dismiss(), {{QStringLiteral("actionId"), id}}, self,
                                    [](CallResult) {});
        });
    }
}

// Builds the sentence in parts: what was attempted, whether the conversation went back, the reason
// if known, and how many other changes failed. An empty subject is replaced by a general phrase.
QString AppModel::failureNotice(const FailedAction& failure, int others) {
    const QString conversation = failure.subject.isEmpty()
                                     ? QStringLiteral("a conversa")
                                     : QStringLiteral("\u201c") + failure.subject + QStringLiteral("\u201d");
    QString phrase;
    // The kind is tested before the target, so a star or read failure is worded by its kind
    // whatever its target says. A target that matches no fixed name is described as a move to a
    // folder.
    if (failure.kind == QLatin1String("star") || failure.kind == QLatin1String("unstar"))
        phrase = QStringLiteral("mudar a estrela de ") + conversation;
    else if (failure.kind == QLatin1String("read"))
        phrase = QStringLiteral("marcar ") + conversation + QStringLiteral(" como lida");
    else if (failure.target == QLatin1String("archive"))
        phrase = QStringLiteral("arquivar ") + conversation;
    else if (failure.target == QLatin1String("trash"))
        phrase = QStringLiteral("mover ") + conversation + QStringLiteral(" para a Lixeira");
    else if (failure.target == QLatin1String("spam"))
        phrase = QStringLiteral("denunciar ") + conversation + QStringLiteral(" como spam");
    else if (failure.target == QLatin1String("inbox"))
        phrase = QStringLiteral("trazer ") + conversation + QStringLiteral(" de volta para a Caixa");
    else
        phrase = QStringLiteral("mover ") + conversation + QStringLiteral(" para a pasta");
    QString text = QStringLiteral("Não foi possível ") + phrase + QStringLiteral(" no servidor");
    // Only a move displaced the conversation, so only a move says that it came back.
    text += failure.kind == QLatin1String("move") ? QStringLiteral("; a conversa voltou para onde estava.")
                                                  : QStringLiteral(".");
    // A missing error becomes an empty string, matches none of the codes and adds no reason; an
    // unknown code does the same.
    const QString error = failure.error.value_or(QString());
    if (error == QLatin1String("trash_missing"))
        text += QStringLiteral(" Esta conta não tem Lixeira no servidor.");
    else if (error == QLatin1String("spam_missing"))
        text += QStringLiteral(" Esta conta não tem pasta de Spam no servidor.");
    else if (error == QLatin1String("folder_missing"))
        text += QStringLiteral(" A pasta não existe mais.");
    else if (error == QLatin1String("move_unsupported"))
        text += QStringLiteral(" O servidor desta conta não permite mover mensagens.");
    // With others = 2 this adds " Outras 2 mudanças também não foram."
    if (others >= 1)
        text += QStringLiteral(" Outras ") + QString::number(others) +
                QStringLiteral(" mudanças também não foram.");
    return text;
}

// ---- changes answered with a snapshot ----

void AppModel::saveChange(const QString& command, const QJsonObject& arguments,
                          std::function<void(bool)> done) {
    // The one route for the small changes below: the same failure text for all of them, and a bool
    // for callers that must know whether the change went through.
    sendSnapshotCommand(command, arguments, saveFailedText, std::move(done));
}

void AppModel::toggleStar(const Conversation& conversation, std::function<void()> then) {
    // A conversation shown from a folder view is not starred from there.
    if (conversation.folder) {
        if (then)
            then();
        return;
    }
    saveChange(command::mail_star(),
               {{QStringLiteral("accountId"), conversation.accountId},
                {QStringLiteral("threadId"), conversation.threadId},
                {QStringLiteral("on"), !conversation.starred}},
               [then](bool) {
                   if (then)
                       then();
               });
}

// The turn is anchored to the last message, so a conversation without messages is refused with
// false before anything is sent.
void AppModel::setTurn(const Conversation& conversation, std::optional<Turn> turn,
                       std::function<void(bool)> done) {
    if (conversation.messages.empty()) {
        if (done)
            done(false);
        return;
    }
    // No turn at all travels as JSON null, which is distinct from the string "none" sent for a
    // Turn that is neither mine nor theirs.
    QJsonValue wire(QJsonValue::Null);
    if (turn)
        wire = *turn == Turn::mine     ? QStringLiteral("mine")
               : *turn == Turn::theirs ? QStringLiteral("theirs")
                                       : QStringLiteral("none");
    saveChange(command::mail_set_turn(),
               {{QStringLiteral("accountId"), conversation.accountId},
                {QStringLiteral("threadId"), conversation.threadId},
                {QStringLiteral("turn"), wire},
                {QStringLiteral("anchor"), conversation.messages.back().id}},
               std::move(done));
}

// The paid mark belongs to a message, not to the thread: the id sent is that of the latest alert
// message. Without one there is nothing to mark, and only the continuation runs.
void AppModel::setBillPaid(const Conversation& conversation, bool paid, std::function<void()> then) {
    const ConversationMessage* message = conversation.latestAlertMessage();
    if (!message) {
        if (then)
            then();
        return;
    }
    saveChange(command::mail_bill_paid(),
               {{QStringLiteral("accountId"), conversation.accountId},
                {QStringLiteral("messageId"), message->id},
                {QStringLiteral("paid"), paid}},
               [then](bool) {
                   if (then)
                       then();
               });
}

// Creates a tag and, if a conversation is given, puts the tag on it with a second command once the
// first has succeeded. An empty name, or one that matches an existing tag under foldedEqual, is
// answered with false and nothing is sent.
void AppModel::createTag(const QString& name, const std::optional<Conversation>& forConversation,
                         std::function<void(bool)> done) {
    // Refers to the parameter directly, so it serves only the early returns; the reply handlers
    // capture done by value.
    auto answer = [&done](bool value) {
        if (done)
            done(value);
    };
    const QString trimmed = trimmedName(name);
    if (trimmed.isEmpty())
        return answer(false);
    // Without a snapshot there are no known names to compare with, and the command is sent
    // unchecked.
    if (snapshot_)
        for (const auto& tag : snapshot_->tags)
            if (foldedEqual(tag.name, trimmed))
                return answer(false);
    // The id is made here, so the second command can name the new tag without reading it from the
    // first reply.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    QPointer<AppModel> self(this);
    saveChange(command::tag_create(), {{QStringLiteral("id"), id}, {QStringLiteral("name"), trimmed}},
               [self, id, forConversation, done](bool created) {
                   // Passes on the outcome of the creation itself: false if it failed, true if
                   // there was no conversation to tag or the model has gone.
                   if (!created || !forConversation || !self) {
                       if (done)
                           done(created);
                       return;
                   }
                   self->saveChange(command::tag_conversation(),
                                    {{QStringLiteral("tagId"), id},
                                     {QStringLiteral("accountId"), forConversation->accountId},
                                     {QStringLiteral("threadId"), forConversation->threadId},
                                     {QStringLiteral("on"), true}},
                                    [done](bool) {
                                        // True even if the tagging failed, because the answer is
                                        // about the tag, which exists by now.
                                        if (done)
                                            done(true);
                                    });
               });
}

// Follows the name rules of createTag, except that the tag's own entry is skipped. Changing
// "contas" to "Contas" is therefore not refused as a clash with itself.
void AppModel::renameTag(const QString& tagId, const QString& name, std::function<void(bool)> done) {
    const QString trimmed = trimmedName(name);
    bool taken = trimmed.isEmpty();
    if (!taken && snapshot_)
        for (const auto& tag : snapshot_->tags)
            if (tag.id != tagId && foldedEqual(tag.name, trimmed))
                taken = true;
    if (taken) {
        if (done)
            done(false);
        return;
    }
    saveChange(command::tag_rename(), {{QStringLiteral("id"), tagId}, {QStringLiteral("name"), trimmed}},
               std::move(done));
}

// Sends the wanted state, as toggleStar does. The continuation gets no result and runs after a
// failure too; the failure text is left to saveChange.
void AppModel::setTag(const Conversation& conversation, const QString& tagId, bool on,
                      std::function<void()> then) {
    saveChange(command::tag_conversation(),
               {{QStringLiteral("tagId"), tagId},
                {QStringLiteral("accountId"), conversation.accountId},
                {QStringLiteral("threadId"), conversation.threadId},
                {QStringLiteral("on"), on}},
               [then](bool) {
                   if (then)
                       then();
               });
}

} // namespace corvella::app
