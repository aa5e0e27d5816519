#pragma once

#include "model/mail/Conversation.h"
#include "model/session/TaskRecords.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// What needs the user today: tasks due today or late, follow-ups that fall today, bills whose alert
// needs attention, deadlines a correspondent asked for, and conversations that waited too long for
// a reply. The inbox's today card and the assistant's today answer show it.
namespace corvella::app {

struct TodayItem {
    enum class Kind { task, followup, bill, deadline, waiting };

    QString id; // "task:", "followup:", "bill:", "deadline:" or "waiting:" and the task or conversation id
    Kind kind = Kind::task;
    QString title;
    QString detail;
    bool urgent = false;
    std::optional<QString> conversationId;
    std::optional<QString> taskId;
    bool operator==(const TodayItem&) const = default;

    // Computed afresh on every inbox redraw. `clock` is the moment a follow-up is due against (the
    // real time when none is given; `now` is the task store's ticking clock).
    static std::vector<TodayItem> build(const std::vector<Conversation>& conversations,
                                        const std::vector<MailTask>& tasks, const QDateTime& now,
                                        std::optional<QDateTime> clock = std::nullopt);
};

// The symbol of a kind's row.
QString todayKindSymbol(TodayItem::Kind kind);

} // namespace corvella::app
