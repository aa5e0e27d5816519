#pragma once
// The OAuth clients of Google (installed application: identifier and secret) and Microsoft
// (public client: application identifier only), built afresh from the settings on every use and
// never cached; the Google scope check; and the refresh of an access token with the rotation of
// the stored refresh token. Nothing here keeps state between calls: the keychain item of an
// account is the only thing a refresh may change, and only after the provider's success.

#include "accounts/keychain.h"
#include "net/http_client.h"

#include <asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::accounts {

// One provider's OAuth client. Client authentication travels in the request body: every token
// request carries "client_id" and, when there is one, "client_secret". The sign-in run adds its
// own redirect address.
struct OAuthClient {
    std::string client_id;
    std::optional<std::string> client_secret;
    std::string authorization_endpoint;
    std::string token_endpoint;
    std::optional<std::string> redirect;
};

// Google's client settings: both texts trimmed of Unicode white space.
struct DesktopClient {
    std::string client_id;
    std::string client_secret;

    // Configured when the trimmed identifier ends with Google's 27-byte suffix of
    // installed-application clients and the trimmed secret is not empty; else
    // "google_not_configured".
    static std::expected<DesktopClient, std::string> from_build();
    static bool configured() { return from_build().has_value(); }
    // The keychain key of an account: "{client_id}:{address}", the address exactly as passed.
    std::string credential_key(std::string_view address) const;
    OAuthClient client() const;
};

// Microsoft's client settings: the application identifier trimmed of Unicode white space.
struct MicrosoftClient {
    std::string client_id;

    // Configured when the trimmed text is exactly 36 bytes, each an ASCII hexadecimal digit or "-"
    // (wherever the hyphens stand); else "microsoft_not_configured".
    static std::expected<MicrosoftClient, std::string> from_build();
    static bool configured() { return from_build().has_value(); }
    // "microsoft:{client_id}:{address}", the address exactly as passed.
    std::string credential_key(std::string_view address) const;
    OAuthClient client() const;
};

namespace auth {

// Token answers are read under this cap; a longer one is unreadable.
inline constexpr std::size_t token_answer_limit = 64 * 1024;

// The scopes Google may grant for mail: the mail-modify scope (requested) and the full-mail scope
// (accepted). Their host parts are settings.
std::string mail_modify_scope();
std::string full_mail_scope();

// The members of a token answer that the engine reads.
struct TokenResponse {
    std::string access_token;                      // never empty
    std::optional<std::string> refresh_token;      // present and not empty
    std::optional<std::vector<std::string>> scope; // none: the answer had no "scope"
    std::optional<std::string> id_token;
};

// Why a token request failed: the provider's OAuth error code (RFC 6749 section 5.2) when it
// answered one, else nothing (transport, time-out, redirect, unreadable answer).
struct TokenError {
    std::optional<std::string> oauth_error;
};

// A 2xx JSON answer with a non-empty "access_token"; a "refresh_token" or "scope" of another type
// makes the answer unreadable.
std::expected<TokenResponse, TokenError> read_token_answer(int status, std::string_view body);

// POSTs `grant` and the client's own authentication as a form to the client's token endpoint.
asio::awaitable<std::expected<TokenResponse, TokenError>>
token_request(net::HttpClient http, OAuthClient client,
              std::vector<std::pair<std::string, std::string>> grant);

// No scope list passes; an empty list, or one without the full-mail or the mail-modify scope,
// gives "scope_denied".
std::expected<void, std::string> validate_scope(const std::optional<std::vector<std::string>>& scopes);

// A fresh access token for the account `address`, from its stored refresh token: "session_expired"
// when the provider refuses the refresh token (invalid_grant), "refresh_failed" for every other
// failure of the request, "credential_unavailable" when the keychain fails, "cliente HTTPS
// indisponível" when no HTTPS client can be built. Google's answer must pass `validate_scope`
// ("scope_denied"). A rotated refresh token replaces the stored one.
asio::awaitable<std::expected<std::string, std::string>>
refresh(DesktopClient client, std::string address, keychain::Store store, net::Settings network = {});
asio::awaitable<std::expected<std::string, std::string>>
refresh(MicrosoftClient client, std::string address, keychain::Store store, net::Settings network = {});

} // namespace auth
} // namespace corvella::accounts
