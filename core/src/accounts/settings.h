#pragma once
// Settings of the deliverable that no user enters and no database keeps: the OAuth client
// identifiers (and Google's client secret), the providers' addresses, the proof domain and the
// host names of the provider presets. They are read afresh on every call, from the environment
// first and then from the file "settings.conf" in the user's XDG config folder
// ($XDG_CONFIG_HOME/com.corvella.app, else ~/.config/com.corvella.app). The client identifiers
// and the secret have no default: they are never in the repository, and nothing here writes a
// value anywhere.
//
// The file holds "key = value" lines; blank lines and lines starting with "#" are skipped. The
// environment variable of a key is "CORVELLA_" and the key in capitals with "." made "_"
// ("google.client_id" is CORVELLA_GOOGLE_CLIENT_ID). A variable that is set wins, even when empty.

#include "domain/server.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvella::accounts::settings {

// Keys of the settings; the providers' public values are the defaults, in settings.cpp.
inline constexpr std::string_view google_client_id = "google.client_id";
inline constexpr std::string_view google_client_secret = "google.client_secret";
inline constexpr std::string_view microsoft_client_id = "microsoft.client_id";
// Addresses: scheme, host and optional port, without a trailing "/" (tests use
// "https://127.0.0.1:PORT").
inline constexpr std::string_view google_accounts_url = "google.accounts_url"; // authorization
inline constexpr std::string_view google_token_url = "google.token_url";
inline constexpr std::string_view google_userinfo_url = "google.userinfo_url"; // OpenID Connect
inline constexpr std::string_view google_api_url = "google.api_url";           // mail-modify scope
inline constexpr std::string_view google_mail_url = "google.mail_url";         // full-mail scope
inline constexpr std::string_view gmail_rest_url = "gmail.rest_url";           // Gmail REST base
inline constexpr std::string_view microsoft_identity_url = "microsoft.identity_url";
inline constexpr std::string_view outlook_resource_url = "outlook.resource_url"; // IMAP/SMTP scopes
// A domain under the reserved "invalid" top-level domain, so no mail can ever reach it.
inline constexpr std::string_view proof_domain = "proof.domain";

// The environment variable of `key`.
std::string variable_name(std::string_view key);

// The value of `key`: the environment variable when set, else the file's line, else the default
// (empty for a key without one).
std::string value(std::string_view key);

// The provider preset of `provider` ("gmail", "gmail_password", "outlook", "icloud", "yahoo",
// "fastmail", "zoho") with its host names and ports taken from the settings "<name>.imap_host",
// "<name>.imap_port", "<name>.smtp_host" and "<name>.smtp_port" ("gmail_password" reads "gmail"'s).
// A port setting that is not a number from 1 to 65535 keeps the default port. None for any other
// provider, "imap" included.
std::optional<domain::server::Server> preset(std::string_view provider);

} // namespace corvella::accounts::settings
