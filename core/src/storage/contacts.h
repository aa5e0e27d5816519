#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// People and contacts: the people counts kept per account and the contact list built from them.
// The two pure functions here normalise what a message says about a person before it is counted.
namespace corvella::storage::contacts {

// One entry of the contact list.
struct Contact {
    std::string name; // possibly empty
    std::string address;
    std::string last_at;
    std::uint32_t sent = 0;
    std::uint32_t received = 0;

    bool operator==(const Contact&) const = default;
};

// The address trimmed of Unicode white space and lower-cased (full Unicode case mapping); none when it
// has no "@" or when its local part contains an automated-sender word (noreply, no-reply, no_reply,
// donotreply, do-not-reply, mailer-daemon, postmaster, bounce).
std::optional<std::string> person_address(std::string_view address);

// The name trimmed, stripped of surrounding double and single quotes and trimmed again; empty when
// nothing is left or when it equals `address` with ASCII case ignored.
std::string display_name(std::string_view name, std::string_view address);

// The contact list's default size: what the recipient completion asks for.
inline constexpr std::uint32_t kContactLimit = 3000;

// The header a person was named in: From of a received message, To or Cc of one the user sent.
enum class PersonRole : std::uint8_t { From, To, Cc };

// What one mention adds to the person's sent count: 3 for To, 2 for Cc; a From adds nothing there
// and counts one received message instead.
constexpr std::uint32_t sent_weight(PersonRole role) {
    return role == PersonRole::To ? 3 : role == PersonRole::Cc ? 2 : 0;
}

// One mention of a person in one message, as the people scan, the REST people collection and the
// stored messages give it.
struct SeenPerson {
    std::string address; // as found
    std::string name;    // as found, possibly empty
    std::string at;      // the message's time, YYYY-MM-DDTHH:MM:SSZ; compared as text
    PersonRole role = PersonRole::From;

    bool operator==(const SeenPerson&) const = default;
};

// The progress of one folder scan; the storage gives the values no meaning of its own.
struct PeopleScan {
    std::string identity;
    std::int64_t checked_at = 0; // Unix seconds
    std::uint32_t newest_uid = 0;
    std::uint32_t floor_uid = 0;
    std::uint32_t scanned = 0;
    bool done = false;

    bool operator==(const PeopleScan&) const = default;
};

// One row of the stored people table, as read for the contact list.
struct PersonRow {
    std::string address;
    std::string name;
    std::string name_at;
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
    std::string last_at;
};

// What the contact list is built from: the sightings of the stored messages (read a slice of
// messages per transaction, see contacts.cpp), the people rows and the user's own addresses (ASCII
// lower-cased).
struct ContactSources {
    std::vector<SeenPerson> sightings;
    std::vector<PersonRow> people;
    std::vector<std::string> own_addresses;
};

// The contact list, best first, at most `limit` entries: the stored messages and the people rows
// each merged by normalised address, the two sources joined by taking the larger count of each (never
// their sum), the user's own addresses dropped, ranked by sent + min(received, 5), then by the latest
// time. Pure: runs without the storage lock.
std::vector<Contact> rank_contacts(const ContactSources& sources, std::uint32_t limit);

} // namespace corvella::storage::contacts
