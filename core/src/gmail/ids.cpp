#include "gmail/ids.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fmt/core.h>

namespace corvella::gmail {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool has_label(const Message& message, std::string_view label) {
    return std::ranges::find(message.label_ids, label) != message.label_ids.end();
}

std::string_view trim(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::expected<std::string, std::string> local_id(std::string_view gmail_id) {
    const auto refused = std::unexpected(std::string(invalid_response));
    if (gmail_id.empty() || gmail_id.size() > 16)
        return refused;
    std::uint64_t value = 0;
    for (const char c : gmail_id) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return refused;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    if (value == 0)
        return refused;
    return std::to_string(value);
}

std::expected<std::string, std::string> remote_id(std::string_view stored_id) {
    const auto refused = std::unexpected(std::string("message_moved"));
    if (stored_id.starts_with('+'))
        stored_id.remove_prefix(1);
    if (stored_id.empty() || !std::ranges::all_of(stored_id, [](char c) { return c >= '0' && c <= '9'; }))
        return refused;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(stored_id.data(), stored_id.data() + stored_id.size(), value);
    if (error != std::errc() || end != stored_id.data() + stored_id.size() || value == 0)
        return refused;
    return fmt::format("{:x}", value);
}

std::string category(const Message& message) {
    if (has_label(message, "CATEGORY_PROMOTIONS"))
        return "promotions";
    if (has_label(message, "CATEGORY_SOCIAL") || has_label(message, "CATEGORY_FORUMS") ||
        has_label(message, "CATEGORY_UPDATES"))
        return "updates";
    return "primary";
}

bool internal(const Message& message) {
    if (has_label(message, "DRAFT"))
        return true;
    return std::ranges::any_of(message.payload.headers, [](const Header& h) {
        return ascii_iequals(h.name, "X-Corvella-State") && trim(h.value) == "snoozes";
    });
}

bool matches_message_id(const Message& message, std::string_view id) {
    for (const Header& h : message.payload.headers) {
        if (!ascii_iequals(h.name, "Message-ID") && !ascii_iequals(h.name, "X-Corvella-Message-ID") &&
            !ascii_iequals(h.name, "X-Google-Original-Message-ID"))
            continue;
        std::string_view value = trim(h.value);
        while (!value.empty() && (value.front() == '<' || value.front() == '>'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '<' || value.back() == '>'))
            value.remove_suffix(1);
        if (value == id)
            return true;
    }
    return false;
}

bool valid_correlation(std::string_view id) {
    if (id.empty() || id.size() > 973)
        return false;
    return std::ranges::all_of(id, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '-' || c == '.' || c == '/' || c == '=' || c == '@' || c == '_';
    });
}

} // namespace corvella::gmail
