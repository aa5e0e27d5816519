#pragma once

#include "model/mail/BillGroup.h"
#include "model/mail/Conversation.h"
#include "model/mail/InboxState.h"
#include "model/session/EngineDates.h"
#include "model/session/MailRecords.h"
#include "model/tasks/TodayItems.h"

#include <QString>
#include <optional>
#include <vector>

// How the conversation list names itself and groups its rows: by day, by bill group, or one waiting
// section; the title and subtitle above it; the server folder it reads; whether the today card may
// show. `now` is the task store's clock.
namespace corvella::app {

struct ListSection {
    QString title;
    std::vector<const Conversation*> rows;
};

QString dayGroupTitle(DayGroup group);

// `dayGroupOf` for many dates against one `now`, with the local day boundaries found once.
class DayGroups {
public:
    explicit DayGroups(const QDateTime& now);
    DayGroup of(const QDateTime& date) const;

private:
    QDateTime now_;
    bool valid_ = false;
    qint64 today_ = 0, yesterday_ = 0, week_ = 0;
};
QString billGroupTitle(BillGroup group);

std::vector<ListSection> sectionsOf(const InboxFilter& filter,
                                    const std::vector<const Conversation*>& visible, const QDateTime& now);
QString listTitle(const InboxFilter& filter, const std::optional<Snapshot>& snapshot);
// Its unread count takes in the older inbox that the snapshot counts, in the inbox and an account's.
QString listSubtitle(const InboxState& state, const std::vector<Conversation>& all,
                     const std::optional<Snapshot>& snapshot, const QDateTime& now);
// The same from the conversations that match the state's filter, found once for the whole header.
QString listSubtitle(const InboxState& state, const std::vector<const Conversation*>& inFilter,
                     const std::optional<Snapshot>& snapshot);
// "1 conta", "2 contas", then " · 3 novas" when anything is unread.
QString accountsLine(qsizetype accounts, qint64 unread);
std::optional<ConversationFolder> currentFolder(const InboxFilter& filter);
// The today card is considered only in the inbox with no search text as typed, tab all and no
// category, and not on the day the user hid it.
bool todayCardConsidered(const InboxState& state, const QString& hiddenOn, const QDateTime& now);
// The today card's items where the card is considered, else none; `clock` as `TodayItem::build`.
std::vector<TodayItem> todayItems(const InboxState& state, const QString& hiddenOn,
                                  const std::vector<Conversation>& conversations,
                                  const std::vector<MailTask>& tasks, const QDateTime& now,
                                  std::optional<QDateTime> clock = std::nullopt);
// The number on the drag preview of a conversation.
int dragCount(const InboxState& state, const QString& id);

} // namespace corvella::app
