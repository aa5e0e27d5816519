#include "host/core.h"

namespace corvella::host {

void Core::emit_sync(std::string_view account_id, bool changed) const {
    // nlohmann's object keeps its keys in byte order, which is the payload order the
    // application expects ("accountId" before "changed").
    nlohmann::json payload = {{"accountId", std::string(account_id)}, {"changed", changed}};
    // A core built without an application (some tests) has nobody to tell.
    if (host)
        host->emit("gmail:sync", std::move(payload));
}

std::string Core::locale() {
    // An unreadable setting counts as none: the engine then speaks Portuguese.
    auto stored = storage.setting("locale");
    if (!stored || !*stored)
        return {};
    return std::move(**stored);
}

bool Core::notify(std::string_view title, std::string_view body) const {
    return host->notify(title, body);
}

} // namespace corvella::host
