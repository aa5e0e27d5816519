#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A calendar invitation as read from a received message and kept with it.
namespace corvella::domain::invite {

struct Person {
    std::string name;    // CN parameter; empty when absent
    std::string address; // bare address, without "mailto:"

    bool operator==(const Person&) const = default;
};

struct Attendee {
    std::string name;
    std::string address;
    std::string status; // PARTSTAT upper-cased; "NEEDS-ACTION" when absent

    bool operator==(const Attendee&) const = default;
};

// Whole unfolded content lines, kept so that a reply can repeat them exactly.
struct InviteLines {
    std::string dtstart;
    std::optional<std::string> dtend;
    std::optional<std::string> organizer;
    std::optional<std::string> recurrence_id;

    bool operator==(const InviteLines&) const = default;
};

struct Invite {
    std::string method;
    std::string uid;
    std::uint32_t sequence = 0;
    std::string summary;
    std::string start;
    std::optional<std::string> end;
    bool all_day = false;
    std::optional<std::string> time_zone;
    std::optional<std::string> location;
    std::optional<std::string> description;
    std::optional<std::string> conference;
    std::optional<Person> organizer;
    std::vector<Attendee> attendees;
    bool recurring = false;
    InviteLines lines;

    bool operator==(const Invite&) const = default;
};

} // namespace corvella::domain::invite
