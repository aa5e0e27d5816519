#include "message/encoded_words.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "message/charset.h"

#include <optional>
#include <vector>

namespace corvella::message {
namespace {

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Base64 of one word. Padding is optional; a "=" ends the group it closes, and decoding goes on
// after it (some senders join padded pieces in one word). Bits that make no whole byte are dropped.
std::optional<std::string> decode_b(std::string_view payload) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : payload) {
        if (c == '=') {
            buffer = 0;
            bits = 0;
            continue;
        }
        const int value = base64_value(c);
        if (value < 0) {
            return std::nullopt;
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

// RFC 2047 section 4.2: "_" is a space, "=XX" a byte; a "=" without two hex digits stays.
std::string decode_q(std::string_view payload) {
    std::string out;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=' && i + 2 < payload.size() && text::hex_digit_value(payload[i + 1]) >= 0 &&
                   text::hex_digit_value(payload[i + 2]) >= 0) {
            out.push_back(static_cast<char>(text::hex_digit_value(payload[i + 1]) * 16 +
                                            text::hex_digit_value(payload[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

struct Word {
    std::size_t end = 0; // just after "?="
    std::string charset; // without an RFC 2231 language ("utf-8*pt" -> "utf-8"), lower case
    std::string bytes;   // the decoded payload, still in `charset`
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Finds the next "?=" and the next blank from positions that only grow, each search resuming
// where the last one ended: many "=?" openings sharing one long run without a "?=" would
// otherwise be scanned once per opening.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::size_t close_from(std::size_t from) {
        return next(from, close_, [this](std::size_t p) { return text_.find("?=", p); });
    }
    std::size_t blank_from(std::size_t from) {
        return next(from, blank_, [this](std::size_t p) { return text_.find_first_of(" \t\r\n", p); });
    }

private:
    struct Cache {
        std::size_t from = 0;
        std::size_t found = 0;
        bool valid = false;
    };
    template <typename Find> std::size_t next(std::size_t from, Cache& cache, Find find) {
        if (!cache.valid || from < cache.from ||
            (cache.found != std::string_view::npos && cache.found < from)) {
            cache = {from, find(from), true};
        }
        return cache.found;
    }

    std::string_view text_;
    Cache close_;
    Cache blank_;
};

// The encoded word starting at `at` ("=?"), or nothing when the text there is not one.
std::optional<Word> read_word(std::string_view text, std::size_t at, Scanner& scanner) {
    const std::size_t charset_start = at + 2;
    const std::size_t charset_end = text.find('?', charset_start);
    if (charset_end == std::string_view::npos || charset_end == charset_start ||
        charset_end + 2 >= text.size() || text[charset_end + 2] != '?') {
        return std::nullopt;
    }
    std::string_view charset = text.substr(charset_start, charset_end - charset_start);
    for (char c : charset) {
        if (is_blank(c) || c == '=' || static_cast<unsigned char>(c) < 0x20) {
            return std::nullopt;
        }
    }
    if (const std::size_t star = charset.find('*'); star != std::string_view::npos) {
        charset = charset.substr(0, star);
    }
    if (charset.empty()) {
        return std::nullopt;
    }
    const char encoding = text[charset_end + 1];
    const std::size_t payload_start = charset_end + 3;
    const std::size_t payload_end = scanner.close_from(payload_start);
    if (payload_end == std::string_view::npos || scanner.blank_from(payload_start) < payload_end) {
        return std::nullopt;
    }
    const std::string_view payload = text.substr(payload_start, payload_end - payload_start);
    Word word;
    word.end = payload_end + 2;
    word.charset = text::ascii_lower(charset);
    if (encoding == 'B' || encoding == 'b') {
        auto bytes = decode_b(payload);
        if (!bytes) {
            return std::nullopt;
        }
        word.bytes = std::move(*bytes);
    } else if (encoding == 'Q' || encoding == 'q') {
        word.bytes = decode_q(payload);
    } else {
        return std::nullopt;
    }
    return word;
}

std::string plain_text(std::string_view bytes) {
    return text::is_valid_utf8(bytes) ? std::string(bytes) : to_utf8(bytes, "windows-1252");
}

// Stateful ISO-2022 words each start from ASCII and should return to it (RFC 1468), so a word is
// read on its own unless it ends inside a character that the next word completes.
bool complete_on_its_own(const std::string& bytes, const std::string& charset) {
    return charset.starts_with("iso-2022") && !bytes.empty() &&
           to_utf8(bytes, charset).find("\xEF\xBF\xBD") == std::string::npos;
}

} // namespace

std::string without_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t' || c == '\r' || c == '\n') {
            out.push_back(' ');
        } else if (c < 0x20 || c == 0x7F) {
            out.append("\xEF\xBF\xBD");
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out.append("\xEF\xBF\xBD");
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string without_bidi_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        const bool arabic_mark = byte(0) == 0xD8 && byte(1) == 0x9C;
        const bool marks_or_embeddings =
            byte(0) == 0xE2 && byte(1) == 0x80 &&
            (byte(2) == 0x8E || byte(2) == 0x8F || (byte(2) >= 0xAA && byte(2) <= 0xAE));
        const bool isolates = byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9;
        if (arabic_mark) {
            i += 2;
        } else if (marks_or_embeddings || isolates) {
            i += 3;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string decode_encoded_words(std::string_view value) {
    Scanner scanner(value);
    std::string out;
    std::string pending;         // bytes of adjacent encoded words not yet converted
    std::string pending_charset; // their charset
    std::size_t plain_start = 0; // start of the text not yet copied
    std::size_t pos = 0;
    bool after_word = false; // the text since plain_start follows an encoded word
    const auto flush_words = [&] {
        if (!pending.empty() || !pending_charset.empty()) {
            out.append(to_utf8(pending, pending_charset));
        }
        pending.clear();
        pending_charset.clear();
    };
    while (true) {
        const std::size_t at = value.find("=?", pos);
        std::optional<Word> word;
        if (at != std::string_view::npos) {
            word = read_word(value, at, scanner);
        }
        if (at == std::string_view::npos) {
            break;
        }
        if (!word) {
            pos = at + 1;
            continue;
        }
        const std::string_view between = value.substr(plain_start, at - plain_start);
        bool only_blanks = true;
        for (char c : between) {
            only_blanks = only_blanks && is_blank(c);
        }
        if (!(after_word && only_blanks)) {
            flush_words();
            out.append(plain_text(between));
        } else if (word->charset != pending_charset || complete_on_its_own(pending, pending_charset)) {
            flush_words();
        }
        pending_charset = word->charset;
        pending.append(word->bytes);
        plain_start = pos = word->end;
        after_word = true;
    }
    flush_words();
    out.append(plain_text(value.substr(plain_start)));
    return without_controls(out);
}

} // namespace corvella::message
