// Drafts kept on the server, offered to be finished here.

#include "model/AppModel.h"
#include "model/session/Commands.h"
#include "platform/Clock.h"

#include <QPointer>
#include <unordered_set>

namespace corvella::app {

namespace {
constexpr qint64 remoteDraftsIntervalMs = 120'000;
} // namespace

void AppModel::refreshRemoteDrafts() {
    if (!client_)
        return;
    const QDateTime now = platform_.clock->now();
    if (remoteDraftsAt_.isValid() && remoteDraftsAt_.msecsTo(now) <= remoteDraftsIntervalMs)
        return;
    // Set before the request: a failed request counts too, and a second refresh meanwhile returns.
    remoteDraftsAt_ = now;
    QPointer<AppModel> self(this);
    client_->call(command::mail_remote_drafts(), {}, this, [self](CallResult reply) {
        if (!reply)
            return;
        auto drafts = decodeRemoteDrafts(*reply);
        if (!drafts || *drafts == self->remoteDrafts_)
            return;
        self->remoteDrafts_ = std::move(*drafts);
        Q_EMIT self->remoteDraftsChanged();
    });
}

std::optional<RemoteDraft> AppModel::remoteDraft(const Conversation& conversation) const {
    for (const auto& draft : remoteDrafts_)
        if (draft.reply && draft.accountId == conversation.accountId &&
            draft.threadId == conversation.threadId && !usedDrafts_.contains(draft.id()))
            return draft;
    return std::nullopt;
}

std::vector<RemoteDraft> AppModel::offeredRemoteDrafts() const {
    QSet<QString> held;
    for (const auto& c : conversations_)
        held.insert(c.id);
    std::vector<RemoteDraft> out;
    for (const auto& draft : remoteDrafts_) {
        if (usedDrafts_.contains(draft.id()))
            continue;
        if (!draft.reply || !held.contains(draft.accountId + QLatin1Char(':') + draft.threadId))
            out.push_back(draft);
    }
    return out;
}

void AppModel::markDraftUsed(const RemoteDraft& draft) {
    if (usedDrafts_.contains(draft.id()))
        return;
    usedDrafts_.insert(draft.id());
    Q_EMIT usedDraftsChanged();
}

void AppModel::removeRemoteDraft(const RemoteDraft& given, std::function<void()> done) {
    // A copy: the caller's draft may be one of the list that the erasing below moves about, or held
    // by a composer that lets it go when the list's change is announced.
    const RemoteDraft draft = given;
    const auto before = remoteDrafts_.size();
    std::erase_if(remoteDrafts_, [&](const RemoteDraft& d) { return d.id() == draft.id(); });
    if (remoteDrafts_.size() != before)
        Q_EMIT remoteDraftsChanged();
    if (!client_) {
        if (done)
            done();
        return;
    }
    // The answer and any failure are dropped; only that it came counts.
    client_->call(
        command::mail_remote_draft_remove(),
        {{QStringLiteral("accountId"), draft.accountId}, {QStringLiteral("messageId"), draft.messageId}},
        this, [done](CallResult) {
            if (done)
                done();
        });
}

} // namespace corvella::app
