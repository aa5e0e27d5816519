#pragma once
// Remembered listings: messages that a folder view or a server search fetched from the server
// and never stored, kept in one process-wide table in memory so that the user can still act on
// them (download, rich view, move, answer an invitation, forward files).
//
// Every operation holds the table's one lock for its whole run and copies what it answers while
// holding it; no lock is held across an await, so tasks see each listing whole or not at all.
// Entries live until replaced, forgotten or the process ends: no expiry, no size limit (a listing
// holds at most one folder listing's or one search folder's messages).

#include "domain/mail.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::sync::listing {

struct Listing {
    std::string folder;                       // the server folder the messages were read from
    std::vector<domain::MailRecord> messages; // in the order they were fetched
    std::uint32_t uidvalidity = 0;            // the folder's UIDVALIDITY at the time of the listing
};

// Where a listed message stands, in the form stored locations take.
struct Location {
    std::string kind;  // "FOLDER"
    std::string value; // "<uidvalidity>:<folder>"
    domain::MailRecord record;
    std::uint32_t uid = 0;
};

// A listed message's folder and every UID it has in one listing.
struct Place {
    std::string folder;
    std::vector<std::uint32_t> uids; // in listing order
    std::uint32_t uidvalidity = 0;

    bool operator==(const Place&) const = default;
};

// One table; the engine has one for the whole process (`table()`), tests make their own.
class Table {
public:
    // Stores the listing under (account, role), replacing any listing there.
    void remember(std::string_view account_id, std::string_view role, Listing listing);
    // Removes every entry of the account whose role begins with `role_prefix`.
    void forget(std::string_view account_id, std::string_view role_prefix);
    // The first record with the message id in any entry of the account.
    std::optional<Location> locate(std::string_view account_id, std::string_view message_id) const;
    // The UIDs of the message in exactly the entry (account, role).
    std::optional<Place> place(std::string_view account_id, std::string_view role,
                               std::string_view message_id) const;
    // The UIDs of every message of the thread in exactly the entry (account, role).
    std::optional<Place> thread_place(std::string_view account_id, std::string_view role,
                                      std::string_view thread_id) const;
    // The same in the first entry of the account, in role order, whose role begins with
    // `role_prefix` and that holds the thread.
    std::optional<Place> thread_place_under(std::string_view account_id, std::string_view role_prefix,
                                            std::string_view thread_id) const;
    // The rich view of the first record of the account with the message id; none when that record
    // carries none.
    std::optional<domain::MailRich> rich(std::string_view account_id, std::string_view message_id) const;

private:
    using Key = std::pair<std::string, std::string>; // (account id, role), compared byte for byte
    mutable std::mutex lock_;
    std::map<Key, Listing, std::less<>> entries_;
};

// The process-wide table, created empty on first use.
Table& table();

void remember(std::string_view account_id, std::string_view role, Listing listing);
void forget(std::string_view account_id, std::string_view role_prefix);
std::optional<Location> locate(std::string_view account_id, std::string_view message_id);
std::optional<Place> place(std::string_view account_id, std::string_view role, std::string_view message_id);
std::optional<Place> thread_place(std::string_view account_id, std::string_view role,
                                  std::string_view thread_id);
std::optional<Place> thread_place_under(std::string_view account_id, std::string_view role_prefix,
                                        std::string_view thread_id);
std::optional<domain::MailRich> rich(std::string_view account_id, std::string_view message_id);

} // namespace corvella::sync::listing
