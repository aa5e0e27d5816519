/*
 * Carries the browser's redirect from an accepted loopback socket to an authorization code, and
 * makes the random values a sign-in is checked with. wait_for_callback reads a request, passes its
 * first line to callback_code, sends the page reply_page builds for the outcome, and then returns
 * or accepts the next connection. callback_code splits the line, has libcurl cut out the query and
 * decodes its pairs before judging them. make_state and make_pkce must run before the wait, since
 * the state is what a request is compared with.
 */
#include "setup/callback.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "gmail/mime.h"

#include <array>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <curl/curl.h>
#include <memory>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corvella::accounts::auth {
namespace {

// The "?" is part of the prefix, so a target without a query, such as "/oauth/callback", is
// ignored.
constexpr std::string_view callback_prefix = "/oauth/callback?";
constexpr std::size_t request_cap = 262144;
constexpr std::size_t read_chunk = 4096;

constexpr std::string_view code_page = "Autorizacao recebida. Volte ao aplicativo Corvella.";
constexpr std::string_view refused_page = "Autorizacao recusada ou invalida. Volte ao aplicativo Corvella.";
constexpr std::string_view ignored_page = "Requisicao invalida.";

// Splits at runs of white space and drops empty pieces, so two spaces between method and target
// still give three pieces.
std::vector<std::string> pieces(std::string_view line) {
    std::vector<std::string> out;
    std::string piece;
    for (const char32_t c : text::decode(line)) {
        if (text::is_white_space(c)) {
            if (!piece.empty())
                out.push_back(std::exchange(piece, {}));
            continue;
        }
        text::append_utf8(piece, c);
    }
    // The last piece has no white space after it to push it out of the loop.
    if (!piece.empty())
        out.push_back(std::move(piece));
    return out;
}

// The raw query of "http://127.0.0.1" + `target`, read by libcurl's URL parser; none when the
// address does not read.
std::optional<std::string> raw_query(std::string_view target) {
    struct Free {
        void operator()(CURLU* url) const { curl_url_cleanup(url); }
    };
    std::unique_ptr<CURLU, Free> url(curl_url());
    if (!url)
        return std::nullopt;
    // The target is only a path and query, so it gets a scheme and host to make the full address
    // the parser needs.
    const std::string address = "http://127.0.0.1" + std::string(target);
    if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* query = nullptr;
    // With flags 0 libcurl leaves percent escapes as they are. Decoding here would turn "%26" into
    // "&" before form_pairs splits the fields.
    const auto got = curl_url_get(url.get(), CURLUPART_QUERY, &query, 0);
    // An address with no query is readable and gives an empty string; nullopt is kept for
    // failures.
    if (got == CURLUE_NO_QUERY)
        return std::string();
    if (got != CURLUE_OK)
        return std::nullopt;
    std::string out(query);
    curl_free(query);
    return out;
}

// application/x-www-form-urlencoded decoding of one name or value: "+" is a space, "%XX" a byte,
// a "%" without two hexadecimal digits stays as it is.
std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && text::hex_digit_value(text[i + 1]) >= 0 &&
                   text::hex_digit_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(text::hex_digit_value(text[i + 1]) * 16 +
                                            text::hex_digit_value(text[i + 2])));
            // Skips the two digits just used; the loop's own step passes the "%". "%41b" gives
            // "A", then goes on at "b".
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Splits at "&" first and decodes afterwards, so an escaped "&" or "=" stays inside its value.
// Only the first "=" separates: "code=a=b" gives "code" and "a=b". Empty fields are dropped and a
// bare name gets an empty value, so "a=1&&b" gives ("a", "1") and ("b", ""). Duplicates are kept
// for the caller to count.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t at = 0;
    while (at <= query.size()) {
        const auto end = std::min(query.find('&', at), query.size());
        const auto field = query.substr(at, end - at);
        if (!field.empty()) {
            const auto equals = field.find('=');
            if (equals == std::string_view::npos)
                pairs.emplace_back(form_decode(field), std::string());
            else
                pairs.emplace_back(form_decode(field.substr(0, equals)),
                                   form_decode(field.substr(equals + 1)));
        }
        // For the last field `end` is the query's size, so `at` passes it and the loop ends.
        at = end + 1;
    }
    return pairs;
}

std::string base64url(const unsigned char* bytes, std::size_t size) {
    return gmail::mime::encode_url(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// Encodes `bytes` random bytes as URL-safe text; 32 bytes are 256 bits, which take 43 characters
// of 6 bits. A failing generator throws, so a predictable value is never handed out.
std::string random_text(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1)
        throw std::runtime_error("no randomness");
    return base64url(buffer.data(), buffer.size());
}

// Reads into `buffer` until the request's head has ended, the cap is reached, the peer closed or a
// read failed; the caller's window may cut it short, keeping what was read.
asio::awaitable<bool> read_request(asio::ip::tcp::socket* socket, std::string* buffer) {
    std::array<char, read_chunk> chunk{};
    // The whole buffer is searched, so a blank line split across two reads is still found. The cap
    // is tested before a read, so the last chunk may carry the buffer up to 4095 bytes past it.
    while (buffer->size() < request_cap && buffer->find("\r\n\r\n") == std::string::npos) {
        auto [error, got] = co_await socket->async_read_some(
            asio::buffer(chunk), asio::experimental::as_tuple(asio::use_awaitable));
        if (error || got == 0)
            break;
        buffer->append(chunk.data(), got);
    }
    // True also after an error or a close: the caller judges the request by what is in the buffer.
    co_return true;
}

// Takes the reply by value so that its bytes live in the coroutine frame for as long as the write
// is pending. A failed write is dropped, because the outcome of the sign-in is already decided.
asio::awaitable<bool> write_reply(asio::ip::tcp::socket* socket, std::string reply) {
    co_await asio::async_write(*socket, asio::buffer(reply),
                               asio::experimental::as_tuple(asio::use_awaitable));
    co_return true;
}

} // namespace

