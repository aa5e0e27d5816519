#pragma once

#include "imap/command.h"
#include "imap/response.h"
#include "net/transport.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>

// The IMAP client's session: one TLS connection, tagged commands written one at a time, and
// responses read one by one through the response reader (RFC 3501 sections 2.2 and 5.5).
//
// A session that was left in the middle of a command (a time-out abandoned it, the connection
// failed, or the server sent something unreadable) may still have that command's answers on the
// wire. It is then unusable: every later command fails at once without writing anything, so no
// caller ever reads message bytes as protocol responses. A tagged NO or BAD read to its end leaves
// the session usable.
//
// An `Exchange` stands for the command in flight: written, its tagged completion not yet read
// (RFC 3501 section 2.2.2). It is the only way to read a command's answers, and destroying it
// before `complete` (a deadline won, an error returned early, a coroutine dropped) is what
// abandons the command: the session becomes unusable then, whatever the reason.
//
// Commands are built from typed parts (imap/command.h). The session writes them, and it is the
// one place that refuses CR, LF and NUL in command text (and NUL in literals): nothing else can
// end a command early and start one of a text's choosing. Literals wait for the server's "+"
// unless the server announced LITERAL+ (or LITERAL- for small ones, RFC 7888) in its latest
// capability list, which the session notes from every CAPABILITY answer and response code it
// reads inside an exchange.
//
// A session belongs to one task at a time, and that task runs on a strand (or a one-thread
// context): every deadline cancels socket operations from the same executor. It stays in place
// (is not moved) while an exchange is in flight.
namespace corvella::imap::session {

enum class Failure {
    unusable, // an earlier command was abandoned or failed midway; nothing was sent
    argument, // the client refused an argument (a refused part, a line break in a name); nothing was sent
    closed,   // the server closed the connection
    io,       // a read or write failed (or was cancelled)
    parse,    // a response could not be framed or parsed
    protocol, // an answer that makes no sense here (a continuation request to a plain command)
    refused,  // a tagged NO or BAD (the session stays usable)
};

template <typename T> using Result = std::expected<T, Failure>;

// Called with every untagged response of a command; answering false abandons the command (the
// session then becomes unusable, since the rest of its answer is still unread).
using Untagged = std::function<bool(response::Response&)>;

class Session;

// Never outlives its session; moving it hands the command over, and the moved-from one is inert.
class Exchange {
public:
    Exchange(Exchange&& other) noexcept;
    Exchange& operator=(Exchange&&) = delete;
    ~Exchange();

    const std::string& tag() const { return tag_; }
    // Reads the next response of the session; answers the server sent while the command was
    // still being written come first.
    asio::awaitable<Result<response::Response>> read();
    // Writes one line followed by CRLF: a continuation answer (RFC 3501 section 7.5), or IDLE's
    // DONE (RFC 2177).
    asio::awaitable<Result<void>> write_line(std::string line);
    // The tagged completion has been read: the session is clean again.
    void complete();

private:
    friend class Session;
    Exchange(Session& session, std::string tag) : session_(&session), tag_(std::move(tag)) {}

    Session* session_; // none once moved from
    std::string tag_;
    std::deque<response::Response> early_;
    bool completed_ = false;
};

class Session {
public:
    // Takes a connected TCP socket; nothing is sent until `handshake`.
    Session(asio::ip::tcp::socket socket, asio::ssl::context context, net::Settings settings);
    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    ~Session();

    // TLS handshake with SNI set to `host` (unless it is an address literal).
    asio::awaitable<Result<void>> handshake(std::string host);

    // Writes "<tag> " and `command` and CRLF, each synchronising literal after the server's "+";
    // answers the exchange now in flight. A refused part, or CR, LF or NUL where they cannot go,
    // fails with `argument` before anything is written. A server that answers a literal header
    // with its tagged completion ends the writing; the exchange reads that completion next.
    asio::awaitable<Result<Exchange>> begin(Command command);
    // Reads the next complete response. Outside an exchange, only the greeting is read this way.
    asio::awaitable<Result<response::Response>> read();
    // Notes the literal forms a CAPABILITY answer or a "[CAPABILITY ...]" code allows; others are
    // ignored. Exchanges do it themselves; the greeting is the caller's to hand in.
    void note_capabilities(const response::Response& r);
    // How the next literal is announced, for a literal of `size` bytes.
    Literals literals_for(std::size_t size) const;

    // One plain command: writes it, hands untagged responses to `on_untagged`, skips completions of
    // other tags, and answers its tagged completion, whatever its status.
    asio::awaitable<Result<response::StatusResponse>> run(Command command, Untagged on_untagged);
    // As `run`, failing with `refused` unless the completion is OK.
    asio::awaitable<Result<void>> run_ok(Command command, Untagged on_untagged = {});

    bool usable() const { return !broken_ && !in_flight_; }
    const net::Settings& settings() const { return settings_; }
    // Closes the socket without LOGOUT.
    void close();

private:
    friend class Exchange;
    Result<void> poison(Failure f);
    // Writes `bytes` as they are; `begin` and `Exchange::write_line` checked them just before.
    asio::awaitable<Result<void>> write(std::string bytes);
    // Writes an untagged BYE's text to the log, unless it answers LOGOUT.
    void note_farewell(const response::Response& r) const;
    // `read`, noting capabilities on the way.
    asio::awaitable<Result<response::Response>> receive();

    struct State;
    std::unique_ptr<State> state_;
    net::Settings settings_;
    std::uint32_t next_tag_ = 1;
    bool broken_ = false;
    bool in_flight_ = false;
    // Largest literal the server takes without a "+" first: 0, 4096 (LITERAL-) or any (LITERAL+).
    std::size_t non_synchronising_limit_ = 0;
};

} // namespace corvella::imap::session

namespace corvella::imap {
using Session = session::Session;
using Exchange = session::Exchange;
} // namespace corvella::imap
