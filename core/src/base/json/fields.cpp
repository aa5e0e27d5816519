/*
 * Reads single JSON values into C++ types and words the faults for those that do not fit. Each
 * decode overload tests the stored kind before it calls get, so a mismatch comes back as text and
 * not as an nlohmann exception. The unsigned overloads share read_unsigned, which separates a
 * wrong kind (invalid_type) from an integer out of range (invalid_value). Both of these texts get
 * their description of the value from describe().
 */
#include "base/json/fields.h"

#include <charconv>
#include <cmath>

namespace corvella::json {

namespace {

// The text between the quotation marks of a fault's `string "..."`, escaped the way a debug
// print of a string does it, so that a line break in a value cannot break the message.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the `< 0x20` test
        // below; the cast lets UTF-8 text through unescaped.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char hex[8];
                auto end = std::to_chars(hex, hex + sizeof hex, static_cast<unsigned>(byte), 16).ptr;
                out += "\\u{" + std::string(hex, end) + "}";
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// A float as its shortest round-trip text, always with a decimal point or an exponent, so that
// 1.0 does not read like the integer 1.
std::string float_text(double value) {
    // Handled first, since "inf" has neither a point nor an "e" and would come out as "inf.0"
    // below.
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value > 0 ? "inf" : "-inf");
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string text(digits, end);
    // Drops the plus sign of an exponent: 1e+20 becomes 1e20. A minus sign stays.
    if (auto plus = text.find("e+"); plus != std::string::npos)
        text.erase(plus + 1, 1);
    // 1.0 is printed as "1" and becomes "1.0"; 1.5 and 1e20 are left alone.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// `expected` is the type name shown in the fault, such as "u8". Floats are refused even when
// whole: 2.0 gives "invalid type: floating point `2.0`, expected u8".
template <class T> Read<T> read_unsigned(const nlohmann::json& value, std::string_view expected) {
    // Must come before the is_number_integer test, which is also true for unsigned values; read as
    // int64, those above its maximum would turn negative.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // For T = uint8_t, 255 passes and 300 gives "invalid value: integer `300`, expected u8".
        if (number > std::numeric_limits<T>::max())
            return std::unexpected(invalid_value(value, expected));
        return static_cast<T>(number);
    }
    // The parser stores negative integers as signed, but a value built in code from an int may be
    // signed and still fit.
    if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        // The sign is tested before the cast: -5 cast to uint64_t is a huge number that would pass
        // the range check when T is uint64_t.
        if (number < 0 || static_cast<std::uint64_t>(number) > std::numeric_limits<T>::max())
            return std::unexpected(invalid_value(value, expected));
        return static_cast<T>(number);
    }
    return std::unexpected(invalid_type(value, expected));
}

} // namespace

std::string describe(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case nlohmann::json::value_t::string:
        // get_ref reads the string in place, without a copy.
        return "string " + debug_quoted(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::binary:
        return "byte array";
    case nlohmann::json::value_t::discarded:
        return "discarded value";
    }
    // Reached only if the type is none of the enumerators above.
    return "value";
}

// For a value of the wrong kind; invalid_value is for the right kind with unacceptable content.
std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const nlohmann::json& found, std::string_view expected) {
    return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}

// read_record uses this for arrays, for example "invalid length 2, expected struct SendRequest
// with 3 elements".
std::string invalid_length(std::size_t given, std::string_view expected) {
    return "invalid length " + std::to_string(given) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view name, std::string_view first, std::string_view second) {
    return "unknown variant `" + std::string(name) + "`, expected `" + std::string(first) + "` or `" +
           std::string(second) + "`";
}

// The type_identity argument carries no data; it picks the overload, since C++ cannot overload on
// the return type alone.
Read<std::string> decode(const nlohmann::json& value, std::type_identity<std::string>) {
    if (!value.is_string())
        return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

// Nothing is converted: 1, "true" and null are all faults.
Read<bool> decode(const nlohmann::json& value, std::type_identity<bool>) {
    if (!value.is_boolean())
        return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Read<std::uint64_t> decode(const nlohmann::json& value, std::type_identity<std::uint64_t>) {
    return read_unsigned<std::uint64_t>(value, "u64");
}
Read<std::uint32_t> decode(const nlohmann::json& value, std::type_identity<std::uint32_t>) {
    return read_unsigned<std::uint32_t>(value, "u32");
}
Read<std::uint16_t> decode(const nlohmann::json& value, std::type_identity<std::uint16_t>) {
    return read_unsigned<std::uint16_t>(value, "u16");
}
Read<std::uint8_t> decode(const nlohmann::json& value, std::type_identity<std::uint8_t>) {
    return read_unsigned<std::uint8_t>(value, "u8");
}

} // namespace corvella::json
