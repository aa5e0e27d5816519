#pragma once

#include "model/mail/LaterChoices.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// When a message is to go out and whether to remind the user if nobody answers. The controls that set
// one reminder form clear the other; where both are set anyway, the absolute time wins. Every function
// that needs the current time takes it as `now`, read when the menu, chip or request is built.
namespace corvella::app {

struct ComposeLater {
    std::optional<QDateTime> sendAt;
    std::optional<double> remindAfter; // seconds after the send (the send time, or the moment of sending)
    std::optional<QDateTime> remindAt;

    bool operator==(const ComposeLater&) const = default;
    bool isEmpty() const { return !sendAt && !remindAfter && !remindAt; }

    std::optional<QDateTime> remindDate(const QDateTime& now) const;
    std::optional<QString> sendAtText() const;
    std::optional<QString> remindAtText(const QDateTime& now) const;

    // The menus' and chips' edits.
    void chooseSendAt(const QDateTime& date) { sendAt = date; }
    void sendNow() { sendAt.reset(); }
    // A reminder preset built from `base` (see reminderPresets), chosen at `now`: it becomes an offset.
    void chooseReminderPreset(const QDateTime& presetDate, const QDateTime& now);
    void chooseRemindAt(const QDateTime& date);
    void clearReminder();

    // "clock" or "clock.fill", "bell" or "bell.fill".
    QString sendSymbol() const;
    QString remindSymbol(const QDateTime& now) const;
    // "Envio amanhã, 08:00"; none without a send time.
    std::optional<QString> sendChipText(const QDateTime& now) const;
    // "Lembrar em ... se não responderem"; none without a reminder.
    std::optional<QString> remindChipText(const QDateTime& now) const;
};

// The UTC instant in whole seconds: 2026-03-05T14:30:00Z.
QString isoText(const QDateTime& moment);

// "Em 1 dia", "Em 3 dias", "Em 1 semana" from the send time, or from now without one.
std::vector<LaterChoices::Choice> reminderPresets(const ComposeLater& later, const QDateTime& now);
// Where a date sheet starts: an hour from now, never at the value already chosen.
QDateTime dateSheetStart(const QDateTime& now);

} // namespace corvella::app
