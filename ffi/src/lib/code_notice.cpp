#include "code_notice.h"

#include "base/json/reader.h"

#include <array>

namespace corvella::engine {

std::string write_code_notice(const host::CodeNotice& notice) {
    std::string out;
    out.reserve(128);
    auto member = [&](const char* key, const std::string& value) {
        out += out.empty() ? "{" : ",";
        out += nlohmann::json(key).dump();
        out += ':';
        out += nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    member("a", notice.account_id);
    member("m", notice.message_id);
    member("t", notice.thread_id);
    member("c", notice.code);
    if (!notice.sender.empty())
        member("sender", notice.sender);
    if (!notice.account.empty())
        member("account", notice.account);
    out += '}';
    return out;
}

std::optional<host::CodeNotice> read_code_notice(std::string_view text) {
    static constexpr std::array<const char*, 6> kKeys = {"a", "m", "t", "c", "sender", "account"};
    // Only the notice's own keys may not repeat; members the application adds are ignored.
    json::ReadOptions options;
    options.refused_duplicates.assign(kKeys.begin(), kKeys.end());
    auto value = json::read_value(text, options);
    if (!value)
        return std::nullopt;

    std::array<std::optional<std::string>, 6> fields;
    if (value->is_object()) {
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            auto found = value->find(kKeys[i]);
            if (found == value->end())
                continue;
            if (!found->is_string())
                return std::nullopt;
            fields[i] = found->get<std::string>();
        }
    } else if (value->is_array()) {
        if (value->size() > kKeys.size())
            return std::nullopt;
        for (std::size_t i = 0; i < value->size(); ++i) {
            if (!(*value)[i].is_string())
                return std::nullopt;
            fields[i] = (*value)[i].get<std::string>();
        }
    } else {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (!fields[i])
            return std::nullopt;
    return host::CodeNotice{
        *fields[0], *fields[1], *fields[2], *fields[3], fields[4].value_or(""), fields[5].value_or("")};
}

} // namespace corvella::engine
