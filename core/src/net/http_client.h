#pragma once
// The HTTPS client of every OAuth, Gmail REST, unsubscribe and hosted-AI request: libcurl, one
// fresh handle per request, run on the runtime's blocking pool so that no worker thread waits for
// the network. Rules it keeps for every caller:
//   - https only: any other scheme fails before a byte is sent;
//   - redirects are answered to the caller as they are (3xx), never followed;
//   - one limit (Limits::http, 30 s) for the whole request, from resolving to the last byte;
//   - TLS 1.2 at least, chain and host name checked against the system roots, or against the one
//     CA file of Settings::ca_file that tests inject;
//   - answers are read under a cap of the caller's choosing; a longer body is a failure, not a
//     truncated answer.
// Nothing here logs: request and answer bodies carry secrets (tokens, client secrets).

#include "net/transport.h"

#include <asio/awaitable.hpp>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::net {

// The one failure text of building the client.
inline constexpr std::string_view http_unavailable_text = "cliente HTTPS indisponível";

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;
    std::string body; // sent as is; empty sends none (a POST still sends an empty body)
    // The most answer-body bytes accepted.
    std::size_t body_limit = 16 * 1024 * 1024;
    // Answer `HttpFailure::connect` for a failure before the request could be sent (resolving,
    // connecting, the TLS handshake), for callers to whom that means nothing reached the server.
    bool report_connect = false;
};

struct HttpResponse {
    int status = 0;
    std::vector<HttpHeader> headers; // in the order received, names as sent
    std::string body;

    // The first header named `name` (ASCII case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

enum class HttpFailure {
    refused,   // the URL is not https, or malformed
    transport, // resolving, connecting, TLS (certificate included) or the exchange failed
    timeout,   // the whole-request limit passed
    too_large, // the answer body passed the request's limit (a declared length before reading)
    connect,   // only with `report_connect`: the connection was never established
};

class HttpClient {
public:
    // Blocks the calling thread for the whole request.
    std::expected<HttpResponse, HttpFailure> perform(const HttpRequest& request) const;
    // `perform` on the runtime's blocking pool.
    asio::awaitable<std::expected<HttpResponse, HttpFailure>> send(HttpRequest request) const;

private:
    friend std::expected<HttpClient, std::string> http_client(const Settings& settings);
    std::shared_ptr<const std::string> ca_; // PEM of the injected CA; none: the system roots
    Duration limit_{};
};

// A client with `settings`' HTTPS limit and CA; "cliente HTTPS indisponível" when libcurl cannot be
// set up or the injected CA file cannot be read.
std::expected<HttpClient, std::string> http_client(const Settings& settings = {});

// application/x-www-form-urlencoded (RFC 3986 unreserved bytes kept, every other byte as %XX), the
// pairs in the given order.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

} // namespace corvella::net
