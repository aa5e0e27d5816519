#pragma once

#include "imap/response.h"
#include "net/transport.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <cstdint>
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
// A session belongs to one task at a time, and that task runs on a strand (or a one-thread
// context): every deadline cancels socket operations from the same executor.
namespace corvella::imap::session {

enum class Failure {
    unusable, // an earlier command was abandoned or failed midway; nothing was sent
    argument, // the client refused an argument (a line break in a quoted string); nothing was sent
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

class Session {
public:
    // Takes a connected TCP socket; nothing is sent until `handshake`.
    Session(asio::ip::tcp::socket socket, asio::ssl::context context, net::Settings settings);
    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    ~Session();

    // TLS handshake with SNI set to `host` (unless it is an address literal).
    asio::awaitable<Result<void>> handshake(std::string host);

    // Writes "<tag> <text>" CRLF and marks a command in flight; answers the tag.
    asio::awaitable<Result<std::string>> begin(std::string text);
    // Writes one raw line (a continuation answer, DONE) followed by CRLF.
    asio::awaitable<Result<void>> write_line(std::string line);
    // Reads the next complete response.
    asio::awaitable<Result<response::Response>> read();
    // The tagged completion of the command in flight has been read: the session is clean again.
    void complete() { in_flight_ = false; }

    // One plain command: writes it, hands untagged responses to `on_untagged`, skips completions of
    // other tags, and answers its tagged completion, whatever its status.
    asio::awaitable<Result<response::StatusResponse>> run(std::string text, Untagged on_untagged);
    // As `run`, failing with `refused` unless the completion is OK.
    asio::awaitable<Result<void>> run_ok(std::string text, Untagged on_untagged = {});

    bool usable() const { return !broken_ && !in_flight_; }
    const net::Settings& settings() const { return settings_; }
    // Closes the socket without LOGOUT.
    void close();

private:
    Result<void> poison(Failure f);

    struct State;
    std::unique_ptr<State> state_;
    net::Settings settings_;
    std::uint32_t next_tag_ = 1;
    bool broken_ = false;
    bool in_flight_ = false;
};

} // namespace corvella::imap::session

namespace corvella::imap {
using Session = session::Session;
}
