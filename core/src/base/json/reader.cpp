#include "base/json/reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/core.h>

namespace corvella::json {

namespace {

class Reader {
public:
    Reader(std::string_view text, const ReadOptions& options) : text_(text), options_(options) {}

    std::expected<nlohmann::json, ReadError> read() {
        nlohmann::json value;
        skip_blanks();
        if (!parse_value(value, 0))
            return std::unexpected(error_);
        skip_blanks();
        if (pos_ < text_.size()) {
            advance();
            return fail("trailing characters");
        }
        return value;
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    // Consumes one byte, keeping the line and column of the last byte consumed.
    char advance() {
        char c = text_[pos_++];
        if (c == '\n') {
            ++line_;
            column_ = 0;
        } else {
            ++column_;
        }
        return c;
    }

    void skip_blanks() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            advance();
    }

    std::unexpected<ReadError> fail(std::string_view what) {
        error_.message = fmt::format("{} at line {} column {}", what, line_, column_);
        return std::unexpected(error_);
    }
    bool fault(std::string_view what) {
        (void)fail(what);
        return false;
    }

    bool parse_value(nlohmann::json& out, std::size_t depth) {
        if (at_end())
            return fault("EOF while parsing a value");
        char c = peek();
        switch (c) {
        case '{':
            return parse_object(out, depth + 1);
        case '[':
            return parse_array(out, depth + 1);
        case '"': {
            advance();
            std::string s;
            if (!parse_string(s))
                return false;
            out = std::move(s);
            return true;
        }
        case 't':
            return parse_word("true", out, true);
        case 'f':
            return parse_word("false", out, false);
        case 'n':
            return parse_word("null", out, nullptr);
        default:
            if (c == '-' || (c >= '0' && c <= '9'))
                return parse_number(out);
            advance();
            return fault("expected value");
        }
    }

    template <typename V> bool parse_word(std::string_view word, nlohmann::json& out, V value) {
        advance();
        for (std::size_t i = 1; i < word.size(); ++i) {
            if (at_end())
                return fault("EOF while parsing a value");
            if (advance() != word[i])
                return fault("expected ident");
        }
        out = value;
        return true;
    }

    bool parse_object(nlohmann::json& out, std::size_t depth) {
        advance();
        if (depth > options_.max_depth)
            return fault("recursion limit exceeded");
        out = nlohmann::json::object();
        skip_blanks();
        if (at_end())
            return fault("EOF while parsing an object");
        if (peek() == '}') {
            advance();
            return true;
        }
        for (;;) {
            if (at_end())
                return fault("EOF while parsing an object");
            if (peek() != '"') {
                advance();
                return fault("key must be a string");
            }
            advance();
            std::string key;
            if (!parse_string(key))
                return false;
            skip_blanks();
            if (at_end())
                return fault("EOF while parsing an object");
            if (peek() != ':') {
                advance();
                return fault("expected `:`");
            }
            advance();
            skip_blanks();
            nlohmann::json value;
            if (!parse_value(value, depth))
                return false;
            const bool refused = options_.refuse_duplicate_keys ||
                                 (depth == 1 && std::find(options_.refused_duplicates.begin(),
                                                          options_.refused_duplicates.end(),
                                                          key) != options_.refused_duplicates.end());
            if (refused && out.contains(key))
                return fault(fmt::format("duplicate field `{}`", key));
            out[key] = std::move(value);
            skip_blanks();
            if (at_end())
                return fault("EOF while parsing an object");
            char c = advance();
            if (c == '}')
                return true;
            if (c != ',')
                return fault("expected `,` or `}`");
            skip_blanks();
            if (!at_end() && peek() == '}') {
                advance();
                return fault("trailing comma");
            }
        }
    }

    bool parse_array(nlohmann::json& out, std::size_t depth) {
        advance();
        if (depth > options_.max_depth)
            return fault("recursion limit exceeded");
        out = nlohmann::json::array();
        skip_blanks();
        if (at_end())
            return fault("EOF while parsing a list");
        if (peek() == ']') {
            advance();
            return true;
        }
        for (;;) {
            nlohmann::json value;
            if (!parse_value(value, depth))
                return false;
            out.push_back(std::move(value));
            skip_blanks();
            if (at_end())
                return fault("EOF while parsing a list");
            char c = advance();
            if (c == ']')
                return true;
            if (c != ',')
                return fault("expected `,` or `]`");
            skip_blanks();
            if (!at_end() && peek() == ']') {
                advance();
                return fault("trailing comma");
            }
        }
    }

