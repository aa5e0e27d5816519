#pragma once
// Reading typed values and records out of a parsed JSON value, with the fault texts the
// application shows for bad command arguments: "missing field `subject`", "invalid type: null,
// expected a string", "invalid value: integer `-5`, expected u64", "unknown variant `STARTTLS`,
// expected `tls` or `starttls`". A fault names the value found and the kind wanted, never a
// position.
//
// A record is read by keys: the keys it names are visited in byte order of their text and the
// first faulty value stops the reading; then the required keys that were absent are reported in
// the record's field order; keys marked "read last" come after that. Unknown keys are ignored.
// A JSON array is read by position instead, in field order.
//
// Readers are found by argument-dependent lookup: a record's module declares
// `decode(const nlohmann::json&, std::type_identity<Record>)` beside the record.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvella::json {

// What a fault says about the value found: null, boolean `true`, integer `7`, floating point
// `1.5`, string "abc", sequence, map.
std::string describe(const nlohmann::json& value);

std::string invalid_type(const nlohmann::json& found, std::string_view expected);
std::string invalid_value(const nlohmann::json& found, std::string_view expected);
std::string missing_field(std::string_view key);
std::string invalid_length(std::size_t given, std::string_view expected);
// "unknown variant `{name}`, expected `a` or `b`"
std::string unknown_variant(std::string_view name, std::string_view first, std::string_view second);

template <class T> using Read = std::expected<T, std::string>;

// A text argument that reads anything but a string, a missing key included, as none, never as a
// fault.
struct LenientText {
    std::optional<std::string> value;
};

inline Read<LenientText> decode(const nlohmann::json& value, std::type_identity<LenientText>) {
    if (value.is_string())
        return LenientText{value.get<std::string>()};
    return LenientText{};
}

Read<std::string> decode(const nlohmann::json& value, std::type_identity<std::string>);
Read<bool> decode(const nlohmann::json& value, std::type_identity<bool>);
Read<std::uint64_t> decode(const nlohmann::json& value, std::type_identity<std::uint64_t>);
Read<std::uint32_t> decode(const nlohmann::json& value, std::type_identity<std::uint32_t>);
Read<std::uint16_t> decode(const nlohmann::json& value, std::type_identity<std::uint16_t>);
Read<std::uint8_t> decode(const nlohmann::json& value, std::type_identity<std::uint8_t>);

template <class T>
Read<std::optional<T>> decode(const nlohmann::json& value, std::type_identity<std::optional<T>>);
template <class T>
Read<std::vector<T>> decode(const nlohmann::json& value, std::type_identity<std::vector<T>>);

// Null (or a missing key) is absent; anything else is read as T.
template <class T>
Read<std::optional<T>> decode(const nlohmann::json& value, std::type_identity<std::optional<T>>) {
    if (value.is_null())
        return std::optional<T>();
    auto read = decode(value, std::type_identity<T>{});
    if (!read)
        return std::unexpected(std::move(read.error()));
    return std::optional<T>(std::move(*read));
}

template <class T>
Read<std::vector<T>> decode(const nlohmann::json& value, std::type_identity<std::vector<T>>) {
    if (!value.is_array())
        return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value) {
        auto read = decode(element, std::type_identity<T>{});
        if (!read)
            return std::unexpected(std::move(read.error()));
        out.push_back(std::move(*read));
    }
    return out;
}

// A two-named enumeration: the JSON string of one name, or an object whose single key is the
// name and whose value is null.
template <class E>
Read<E> read_variant(const nlohmann::json& value, std::string_view first, E first_value,
                     std::string_view second, E second_value) {
    auto by_name = [&](const std::string& name) -> Read<E> {
        if (name == first)
            return first_value;
        if (name == second)
            return second_value;
        return std::unexpected(unknown_variant(name, first, second));
    };
    if (value.is_string())
        return by_name(value.get<std::string>());
    if (value.is_object()) {
        if (value.size() != 1)
            return std::unexpected("invalid value: map, expected map with a single key");
        auto read = by_name(value.begin().key());
        if (read && !value.begin().value().is_null())
            return std::unexpected(invalid_type(value.begin().value(), "unit variant"));
        return read;
    }
    return std::unexpected(invalid_type(value, "string or map"));
}

enum class Presence {
    required, // absent: "missing field"; null: a fault of kind
    optional, // absent or null: not given (the member is an std::optional)
    defaulted // absent: the member keeps its initial value; null: a fault of kind
};

template <class R> struct Field {
    std::string_view key;
    Presence presence;
    std::function<std::optional<std::string>(R&, const nlohmann::json&)> read;
    bool read_last = false;     // visited only after the required fields were checked
    bool may_leave_off = false; // an optional member that the array form may leave off at its end
};

template <class R, class T> Field<R> field(std::string_view key, T R::*member, Presence presence) {
    return {key, presence, [member](R& record, const nlohmann::json& value) -> std::optional<std::string> {
                auto read = decode(value, std::type_identity<T>{});
                if (!read)
                    return std::move(read.error());
                record.*member = std::move(*read);
                return std::nullopt;
            }};
}

template <class R, class T> Field<R> last_field(std::string_view key, T R::*member, Presence presence) {
    auto f = field(key, member, presence);
    f.read_last = true;
    return f;
}

template <class R, class T> Field<R> trailing_field(std::string_view key, T R::*member, Presence presence) {
    auto f = field(key, member, presence);
    f.may_leave_off = true;
    return f;
}

// Reads record R (named `name`, as in "struct SendRequest") from `value` by `fields`, given in
// the record's field order.
template <class R>
Read<R> read_record(const nlohmann::json& value, std::string_view name, const std::vector<Field<R>>& fields) {
    R record{};
    if (value.is_object()) {
        std::vector<const Field<R>*> by_key;
        for (const auto& f : fields)
            by_key.push_back(&f);
        std::ranges::sort(by_key, {}, [](const Field<R>* f) { return f->key; });
        auto visit = [&](bool last) -> std::optional<std::string> {
            for (const Field<R>* f : by_key) {
                if (f->read_last != last)
                    continue;
                auto found = value.find(f->key);
                if (found == value.end())
                    continue;
                if (auto fault = f->read(record, *found))
                    return fault;
            }
            return std::nullopt;
        };
        if (auto fault = visit(false))
            return std::unexpected(std::move(*fault));
        for (const auto& f : fields)
            if (f.presence == Presence::required && !value.contains(f.key))
                return std::unexpected(missing_field(f.key));
        if (auto fault = visit(true))
            return std::unexpected(std::move(*fault));
        return record;
    }
    if (value.is_array()) {
        if (value.size() > fields.size())
            return std::unexpected(invalid_length(value.size(), "fewer elements in array"));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i < value.size()) {
                if (auto fault = fields[i].read(record, value[i]))
                    return std::unexpected(std::move(*fault));
            } else if (fields[i].presence != Presence::defaulted && !fields[i].may_leave_off) {
                return std::unexpected(invalid_length(value.size(), "struct " + std::string(name) + " with " +
                                                                        std::to_string(fields.size()) +
                                                                        " elements"));
            }
        }
        return record;
    }
    return std::unexpected(invalid_type(value, "struct " + std::string(name)));
}

} // namespace corvella::json
