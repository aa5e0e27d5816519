#include "storage/contacts.h"

#include "text/unicode.h"

#include <algorithm>
#include <array>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace corvella::storage::contacts {

namespace {

// Local parts of robots: counting them as people would fill completion lists with addresses nobody
// writes to.
constexpr std::array<std::string_view, 8> kAutomatedWords = {
    "noreply", "no-reply", "no_reply", "donotreply", "do-not-reply", "mailer-daemon", "postmaster", "bounce",
};

std::string lower_case(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::optional<std::string> person_address(std::string_view address) {
    std::string normalised = lower_case(text::trim(address));
    auto at = normalised.find('@');
    if (at == std::string::npos)
        return std::nullopt;
    std::string_view local(normalised.data(), at);
    for (std::string_view word : kAutomatedWords)
        if (local.find(word) != std::string_view::npos)
            return std::nullopt;
    return normalised;
}

std::string display_name(std::string_view name, std::string_view address) {
    std::string_view cleaned = text::trim(name);
    while (!cleaned.empty() && (cleaned.front() == '"' || cleaned.front() == '\''))
        cleaned.remove_prefix(1);
    while (!cleaned.empty() && (cleaned.back() == '"' || cleaned.back() == '\''))
        cleaned.remove_suffix(1);
    cleaned = text::trim(cleaned);
    if (cleaned.empty() || equals_ignoring_ascii_case(cleaned, address))
        return {};
    return std::string(cleaned);
}

} // namespace corvella::storage::contacts
