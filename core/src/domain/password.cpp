/*
 * Decodes the password sign-in request through a table of keys and members. There is no matching
 * write, so nothing here puts the password back into JSON.
 */
#include "domain/password.h"

namespace corvella::domain::password {

using json::Presence;

json::Read<PasswordRequest> decode(const nlohmann::json& value, std::type_identity<PasswordRequest>) {
    using R = PasswordRequest;
    // Username, server and expectedAccountId map to std::optional members, so later code can tell
    // an omitted value from an empty one.
    static const std::vector<json::Field<R>> fields = {
        json::field("provider", &R::provider, Presence::required),
        json::field("label", &R::label, Presence::required),
        json::field("color", &R::color, Presence::required),
        json::field("address", &R::address, Presence::required),
        json::field("password", &R::password, Presence::required),
        json::field("username", &R::username, Presence::optional),
        json::field("server", &R::server, Presence::optional),
        json::field("expectedAccountId", &R::expected_account_id, Presence::optional),
    };
    return json::read_record(value, "PasswordRequest", fields);
}

} // namespace corvella::domain::password
