#pragma once

#include "model/mail/Conversation.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

// The groups of the bills area: late, due within a week, due later, without a date, paid. A
// conversation's group follows the clock, so it is worked out against `now` each time.
namespace corvella::app {

enum class BillGroup { late, week, later, undated, paid };
inline constexpr std::array<BillGroup, 5> allBillGroups = {BillGroup::late, BillGroup::week, BillGroup::later,
                                                           BillGroup::undated, BillGroup::paid};
QString billGroupName(BillGroup group);
std::optional<BillGroup> billGroupFromName(QStringView name);

BillGroup billGroupOf(const Conversation& c, const QDateTime& now);
// The latest paid first.
bool billPaidSortsBefore(const Conversation& a, const Conversation& b);
// By the due date of the latest alert (the last message's date without one), earliest first.
bool billSortsBefore(const Conversation& a, const Conversation& b);

} // namespace corvella::app
