#include "imap/session.h"

#include "base/log.h"

#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <openssl/ssl.h>
#include <utility>

namespace corvella::imap::session {

struct Session::State {
    State(asio::ip::tcp::socket socket, asio::ssl::context ctx)
        : context(std::move(ctx)), stream(std::move(socket), context) {}

    asio::ssl::context context; // outlives the stream that borrows it
    asio::ssl::stream<asio::ip::tcp::socket> stream;
    std::string buffer;       // bytes read and not yet handed out
    std::size_t consumed = 0; // of `buffer`
    response::Framer framer;  // how far the response at `consumed` has been framed
    std::string host;         // as dialled, for the log
    bool logging_out = false; // a BYE is then the expected answer, not a reason to note
};

Session::Session(asio::ip::tcp::socket socket, asio::ssl::context context, net::Settings settings)
    : state_(std::make_unique<State>(std::move(socket), std::move(context))), settings_(std::move(settings)) {
}
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

Result<void> Session::poison(Failure f) {
    if (f != Failure::refused && f != Failure::argument && f != Failure::unusable)
        broken_ = true;
    return std::unexpected(f);
}

void Session::close() {
    broken_ = true;
    if (!state_)
        return;
    std::error_code ignored;
    state_->stream.lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    state_->stream.lowest_layer().close(ignored);
}

asio::awaitable<Result<void>> Session::handshake(std::string host) {
    state_->host = host;
    std::error_code ec;
    asio::ip::make_address(host, ec);
    if (ec) // RFC 6066: SNI carries host names only, never address literals
        SSL_set_tlsext_host_name(state_->stream.native_handle(), host.c_str());
    ec.clear();
    co_await state_->stream.async_handshake(asio::ssl::stream_base::client,
                                            asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        net::note_refused_certificate("IMAP", host, state_->stream.native_handle());
        co_return poison(Failure::io);
    }
    co_return Result<void>{};
}

namespace {

// Answers the server sends while a command waits for its "+" are kept for the exchange to read;
// a server that sends more than this before answering a literal header is not waited for.
constexpr std::size_t max_early_answers = 1000;

// CR and LF would end the command early and start another one of the text's choosing; a NUL is
// not a CHAR at all (RFC 3501 section 9).
bool one_line(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool writable(const Command& command) {
    for (const auto& segment : command.segments()) {
        const bool clean = segment.kind == Segment::Kind::text
                               ? one_line(segment.bytes)
                               : segment.bytes.find('\0') == std::string::npos;
        if (!clean)
            return false;
    }
    return true;
}

} // namespace

Exchange::Exchange(Exchange&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)), tag_(std::move(other.tag_)),
      early_(std::move(other.early_)), completed_(other.completed_) {}

Exchange::~Exchange() {
    // Abandoned midway: the rest of the answer may still be on the wire.
    if (session_ && !completed_)
        session_->broken_ = true;
}

asio::awaitable<Result<response::Response>> Exchange::read() {
    if (!session_)
        co_return std::unexpected(Failure::unusable);
    if (!early_.empty()) {
        auto r = std::move(early_.front());
        early_.pop_front();
        co_return r;
    }
    co_return co_await session_->receive();
}

asio::awaitable<Result<void>> Exchange::write_line(std::string line) {
    if (!session_)
        co_return std::unexpected(Failure::unusable);
    if (!one_line(line))
        co_return std::unexpected(Failure::argument);
    co_return co_await session_->write(std::move(line) + "\r\n");
}

void Exchange::complete() {
    if (!session_ || completed_)
        return;
    completed_ = true;
    session_->in_flight_ = false;
}

void Session::note_capabilities(const response::Response& r) {
    std::vector<std::string> names;
    if (const auto* c = std::get_if<response::Capability>(&r)) {
        names = c->names;
    } else if (const auto* s = std::get_if<response::StatusResponse>(&r);
               s && s->code && s->code->name == "CAPABILITY") {
        std::string_view rest = s->code->arguments;
        while (!rest.empty()) {
            const auto space = rest.find(' ');
            if (space != 0)
                names.emplace_back(rest.substr(0, space));
            if (space == std::string_view::npos)
                break;
            rest.remove_prefix(space + 1);
        }
    } else {
        return;
    }
    non_synchronising_limit_ = 0;
    for (const auto& name : names) {
        if (response::iequals(name, "LITERAL+"))
            non_synchronising_limit_ = SIZE_MAX;
        else if (response::iequals(name, "LITERAL-") && non_synchronising_limit_ == 0)
            non_synchronising_limit_ = 4096; // RFC 7888 section 5
    }
}

Literals Session::literals_for(std::size_t size) const {
    return size <= non_synchronising_limit_ ? Literals::non_synchronising : Literals::synchronising;
}

asio::awaitable<Result<Exchange>> Session::begin(Command command) {
    if (!usable())
        co_return std::unexpected(Failure::unusable);
    if (command.refused() || !writable(command))
        co_return std::unexpected(Failure::argument);
    Exchange exchange(*this, "C" + std::to_string(next_tag_++));
    in_flight_ = true;
    state_->logging_out =
        !command.segments().empty() && command.segments().front().bytes.starts_with("LOGOUT");
    std::string out = exchange.tag() + " ";
    for (const auto& segment : command.segments()) {
        if (segment.kind == Segment::Kind::text) {
            out += segment.bytes;
            continue;
        }
        const auto literals = literals_for(segment.bytes.size());
        const bool waits = literals == Literals::synchronising;
        out += literal_header(segment.bytes.size(), literals);
        if (waits) {
            if (auto written = co_await write(std::exchange(out, {})); !written)
                co_return std::unexpected(written.error());
            // RFC 3501 section 7.5: "+" to go on, or the command's tagged completion instead.
            while (true) {
                auto r = co_await receive();
                if (!r)
                    co_return std::unexpected(r.error());
                if (std::holds_alternative<response::Continuation>(*r))
                    break;
                const auto* status = std::get_if<response::StatusResponse>(&*r);
                const bool ended = status && status->tag == exchange.tag();
                if (exchange.early_.size() == max_early_answers)
                    co_return std::unexpected(poison(Failure::protocol).error());
                exchange.early_.push_back(std::move(*r));
                if (ended)
                    co_return std::move(exchange);
            }
        }
        out += segment.bytes;
    }
    if (auto written = co_await write(out + "\r\n"); !written)
        co_return std::unexpected(written.error());
    co_return std::move(exchange);
}

asio::awaitable<Result<void>> Session::write(std::string bytes) {
    if (broken_)
        co_return std::unexpected(Failure::unusable);
    std::error_code ec;
    co_await asio::async_write(state_->stream, asio::buffer(bytes),
                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
        co_return poison(Failure::io);
    co_return Result<void>{};
}

asio::awaitable<Result<response::Response>> Session::receive() {
    auto r = co_await read();
    if (r)
        note_capabilities(*r);
    co_return r;
}

// RFC 3501 section 7.1.5: a BYE says why the server is closing, in words the error code shown to
// the user cannot carry ("Fatal error: couldn't create proc directory"); the log keeps them.
void Session::note_farewell(const response::Response& r) const {
    const auto* status = std::get_if<response::StatusResponse>(&r);
    if (status == nullptr || status->tag || status->status != response::Status::bye || state_->logging_out)
        return;
    constexpr std::size_t most = 300;
    const std::string_view text = std::string_view(status->text).substr(0, most);
    log::write("IMAP " + state_->host + ": o servidor encerrou a sessão: " + std::string(text));
}

asio::awaitable<Result<response::Response>> Session::read() {
    if (broken_)
        co_return std::unexpected(Failure::unusable);
    auto& s = *state_;
    while (true) {
        const std::string_view pending = std::string_view(s.buffer).substr(s.consumed);
        const auto framed = s.framer.frame(pending);
        if (!framed)
            co_return std::unexpected(poison(Failure::parse).error());
        if (framed->length > 0) {
            auto parsed = response::parse(pending.substr(0, framed->length));
            s.consumed += framed->length;
            s.framer.reset();
            if (s.consumed == s.buffer.size()) {
                // The room of a large response is given back rather than kept for the session.
                if (s.buffer.capacity() > 1024 * 1024)
                    s.buffer = std::string();
                s.buffer.clear();
                s.consumed = 0;
            }
            if (!parsed)
                co_return std::unexpected(poison(Failure::parse).error());
            note_farewell(*parsed);
            co_return std::move(*parsed);
        }
        // The framer's offsets are from the response's first byte, which stays first here.
        const std::size_t line_start = framed->line_start;
        if (s.consumed > 0) {
            s.buffer.erase(0, s.consumed);
            s.consumed = 0;
        }
        // A literal announced and not yet here: its room is taken at once rather than by doubling
        // (which would leave up to twice the response's bytes allocated).
        if (line_start > s.buffer.capacity())
            s.buffer.reserve(line_start + 64 * 1024);
        // A cancelled read loses no bytes: whatever had arrived is already in `buffer`.
        char chunk[16384];
        std::error_code ec;
        auto n = co_await s.stream.async_read_some(asio::buffer(chunk),
                                                   asio::redirect_error(asio::use_awaitable, ec));
        s.buffer.append(chunk, n);
        // A response can only complete with a line feed: without one in this chunk, there is
        // nothing new for the framer to find.
        // The line limit is checked as the bytes arrive, so a server that never ends its line
        // gets no more than max_line of our memory before framing refuses it.
        const auto line_too_long = [&] {
            return (s.buffer.size() > line_start && s.buffer.size() - line_start > response::max_line) ||
                   s.buffer.size() > response::max_response;
        };
        while (!ec && std::string_view(chunk, n).find('\n') == std::string_view::npos && !line_too_long()) {
            n = co_await s.stream.async_read_some(asio::buffer(chunk),
                                                  asio::redirect_error(asio::use_awaitable, ec));
            s.buffer.append(chunk, n);
        }
        if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
            co_return std::unexpected(poison(Failure::closed).error());
        // Cancelled (a deadline won): nothing was lost, so the stream itself is intact. A command
        // that was waiting here stays in flight, which keeps the session unusable.
        if (ec == asio::error::operation_aborted)
            co_return std::unexpected(Failure::io);
        if (ec)
            co_return std::unexpected(poison(Failure::io).error());
    }
}

asio::awaitable<Result<response::StatusResponse>> Session::run(Command command, Untagged on_untagged) {
    auto exchange = co_await begin(std::move(command));
    if (!exchange)
        co_return std::unexpected(exchange.error());
    while (true) {
        auto r = co_await exchange->read();
        if (!r)
            co_return std::unexpected(r.error());
        if (auto* status = std::get_if<response::StatusResponse>(&*r); status && status->tag) {
            if (*status->tag != exchange->tag())
                continue; // a completion left over from another command
            exchange->complete();
            co_return std::move(*status);
        }
        if (std::holds_alternative<response::Continuation>(*r))
            co_return std::unexpected(poison(Failure::protocol).error());
        if (on_untagged && !on_untagged(*r))
            co_return std::unexpected(poison(Failure::protocol).error());
    }
}

asio::awaitable<Result<void>> Session::run_ok(Command command, Untagged on_untagged) {
    auto done = co_await run(std::move(command), std::move(on_untagged));
    if (!done)
        co_return std::unexpected(done.error());
    if (done->status != response::Status::ok)
        co_return std::unexpected(Failure::refused);
    co_return Result<void>{};
}

} // namespace corvella::imap::session
