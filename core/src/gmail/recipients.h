#pragma once
// The envelope recipients of a message sent through the Gmail REST interface.

#include <optional>
#include <string>
#include <vector>

namespace corvella::gmail::mime {

// One parsed address of a header list.
struct AddressEntry {
    std::optional<std::string> name;
    std::optional<std::string> address;
};

// Every address of the lists, in order, with ASCII letters lower-cased (not trimmed); entries
// without an address are skipped.
std::vector<std::string> recipients(const std::vector<std::vector<AddressEntry>>& lists);

} // namespace corvella::gmail::mime
