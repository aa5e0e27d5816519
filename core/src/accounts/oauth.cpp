/*
 * Reads the OAuth client settings of both providers and runs the token exchange. A refresh reads
 * the stored token, posts the grant, parses the answer, checks the scope for Google, stores a
 * replacement token if one came, and only then hands out the access token. That order matters: an
 * answer refused on the way leaves the keychain as it was. Parsing reports failures as a
 * `TokenError`, and the refresh reduces these to the codes that callers act on.
 */
#include "accounts/oauth.h"

#include "accounts/settings.h"
#include "base/json/reader.h"
#include "base/text/unicode.h"

#include <algorithm>

namespace corvella::accounts {
namespace {

// Google gives every OAuth client of the installed-application type this suffix.
constexpr std::string_view installed_client_suffix = ".apps.googleusercontent.com";
// Counts 5 for ".apps", 18 for ".googleusercontent" and 4 for ".com"; a slip that changes the
// length stops the build.
static_assert(installed_client_suffix.size() == 27);

// Trimmed so that a stray space or line end around a configured value does not break the suffix
// and length tests.
std::string trimmed_setting(std::string_view key) {
    return std::string(text::trim(settings::value(key)));
}

bool hex_or_hyphen(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

} // namespace

std::expected<DesktopClient, std::string> DesktopClient::from_build() {
    auto id = trimmed_setting(settings::google_client_id);
    auto secret = trimmed_setting(settings::google_client_secret);
    // The suffix test also turns down an empty id, and the secret must not be empty either, so a
    // half-filled configuration counts as none.
    if (!id.ends_with(installed_client_suffix) || secret.empty())
        return std::unexpected("google_not_configured");
    return DesktopClient{std::move(id), std::move(secret)};
}

// Client id "c" and address "a@b" give "c:a@b". Tokens belong to the client that obtained them, so
// another client id leads to another item.
std::string DesktopClient::credential_key(std::string_view address) const {
    return client_id + ":" + std::string(address);
}

OAuthClient DesktopClient::client() const {
    return OAuthClient{client_id, client_secret,
                       settings::value(settings::google_accounts_url) + "/o/oauth2/v2/auth",
                       settings::value(settings::google_token_url) + "/token", std::nullopt};
}

std::expected<MicrosoftClient, std::string> MicrosoftClient::from_build() {
    auto id = trimmed_setting(settings::microsoft_client_id);
    // 36 is the length of a hyphenated UUID, 32 hex digits and four hyphens. Length and alphabet
    // are checked, the places of the hyphens are not.
    if (id.size() != 36 || !std::all_of(id.begin(), id.end(), hex_or_hyphen))
        return std::unexpected("microsoft_not_configured");
    return MicrosoftClient{std::move(id)};
}

// The prefix keeps these items apart from the Google ones, whose key starts with the client id
// itself.
std::string MicrosoftClient::credential_key(std::string_view address) const {
    return "microsoft:" + client_id + ":" + std::string(address);
}

OAuthClient MicrosoftClient::client() const {
    const auto identity = settings::value(settings::microsoft_identity_url);
    // No secret is set, so `token_request` sends only the client id for Microsoft.
    return OAuthClient{client_id, std::nullopt, identity + "/common/oauth2/v2.0/authorize",
                       identity + "/common/oauth2/v2.0/token", std::nullopt};
}

namespace auth {

std::string mail_modify_scope() {
    return settings::value(settings::google_api_url) + "/auth/gmail.modify";
}

// The closing slash is part of Google's scope name. `validate_scope` compares whole strings, so
// without it a full grant would not be recognised.
std::string full_mail_scope() {
    return settings::value(settings::google_mail_url) + "/";
}

std::expected<TokenResponse, TokenError> read_token_answer(int status, std::string_view body) {
    const auto parsed = json::read_value(body);
    if (status < 200 || status > 299) {
        // RFC 6749 section 5.2: the error answer names its code in "error".
        if (parsed && parsed->is_object()) {
            const auto error = parsed->find("error");
            if (error != parsed->end() && error->is_string())
                return std::unexpected(TokenError{error->get<std::string>()});
        }
        // No readable code in the answer: the empty error ends as "refresh_failed" in a refresh,
        // never as an expired session.
        return std::unexpected(TokenError{});
    }
    if (!parsed || !parsed->is_object())
        return std::unexpected(TokenError{});
    const auto& answer = *parsed;
    TokenResponse token;
    const auto access = answer.find("access_token");
    // A success status is not enough: without a non-empty access token the whole answer counts as
    // failed.
    if (access == answer.end() || !access->is_string() || access->get_ref<const std::string&>().empty())
        return std::unexpected(TokenError{});
    token.access_token = access->get<std::string>();
    // A missing or null field is normal and means that the stored token stays in use. A value of
    // another type fails the answer.
    if (const auto refresh = answer.find("refresh_token"); refresh != answer.end() && !refresh->is_null()) {
        if (!refresh->is_string())
            return std::unexpected(TokenError{});
        // An empty token would replace a working one with nothing.
        if (!refresh->get_ref<const std::string&>().empty())
            token.refresh_token = refresh->get<std::string>();
    }
    // Absent and empty differ: without the field `token.scope` stays unset and passes
    // `validate_scope`, while an empty text gives an empty list, which is refused.
    if (const auto scope = answer.find("scope"); scope != answer.end() && !scope->is_null()) {
        if (!scope->is_string())
            return std::unexpected(TokenError{});
        std::vector<std::string> scopes;
        const auto& text = scope->get_ref<const std::string&>();
        std::size_t at = 0;
        while (at < text.size()) {
            // Splits at spaces and skips empty pieces. For "a  b" with two spaces: `at` 0 finds 1
            // and adds "a", `at` 2 finds 2 and adds nothing, `at` 3 finds none, so `end` is 4 and
            // "b" is added; `at` 5 ends the loop.
            const auto end = std::min(text.find(' ', at), text.size());
            if (end > at)
                scopes.emplace_back(text.substr(at, end - at));
            at = end + 1;
        }
        token.scope = std::move(scopes);
    }
    // Optional and lenient: an id token of another type is ignored, where a wrong refresh token or
    // scope fails the answer.
    if (const auto id = answer.find("id_token"); id != answer.end() && id->is_string())
        token.id_token = id->get<std::string>();
    return token;
}

asio::awaitable<std::expected<TokenResponse, TokenError>>
token_request(net::HttpClient http, OAuthClient client,
              std::vector<std::pair<std::string, std::string>> grant) {
    grant.emplace_back("client_id", client.client_id);
    if (client.client_secret)
        grant.emplace_back("client_secret", *client.client_secret);
    net::HttpRequest request;
    request.method = "POST";
    request.url = client.token_endpoint;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.body = net::form_encode(grant);
    // Caps how much of the answer is accepted, since a token answer is small.
    request.body_limit = token_answer_limit;
    auto answer = co_await http.send(std::move(request));
    // A transport failure carries no OAuth code, so it cannot be mistaken for a refused token.
    if (!answer)
        co_return std::unexpected(TokenError{});
    co_return read_token_answer(answer->status, answer->body);
}

std::expected<void, std::string> validate_scope(const std::optional<std::vector<std::string>>& scopes) {
    // RFC 6749 lets a server leave the scope out when it equals the one requested, so a missing
    // list is accepted.
    if (!scopes)
        return {};
    const auto full = full_mail_scope();
    const auto modify = mail_modify_scope();
    // One match is enough, and further scopes in the list do no harm.
    for (const auto& s : *scopes)
        if (s == full || s == modify)
            return {};
    return std::unexpected("scope_denied");
}

namespace {

asio::awaitable<std::expected<std::string, std::string>> refresh_with(OAuthClient client, std::string key,
                                                                      bool check_scope, keychain::Store store,
                                                                      net::Settings network) {
    // `key` is passed as a copy because the write at the end may need it again.
    auto stored = co_await keychain::read(store, key);
    if (!stored)
        co_return std::unexpected(stored.error());
    auto http = net::http_client(network);
    if (!http)
        co_return std::unexpected(http.error());
    std::vector<std::pair<std::string, std::string>> grant;
    grant.emplace_back("grant_type", "refresh_token");
    grant.emplace_back("refresh_token", std::move(*stored));
    auto token = co_await token_request(*http, std::move(client), std::move(grant));
    if (!token) {
        // "invalid_grant" is the code for an expired or revoked refresh token. Just this one asks
        // for a new sign-in; the rest become "refresh_failed".
        if (token.error().oauth_error == "invalid_grant")
            co_return std::unexpected("session_expired");
        co_return std::unexpected("refresh_failed");
    }
    if (check_scope) {
        if (auto allowed = validate_scope(token->scope); !allowed)
            co_return std::unexpected(allowed.error());
    }
    // Some servers replace the refresh token on use and may stop accepting the old one. A failed
    // write therefore fails the refresh, instead of handing out an access token while the keychain
    // still holds the old refresh token.
    if (token->refresh_token) {
        if (auto kept = co_await keychain::write(store, std::move(key), std::move(*token->refresh_token));
            !kept)
            co_return std::unexpected(kept.error());
    }
    co_return std::move(token->access_token);
}

} // namespace

asio::awaitable<std::expected<std::string, std::string>>
refresh(DesktopClient client, std::string address, keychain::Store store, net::Settings network) {
    auto key = client.credential_key(address);
    // `true` turns on the scope check, which knows only Google's two mail scopes.
    co_return co_await refresh_with(client.client(), std::move(key), true, std::move(store),
                                    std::move(network));
}

asio::awaitable<std::expected<std::string, std::string>>
refresh(MicrosoftClient client, std::string address, keychain::Store store, net::Settings network) {
    auto key = client.credential_key(address);
    // The scope check is off here: it would refuse any Microsoft answer that lists its scopes, as
    // none of them equals a Google one.
    co_return co_await refresh_with(client.client(), std::move(key), false, std::move(store),
                                    std::move(network));
}

} // namespace auth
} // namespace corvella::accounts
