#include "imap/session.h"

#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <openssl/ssl.h>

namespace corvella::imap::session {

struct Session::State {
    State(asio::ip::tcp::socket socket, asio::ssl::context ctx)
        : context(std::move(ctx)), stream(std::move(socket), context) {}

    asio::ssl::context context; // outlives the stream that borrows it
    asio::ssl::stream<asio::ip::tcp::socket> stream;
    std::string buffer;       // bytes read and not yet handed out
    std::size_t consumed = 0; // of `buffer`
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
    std::error_code ec;
    asio::ip::make_address(host, ec);
    if (ec) // RFC 6066: SNI carries host names only, never address literals
        SSL_set_tlsext_host_name(state_->stream.native_handle(), host.c_str());
    ec.clear();
    co_await state_->stream.async_handshake(asio::ssl::stream_base::client,
                                            asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
        co_return poison(Failure::io);
    co_return Result<void>{};
}

asio::awaitable<Result<std::string>> Session::begin(std::string text) {
    if (!usable())
        co_return std::unexpected(Failure::unusable);
    // A line break would end this command early and start another one of the text's choosing.
    if (text.find_first_of("\r\n") != std::string::npos)
        co_return std::unexpected(Failure::argument);
    auto tag = "C" + std::to_string(next_tag_++);
    in_flight_ = true;
    auto written = co_await write_line(tag + " " + text);
    if (!written)
        co_return std::unexpected(written.error());
    co_return tag;
}

asio::awaitable<Result<void>> Session::write_line(std::string line) {
    if (broken_)
        co_return std::unexpected(Failure::unusable);
    line += "\r\n";
    std::error_code ec;
    co_await asio::async_write(state_->stream, asio::buffer(line),
                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
        co_return poison(Failure::io);
    co_return Result<void>{};
}

asio::awaitable<Result<response::Response>> Session::read() {
    if (broken_)
        co_return std::unexpected(Failure::unusable);
    auto& s = *state_;
    while (true) {
        const std::string_view pending = std::string_view(s.buffer).substr(s.consumed);
        const auto framed = response::frame(pending);
        if (!framed)
            co_return std::unexpected(poison(Failure::parse).error());
        if (framed->length > 0) {
            auto parsed = response::parse(pending.substr(0, framed->length));
            s.consumed += framed->length;
            if (s.consumed == s.buffer.size()) {
                s.buffer.clear();
                s.consumed = 0;
            }
            if (!parsed)
                co_return std::unexpected(poison(Failure::parse).error());
            co_return std::move(*parsed);
        }
        const std::size_t line_start = framed->line_start;
        if (s.consumed > 0) {
            s.buffer.erase(0, s.consumed);
            s.consumed = 0;
        }
        // A cancelled read loses no bytes: whatever had arrived is already in `buffer`.
        char chunk[16384];
        std::error_code ec;
        auto n = co_await s.stream.async_read_some(asio::buffer(chunk),
                                                   asio::redirect_error(asio::use_awaitable, ec));
        s.buffer.append(chunk, n);
        // A response can only complete with a line feed: without one in this chunk, framing the
        // whole buffer again would only repeat the last scan (quadratic on a long SEARCH line).
        // The line limit is checked as the bytes arrive, so a server that never ends its line
        // gets no more than max_line of our memory before framing refuses it.
        const auto line_too_long = [&] {
            return s.buffer.size() > line_start && s.buffer.size() - line_start > response::max_line;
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

asio::awaitable<Result<response::StatusResponse>> Session::run(std::string text, Untagged on_untagged) {
    auto tag = co_await begin(std::move(text));
    if (!tag)
        co_return std::unexpected(tag.error());
    while (true) {
        auto r = co_await read();
        if (!r)
            co_return std::unexpected(r.error());
        if (auto* status = std::get_if<response::StatusResponse>(&*r); status && status->tag) {
            if (*status->tag != *tag)
                continue; // a completion left over from another command
            complete();
            co_return std::move(*status);
        }
        if (std::holds_alternative<response::Continuation>(*r))
            co_return std::unexpected(poison(Failure::protocol).error());
        if (on_untagged && !on_untagged(*r))
            co_return std::unexpected(poison(Failure::protocol).error());
    }
}

asio::awaitable<Result<void>> Session::run_ok(std::string text, Untagged on_untagged) {
    auto done = co_await run(std::move(text), std::move(on_untagged));
    if (!done)
        co_return std::unexpected(done.error());
    if (done->status != response::Status::ok)
        co_return std::unexpected(Failure::refused);
    co_return Result<void>{};
}

} // namespace corvella::imap::session
