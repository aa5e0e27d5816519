/*
 * Places a bill conversation in a group by its paid mark, latest alert and days left, and orders
 * conversations by payment or due date; group names and enum values convert through one array.
 */
#include "model/mail/BillGroup.h"

#include "model/session/EngineDates.h"

namespace corvella::app {

namespace {
// Indexed by the BillGroup value, so its order must follow the enum for both conversions.
constexpr std::array<const char*, 5> names = {"late", "week", "later", "undated", "paid"};

QDateTime dueKey(const Conversation& c) {
    if (const ConversationMessage* m = c.latestAlertMessage())
        if (const auto due = m->alert->dueDate())
            return *due;
    return c.lastDate();
}
} // namespace

QString billGroupName(BillGroup group) {
    return QString::fromLatin1(names[size_t(group)]);
}

std::optional<BillGroup> billGroupFromName(QStringView name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i]))
            return BillGroup(i);
    return std::nullopt;
}

// The first match wins: a paid mark beats any alert, and a failed payment is late whatever its
// date. With days left, -1 is late, 0 to 7 is week and 8 is later.
BillGroup billGroupOf(const Conversation& c, const QDateTime& now) {
    if (c.billPaidAt)
        return BillGroup::paid;
    const ConversationMessage* m = c.latestAlertMessage();
    if (!m)
        return BillGroup::undated;
    if (m->alert->kind == MailAlert::Kind::paymentFailed)
        return BillGroup::late;
    const auto days = m->alert->daysLeft(now);
    if (!days)
        return BillGroup::undated;
    if (*days < 0)
        return BillGroup::late;
    return *days <= 7 ? BillGroup::week : BillGroup::later;
}

// Without billPaidAt, distantPast() stands in.
bool billPaidSortsBefore(const Conversation& a, const Conversation& b) {
    return a.billPaidAt.value_or(distantPast()) > b.billPaidAt.value_or(distantPast());
}

bool billSortsBefore(const Conversation& a, const Conversation& b) {
    return dueKey(a) < dueKey(b);
}

} // namespace corvella::app
