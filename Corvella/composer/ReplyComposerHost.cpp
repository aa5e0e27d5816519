/*
 * Builds, keeps and ends the composer state for the current conversation id. A new model, a new
 * id, clientChanged and conversationsChanged all lead to rebuild, which keeps a state already
 * built for that id, drops it when there is no client, and otherwise looks up the conversation and
 * its account to make a new one. The state gets its access to the model as the ReplyServices
 * callbacks filled in there. Other model signals leave the state in place and only tell it to
 * refresh or reload. state_ and builtFor_ are set and cleared together.
 */
#include "composer/ReplyComposerHost.h"

#include "model/AppModel.h"
#include "platform/Clock.h"

namespace corvella::app {

namespace {

// Shared by all hosts and not owned here; null selects the system timers.
TimerSource* givenTimers = nullptr;

// Called while a state is being built, so setTimers affects only states built afterwards.
TimerSource& timers() {
    if (givenTimers)
        return *givenTimers;
    return SystemTimers::shared();
}

Clock& clockOf(AppModel& model) {
    if (model.platform().clock)
        return *model.platform().clock;
    // Static, so the returned reference stays valid after the call.
    static SystemClock system;
    return system;
}

} // namespace

ReplyComposerHost::ReplyComposerHost(QObject* parent) : QObject(parent) {}
ReplyComposerHost::~ReplyComposerHost() = default;

void ReplyComposerHost::setTimers(TimerSource* t) {
    givenTimers = t;
}

QObject* ReplyComposerHost::appModelObject() const {
    return model_.data();
}

void ReplyComposerHost::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model, &AppModel::clientChanged, this, &ReplyComposerHost::rebuild);
            // The id may be set before the model holds that conversation; each change of the list
            // gives rebuild another try, and a state already built for the id is left alone.
            model_.connect(&model, &AppModel::conversationsChanged, this, &ReplyComposerHost::rebuild);
            for (auto signal : {&AppModel::conversationsChanged, &AppModel::remoteDraftsChanged,
                                &AppModel::usedDraftsChanged, &AppModel::textModelChanged,
                                &AppModel::aliasesChanged, &AppModel::signaturesChanged})
                model_.connect(&model, signal, this, [this] {
                    // Sent from the state, not the host: the composer object is the same, only
                    // what it reads through its services may differ.
                    if (state_)
                        Q_EMIT state_->changed();
                });
            // A new newest message asks for quick replies again; a change of the model's state alone
            // does not.
            model_.connect(&model, &AppModel::conversationsChanged, this, [this] {
                if (state_)
                    state_->loadQuickReplies();
            });
            model_.connect(&model, &AppModel::draftsReturnedChanged, this, [this] {
                if (!state_ || !model_)
                    return;
                // The same two calls as at the end of rebuild. They are repeated here because
                // rebuild returns early for the conversation already open and would not pick up
                // its returned draft.
                state_->draft().load();
                state_->takeReturnedFiles(model_->takeReturnedFiles(conversationId_));
            });
        }))
        return;
    rebuild();
}

void ReplyComposerHost::setConversationId(const QString& id) {
    if (id == conversationId_)
        return;
    // Stored first, because rebuild reads it to find the conversation.
    conversationId_ = id;
    rebuild();
}

