#pragma once

#include "model/session/JsonReader.h"

#include <QDateTime>
#include <QString>
#include <optional>

// An account or billing alert that the engine read out of a message, and the Portuguese texts and
// urgency that every screen derives from it.
namespace corvella::app {

struct MailAlert {
    enum class Level { urgent, attention };
    enum class Kind { usage, paymentFailed, suspension, expiring, invoiceDue };

    Level level = Level::attention;
    Kind kind = Kind::usage;
    std::optional<QString> used;
    std::optional<QString> limit;
    std::optional<qint64> percent;
    std::optional<QString> date; // "yyyy-MM-dd"
    std::optional<QString> amount;

    bool operator==(const MailAlert&) const = default;

    // A usage alert that only reports how much was consumed so far.
    bool isRunningTotal() const;
    // The start of the `date` day in the local zone; none when absent or not a real day.
    std::optional<QDateTime> dueDate() const;
    // Whole local calendar days from the day of `from` to the due day; negative once it has passed.
    std::optional<qint64> daysLeft(const QDateTime& from) const;
    // The day a task made from the alert is due: its due day while that is today or later; none for
    // a usage alert.
    std::optional<QDateTime> taskDate(const QDateTime& now) const;
    // Urgent for an expiring or invoice alert due today or tomorrow; otherwise the stored level.
    Level effectiveLevel(const QDateTime& now) const;
    QString title() const;
    QString headline(bool showingAmount) const;
    std::optional<QString> countdownLabel(const QDateTime& now) const;
    QString relativeDaySuffix(const QDateTime& now) const;
    QString summary(const QDateTime& now, bool showingAmount) const;
};

// The kind as the engine writes it ("paymentFailed", ...).
QString alertKindWord(MailAlert::Kind kind);

MailAlert readMailAlert(const json::Value& value);

} // namespace corvella::app
