/*
 * Keeps a count of failed reads per Gmail message id, stored for each account as one JSON object
 * in a storage setting. A pass loads the object, asks again for the ids from due, reports each
 * result through failed or settled, and calls save last, since nothing reaches storage before
 * then.
 */
#include "gmail/left_out.h"

#include <nlohmann/json.hpp>

namespace corvella::gmail::sync {

namespace {

std::string setting_key(std::string_view account_id) {
    return std::string(storage::gmail_api::kLeftOutSettingPrefix) + std::string(account_id);
}

} // namespace

Outcome<LeftOut> LeftOut::load(storage::Storage& storage, std::string_view account_id) {
    auto stored = storage.setting(setting_key(account_id));
    if (!stored)
        return std::unexpected(std::string("storage_failed"));
    LeftOut out;
    if (!*stored)
        return out;
    // Parsing with exceptions off turns malformed text into a discarded value, which is not an
    // object and so ends as an empty list.
    const auto value = nlohmann::json::parse(**stored, nullptr, false);
    if (!value.is_object())
        return out;
    for (const auto& [id, count] : value.items())
        if (count.is_number_unsigned())
            out.attempts_[id] = count.get<std::uint32_t>();
    return out;
}

std::vector<std::string> LeftOut::due() const {
    std::vector<std::string> out;
    for (const auto& [id, count] : attempts_)
        if (count < kRetries)
            out.push_back(id);
    return out;
}

void LeftOut::failed(const std::string& gmail_id) {
    auto found = attempts_.find(gmail_id);
    if (found == attempts_.end()) {
        if (attempts_.size() >= kRemembered)
            return;
        attempts_.emplace(gmail_id, 1);
    } else if (found->second < kRetries) {
        ++found->second;
    } else {
        // A count already at kRetries stays put, so the entry remains without causing another
        // write.
        return;
    }
    changed_ = true;
}

void LeftOut::settled(const std::string& gmail_id) {
    // The erase stands first because `||` would skip it once a change is already noted.
    changed_ = attempts_.erase(gmail_id) > 0 || changed_;
}

Outcome<void> LeftOut::save(storage::Storage& storage, std::string_view account_id) const {
    if (!changed_)
        return {};
    nlohmann::json value = nlohmann::json::object();
    for (const auto& [id, count] : attempts_)
        value[id] = count;
    if (!storage.set_setting(setting_key(account_id), value.dump()))
        return std::unexpected(std::string("storage_failed"));
    return {};
}

} // namespace corvella::gmail::sync
