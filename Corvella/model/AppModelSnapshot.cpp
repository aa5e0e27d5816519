// Installing snapshots, rebuilding the conversations, refreshing, and the engine's events.

#include "bindings/Calls.h"
#include "model/AppModel.h"
#include "model/mail/ConversationListModel.h"
#include "model/session/Commands.h"
#include "model/session/PoolRelease.h"
#include "platform/AppActivity.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QTimer>
#include <utility>

namespace corvella::app {

void AppModel::apply(Snapshot snapshot) {
    ++applyCount_;
    // A move's snapshot still waiting for its frame came in before this one: applied after it, it
    // would bring back the older state.
    if (pendingSnapshot_)
        releaseOnPool(std::exchange(pendingSnapshot_, std::nullopt));
    pendingApplyTimer_.reset();
    // 1.
    step("apply.assistant");
    QSet<QString> accounts;
    for (const auto& account : snapshot.accounts)
        accounts.insert(account.id);
    assistant_.updateAccounts(accounts);
    // 2.
    const auto before = snapshot_ ? archiveMarkCounts(*snapshot_) : QHash<ConversationFolder, int>{};
    // 3. Observers hear of every snapshot, equal or not.
    step("apply.store");
    std::optional<Snapshot> previous = std::exchange(snapshot_, std::move(snapshot));
    Q_EMIT snapshotChanged();
    // 4.
    if (!snapshot_->accounts.empty() && platform_.defaults &&
        !platform_.defaults->flag(QStringLiteral("onboarding.hasConnectedMail"), false)) {
        step("apply.onboarding");
        platform_.defaults->setValue(QStringLiteral("onboarding.hasConnectedMail"), true);
    }
    // 5.
    step("apply.metrics");
    QStringList synced;
    for (const auto& status : snapshot_->sync)
        if (status.lastSyncedAt)
            synced.append(status.accountId);
    metrics_->inboxReady(synced);
    // 6.
    rebuildConversations();
    // 7.
    step("apply.failedActions");
    reportFailedActions(snapshot_->failedActions);
    // 8-9. A folder list that is open is reloaded when marks into it went away.
    const auto after = archiveMarkCounts(*snapshot_);
    QPointer<AppModel> self(this);
    for (const auto kind : {ConversationFolder::Kind::archive, ConversationFolder::Kind::trash}) {
        const ConversationFolder folder{kind, {}, {}, {}};
        const bool open = std::any_of(folderMessages_.begin(), folderMessages_.end(),
                                      [&](const auto& entry) { return entry.first == folder; });
        const int was = before.value(folder, 0);
        const int now = after.value(folder, 0);
        if (open && now < was) {
            step(kind == ConversationFolder::Kind::archive ? "apply.reloadArchive" : "apply.reloadTrash");
            runOn(this, [self, folder] { self->loadFolder(folder); });
        }
    }
    // 10.
    if (!extraThreads_.empty()) {
        step("apply.refetchThreads");
        runOn(this, [self] { self->refreshExtraThreads(); });
    }
    // 11.
    step("apply.classification");
    scheduleTurnAnalysis();
    // An account connected since the start (or whose folders its server had not listed yet) has its
    // folders asked for here, the one road that asks, whether or not the sidebar is on screen: once
    // while a request is out, and after an answer without folders only once a pause has passed, so
    // that a stream of snapshots during a sync does not ask on each. The start asks for every
    // account's itself.
    if (phase_ == Phase::Ready)
        for (const auto& account : snapshot_->accounts) {
            if (moveTargets_.contains(account.id) || foldersAsked_.contains(account.id))
                continue;
            step("apply.folders");
            foldersAsked_.insert(account.id);
            const QString id = account.id;
            runOn(this, [self, id] {
                if (self)
                    self->loadMoveTargets(id, [self, id] {
                        if (self)
                            self->foldersAnswered({id});
                    });
            });
        }
    releaseOnPool(std::move(previous));
}

void AppModel::apply(PreparedSnapshot prepared) {
    assembled_ = std::move(prepared.assembled);
    preparedAnalysisKey_ = std::move(prepared.analysisKey);
    apply(std::move(prepared.snapshot));
    // Both belong to this snapshot: never taken by a later apply or rebuild.
    assembled_.reset();
    preparedAnalysisKey_.reset();
}

std::shared_ptr<const AssemblyBasis> AppModel::assemblyBasis() const {
    return std::make_shared<const AssemblyBasis>(AssemblyBasis{assemblyGeneration_, extraThreads_,
                                                               folderMessages_, platform_.clock->now(),
                                                               list_->sharedRows(), messageReuse_, leaving_});
}

void AppModel::rebuildConversations() {
    // 1.
    if (!snapshot_)
        return;
    lastRebuildMs_ = elapsedMs();
    rebuildPending_ = false;
    // 2-4. A thread the snapshot holds is shown from the snapshot, never twice.
    step("rebuild.assemble");
    const QDateTime now = platform_.clock->now();
    std::vector<Conversation> previous;
    std::shared_ptr<const ConversationListPlan> plan;
    auto ready = std::exchange(assembled_, std::nullopt);
    if (ready && ready->holds(assemblyGeneration_, now)) {
        previous = std::exchange(conversations_, std::move(ready->conversations));
        plan = std::move(ready->listPlan);
    } else {
        previous = std::exchange(
            conversations_,
            makeConversations(*snapshot_, messagesOutside(*snapshot_, extraThreads_), folderMessages_, now));
        applyLeavingMarks(leaving_, conversations_);
    }
    releaseOnPool(std::move(previous));
    releaseOnPool(std::move(ready));
    // The list's steps were planned on the pool from the list shown then; when another list came in
    // since, they are planned again from the list shown, to the list the plan ends at.
    step("rebuild.list");
    // Whatever list was being planned on the pool is older than this one.
    ++listReplan_;
    if (!plan)
        releaseOnPool(list_->update(conversations_));
    else if (!list_->apply(*plan))
        replanList(plan->next);
    releaseOnPool(std::move(plan));
    Q_EMIT conversationsChanged();
    // 5.
    if (!billPDFQueueRunning_) {
        step("rebuild.bills");
        billPDFQueueRunning_ = true;
        QPointer<AppModel> self(this);
        runOn(this, [self] { self->runBillPDFQueue(); });
    }
    // 6.
    step("rebuild.badge");
    updateDockBadge();
    // 7.
    step("rebuild.laterNotices");
    scheduleLaterNotices();
    // 8.
    step("rebuild.pruneReminders");
    QPointer<AppModel> self(this);
    runOn(this, [self] { self->pruneTurnReminders(); });
    // 9.
    step("rebuild.turnAlerts");
    turnAlerts().removeStale(*this);
    // 10.
    step("rebuild.wake");
    scheduleWake();
    // 11.
    step("rebuild.mcp");
    mcp_->accountsChanged();
    // 12.
    step("rebuild.notifier");
    notifier().notifyNewMail(conversations_, snapshot_->accounts,
                             platform_.activity && platform_.activity->isActive(), platform_.clock->now());
}

void AppModel::replanList(SharedConversationRows next) {
    // Outside a batch the list follows at once. While one runs, the replies come in side by side
    // and each was planned from a list that another has replaced since; comparing every row of a
    // large mailbox again here would stall the frame, so the plan is made on the pool and the list
    // follows a moment later, as its rows already do during a batch.
    if (coalescing_ == 0) {
        releaseOnPool(list_->update(std::move(next)));
        return;
    }
    const std::uint64_t ticket = listReplan_;
    QPointer<AppModel> self(this);
    ffi::postToPool([self, ticket, base = list_->sharedRows(), next = std::move(next)]() mutable {
        auto plan = std::make_shared<ConversationListPlan>(planConversationList(std::move(base), std::move(next)));
        runOn(self, [self, ticket, plan]() mutable {
            // A newer list was shown meanwhile: this plan is of no use.
            if (ticket == self->listReplan_ && !self->list_->apply(*plan))
                self->replanList(plan->next);
            // Moved, not copied: a copy left here could be the last, and free a whole list's rows
            // on the main thread.
            releaseOnPool(std::move(plan));
        });
    });
}

void AppModel::refresh() {
    if (!client_)
        return;
    // While the first snapshot is on its way it is the request in flight: a change meanwhile is
    // answered by one more request once it has been applied. A second whole-mailbox snapshot built
    // beside it would wait for the same database lock and so hold back "ready", and could be
    // applied before the first one.
    if (phase_ == Phase::Starting) {
        refreshAgain_ = true;
        return;
    }
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    refreshRound();
}

void AppModel::refreshRound() {
    refreshAgain_ = false;
    QPointer<AppModel> self(this);
    client_->call<std::optional<PreparedSnapshot>>(
        command::gmail_status(), {}, this,
        // Decoded and assembled on the background thread: a snapshot of many thousand messages is
        // read there.
        [basis = assemblyBasis()](const CallResult& reply) -> std::optional<PreparedSnapshot> {
            if (!reply)
                return std::nullopt;
            auto decoded = decodeOptionalSnapshot(*reply, basis->reuse.get());
            if (!decoded || !*decoded)
                return std::nullopt;
            return prepareSnapshot(std::move(**decoded), *basis);
        },
        [self](std::optional<PreparedSnapshot> snapshot) {
            if (!self)
                return;
            if (snapshot)
                self->apply(std::move(*snapshot));
            if (self->refreshAgain_)
                self->refreshRound();
            else
                self->refreshing_ = false;
        });
}

void AppModel::handleEngineEvent(const QString& name) {
    QPointer<AppModel> self(this);
    if (name == QLatin1String("gmail:sync"))
        runOn(this, [self] { self->refresh(); });
    else if (name == QLatin1String("tasks:changed"))
        runOn(this, [self] { self->tasks_->send(command::task_list()); });
    else if (name == QLatin1String("tasks:due"))
        tasks_->setNow(platform_.clock->now());
}

void AppModel::foldersAnswered(const QStringList& accounts) {
    QPointer<AppModel> self(this);
    for (const QString& id : accounts)
        if (moveTargets_.contains(id))
            foldersAsked_.remove(id);
        else
            QTimer::singleShot(foldersRetryPause, this, [self, id] {
                if (self)
                    self->foldersAsked_.remove(id);
            });
}

} // namespace corvella::app
