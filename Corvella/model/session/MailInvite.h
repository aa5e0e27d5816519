#pragma once

#include "model/session/JsonReader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

// A calendar invitation carried by a message, the answers the user gave, and the texts the
// invitation card and the agenda show for it.
namespace corvella::app {

struct MailInvite {
    struct Person {
        QString name;
        QString address;
        bool operator==(const Person&) const = default;
        // The name when it is not empty and holds no "@"; otherwise the address.
        QString displayName() const;
    };
    struct Attendee {
        QString name;
        QString address;
        QString status; // iCalendar PARTSTAT word
        bool operator==(const Attendee&) const = default;
    };

    QString method;
    QString uid;
    qint64 sequence = 0;
    QString summary;
    QString start;
    std::optional<QString> end;
    bool allDay = false;
    std::optional<QString> timeZone;
    std::optional<QString> location;
    std::optional<QString> description;
    std::optional<QString> conference;
    std::optional<Person> organizer;
    QList<Attendee> attendees;
    bool recurring = false;

    bool operator==(const MailInvite&) const = default;

    std::optional<QDateTime> endDate() const;
    // "" when the start does not read.
    QString whenLabel() const;
    // The start in the event's own zone when that zone shows another clock than the user's now.
    std::optional<QString> timeZoneNote(const QDateTime& now) const;
    bool expectsAnswer() const;
};

struct InviteAnswerMark {
    QString accountId;
    QString uid;
    QString answer; // "accept", "maybe" or "decline"
};

// A "yyyy-MM-dd" day as the start of that day in the local zone.
std::optional<QDateTime> parseDayDate(const QString& text);

// The first answer of the list for that account and invitation, or none (unanswered).
const InviteAnswerMark* findInviteAnswer(const std::vector<InviteAnswerMark>& answers,
                                         const QString& accountId, const QString& uid);

MailInvite readMailInvite(const json::Value& value);
InviteAnswerMark readInviteAnswerMark(const json::Value& value);

} // namespace corvella::app
