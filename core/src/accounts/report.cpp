#include "accounts/report.h"

#include "base/json/reader.h"
#include "base/json/writer.h"
#include "storage/storage.h"

namespace corvella::accounts::report {

namespace {

constexpr const char* kStorageFailed = "storage_failed";

} // namespace

std::string to_text(const Report& report) {
    return json::to_text(report);
}

std::optional<Report> from_text(std::string_view text) {
    json::ReadOptions options;
    options.refused_duplicates = {"operationId", "smtp",        "idleObserved",          "received",
                                  "refreshed",   "reconnected", "receivedAfterReconnect"};
    auto value = json::read_value(text, options);
    if (!value || !value->is_object())
        return std::nullopt;
    const nlohmann::json& object = *value;
    auto text_of = [&](const char* key) -> std::optional<std::string> {
        auto found = object.find(key);
        if (found == object.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    auto flag_of = [&](const char* key) -> std::optional<bool> {
        auto found = object.find(key);
        if (found == object.end() || !found->is_boolean())
            return std::nullopt;
        return found->get<bool>();
    };
    auto operation_id = text_of("operationId");
    auto smtp = text_of("smtp");
    auto idle = flag_of("idleObserved");
    auto received = flag_of("received");
    auto refreshed = flag_of("refreshed");
    auto reconnected = flag_of("reconnected");
    auto after = flag_of("receivedAfterReconnect");
    if (!operation_id || !smtp || !idle || !received || !refreshed || !reconnected || !after)
        return std::nullopt;
    return Report{
        std::move(*operation_id), std::move(*smtp), *idle, *received, *refreshed, *reconnected, *after};
}

Outcome<std::optional<Report>> load(storage::Storage& storage, std::string_view account_id) {
    auto stored = storage.load_gmail_proof(account_id);
    if (!stored)
        return std::unexpected(std::string(kStorageFailed));
    if (!*stored)
        return std::optional<Report>{};
    auto report = from_text(**stored);
    if (!report)
        return std::unexpected(std::string(kStorageFailed));
    return report;
}

Outcome<void> save(storage::Storage& storage, std::string_view account_id, const Report& report) {
    if (!storage.save_gmail_proof(account_id, to_text(report)))
        return std::unexpected(std::string(kStorageFailed));
    return {};
}

} // namespace corvella::accounts::report
