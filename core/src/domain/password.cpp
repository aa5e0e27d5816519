#include "domain/password.h"

namespace corvella::domain::password {

using json::Presence;

json::Read<Security> decode(const nlohmann::json& value, std::type_identity<Security>) {
    return json::read_variant(value, "tls", Security::tls, "starttls", Security::starttls);
}

json::Read<Server> decode(const nlohmann::json& value, std::type_identity<Server>) {
    using R = Server;
    static const std::vector<json::Field<R>> fields = {
        json::field("imapHost", &R::imap_host, Presence::required),
        json::field("imapPort", &R::imap_port, Presence::required),
        json::field("smtpHost", &R::smtp_host, Presence::required),
        json::field("smtpPort", &R::smtp_port, Presence::required),
        json::field("smtpSecurity", &R::smtp_security, Presence::required),
    };
    return json::read_record(value, "Server", fields);
}

json::Read<PasswordRequest> decode(const nlohmann::json& value, std::type_identity<PasswordRequest>) {
    using R = PasswordRequest;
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
