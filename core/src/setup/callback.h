#pragma once
// The loopback end of a browser sign-in (RFC 8252 section 7.3): a listener on 127.0.0.1 that the
// provider's redirect reaches, the reading of the redirect's request line, and the three plain
// reply pages the browser is shown. The listener serves one connection at a time and never trusts
// what reaches it: anything that is not the expected redirect (another state, an icon request, a
// stale redirect) is answered "Requisicao invalida." and the wait goes on.

#include "base/outcome.h"
#include "net/transport.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace corvella::accounts::auth {

inline constexpr std::string_view denied_text = "autorização Google recusada pelo usuário";
inline constexpr std::string_view no_single_code_text = "callback OAuth sem código único";
inline constexpr std::string_view listener_failed_text = "callback local indisponível";

// What one request to the listener amounts to.
struct CallbackCode {
    std::string code;
    bool operator==(const CallbackCode&) const = default;
};
struct CallbackRefused {
    std::string text;
    bool operator==(const CallbackRefused&) const = default;
};
struct CallbackIgnored {
    bool operator==(const CallbackIgnored&) const = default;
};
using CallbackOutcome = std::variant<CallbackCode, CallbackRefused, CallbackIgnored>;

// The reading of a request line: exactly "GET", a target under "/oauth/callback?" and "HTTP/1.1";
// one "state" equal to `expected_state`; then an "error" refuses, and exactly one non-empty "code"
// is the answer.
CallbackOutcome callback_code(std::string_view request_line, std::string_view expected_state);

// The whole HTTP/1.1 reply the browser gets for `outcome`.
std::string reply_page(const CallbackOutcome& outcome);

struct ListenerWindows {
    net::Duration read;
    net::Duration write;
};

// Serves the listener until a request ends the wait: the code, or a refusal text. The caller
// bounds the wait and closes the listener.
asio::awaitable<Outcome<std::string>> wait_for_callback(asio::ip::tcp::acceptor& listener,
                                                        std::string expected_state, ListenerWindows windows);

// PKCE (RFC 7636, method S256): a 43-character verifier of 32 random bytes and its challenge.
struct Pkce {
    std::string verifier;
    std::string challenge;
};
Pkce make_pkce();
// The challenge of `verifier`: base64url without padding of its SHA-256 digest.
std::string pkce_challenge(std::string_view verifier);
// A fresh random state value.
std::string make_state();

} // namespace corvella::accounts::auth
