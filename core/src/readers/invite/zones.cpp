/*
 * Turns zone names from calendar data and from the environment into entries of the tz database,
 * for code that converts civil times to instants. A caller tries a name through find; when that
 * gives null it can ask windows_to_iana for the IANA equivalent and pass the result back to find.
 * local answers for times that name no zone and falls back to UTC instead of giving null. The
 * zones returned belong to the database, so callers do not free them.
 */
#include "readers/invite/zones.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <date/tz.h>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvella::readers::invite::zones {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Sorted by Windows name (byte order) for binary search. Source: CLDR windowsZones.xml, the
// default ("001") zone of each Windows zone, written with today's canonical IANA names
// (Asia/Kolkata, Europe/Kyiv, America/Nuuk, ...). Deliberate differences from CLDR:
// "UTC" and "Greenwich Standard Time" give "UTC" (same offset, no summer time), and the South-American
// rows give the Brazilian city of the same offset ("SA Eastern" Fortaleza, "SA Western" Manaus,
// "Argentina" the canonical America/Argentina/Buenos_Aires).
constexpr auto windows_zones = std::to_array<Row>({
    {"AUS Central Standard Time", "Australia/Darwin"},
    {"AUS Eastern Standard Time", "Australia/Sydney"},
    {"Afghanistan Standard Time", "Asia/Kabul"},
    {"Alaskan Standard Time", "America/Anchorage"},
    {"Aleutian Standard Time", "America/Adak"},
    {"Altai Standard Time", "Asia/Barnaul"},
    {"Arab Standard Time", "Asia/Riyadh"},
    {"Arabian Standard Time", "Asia/Dubai"},
    {"Arabic Standard Time", "Asia/Baghdad"},
    {"Argentina Standard Time", "America/Argentina/Buenos_Aires"},
    {"Astrakhan Standard Time", "Europe/Astrakhan"},
    {"Atlantic Standard Time", "America/Halifax"},
    {"Aus Central W. Standard Time", "Australia/Eucla"},
    {"Azerbaijan Standard Time", "Asia/Baku"},
    {"Azores Standard Time", "Atlantic/Azores"},
    {"Bahia Standard Time", "America/Bahia"},
    {"Bangladesh Standard Time", "Asia/Dhaka"},
    {"Belarus Standard Time", "Europe/Minsk"},
    {"Bougainville Standard Time", "Pacific/Bougainville"},
    {"Canada Central Standard Time", "America/Regina"},
    {"Cape Verde Standard Time", "Atlantic/Cape_Verde"},
    {"Caucasus Standard Time", "Asia/Yerevan"},
    {"Cen. Australia Standard Time", "Australia/Adelaide"},
    {"Central America Standard Time", "America/Guatemala"},
    {"Central Asia Standard Time", "Asia/Almaty"},
    {"Central Brazilian Standard Time", "America/Cuiaba"},
    {"Central Europe Standard Time", "Europe/Budapest"},
    {"Central European Standard Time", "Europe/Warsaw"},
    {"Central Pacific Standard Time", "Pacific/Guadalcanal"},
    {"Central Standard Time", "America/Chicago"},
    {"Central Standard Time (Mexico)", "America/Mexico_City"},
    {"Chatham Islands Standard Time", "Pacific/Chatham"},
    {"China Standard Time", "Asia/Shanghai"},
    {"Coordinated Universal Time", "UTC"},
    {"Cuba Standard Time", "America/Havana"},
    {"Dateline Standard Time", "Etc/GMT+12"},
    {"E. Africa Standard Time", "Africa/Nairobi"},
    {"E. Australia Standard Time", "Australia/Brisbane"},
    {"E. Europe Standard Time", "Europe/Chisinau"},
    {"E. South America Standard Time", "America/Sao_Paulo"},
    {"Easter Island Standard Time", "Pacific/Easter"},
    {"Eastern Standard Time", "America/New_York"},
    {"Eastern Standard Time (Mexico)", "America/Cancun"},
    {"Egypt Standard Time", "Africa/Cairo"},
    {"Ekaterinburg Standard Time", "Asia/Yekaterinburg"},
    {"FLE Standard Time", "Europe/Kyiv"},
    {"Fiji Standard Time", "Pacific/Fiji"},
    {"GMT Standard Time", "Europe/London"},
    {"GTB Standard Time", "Europe/Bucharest"},
    {"Georgian Standard Time", "Asia/Tbilisi"},
    {"Greenland Standard Time", "America/Nuuk"},
    {"Greenwich Standard Time", "UTC"},
    {"Haiti Standard Time", "America/Port-au-Prince"},
    {"Hawaiian Standard Time", "Pacific/Honolulu"},
    {"India Standard Time", "Asia/Kolkata"},
    {"Iran Standard Time", "Asia/Tehran"},
    {"Israel Standard Time", "Asia/Jerusalem"},
    {"Jordan Standard Time", "Asia/Amman"},
    {"Kaliningrad Standard Time", "Europe/Kaliningrad"},
    {"Korea Standard Time", "Asia/Seoul"},
    {"Libya Standard Time", "Africa/Tripoli"},
    {"Line Islands Standard Time", "Pacific/Kiritimati"},
    {"Lord Howe Standard Time", "Australia/Lord_Howe"},
    {"Magadan Standard Time", "Asia/Magadan"},
    {"Magallanes Standard Time", "America/Punta_Arenas"},
    {"Marquesas Standard Time", "Pacific/Marquesas"},
    {"Mauritius Standard Time", "Indian/Mauritius"},
    {"Middle East Standard Time", "Asia/Beirut"},
    {"Montevideo Standard Time", "America/Montevideo"},
    {"Morocco Standard Time", "Africa/Casablanca"},
    {"Mountain Standard Time", "America/Denver"},
    {"Mountain Standard Time (Mexico)", "America/Chihuahua"},
    {"Myanmar Standard Time", "Asia/Yangon"},
    {"N. Central Asia Standard Time", "Asia/Novosibirsk"},
    {"Namibia Standard Time", "Africa/Windhoek"},
    {"Nepal Standard Time", "Asia/Kathmandu"},
    {"New Zealand Standard Time", "Pacific/Auckland"},
    {"Newfoundland Standard Time", "America/St_Johns"},
    {"Norfolk Standard Time", "Pacific/Norfolk"},
    {"North Asia East Standard Time", "Asia/Irkutsk"},
    {"North Asia Standard Time", "Asia/Krasnoyarsk"},
    {"North Korea Standard Time", "Asia/Pyongyang"},
    {"Omsk Standard Time", "Asia/Omsk"},
    {"Pacific SA Standard Time", "America/Santiago"},
    {"Pacific Standard Time", "America/Los_Angeles"},
    {"Pacific Standard Time (Mexico)", "America/Tijuana"},
    {"Pakistan Standard Time", "Asia/Karachi"},
    {"Paraguay Standard Time", "America/Asuncion"},
    {"Qyzylorda Standard Time", "Asia/Qyzylorda"},
    {"Romance Standard Time", "Europe/Paris"},
    {"Russia Time Zone 10", "Asia/Srednekolymsk"},
    {"Russia Time Zone 11", "Asia/Kamchatka"},
    {"Russia Time Zone 3", "Europe/Samara"},
    {"Russian Standard Time", "Europe/Moscow"},
    {"SA Eastern Standard Time", "America/Fortaleza"},
    {"SA Pacific Standard Time", "America/Bogota"},
    {"SA Western Standard Time", "America/Manaus"},
    {"SE Asia Standard Time", "Asia/Bangkok"},
    {"Saint Pierre Standard Time", "America/Miquelon"},
    {"Sakhalin Standard Time", "Asia/Sakhalin"},
    {"Samoa Standard Time", "Pacific/Apia"},
    {"Sao Tome Standard Time", "Africa/Sao_Tome"},
    {"Saratov Standard Time", "Europe/Saratov"},
    {"Singapore Standard Time", "Asia/Singapore"},
    {"South Africa Standard Time", "Africa/Johannesburg"},
    {"South Sudan Standard Time", "Africa/Juba"},
    {"Sri Lanka Standard Time", "Asia/Colombo"},
    {"Sudan Standard Time", "Africa/Khartoum"},
    {"Syria Standard Time", "Asia/Damascus"},
    {"Taipei Standard Time", "Asia/Taipei"},
    {"Tasmania Standard Time", "Australia/Hobart"},
    {"Tocantins Standard Time", "America/Araguaina"},
    {"Tokyo Standard Time", "Asia/Tokyo"},
    {"Tomsk Standard Time", "Asia/Tomsk"},
    {"Tonga Standard Time", "Pacific/Tongatapu"},
    {"Transbaikal Standard Time", "Asia/Chita"},
    {"Turkey Standard Time", "Europe/Istanbul"},
    {"Turks And Caicos Standard Time", "America/Grand_Turk"},
    {"US Eastern Standard Time", "America/Indiana/Indianapolis"},
    {"US Mountain Standard Time", "America/Phoenix"},
    {"UTC", "UTC"},
    {"UTC+12", "Etc/GMT-12"},
    {"UTC+13", "Etc/GMT-13"},
    {"UTC-02", "Etc/GMT+2"},
    {"UTC-08", "Etc/GMT+8"},
    {"UTC-09", "Etc/GMT+9"},
    {"UTC-11", "Etc/GMT+11"},
    {"Ulaanbaatar Standard Time", "Asia/Ulaanbaatar"},
    {"Venezuela Standard Time", "America/Caracas"},
    {"Vladivostok Standard Time", "Asia/Vladivostok"},
    {"Volgograd Standard Time", "Europe/Volgograd"},
    {"W. Australia Standard Time", "Australia/Perth"},
    {"W. Central Africa Standard Time", "Africa/Lagos"},
    {"W. Europe Standard Time", "Europe/Berlin"},
    {"W. Mongolia Standard Time", "Asia/Hovd"},
    {"West Asia Standard Time", "Asia/Tashkent"},
    {"West Bank Standard Time", "Asia/Hebron"},
    {"West Pacific Standard Time", "Pacific/Port_Moresby"},
    {"Yakutsk Standard Time", "Asia/Yakutsk"},
    {"Yukon Standard Time", "America/Whitehorse"},
});

