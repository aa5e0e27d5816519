#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace date {
class time_zone;
}

// Time zones for calendar times: the system's IANA database (through the date library), the
// Windows zone names that Exchange and Outlook write as TZID, and the computer's own zone.
namespace corvella::readers::invite::zones {

// The zone of an IANA name (links such as "US/Eastern" included), or nullptr.
const date::time_zone* find(std::string_view iana_name);

// The IANA name for a Windows zone name, matched exactly (letter case as Windows writes it).
// The table is CLDR's windowsZones mapping (territory "001") for all 139 Windows zones, with the
// South-American rows pinned to the Brazilian cities and "Coordinated Universal Time" added.
std::optional<std::string_view> windows_to_iana(std::string_view windows_name);

// Every (Windows name, IANA name) row, sorted by Windows name.
std::span<const std::pair<std::string_view, std::string_view>> windows_table();

// The computer's current zone as the C library sees it: TZ when set (an unknown or empty TZ
// means UTC, as in glibc), else /etc/localtime, else UTC. Never nullptr.
const date::time_zone* local();

} // namespace corvella::readers::invite::zones
