#include "text/white_space.h"

#include <optional>

namespace corvella::text {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

namespace {

// Decodes the code point starting at `i`; its byte length in `length`. Only the
// sequences that can be white space (1 to 3 bytes) need decoding.
std::optional<char32_t> decode_at(std::string_view s, std::size_t i, std::size_t& length) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        length = 1;
        return b;
    }
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if ((b & 0xE0) == 0xC0 && cont(1)) {
        length = 2;
        return (char32_t(b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
    }
    if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        length = 3;
        return (char32_t(b & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
               (static_cast<unsigned char>(s[i + 2]) & 0x3F);
    }
    return std::nullopt;
}

// Byte length of the white-space character that ends at `end` (exclusive), 0 when none.
std::size_t white_space_ending_at(std::string_view s, std::size_t end) {
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        std::size_t decoded = 0;
        auto c = decode_at(s, end - length, decoded);
        if (c && decoded == length && is_white_space(*c))
            return length;
    }
    return 0;
}

} // namespace

std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t length = 0;
        auto c = decode_at(s, begin, length);
        if (!c || !is_white_space(*c))
            break;
        begin += length;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t length = white_space_ending_at(s, end);
        if (length == 0)
            break;
        end -= length;
    }
    return s.substr(begin, end - begin);
}

bool is_blank(std::string_view s) {
    return trim_white_space(s).empty();
}

} // namespace corvella::text
