#pragma once

#include "domain/server.h"
#include "imap/session.h"
#include "net/transport.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Opening IMAP sessions (TLS from the first byte, then LOGIN or AUTHENTICATE XOAUTH2), the LOGIN
// refusal reading, the bare-address check and Gmail's identifier fetch. Every failure is one fixed
// text; the server's own words and the I/O causes are dropped where the text is chosen.
namespace corvella::imap {

inline constexpr std::string_view timeout_text = "tempo limite de rede; nenhuma tentativa automática";
inline constexpr std::string_view invalid_address_text =
    "informe um endereço de e-mail válido, sem nome de exibição";

// Connects and authenticates: TCP to the IMAP host and port, TLS with SNI and host-name check, the
// greeting, then LOGIN (password) or AUTHENTICATE XOAUTH2 (access token). Each network step is
// bounded by `settings.limits.network`. The caller owns the session.
asio::awaitable<std::expected<Session, std::string>> connect(domain::server::Login login,
                                                             net::Settings settings = {});

// A LOGIN refusal text ("[CODE arguments] text", as the server sent it) to "password_rejected" or
// "imap_disabled"; a temporary refusal of RFC 5530 (UNAVAILABLE, INUSE, LIMIT, SERVERBUG) gives the
// retryable "autenticação IMAP falhou" instead.
std::string login_refusal(std::string_view text);

// Nothing when `text` is a bare e-mail address; otherwise `invalid_address_text`.
std::expected<void, std::string> validate_address(std::string_view text);

// The bare-address grammar the SMTP client uses: a local part (dot-atom or quoted string) and a
// domain (dotted labels or an address literal), split at the last "@". UTF-8 is allowed (RFC 6531).
bool is_bare_address(std::string_view text);

// Gmail's identifiers of one UID (X-GM-EXT-1).
struct ThreadRecord {
    std::uint32_t uid = 0;
    std::optional<std::uint64_t> gmail_message_id;
    std::optional<std::uint64_t> thread_id;
    bool draft = false; // "\Draft" among X-GM-LABELS

    bool operator==(const ThreadRecord&) const = default;
};

// UID FETCH of `items` (FETCH item names, sent as a parenthesised list) for at most 100 UIDs;
// records in the order the server answered.
asio::awaitable<std::expected<std::vector<ThreadRecord>, std::string>>
gmail_ids(Session& session, std::vector<std::uint32_t> uids, std::vector<std::string> items);
// At most 20 UIDs, items "(UID X-GM-THRID)".
asio::awaitable<std::expected<std::vector<ThreadRecord>, std::string>>
thread_ids(Session& session, std::vector<std::uint32_t> uids);
// Items "(UID X-GM-MSGID X-GM-THRID X-GM-LABELS)".
asio::awaitable<std::expected<std::vector<ThreadRecord>, std::string>>
message_ids(Session& session, std::vector<std::uint32_t> uids);

// RFC 2177 IDLE: waits up to `silence` for the server to report anything (new or expunged mail,
// flag changes), then sends DONE and reads the completion. Answers whether something was reported.
// The commands' own steps are bounded by the network limit.
asio::awaitable<session::Result<bool>> idle(Session& session, net::Duration silence);

} // namespace corvella::imap
