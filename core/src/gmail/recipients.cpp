#include "gmail/recipients.h"

namespace corvella::gmail::mime {

std::vector<std::string> recipients(const std::vector<std::vector<AddressEntry>>& lists) {
    std::vector<std::string> addresses;
    for (const auto& list : lists)
        for (const auto& entry : list) {
            if (!entry.address)
                continue;
            std::string lowered = *entry.address;
            for (char& c : lowered)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            addresses.push_back(std::move(lowered));
        }
    return addresses;
}

} // namespace corvella::gmail::mime
