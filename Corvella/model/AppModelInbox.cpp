#include "model/AppModel.h"
#include "model/mail/MoveTargets.h"
#include "model/session/Commands.h"
#include "model/session/PoolRelease.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace corvella::app {

namespace {

// Runs steps in their order with at most `window` of them unfinished at once: the next goes out
// as one finishes, whichever that is. `done` runs once every step has finished.
struct StepWindow : std::enable_shared_from_this<StepWindow> {
    using Step = std::function<void(std::function<void()>)>;
    std::vector<Step> steps;
    size_t window = 1;
    size_t sent = 0;
    size_t finished = 0;
    std::function<void()> done;

    static void run(std::vector<Step> steps, size_t window, std::function<void()> done) {
        if (steps.empty()) {
            if (done)
                done();
            return;
        }
        auto w = std::make_shared<StepWindow>();
        w->steps = std::move(steps);
        w->window = std::max<size_t>(1, window);
        w->done = std::move(done);
        w->fill();
    }

    void fill() {
        while (sent < steps.size() && sent - finished < window) {
            const size_t i = sent++;
            steps[i]([self = shared_from_this()] { self->stepFinished(); });
        }
    }

    void stepFinished() {
        if (++finished == steps.size()) {
            if (auto last = std::exchange(done, {}))
                last();
            return;
        }
        fill();
    }
};

QJsonObject muteArguments(const Conversation& c, bool on) {
    return {{QStringLiteral("accountId"), c.accountId},
            {QStringLiteral("threadId"), c.threadId},
            {QStringLiteral("on"), on}};
}

// Where a conversation of the inbox goes as a move to `target` hides it; none when it is shown from a
// folder (its folder's list lets it go as its move goes out) or has nowhere to go.
std::optional<LeavingMark> leavingMark(const Conversation& c, const MoveTarget& target) {
    if (c.folder || c.messages.empty())
        return std::nullopt;
    if (const auto here = currentMoveTarget(c); here && *here == target)
        return std::nullopt;
    LeavingMark mark{c.id, c.messages.back().id, std::nullopt};
    switch (target.kind) {
    case MoveTarget::Kind::inbox:
        break;
    case MoveTarget::Kind::archive:
        mark.destination = ConversationHidden::archive;
        break;
    case MoveTarget::Kind::trash:
        mark.destination = ConversationHidden::trash;
        break;
    case MoveTarget::Kind::spam:
        mark.destination = ConversationHidden::spam;
        break;
    case MoveTarget::Kind::folder:
        mark.destination = ConversationHidden::folder;
        break;
    }
    return mark;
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

qint64 AppModel::elapsedMs() const {
    if (platform_.clock)
        return platform_.clock->elapsedMs();
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return since.elapsed();
}

namespace {
// One frame: while a batch runs, snapshots are applied at most this often.
constexpr qint64 applyEveryMs = 16;
} // namespace

void AppModel::applyOperationSnapshot(PreparedSnapshot snapshot) {
    if (coalescing_ == 0) {
        apply(std::move(snapshot));
        return;
    }
    const qint64 since = lastRebuildMs_ < 0 ? applyEveryMs : elapsedMs() - lastRebuildMs_;
    // An apply now also makes a waiting folder rebuild.
    if (since >= applyEveryMs && !pendingSnapshot_) {
        apply(std::move(snapshot));
        return;
    }
    // The newest snapshot replaces any waiting one; one timer applies it when the frame is up. The
    // one replaced is freed on the pool, as an applied one is.
    if (pendingSnapshot_)
        releaseOnPool(std::exchange(pendingSnapshot_, std::move(snapshot)));
    else
        pendingSnapshot_ = std::move(snapshot);
    schedulePendingApply(since);
}

void AppModel::rebuildFolderViews() {
    if (coalescing_ == 0) {
        rebuildConversations();
        return;
    }
    const qint64 since = lastRebuildMs_ < 0 ? applyEveryMs : elapsedMs() - lastRebuildMs_;
    if (since >= applyEveryMs && !pendingSnapshot_ && !pendingApplyTimer_) {
        rebuildConversations();
        return;
    }
    rebuildPending_ = true;
    schedulePendingApply(since);
}

void AppModel::schedulePendingApply(qint64 sinceRebuild) {
    if (pendingApplyTimer_)
        return;
    QPointer<AppModel> self(this);
    pendingApplyTimer_ =
        timers().start(int(qBound<qint64>(1, applyEveryMs - sinceRebuild, applyEveryMs)), false, [self] {
            if (!self)
                return;
            // Destroying the handle from inside its own call is allowed.
            self->pendingApplyTimer_.reset();
            self->applyPendingSnapshot();
        });
}

void AppModel::applyPendingSnapshot() {
    pendingApplyTimer_.reset();
    if (pendingSnapshot_) {
        PreparedSnapshot snapshot = std::move(*pendingSnapshot_);
        pendingSnapshot_.reset();
        apply(std::move(snapshot));
    } else if (rebuildPending_) {
        rebuildConversations();
    }
}

void AppModel::markLeaving(const LeavingMarks& marks) {
    if (marks.empty())
        return;
    leaving_.insert(leaving_.end(), marks.begin(), marks.end());
    // Whatever was assembled without them is not taken.
    ++assemblyGeneration_;
    // Taking the rows out is not one of the batch's frames: the first reply's snapshot, which
    // changes little in the list now, is applied as it comes.
    const qint64 lastRebuild = lastRebuildMs_;
    if (pendingSnapshot_)
        applyPendingSnapshot();
    else
        rebuildConversations();
    lastRebuildMs_ = lastRebuild;
}

void AppModel::dropLeaving(const LeavingMarks& marks) {
    LeavingMarks dropped;
    for (const LeavingMark& mark : marks)
        if (const auto it = std::find(leaving_.begin(), leaving_.end(), mark); it != leaving_.end()) {
            dropped.push_back(*it);
            leaving_.erase(it);
        }
    // Where the snapshot's own marks place them the same, the conversations stay as they are.
    if (dropped.empty() || (snapshot_ && placesAsMarked(*snapshot_, dropped)))
        return;
    ++assemblyGeneration_;
    rebuildFolderViews();
}

void AppModel::stopLeaving(const QString& conversationId) {
    if (std::erase_if(leaving_, [&](const LeavingMark& m) { return m.conversationId == conversationId; }) > 0)
        ++assemblyGeneration_;
}

void AppModel::moveConversations(const std::vector<Conversation>& list, const MoveTarget& target,
                                 std::function<void()> then) {
    // One move after another, each sent once the engine has answered the one before; the moves that
    // happened are undone together. A reply's snapshot is decoded and applied while the next move
    // is already with the engine: the next move does not depend on it, and a failure is reported
    // and left out of the count whenever it is known, as the batch goes on either way.
    struct Batch {
        std::vector<Conversation> list;
        std::vector<UndoStep> undos; // in the order of the moves: their replies are taken in it
        size_t unfinished = 0;       // moves sent whose reply has not been taken in yet
        bool allSent = false;
        bool ended = false;
        std::function<void(size_t)> send; // holds its batch weakly: the moves in flight hold it
        // One for each conversation of the inbox that moves, by its index in `list`.
        std::vector<std::optional<LeavingMark>> leaving;
        LeavingMarks marks() const {
            LeavingMarks out;
            for (const auto& mark : leaving)
                if (mark)
                    out.push_back(*mark);
            return out;
        }
    };
    auto batch = std::make_shared<Batch>();
    batch->list.reserve(list.size());
    for (const Conversation& c : list)
        batch->list.push_back(movingPart(c));
    // The inbox's conversations that will move leave the list at once, all together, rather than
    // one by one as the engine answers: redrawing the list for each reply would hold the window
    // busy for most of the batch. A move that fails brings its conversation back.
    batch->leaving.resize(batch->list.size());
    for (size_t i = 0; i < batch->list.size(); ++i)
        if (auto mark = leavingMark(batch->list[i], target))
            batch->leaving[i] = std::move(mark);
    ++coalescing_;
    markLeaving(batch->marks());
    QPointer<AppModel> self(this);
    auto end = [self, target, then](Batch& batch) {
        if (!self)
            return;
        // What is still waiting shows before the offer that counts the batch.
        self->applyPendingSnapshot();
        --self->coalescing_;
        // The engine's marks place the moved conversations by now.
        self->dropLeaving(batch.marks());
        // A move already taken back through its own offer while the batch ran is neither counted
        // nor offered again. The last move's offer can't have been used yet: its reply is what
        // ends the batch, so one left is that move, its own offer showing.
        std::vector<StepWindow::Step> left;
        for (const UndoStep& undo : batch.undos)
            if (!undo.takenBack())
                left.push_back(undo.run);
        if (left.size() > 1) {
            UndoAction action;
            action.text = batchMoveText(qsizetype(left.size()), target);
            action.seconds = 7;
            QPointer<AppModel> weak = self;
            action.run = [weak, undos = std::move(left)] {
                if (!weak)
                    return;
                // The undos go out in the order of the moves, a few at a time; their snapshots are
                // coalesced until the last has answered.
                ++weak->coalescing_;
                StepWindow::run(undos, combinedUndoWindow, [weak] {
                    if (!weak)
                        return;
                    weak->applyPendingSnapshot();
                    --weak->coalescing_;
                    // The engine takes the undos of a window side by side: the reply that came last
                    // may have been read before another undo was stored. The list ends on the
                    // engine's state.
                    weak->refresh();
                });
            };
            self->setUndo(std::move(action));
        }
        if (then)
            then();
    };
    auto endWhenDone = [end](Batch& batch) {
        if (batch.allSent && batch.unfinished == 0 && !std::exchange(batch.ended, true))
            end(batch);
    };
    batch->send = [self, weakBatch = std::weak_ptr<Batch>(batch), target, endWhenDone](size_t i) {
        const auto batch = weakBatch.lock();
        if (!self || !batch)
            return;
        while (i < batch->list.size()) {
            const Conversation& c = batch->list[i];
            const bool found = c.folder && c.folder->kind == ConversationFolder::Kind::found;
            const auto here = currentMoveTarget(c);
            if (!found && !(here && *here == target))
                break;
            ++i;
        }
        if (i >= batch->list.size()) {
            batch->allSent = true;
            endWhenDone(*batch);
            return;
        }
        ++batch->unfinished;
        // The next move goes out once: when this one's reply comes, or when it ends without one.
        auto sendNext = [batch, i, sent = std::make_shared<bool>(false)] {
            if (!std::exchange(*sent, true))
                batch->send(i + 1);
        };
        self->moveStep(
            batch->list[i], target,
            [self, batch, i, sendNext, endWhenDone](UndoStep undo) {
                if (undo)
                    batch->undos.push_back(std::move(undo));
                else if (self && batch->leaving[i])
                    self->dropLeaving({*std::exchange(batch->leaving[i], std::nullopt)});
                --batch->unfinished;
                sendNext();
                endWhenDone(*batch);
            },
            sendNext);
    };
    batch->send(0);
}

void AppModel::mute(const Conversation& c, std::function<void()> then) {
    auto finish = [then] {
        if (then)
            then();
    };
    if (!client_)
        return finish();
    QPointer<AppModel> self(this);
    const Conversation conversation = c;
    client_->call(command::mail_mute(), muteArguments(c, true), this,
                  [self, conversation, finish](CallResult reply) {
                      if (!self)
                          return;
                      if (!reply) {
                          self->setNotice(Notice{
                              QStringLiteral("Não foi possível silenciar a conversa. Tente de novo."), true});
                          return finish();
                      }
                      auto offer = [self, conversation, finish](UndoStep archived) {
                          if (!self)
                              return;
                          UndoAction undo;
                          undo.text =
                              QStringLiteral("Silenciada. Respostas novas vão direto para o Arquivo.");
                          undo.seconds = 7;
                          QPointer<AppModel> weak = self;
                          undo.run = [weak, conversation, archived] {
                              if (archived)
                                  archived({});
                              runOn(weak, [weak, conversation] {
                                  if (weak)
                                      weak->unmute(conversation);
                              });
                          };
                          self->setUndo(std::move(undo));
                          finish();
                      };
                      // A muted conversation of the inbox goes to the archive; new replies will follow it
                      // there.
                      if (!conversation.folder && !conversation.hidden)
                          self->moveStep(conversation, moveTo(MoveTarget::Kind::archive), offer);
                      else
                          self->refreshThen([offer] { offer({}); });
                  });
}

void AppModel::unmute(const Conversation& c, std::function<void()> then) {
    if (!client_) {
        refresh();
        if (then)
            then();
        return;
    }
    QPointer<AppModel> self(this);
    // A failure shows nothing: the refresh brings the conversation's real state.
    client_->call(command::mail_mute(), muteArguments(c, false), this, [self, then](CallResult) {
        if (!self)
            return;
        self->refreshThen([then] {
            if (then)
                then();
        });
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
    model_.client()->call<std::optional<PreparedSnapshot>>(
        command::mail_star(),
        {{QStringLiteral("accountId"), c.accountId},
         {QStringLiteral("threadId"), c.threadId},
         {QStringLiteral("on"), on}},
        &model_,
        [basis = model_.assemblyBasis()](const CallResult& reply) -> std::optional<PreparedSnapshot> {
            if (!reply)
                return std::nullopt;
            auto decoded = decodeSnapshot(*reply, basis->reuse.get());
            if (!decoded)
                return std::nullopt;
            return prepareSnapshot(std::move(*decoded), *basis);
        },
        [model, done = std::move(done)](std::optional<PreparedSnapshot> snapshot) {
            if (!model)
                return;
            if (snapshot)
                model->apply(std::move(*snapshot));
            else
                model->setNotice(Notice{QStringLiteral("Não foi possível guardar a mudança "
                                                       "neste computador. Tente de novo."),
                                        true});
            done();
        });
}

} // namespace corvella::app
