#include "json_line.h"

#include <utility>
#include <vector>

namespace corvella_mcp::json_line {
namespace {

using nlohmann::json;

// Builds the value tree from SAX events and stops the parser as soon as the nesting passes the
// limit. nlohmann's own DOM parser has no depth limit.
class DepthLimitedBuilder {
public:
    explicit DepthLimitedBuilder(json& root) : root_(root) {}

    bool null() { return place(nullptr) != nullptr; }
    bool boolean(bool value) { return place(value) != nullptr; }
    bool number_integer(json::number_integer_t value) { return place(value) != nullptr; }
    bool number_unsigned(json::number_unsigned_t value) { return place(value) != nullptr; }
    bool number_float(json::number_float_t value, const json::string_t&) { return place(value) != nullptr; }
    bool string(json::string_t& value) { return place(std::move(value)) != nullptr; }
    bool binary(json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

private:
    // Puts `value` where the parser stands: the root, the next array element or the member named
    // by the last key (a repeated key keeps its last value). Containers on the stack are only ever
    // appended to while they are open, so the pointers to them stay valid.
    json* place(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        json& member = container[key_];
        member = std::move(value);
        return &member;
    }

    bool open(json container) {
        if (open_.size() >= max_depth) {
            return false;
        }
        open_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    json& root_;
    std::vector<json*> open_;
    json::string_t key_;
};

} // namespace

std::optional<json> parse(std::string_view text) {
    // nlohmann's lexer takes a NUL byte for the end of the input, so "{} <NUL> junk" would pass as
    // one value. JSON has no place for a raw NUL anywhere, inside strings included.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // nlohmann also skips a UTF-8 byte order mark at the very start, which RFC 8259 lets a reader
    // ignore; only space, tab, CR and LF may stand before the value on these lines.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    json value;
    DepthLimitedBuilder builder(value);
    // strict: the whole text must be one value; comments are not JSON.
    if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, false)) {
        return std::nullopt;
    }
    return value;
}

std::string write(const json& value) {
    return value.dump();
}

} // namespace corvella_mcp::json_line
