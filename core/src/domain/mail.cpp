#include "domain/mail.h"

#include "base/text/unicode.h"

namespace corvella::domain {

std::string MailList::key(std::string_view sender_address) const {
    if (id)
        return "list:" + *id;
    std::string key = "from:";
    // Only ASCII letters fold: a byte-wise fold cannot touch a multi-byte character, so "É" stays.
    for (char c : text::trim(sender_address))
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return key;
}

} // namespace corvella::domain
