#include "sync/people.h"

#include "base/text/unicode.h"

#include <algorithm>

namespace corvella::sync::people {

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_address(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

} // namespace

std::vector<storage::contacts::PersonSighting> from_addresses(const std::vector<AddressEntry>& entries,
                                                              std::string_view own_address,
                                                              std::string_view at, std::uint32_t role) {
    std::vector<storage::contacts::PersonSighting> people;
    for (const auto& entry : entries) {
        if (!entry.address)
            continue;
        const std::string_view address = text::trim_ascii(*entry.address);
        if (same_address(address, own_address))
            continue;
        people.push_back({std::string(address), entry.name.value_or(""), std::string(at), role});
    }
    return people;
}

} // namespace corvella::sync::people
