#pragma once
// The people of a message, as the contact list counts them: every address of a header list but
// the owner's own.

#include "storage/contacts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::sync::people {

// One parsed address of a header list (groups already flattened in order).
struct AddressEntry {
    std::optional<std::string> name;
    std::optional<std::string> address;
};

// One sighting per entry with an address that is not `own_address` (compared with ASCII letters
// folded), the address trimmed, the display name or empty text, `at` and the role weight.
std::vector<storage::contacts::PersonSighting> from_addresses(const std::vector<AddressEntry>& entries,
                                                              std::string_view own_address,
                                                              std::string_view at, std::uint32_t role);

} // namespace corvella::sync::people