void ReplyComposerHost::rebuild() {
    // A state is constructed on a reference to the client, so none may stay without one. changed
    // is emitted only if a state was dropped.
    if (!model_ || !model_->client()) {
        if (state_) {
            state_.reset();
            builtFor_.clear();
            Q_EMIT changed();
        }
        return;
    }
    // Keeps the composer through list changes. Its `current` copy therefore ages, which is why
    // some services below look the conversation up again.
    if (state_ && builtFor_ == conversationId_)
        return;
    std::optional<Conversation> conversation;
    for (const Conversation& c : model_->conversationValues())
        if (c.id == conversationId_) {
            conversation = c;
            break;
        }
    const auto account = conversation ? model_->mailAccount(conversation->accountId) : std::nullopt;
    // The old state ends before the new one is made and loads its draft, so a change still waiting
    // is saved first. It ends even when the new conversation or account was not found.
    state_.reset();
    builtFor_.clear();
    if (conversation && account) {
        AppModel* model = model_;
        // Copies for the callbacks to hold, since they run long after this function returns.
        const Conversation current = *conversation;
        const MailAccount sender = *account;
        ReplyServices s;
        s.messages = [model, current] {
            return model ? model->messages(current) : std::vector<MailMessage>{};
        };
        s.blockedReason = [model, sender] {
            return model ? model->sendBlockedReason(sender) : std::nullopt;
        };
        s.retrying = [model, sender] {
            const auto status = model ? model->syncStatus(sender) : std::nullopt;
            // No status counts as not retrying.
            return status && status->state == SyncStatus::State::retrying;
        };
        s.send = [model](const ReplyRequest& r,
                         std::function<void(std::expected<void, OperationFailure>)> done) {
            if (model)
                model->send(r, std::move(done));
            else
                done({});
        };
        s.removeRemoteDraft = [model](const RemoteDraft& d, std::function<void()> then) {
            if (model)
                model->removeRemoteDraft(d, std::move(then));
            else
                then();
        };
        s.remoteDraft = [model, current]() -> std::optional<RemoteDraft> {
            return model ? model->remoteDraft(current) : std::nullopt;
        };
        s.markDraftUsed = [model](const RemoteDraft& d) {
            if (model)
                model->markDraftUsed(d);
        };
        const QString id = current.id;
        // The conversation as the model holds it now (its newest message and turn move on).
        auto now = [model, id]() -> std::optional<Conversation> {
            if (model)
                for (const Conversation& c : model->conversationValues())
                    if (c.id == id)
                        return c;
            return std::nullopt;
        };
        s.textModel = [model] {
            return model ? model->textModel() : QString();
        };
        s.draftReply = [model, now](const QString& notes, std::function<void(TextResult)> done) {
            // Looked up at call time, so the newest message is used. If the conversation has left
            // the list, done still gets an answer, the same error as without a model.
            const auto c = now();
            if (!model || !c) {
                done(std::unexpected(AITextError{QStringLiteral("text_unavailable")}));
                return;
            }
            model->draftReply(*c, notes, std::move(done));
        };
        s.rewrite = [model](const QString& text, RewriteStyle style, std::function<void(TextResult)> done) {
            if (!model) {
                done(std::unexpected(AITextError{QStringLiteral("text_unavailable")}));
                return;
            }
            model->rewrite(text, style, std::move(done));
        };
        s.quickReplyKey = [now] {
            const auto c = now();
            // The key is empty once the conversation has left the list.
            return c ? writingKey(*c) : QString();
        };
        Clock* clockForTurns = &clockOf(*model_);
        s.shouldSuggest = [model, now, clockForTurns] {
            const auto c = now();
            return model && c && shouldSuggestQuickReplies(*c, model->textModel(), clockForTurns->now());
        };
        s.quickReplies = [model, now](std::function<void(QStringList)> done) {
            const auto c = now();
            if (!model || !c) {
                // Having no suggestions is reported as an empty list, not as an error.
                done({});
                return;
            }
            model->quickReplies(*c, std::move(done));
        };
        s.contacts = [model](std::function<void(std::vector<Contact>)> done) {
            if (model)
                model->contacts(std::move(done));
            else
                done({});
        };
        s.hasAliases = [model, sender] {
            return model && !model->aliases(sender.id).empty();
        };
        s.signature =
            [model, sender](const std::optional<QString>& alias) -> std::optional<std::pair<QString, bool>> {
            const auto signature = model ? model->signature(sender.id, alias) : std::nullopt;
            // nullopt means there is no signature; a pair whose flag is false means there is one,
            // with inReplies off.
            if (!signature)
                return std::nullopt;
            return std::make_pair(signature->text, signature->inReplies);
        };
        s.defaults = model_->platform().defaults;
        Clock* clock = &clockOf(*model_);
        // Holds the clock, not a time, so each call reads the current moment.
        s.now = [clock] {
            return clock->now();
        };
        // The services are moved in, so every callback must be set above this line.
        state_ = std::make_unique<ReplyComposerState>(*model_->client(), *clock, timers(), sender, current,
                                                      std::move(s));
        // Recorded only with a state. After a failed lookup both stay empty and the next
        // conversationsChanged tries again.
        builtFor_ = conversationId_;
        // A reply leaves from the address the last received message was written to.
        state_->setFromAlias(model_->replyAlias(current));
        state_->draft().load();
        state_->takeReturnedFiles(model_->takeReturnedFiles(conversationId_));
        state_->loadQuickReplies();
        state_->loadContacts();
    }
    // Also emitted when nothing was built, so that QML sees the composer become null.
    Q_EMIT changed();
}

} // namespace corvella::app
