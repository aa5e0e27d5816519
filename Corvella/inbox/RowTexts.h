#pragma once

#include "model/mail/Conversation.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <vector>

// What one row of the conversation list shows of its conversation: the excerpt, the unread count,
// and the strip of status chips in its fixed order of slots. The row's QML only lays these out.
namespace corvella::app {

enum class ChipTone { plain, danger, warning, attention, accent };
QString chipToneName(ChipTone tone);

struct RowChip {
    QString text;
    QString symbol; // empty: none
    ChipTone tone = ChipTone::plain;
    QString tooltip; // empty: none
    bool operator==(const RowChip&) const = default;
    QVariantMap toMap() const;
};

// Whether the row has a strip at all; an invitation opens it even when its chip has no text.
bool showsChipStrip(const Conversation& c, const QDateTime& now);
// The chips of slots 1 to 11, in order; empty without a strip.
std::vector<RowChip> rowChips(const Conversation& c, const QDateTime& now, bool showsAmounts);
// The symbol of an alert's chip by its kind.
QString alertSymbol(MailAlert::Kind kind);

// The newest message's body on one line, or the text for a conversation without messages.
QString rowExcerpt(const Conversation& c);
// Whether the excerpt is the user's own message (it then starts with "Você: ").
bool excerptIsOwn(const Conversation& c);
// The unread badge: empty under 2, the number up to 99, "99+" from 100.
QString unreadCountText(qint64 unread);

// "Até " + when a snoozed conversation comes back: "hoje, 14:00", "amanhã, 08:00", the weekday
// within six days, else day, month and time.
QString snoozeLabel(const QDateTime& until, const QDateTime& now);

} // namespace corvella::app
