#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

} // namespace corvella::storage::contacts