CallbackOutcome callback_code(std::string_view request_line, std::string_view expected_state) {
    const auto parts = pieces(request_line);
    if (parts.size() != 3 || parts[0] != "GET" || !parts[1].starts_with(callback_prefix) ||
        parts[2] != "HTTP/1.1")
        return CallbackIgnored{};
    // A query that does not read is ignored like a wrong state: the listener is open to every local
    // process, and only a request that carries the sign-in's state may end the sign-in.
    const auto query = raw_query(parts[1]);
    if (!query)
        return CallbackIgnored{};
    const auto pairs = form_pairs(*query);
    std::vector<const std::string*> states, codes;
    bool error = false;
    for (const auto& [name, value] : pairs) {
        if (name == "state")
            states.push_back(&value);
        else if (name == "code")
            codes.push_back(&value);
        else if (name == "error")
            error = true;
    }
    // Tested before "error" and "code", so a request with a missing, repeated or different state
    // cannot end the wait, not even by reporting an error.
    if (states.size() != 1 || *states.front() != expected_state)
        return CallbackIgnored{};
    // An "error" wins over a "code" in the same query.
    if (error)
        return CallbackRefused{std::string(denied_text)};
    // With the right state, "code=a&code=b" or "code=" refuses the sign-in instead of picking a
    // value.
    if (codes.size() != 1 || codes.front()->empty())
        return CallbackRefused{std::string(no_single_code_text)};
    return CallbackCode{*codes.front()};
}

std::string reply_page(const CallbackOutcome& outcome) {
    std::string_view status = "400 Bad Request";
    std::string_view body = ignored_page;
    if (std::holds_alternative<CallbackCode>(outcome)) {
        status = "200 OK";
        body = code_page;
    } else if (std::holds_alternative<CallbackRefused>(outcome)) {
        body = refused_page;
    }
    std::string reply = "HTTP/1.1 " + std::string(status) + "\r\n";
    reply += "Content-Type: text/plain; charset=utf-8\r\n";
    reply += "Cache-Control: no-store\r\n";
    reply += "Connection: close\r\n";
    // Content-Length counts bytes; size() of the page gives just that. The blank line after it
    // ends the head.
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    reply += body;
    return reply;
}

asio::awaitable<Outcome<std::string>> wait_for_callback(asio::ip::tcp::acceptor& listener,
                                                        std::string expected_state, ListenerWindows windows) {
    while (true) {
        asio::ip::tcp::socket socket(listener.get_executor());
        const std::error_code error = co_await net::accept_socket(listener, socket);
        if (error) {
            // These two errors mean that no connection was ready, not that the listener is broken.
            if (error == asio::error::would_block || error == asio::error::try_again)
                continue;
            co_return std::unexpected(std::string(listener_failed_text));
        }
        std::string buffer;
        // When the window runs out, the bytes read so far stay in `buffer` and are judged like a
        // full request.
        co_await net::within(windows.read, read_request(&socket, &buffer));
        // A connection that sent nothing has no request to answer, so it is closed without a page.
        if (buffer.empty()) {
            std::error_code ignored;
            socket.close(ignored);
            continue;
        }
        const std::string request = text::to_valid_utf8(buffer);
        // Without a line feed `line_end` is npos and substr takes the whole text. `line` points
        // into `request`, which must outlive it.
        const auto line_end = request.find('\n');
        std::string_view line = std::string_view(request).substr(0, line_end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const auto outcome = callback_code(line, expected_state);
        // The page goes out before the outcome is returned, so the browser is answered for a code
        // and a refusal too.
        co_await net::within(windows.write, write_reply(&socket, reply_page(outcome)));
        std::error_code ignored;
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        if (const auto* code = std::get_if<CallbackCode>(&outcome))
            co_return code->code;
        if (const auto* refused = std::get_if<CallbackRefused>(&outcome))
            co_return std::unexpected(refused->text);
    }
}

Pkce make_pkce() {
    Pkce pair;
    pair.verifier = random_text(32);
    pair.challenge = pkce_challenge(pair.verifier);
    return pair;
}

// Hashes the verifier's text, not the random bytes behind it: for make_pkce that is the 43
// characters.
std::string pkce_challenge(std::string_view verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return base64url(digest.data(), digest.size());
}

std::string make_state() {
    return random_text(32);
}

} // namespace corvella::accounts::auth
