#include "base/json/writer.h"

#include "base/text/utf8.h"

#include <charconv>
#include <cmath>

namespace corvella::json {

namespace {

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(text, plain_from, i - plain_from);
        plain_from = i + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    out.append(text, plain_from, text.size() - plain_from);
}

} // namespace

void append_string(std::string& out, std::string_view text) {
    out += '"';
    if (text::is_valid_utf8(text))
        append_escaped(out, text);
    else
        append_escaped(out, text::to_valid_utf8(text));
    out += '"';
}

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_member_.empty()) {
        if (has_member_.back())
            out_ += ',';
        has_member_.back() = true;
    }
}

void Writer::open(char bracket) {
    before_value();
    out_ += bracket;
    has_member_.push_back(false);
}

void Writer::close(char bracket) {
    has_member_.pop_back();
    out_ += bracket;
}

void Writer::key(std::string_view name) {
    before_value();
    append_string(out_, name);
    out_ += ':';
    after_key_ = true;
}

void Writer::string(std::string_view text) {
    before_value();
    append_string(out_, text);
}

void Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void Writer::number(std::uint64_t value) {
    before_value();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void Writer::real(double value) {
    if (!std::isfinite(value)) {
        null();
        return;
    }
    before_value();
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::raw(std::string_view value) {
    before_value();
    out_ += value;
}

} // namespace corvella::json
