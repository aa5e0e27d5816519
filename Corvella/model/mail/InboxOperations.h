#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/OperationRecords.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

// The model's side of the inbox actions: the conversations they look at, the time, and the mail
// operations they hand over to. The application passes the model (`AppModelInboxOperations`); tests
// pass a recording double, so the selection rules run without an engine.
namespace corvella::app {

class AppModel;

inline MoveTarget moveTo(MoveTarget::Kind kind) {
    return {kind, {}, {}};
}

// The one notice of a batch move: "3 conversas arquivadas.".
QString batchMoveText(qsizetype count, const MoveTarget& target);

// How many undos of a batch's combined undo wait for the engine at once; the others follow, in the
// order of the moves, as replies come back. The engine takes them in turn on its store anyway:
// two hundred sent together only crowd the processors with its threads and hold the first reply
// back until nearly the last.
inline constexpr size_t combinedUndoWindow = 4;

class InboxOperations {
public:
    virtual ~InboxOperations() = default;
    virtual const std::vector<Conversation>& conversations() const = 0;
    virtual QDateTime now() const = 0;
    virtual void move(const Conversation& c, const MoveTarget& target) = 0;
    virtual void moveConversations(const std::vector<Conversation>& list, const MoveTarget& target) = 0;
    virtual void snooze(const Conversation& c, const QDateTime& until) = 0;
    virtual void toggleStar(const Conversation& c) = 0;
    virtual void conversationOpened(const Conversation& c) = 0;
    // Fetches a thread the model does not hold; `done` runs once it is held or the fetch failed.
    virtual void loadThread(const QString& accountId, const QString& threadId, bool asFound,
                            std::function<void()> done) = 0;
    // Sends "mail_star" for one conversation and applies the answer; a failure shows the save notice.
    // `done` runs in every case, also when nothing was sent for want of an engine.
    virtual void star(const Conversation& c, bool on, std::function<void()> done) = 0;
};

// The application's model behind the actions.
class AppModelInboxOperations : public InboxOperations {
public:
    explicit AppModelInboxOperations(AppModel& model) : model_(model) {}
    const std::vector<Conversation>& conversations() const override;
    QDateTime now() const override;
    void move(const Conversation& c, const MoveTarget& target) override;
    void moveConversations(const std::vector<Conversation>& list, const MoveTarget& target) override;
    void snooze(const Conversation& c, const QDateTime& until) override;
    void toggleStar(const Conversation& c) override;
    void conversationOpened(const Conversation& c) override;
    void loadThread(const QString& accountId, const QString& threadId, bool asFound,
                    std::function<void()> done) override;
    void star(const Conversation& c, bool on, std::function<void()> done) override;

private:
    AppModel& model_;
};

} // namespace corvella::app
