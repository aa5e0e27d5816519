/*
 * Checks the table that maps Windows zone names to IANA names, and the lookup of IANA zones. One
 * test walks the whole table for order, existing targets and agreement with windows_to_iana; the
 * others pin common names and the inputs that must find nothing.
 */
#include "readers/invite/zones.h"

#include <date/tz.h>
#include <gtest/gtest.h>
#include <string>

namespace zones = corvella::readers::invite::zones;

TEST(WindowsZones, EveryRowNamesAZoneOfTheSystemDatabase) {
    const auto table = zones::windows_table();
    // Adding or removing a row means changing this number too.
    EXPECT_EQ(table.size(), 140u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i > 0) {
            // Strictly less, so a name entered twice fails as well as one out of order.
            EXPECT_LT(table[i - 1].first, table[i].first) << "table must stay sorted: " << table[i].first;
        }
        EXPECT_NE(zones::find(table[i].second), nullptr) << table[i].first << " -> " << table[i].second;
        EXPECT_EQ(zones::windows_to_iana(table[i].first), table[i].second);
    }
}

TEST(WindowsZones, CommonNames) {
    // Names that look alike map apart: "Greenwich Standard Time" is UTC all year, while "GMT
    // Standard Time" is London with its summer time.
    const std::pair<std::string, std::string> cases[] = {
        {"UTC", "UTC"},
        {"Coordinated Universal Time", "UTC"},
        {"Greenwich Standard Time", "UTC"},
        {"GMT Standard Time", "Europe/London"},
        {"GTB Standard Time", "Europe/Bucharest"},
        {"Romance Standard Time", "Europe/Paris"},
        {"W. Europe Standard Time", "Europe/Berlin"},
        {"Eastern Standard Time", "America/New_York"},
        {"Central Standard Time", "America/Chicago"},
        {"Mountain Standard Time", "America/Denver"},
        {"Pacific Standard Time", "America/Los_Angeles"},
        {"E. South America Standard Time", "America/Sao_Paulo"},
        {"SA Eastern Standard Time", "America/Fortaleza"},
        {"SA Western Standard Time", "America/Manaus"},
        {"Central Brazilian Standard Time", "America/Cuiaba"},
        {"Argentina Standard Time", "America/Argentina/Buenos_Aires"},
        {"Tokyo Standard Time", "Asia/Tokyo"},
        {"India Standard Time", "Asia/Kolkata"},
    };
    for (const auto& [windows, iana] : cases)
        EXPECT_EQ(zones::windows_to_iana(windows), iana) << windows;
    // The match is exact, including case; an unknown name gives nullopt, not a default zone.
    EXPECT_EQ(zones::windows_to_iana("pacific standard time"), std::nullopt);
    EXPECT_EQ(zones::windows_to_iana(""), std::nullopt);
}

TEST(IanaZones, FindsNamesAndLinksOnly) {
    EXPECT_NE(zones::find("America/Sao_Paulo"), nullptr);
    // US/Eastern is a link to America/New_York in the zone database, and links must be found too.
    EXPECT_NE(zones::find("US/Eastern"), nullptr);
    EXPECT_EQ(zones::find(""), nullptr);
    EXPECT_EQ(zones::find("Mars/Olympus_Mons"), nullptr);
    // A name shaped like a path must give null, just as an unknown zone does.
    EXPECT_EQ(zones::find("../../../etc/passwd"), nullptr);
}
