#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// What the IMAP, SMTP and HTTPS clients share: their time limits, the TLS client set-up, the TCP dial and
// the deadline race that every network step runs under.
namespace corvella::net {

using Duration = std::chrono::steady_clock::duration;

// Every time limit of the mail protocols, in one place so tests can shrink them to milliseconds.
struct Limits {
    Duration network = std::chrono::seconds(30);      // each IMAP connection step and each command
    Duration download = std::chrono::seconds(180);    // downloading one message part
    Duration idle = std::chrono::seconds(540);        // server silence tolerated during IDLE
    Duration smtp_connect = std::chrono::seconds(30); // TCP, TLS (implicit), greeting and EHLO
    Duration smtp_tcp_connect = std::chrono::seconds(30);
    Duration smtp_starttls = std::chrono::seconds(30);
    Duration smtp_sign_in = std::chrono::seconds(30);
    Duration smtp_transaction = std::chrono::seconds(120); // MAIL FROM to the final reply
    Duration smtp_quit = std::chrono::seconds(5);
    Duration http = std::chrono::seconds(30);        // one whole HTTPS request, connection to last byte
    Duration gmail_send = std::chrono::seconds(120); // the one Gmail REST send request, made once
};

struct Settings {
    Limits limits;
    // When set, the only trusted root (a PEM file) in place of the system's; tests point it at
    // their throw-away CA. A file that cannot be loaded makes every TLS set-up fail.
    std::optional<std::string> ca_file;
};

// A TLS client context for `host`: TLS 1.2 at least, the peer's chain checked against the system
// roots (or `settings.ca_file`) and its name checked against `host`. None when it cannot be built.
std::optional<asio::ssl::context> client_context(const std::string& host, const Settings& settings);

// After a TLS handshake with `host` failed: when the server's certificate was refused, one line of
// the log says so, why (OpenSSL's reason, or the name it does not cover) and what names the
// certificate was issued for; the code shown on screen cannot carry them. `protocol` opens the
// line ("IMAP", "SMTP"). Nothing when the certificate was not the reason.
void note_refused_certificate(std::string_view protocol, const std::string& host, SSL* ssl);

// Resolves `host` and tries each address in resolution order until one connects. The socket is
// close-on-exec from its first instant (open_socket).
asio::awaitable<std::expected<asio::ip::tcp::socket, std::error_code>> connect_tcp(std::string host,
                                                                                   std::uint16_t port);

// Asio opens sockets with a plain socket(2) and accepts with a plain accept(2): such a descriptor
// passes into every program the application starts (the PDF reader, whatever xdg-open runs), with
// the live mail connection on it. These open and accept with SOCK_CLOEXEC, atomically, so that a
// program started by another thread at the same moment cannot inherit one either.
std::error_code open_socket(asio::ip::tcp::socket& socket, const asio::ip::tcp& protocol);
// The listener is also made non-blocking, so that accept_socket never waits outside the reactor.
std::error_code open_listener(asio::ip::tcp::acceptor& listener, const asio::ip::tcp& protocol);
// Waits for the next connection on `listener` and hands it over as a close-on-exec socket.
asio::awaitable<std::error_code> accept_socket(asio::ip::tcp::acceptor& listener,
                                               asio::ip::tcp::socket& socket);

namespace detail {
// The race itself, for an operation with no result: true when `op` finished before the timer.
// Compiled once, here: asio's race operators, built per result type, made most of the code of
// every file that waits on the network.
asio::awaitable<bool> finished_within(Duration limit, asio::awaitable<void> op);
template <typename T> asio::awaitable<void> kept_in(std::optional<T>& result, asio::awaitable<T> op) {
    result.emplace(co_await std::move(op));
}
} // namespace detail

// Races `op` against a timer of `limit`, started when this is first awaited. None when the timer
// won; `op` is then cancelled where it stands, and what it answers to the cancellation is dropped.
// `op` must report its failures as values: a throwing `op` would make the race wait for the timer.
// Both sides run on the awaiting coroutine's executor, so on a multi-threaded context that executor
// must be a strand: the timer's cancellation then never races the socket operation it cancels.
template <typename T> asio::awaitable<std::optional<T>> within(Duration limit, asio::awaitable<T> op) {
    std::optional<T> result;
    if (!co_await detail::finished_within(limit, detail::kept_in(result, std::move(op))))
        co_return std::nullopt;
    co_return std::move(result);
}

// RFC 4648 Base64, standard alphabet with padding.
std::string encode_base64(std::string_view bytes);
// Strict decoding: none on a wrong length, a character outside the alphabet or misplaced padding.
std::optional<std::string> decode_base64(std::string_view text);

} // namespace corvella::net
