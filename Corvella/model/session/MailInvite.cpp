/*
 * Turns a JSON invitation into a MailInvite and builds the labels for its time. Start and end stay
 * as text and are parsed at each use, as plain days when allDay is set and as date-times
 * otherwise, so a text that does not parse costs only the labels that need it. The end of an
 * all-day event is taken as exclusive. An answer belongs to an invitation by account and uid
 * together.
 */
#include "model/session/MailInvite.h"

#include "model/session/EngineDates.h"

#include <QTimeZone>

namespace corvella::app {
namespace {

constexpr const char* dayPartSkeleton = "EEEdMMM";

std::optional<QDateTime> readStart(const MailInvite& invite) {
    return invite.allDay ? parseDayDate(invite.start) : parseIsoDateTime(invite.start);
}

MailInvite::Person readPerson(const json::Value& value) {
    const json::Object o = value.object();
    return {o.text("name"), o.text("address")};
}

} // namespace

QString MailInvite::Person::displayName() const {
    return !name.isEmpty() && !name.contains(u'@') ? name : address;
}

std::optional<QDateTime> parseDayDate(const QString& text) {
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return day.startOfDay();
}

std::optional<QDateTime> MailInvite::endDate() const {
    if (!end)
        return std::nullopt;
    return allDay ? parseDayDate(*end) : parseIsoDateTime(*end);
}

QString MailInvite::whenLabel() const {
    const auto begin = readStart(*this);
    if (!begin)
        return QString();
    const QString dayPart = formatSkeleton(*begin, dayPartSkeleton);
    const auto finish = endDate();
    if (allDay) {
        if (finish) {
            // The end day is the first one after the event: the 10th to the 13th is shown as the
            // 10th to the 12th. An end on the 11th gives the 10th again, which is not later than
            // the start, so a single day is shown.
            const QDateTime lastDay = finish->toLocalTime().date().addDays(-1).startOfDay();
            if (lastDay > *begin)
                return dayPart + QStringLiteral(" a ") + formatSkeleton(lastDay, dayPartSkeleton) +
                       QStringLiteral(" · dia inteiro");
        }
        return dayPart + QStringLiteral(" · dia inteiro");
    }
    QString out = dayPart + QStringLiteral(" · ") + formatShortTime(*begin);
    if (finish)
        out += QStringLiteral("–") + formatShortTime(*finish);
    return out;
}

std::optional<QString> MailInvite::timeZoneNote(const QDateTime& now) const {
    if (allDay || !timeZone)
        return std::nullopt;
    const QByteArray id = timeZone->toUtf8();
    // Checked before the zone is built, since a QTimeZone made from an unknown id is invalid and
    // has no usable offset.
    if (!QTimeZone::isTimeZoneIdAvailable(id))
        return std::nullopt;
    const QTimeZone zone(id);
    const QTimeZone local = QTimeZone::systemTimeZone();
    // Zones with different ids can share a clock: if both are at UTC-3 at `now`, no note is
    // needed.
    if (zone.id() == local.id() || zone.offsetFromUtc(now) == local.offsetFromUtc(now))
        return std::nullopt;
    const auto begin = parseIsoDateTime(start);
    if (!begin)
        return std::nullopt;
    // "America/Sao_Paulo" becomes "Sao Paulo"; an id without a slash, such as "UTC", is used
    // whole.
    const qsizetype slash = timeZone->lastIndexOf(u'/');
    QString place = slash >= 0 ? timeZone->mid(slash + 1) : *timeZone;
    // An id that ends in a slash leaves nothing after it, so the full id stands in.
    if (place.isEmpty())
        place = *timeZone;
    place.replace(u'_', u' ');
    return formatShortTimeInZone(*begin, id) + QStringLiteral(" em ") + place;
}

bool MailInvite::expectsAnswer() const {
    // The method must match exactly, case included.
    return method == QStringLiteral("REQUEST") && organizer.has_value();
}

// The result points into `answers`, so it is valid only while that vector lives and is not
// changed.
const InviteAnswerMark* findInviteAnswer(const std::vector<InviteAnswerMark>& answers,
                                         const QString& accountId, const QString& uid) {
    for (const auto& answer : answers)
        if (answer.accountId == accountId && answer.uid == uid)
            return &answer;
    return nullptr;
}

MailInvite readMailInvite(const json::Value& value) {
    const json::Object o = value.object();
    MailInvite i;
    i.method = o.text("method");
    i.uid = o.text("uid");
    i.sequence = o.integer("sequence");
    i.summary = o.text("summary");
    i.start = o.text("start");
    i.end = o.optText("end");
    i.allDay = o.boolean("allDay");
    i.timeZone = o.optText("timeZone");
    i.location = o.optText("location");
    i.description = o.optText("description");
    i.conference = o.optText("conference");
    i.organizer = o.optional("organizer", readPerson);
    i.attendees = o.sharedList<MailInvite::Attendee>("attendees", [](const json::Value& v) {
        const json::Object a = v.object();
        return MailInvite::Attendee{a.text("name"), a.text("address"), a.text("status")};
    });
    i.recurring = o.boolean("recurring");
    return i;
}

InviteAnswerMark readInviteAnswerMark(const json::Value& value) {
    const json::Object o = value.object();
    // All three are texts, so a swapped order would still compile: keep to the order of the
    // struct's fields.
    return {o.text("accountId"), o.text("uid"), o.text("answer")};
}

} // namespace corvella::app