// locate_zone reports a failed lookup by throwing, not by returning null, so whatever comes back
// from here can be dereferenced. local depends on that for its last resort.
const date::time_zone* utc() {
    return date::locate_zone("UTC");
}

} // namespace

// Turns the database's exception into a null pointer, because an unknown name is an ordinary
// outcome: a calendar may carry a Windows name such as "Tokyo Standard Time", which fails here and
// is then translated to "Asia/Tokyo" and looked up again.
const date::time_zone* find(std::string_view iana_name) {
    // An empty name is plausible input: a TZID made only of slashes, or a TZ variable that is set
    // but empty, arrives here as one. Answering at once spares the lookup and its exception.
    if (iana_name.empty())
        return nullptr;
    try {
        return date::locate_zone(iana_name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Binary search by bytes, so it works only while the table stays sorted that way: capitals come
// before small letters ("AUS Eastern" before "Afghanistan") and a space before a letter ("Easter
// Island" before "Eastern"). A row added out of order could hide itself or others from the search.
// The comparison is exact, so a name in another case or with stray blanks finds nothing.
std::optional<std::string_view> windows_to_iana(std::string_view windows_name) {
    const auto it = std::lower_bound(windows_zones.begin(), windows_zones.end(), windows_name,
                                     [](const Row& row, std::string_view name) { return row.first < name; });
    // lower_bound gives the first row not below the name, which need not be the name itself:
    // "Eastern Standard" lands on "Eastern Standard Time" and must be refused. A name sorting
    // after "Yukon Standard Time" lands on the end, which has to be tested before the row is read.
    if (it == windows_zones.end() || it->first != windows_name)
        return std::nullopt;
    return it->second;
}

// A view of the constant table in its search order, with nothing copied; it stays valid for the
// whole run of the program.
std::span<const std::pair<std::string_view, std::string_view>> windows_table() {
    return windows_zones;
}

// A TZ variable that is set decides alone: if its text names no zone, the result is UTC, not the
// system's zone. Only when TZ is absent is the system asked. The environment is read on each call,
// so a changed TZ takes effect at the next one.
const date::time_zone* local() {
    if (const char* tz = std::getenv("TZ")) {
        std::string_view name = tz;
        // POSIX lets TZ start with a colon, and a path may follow it, so the colon has to go first
        // for the path test to match: ":/usr/share/zoneinfo/Europe/Paris" loses the colon, then
        // the directory, and leaves "Europe/Paris".
        if (name.starts_with(':'))
            name.remove_prefix(1);
        constexpr std::string_view zoneinfo = "/usr/share/zoneinfo/";
        if (name.starts_with(zoneinfo))
            name.remove_prefix(zoneinfo.size());
        // A POSIX rule string such as "BRT3" is no zone name and so ends as UTC, like an empty
        // variable.
        const auto* zone = find(name);
        return zone ? zone : utc();
    }
    // current_zone throws when the system's setting cannot be determined; UTC then keeps the
    // promise of a usable zone.
    try {
        return date::current_zone();
    } catch (const std::exception&) {
        return utc();
    }
}

} // namespace corvella::readers::invite::zones
