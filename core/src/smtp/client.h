#pragma once

#include "domain/server.h"
#include "net/transport.h"

#include <asio/awaitable.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The SMTP road of outgoing mail: opening an authenticated submission connection (RFC 6409) with
// TLS from the first byte or STARTTLS (RFC 3207), AUTH XOAUTH2, PLAIN or LOGIN (RFC 4954), one
// mail transaction with dot-stuffing (RFC 5321 section 4.5.2), and the three-way outcome that the
// send queue acts on. Every stage has its own limit; nothing is retried here, and no server text
// leaves except the success text.
namespace corvella::smtp {

// The connection was not opened. `refused`: the server answered the authentication with a
// permanent (5xx) reply, so trying again with the same secret cannot help.
struct OpenFailure {
    bool refused = false;
};

// An open, authenticated SMTP connection, under TLS, with the server's EHLO keywords known.
// Dropping it closes the socket without QUIT.
class SmtpConnection {
public:
    struct State;
    explicit SmtpConnection(std::unique_ptr<State> state);
    SmtpConnection(SmtpConnection&&) noexcept;
    SmtpConnection& operator=(SmtpConnection&&) noexcept;
    ~SmtpConnection();

    // EHLO keywords, upper-cased ("STARTTLS", "SMTPUTF8", "8BITMIME", "AUTH", ...).
    const std::set<std::string>& extensions() const;
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// Connects to the login's SMTP server and signs in, each stage under its own limit.
asio::awaitable<std::expected<SmtpConnection, OpenFailure>> open_smtp(domain::server::Login login,
                                                                      net::Settings settings = {});
// The same operation under the name the delivery driver uses.
inline asio::awaitable<std::expected<SmtpConnection, OpenFailure>> connect_smtp(domain::server::Login login,
                                                                                net::Settings settings = {}) {
    return open_smtp(std::move(login), std::move(settings));
}

struct Envelope {
    std::optional<std::string> sender; // MAIL FROM; none sends the null reverse path
    std::vector<std::string> recipients;
};

struct OutgoingMessage {
    Envelope envelope;
    std::string bytes;                    // the composed message, sent unchanged after DATA
    std::optional<std::string> thread_id; // Gmail thread of the conversation (REST road only)
};

// The failure of one delivery attempt.
struct SendFailure {
    enum class Kind {
        failed,    // the server took part and refused ("rejected", "temporary", "invalid", "auth_failed")
        retry,     // nothing reached the server; safe to try again
        uncertain, // the transaction was under way; the server may have accepted ("no_confirmation",
                   // "timeout")
    };
    Kind kind = Kind::retry;
    std::string code;

    bool operator==(const SendFailure&) const = default;
};

// The Gmail REST raw send, for accounts that send through the REST interface. Supplied by the
// Gmail REST client; without one such accounts get `SendFailure::Kind::retry`.
using RestSend = std::function<asio::awaitable<std::expected<std::string, SendFailure>>(
    const domain::server::Login&, const OutgoingMessage&)>;

// Delivers one message; the success text is the first line of the server's final reply (at most
// 200 characters, "OK" when empty).
asio::awaitable<std::expected<std::string, SendFailure>> send_message(domain::server::Login login,
                                                                      OutgoingMessage message,
                                                                      net::Settings settings = {},
                                                                      RestSend rest_send = {});

// Connects, signs in and quits: nothing, "smtp_rejected" or "smtp_unreachable".
asio::awaitable<std::expected<void, std::string>> check_smtp(domain::server::Login login,
                                                             net::Settings settings = {});

} // namespace corvella::smtp
