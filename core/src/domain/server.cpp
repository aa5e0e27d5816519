/*
 * Produces mail server settings and the sign-in records built on them. Settings come from the
 * preset table, from JSON through decode, or from a stored row through server_from, which passes
 * them on only after Server::validate. The Login factories then join settings, address and secret,
 * and set the flags that tell the kinds of account apart.
 */
#include "domain/server.h"

#include <array>

namespace corvella::domain::server {
namespace {

// Host names of the provider presets, settings of this build.
struct Preset {
    std::string_view provider;
    std::string_view imap_host;
    std::string_view smtp_host;
    // There is no IMAP port beside it, because preset() fills in 993 for every row.
    std::uint16_t smtp_port;
    Security security;
};
// Only the middle part of the host name; zoho_hosts_match puts the prefix and the regional suffix
// around it.
constexpr std::string_view zoho_domain = "zoho";
// The "gmail" and "outlook" rows must stay: Server::gmail and Login::outlook dereference their
// lookup without a test.
constexpr std::array presets{
    Preset{"gmail", "imap.gmail.com", "smtp.gmail.com", 465, Security::tls},
    Preset{"gmail_password", "imap.gmail.com", "smtp.gmail.com", 465, Security::tls},
    Preset{"outlook", "outlook.office365.com", "smtp.office365.com", 587, Security::starttls},
    Preset{"icloud", "imap.mail.me.com", "smtp.mail.me.com", 587, Security::starttls},
    Preset{"yahoo", "imap.mail.yahoo.com", "smtp.mail.yahoo.com", 465, Security::tls},
    Preset{"fastmail", "imap.fastmail.com", "smtp.fastmail.com", 465, Security::tls},
    Preset{"zoho", "imap.zoho.com", "smtp.zoho.com", 465, Security::tls},
};

// Plain ASCII ranges, so the answer does not depend on the locale.
bool ldh(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool valid_host(std::string_view host) {
    if (host.empty() || host.size() > 253 || host.find('.') == std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        const auto label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
        // The empty test has to come first, since front() and back() are undefined on an empty
        // view.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (const char c : label)
            if (!ldh(c))
                return false;
        if (dot == std::string_view::npos)
            return true;
        // After a trailing dot, start equals the host's length; the next label is then empty and
        // the host is refused.
        start = dot + 1;
    }
}

} // namespace

std::optional<Security> parse_security(std::string_view text) {
    if (text == "tls")
        return Security::tls;
    if (text == "starttls")
        return Security::starttls;
    return std::nullopt;
}

std::string_view security_text(Security security) {
    return security == Security::tls ? "tls" : "starttls";
}

std::optional<Server> Server::preset(std::string_view provider) {
    // The name must match exactly, including case.
    for (const auto& p : presets)
        if (p.provider == provider)
            return Server{std::string(p.imap_host), 993, std::string(p.smtp_host), p.smtp_port, p.security};
    return std::nullopt;
}

Server Server::gmail() {
    return *preset("gmail");
}

std::expected<void, std::string> Server::validate(const Server& server) {
    // The ports are unsigned 16-bit numbers, so 0 is the only value left to refuse.
    if (server.imap_port == 0 || server.smtp_port == 0 || !valid_host(server.imap_host) ||
        !valid_host(server.smtp_host))
        return std::unexpected("invalid_server");
    return {};
}

bool zoho_hosts_match(std::initializer_list<std::string_view> prefixes, std::string_view host) {
    constexpr std::string_view suffixes[] = {"com", "eu", "in", "com.au", "jp"};
    // Each prefix is tried with each suffix and the whole host is compared, so "imappro.zoho.eu"
    // matches, while extra labels or capital letters do not.
    for (const auto prefix : prefixes)
        for (const auto suffix : suffixes)
            if (host == std::string(prefix) + "." + std::string(zoho_domain) + "." + std::string(suffix))
                return true;
    return false;
}

bool Server::is_zoho(const Server& server) {
    // Both hosts, both ports and the security must fit. The "zoho" preset meets this with 993, 465
    // and TLS.
    return zoho_hosts_match({"imap", "imappro"}, server.imap_host) &&
           zoho_hosts_match({"smtp", "smtppro"}, server.smtp_host) && server.imap_port == 993 &&
           server.smtp_port == 465 && server.smtp_security == Security::tls;
}

std::expected<std::pair<Server, std::string>, std::string> server_from(const ServerRow& row) {
    const auto security = parse_security(row.smtp_security);
    // An unknown security text gives the same error as a failed validation, so callers have a
    // single case to handle.
    if (!security)
        return std::unexpected("invalid_server");
    Server server{row.imap_host, row.imap_port, row.smtp_host, row.smtp_port, *security};
    if (auto valid = Server::validate(server); !valid)
        return std::unexpected(valid.error());
    return std::pair{std::move(server), row.username};
}

// The reverse of server_from: security_text writes the two words that parse_security reads.
// Nothing is validated on this way.
ServerRow server_record(const Server& server, std::string username) {
    return ServerRow{server.imap_host,
                     server.imap_port,
                     server.smtp_host,
                     server.smtp_port,
                     std::string(security_text(server.smtp_security)),
                     std::move(username)};
}

Login Login::gmail(std::string address, std::string access_token) {
    // Copied before `address` is moved into the record; the address doubles as the user name.
    auto username = address;
    return Login{AccessToken{std::move(access_token)},
                 std::move(address),
                 std::move(username),
                 Server::gmail(),
                 true,
                 true};
}

Login Login::gmail_password(std::string address, std::string password) {
    auto username = address;
    // Same servers as the token sign-in, but gmail_api stays false, so has_access_token() and that
    // flag are both false for this login.
    return Login{
        Password{std::move(password)}, std::move(address), std::move(username), Server::gmail(), true, false};
}

Login Login::outlook(std::string address, std::string access_token) {
    auto username = address;
    return Login{AccessToken{std::move(access_token)},
                 std::move(address),
                 std::move(username),
                 *Server::preset("outlook"),
                 true,
                 false};
}

Login Login::password(std::string address, std::string username, Server server, std::string password) {
    // The only factory that takes the user name and server from the caller, and the only one that
    // leaves server_keeps_sent false.
    return Login{Password{std::move(password)},
                 std::move(address),
                 std::move(username),
                 std::move(server),
                 false,
                 false};
}

json::Read<Security> decode(const nlohmann::json& value, std::type_identity<Security>) {
    // Accepts the same two words as parse_security, so a change to the names has to be made in
    // both, and in security_text.
    return json::read_variant(value, "tls", Security::tls, "starttls", Security::starttls);
}

json::Read<Server> decode(const nlohmann::json& value, std::type_identity<Server>) {
    using json::Presence;
    // The table is built once, on the first call. smtpSecurity is a Security, whose own decode is
    // the overload above.
    static const std::vector<json::Field<Server>> fields = {
        json::field("imapHost", &Server::imap_host, Presence::required),
        json::field("imapPort", &Server::imap_port, Presence::required),
        json::field("smtpHost", &Server::smtp_host, Presence::required),
        json::field("smtpPort", &Server::smtp_port, Presence::required),
        json::field("smtpSecurity", &Server::smtp_security, Presence::required),
    };
    return json::read_record(value, "Server", fields);
}

} // namespace corvella::domain::server