    bool read_hex4(std::uint32_t& unit) {
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end())
                return fault("EOF while parsing a string");
            char c = advance();
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= c - '0';
            else if (c >= 'a' && c <= 'f')
                unit |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                unit |= c - 'A' + 10;
            else
                return fault("invalid escape");
        }
        return true;
    }

    static void append_utf8(std::string& s, std::uint32_t cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Called after the opening quote.
    bool parse_string(std::string& out) {
        for (;;) {
            if (at_end())
                return fault("EOF while parsing a string");
            auto c = static_cast<unsigned char>(advance());
            if (c == '"')
                return true;
            if (c < 0x20)
                return fault("control character (\\u0000-\\u001F) found while parsing a string");
            if (c != '\\') {
                if (c >= 0x80 && !copy_utf8_sequence(out, c))
                    return false;
                if (c < 0x80)
                    out += static_cast<char>(c);
                continue;
            }
            if (at_end())
                return fault("EOF while parsing a string");
            switch (advance()) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t unit;
                if (!read_hex4(unit))
                    return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    return fault("lone leading surrogate in hex escape");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (text_.substr(pos_, 2) != "\\u") {
                        if (at_end())
                            return fault("EOF while parsing a string");
                        return fault("unexpected end of hex escape");
                    }
                    advance();
                    advance();
                    std::uint32_t low;
                    if (!read_hex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fault("lone leading surrogate in hex escape");
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, unit);
                break;
            }
            default:
                return fault("invalid escape");
            }
        }
    }

    // Copies one multi-byte UTF-8 sequence whose lead byte `lead` was consumed; refuses
    // invalid UTF-8 (overlong forms, surrogates, code points above U+10FFFF).
    bool copy_utf8_sequence(std::string& out, unsigned char lead) {
        int extra;
        std::uint32_t cp;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return fault("invalid unicode code point");
        }
        std::string bytes(1, static_cast<char>(lead));
        for (int i = 0; i < extra; ++i) {
            if (at_end() || (static_cast<unsigned char>(peek()) & 0xC0) != 0x80)
                return fault("invalid unicode code point");
            auto b = static_cast<unsigned char>(advance());
            cp = (cp << 6) | (b & 0x3F);
            bytes += static_cast<char>(b);
        }
        static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return fault("invalid unicode code point");
        out += bytes;
        return true;
    }

    bool parse_number(nlohmann::json& out) {
        std::size_t start = pos_;
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            advance();
        }
        if (at_end())
            return fault("EOF while parsing a value");
        if (peek() == '0') {
            advance();
            if (!at_end() && peek() >= '0' && peek() <= '9') {
                advance();
                return fault("invalid number");
            }
        } else if (peek() >= '1' && peek() <= '9') {
            while (!at_end() && peek() >= '0' && peek() <= '9')
                advance();
        } else {
            advance();
            return fault("invalid number");
        }
        bool integer = true;
        if (!at_end() && peek() == '.') {
            integer = false;
            advance();
            if (at_end())
                return fault("EOF while parsing a value");
            if (!(peek() >= '0' && peek() <= '9')) {
                advance();
                return fault("invalid number");
            }
            while (!at_end() && peek() >= '0' && peek() <= '9')
                advance();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integer = false;
            advance();
            if (!at_end() && (peek() == '+' || peek() == '-'))
                advance();
            if (at_end())
                return fault("EOF while parsing a value");
            if (!(peek() >= '0' && peek() <= '9')) {
                advance();
                return fault("invalid number");
            }
            while (!at_end() && peek() >= '0' && peek() <= '9')
                advance();
        }
        std::string_view digits = text_.substr(start, pos_ - start);
        if (integer) {
            if (negative) {
                std::int64_t v;
                auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
                if (ec == std::errc() && p == digits.data() + digits.size()) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v;
                auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
                if (ec == std::errc() && p == digits.data() + digits.size()) {
                    out = v;
                    return true;
                }
            }
            // Too large for a 64-bit integer: read as a floating-point number.
        }
        std::string copy(digits);
        double v = std::strtod(copy.c_str(), nullptr);
        if (!std::isfinite(v))
            return fault("number out of range");
        out = v;
        return true;
    }

    std::string_view text_;
    const ReadOptions& options_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 0;
    ReadError error_;
};

} // namespace

std::expected<nlohmann::json, ReadError> read_value(std::string_view text, const ReadOptions& options) {
    return Reader(text, options).read();
}

} // namespace corvella::json
