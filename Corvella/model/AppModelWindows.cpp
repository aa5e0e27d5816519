// What the windows take from the model: the compose and navigation requests, the undo offer, the
// recovery notice, the folder suggestions of the tray and the turn announcements.

#include "model/AppModel.h"
#include "model/mail/FolderSuggestions.h"
#include "model/session/Commands.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace corvella::app {

void AppModel::compose(ComposeSeed seed) {
    setComposeRequest(std::move(seed));
}

void AppModel::setComposeRequest(std::optional<ComposeSeed> seed) {
    // Clearing an empty request is silent, but a new seed is announced even if it equals the last
    // one, so asking twice to compose is noticed twice.
    if (!seed && !composeRequest_)
        return;
    composeRequest_ = std::move(seed);
    Q_EMIT composeRequestChanged();
}

std::optional<InboxView> AppModel::navigationRequest() const {
    if (!navigationRequest_)
        return std::nullopt;
    return InboxView(*navigationRequest_);
}

void AppModel::setNavigationRequest(std::optional<InboxView> view) {
    // The request is stored as a plain int and turned back into an InboxView by
    // navigationRequest(). Asking again for the view already requested emits nothing until the
    // request has been cleared.
    const std::optional<int> raw = view ? std::optional<int>(int(*view)) : std::nullopt;
    if (raw == navigationRequest_)
        return;
    navigationRequest_ = raw;
    Q_EMIT navigationRequestChanged();
}

void AppModel::setComposeAccount(std::optional<QString> accountId) {
    if (accountId == composeAccount_)
        return;
    composeAccount_ = std::move(accountId);
    Q_EMIT composeAccountChanged();
}

void AppModel::clearStartupNotice() {
    if (!startupNotice_)
        return;
    startupNotice_.reset();
    Q_EMIT startupNoticeChanged();
}

void AppModel::setUndo(std::optional<UndoAction> action) {
    if (!action && !undo_)
        return;
    // A negative sinceMs means the action has no start time yet, so it gets the current one. An
    // action that already has a time keeps it.
    if (action && action->sinceMs < 0)
        action->sinceMs = elapsedMs();
    undo_ = std::move(action);
    Q_EMIT undoChanged();
}

// The pointers lead into conversations_ and hold only until that list changes. The clock must be
// set.
std::vector<const Conversation*> AppModel::folderSuggestions() const {
    const QDateTime now = platform_.clock->now();
    std::vector<const Conversation*> out;
    for (const auto& c : conversations_)
        if (folderSuggestion(c, now))
            out.push_back(&c);
    return out;
}

void AppModel::dismissFolderSuggestion(const Conversation& conversation, std::function<void()> then) {
    // Worked out again at this moment: if the suggestion has lapsed since it was shown, there is
    // nothing to dismiss and then runs at once.
    const auto suggestion = folderSuggestion(conversation, platform_.clock->now());
    if (!client_ || !suggestion) {
        if (then)
            then();
        return;
    }
    QPointer<AppModel> self(this);
    // The basis is captured now, so the first callback decodes and prepares the reply without
    // touching the model. The second one applies the result.
    client_->call<std::optional<PreparedSnapshot>>(
        command::mail_ai_folder_dismiss(),
        {{QStringLiteral("accountId"), conversation.accountId},
         {QStringLiteral("messageId"), suggestion->messageId}},
        this,
        [basis = assemblyBasis()](const CallResult& reply) -> std::optional<PreparedSnapshot> {
            if (!reply)
                return std::nullopt;
            auto decoded = decodeSnapshot(*reply, basis->reuse.get());
            if (!decoded)
                return std::nullopt;
            return prepareSnapshot(std::move(*decoded), *basis);
        },
        [self, then = std::move(then)](std::optional<PreparedSnapshot> snapshot) {
            // A failed call or an unreadable reply arrives here as no snapshot: the model stays as
            // it is and then still runs.
            if (snapshot)
                self->apply(std::move(*snapshot));
            if (then)
                then();
        });
}

} // namespace corvella::app
