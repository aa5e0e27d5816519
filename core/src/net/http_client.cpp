/*
 * Makes HTTPS requests through libcurl and turns each outcome into an answer or one failure code.
 * http_client starts libcurl once per process and loads the optional CA text, so a client should
 * come from it before perform or send is called. perform sets up a fresh handle, and during the
 * transfer libcurl calls on_header and on_body, which both fill one Reading on perform's stack.
 * send runs perform as a job on the blocking pool. form_encode stands apart: it only builds text.
 */
#include "net/http_client.h"

#include "base/private_files.h"
#include "host/runtime.h"

#include <chrono>
#include <curl/curl.h>
#include <iterator>
#include <mutex>
#include <sys/socket.h>

namespace corvella::net {
namespace {

// Folds A-Z by hand, so the locale plays no part and bytes outside ASCII must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The first call does the global set-up and threads arriving meanwhile wait for it. The outcome is
// kept, so a failed start is not tried again in this process.
bool curl_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct Handle {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct HeaderList {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What the two callbacks share with perform through libcurl's user pointer; it must outlive
// curl_easy_perform.
struct Reading {
    std::string body;
    std::size_t limit = 0;
    bool over = false;
    std::vector<HttpHeader> headers;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Reading*>(user);
    const auto n = size * count;
    // A body of exactly `limit` bytes still passes. `over` tells perform that the write error was
    // this cap and not some other fault.
    if (r->body.size() + n > r->limit) {
        r->over = true;
        return 0; // libcurl stops with a write error
    }
    r->body.append(data, n);
    return n;
}

// Header lines of every response on the way (a 100 Continue too); a status line starts afresh, so
// only the final response's headers remain.
// libcurl opens its connections with a plain socket(2); its own hook lets the socket be born
// close-on-exec, so that no program started meanwhile inherits a live HTTPS connection.
curl_socket_t curl_open_socket(void*, curlsocktype, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// Gets one header line, not null-terminated: "Retry-After: 30\r\n" is stored as "Retry-After" and
// "30". Returning anything but n would abort the transfer, so lines without a colon, such as the
// blank one ending the headers, are skipped and still counted as taken.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Reading*>(user);
    const auto n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        r->headers.clear();
        return n;
    }
    // Only the first colon splits, so a value may hold colons of its own.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return n;
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    r->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    return n;
}

} // namespace

// With repeated names only the first is returned; a caller that needs the others walks `headers`.
// A header present with no value gives an empty string, not nullopt.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers)
        if (ascii_iequals(h.name, name))
            return h.value;
    return std::nullopt;
}

std::expected<HttpClient, std::string> http_client(const Settings& settings) {
    if (!curl_ready())
        return std::unexpected(std::string(http_unavailable_text));
    HttpClient client;
    client.limit_ = settings.limits.http;
    // The file is read once, here, and copies of the client share the text. Its content is not
    // parsed yet: a malformed PEM shows up only in perform.
    if (settings.ca_file) {
        auto pem = private_files::read_file(*settings.ca_file);
        if (!pem || pem->empty())
            return std::unexpected(std::string(http_unavailable_text));
        client.ca_ = std::make_shared<const std::string>(std::move(*pem));
    }
    return client;
}

std::expected<HttpResponse, HttpFailure> HttpClient::perform(const HttpRequest& request) const {
    // Checked here as well as by libcurl's protocol list: a plain-text URL never gets as far as a
    // handle.
    if (!request.url.starts_with("https://"))
        return std::unexpected(HttpFailure::refused);
    std::unique_ptr<CURL, Handle> curl(curl_easy_init());
    if (!curl)
        return std::unexpected(HttpFailure::transport);
    CURL* c = curl.get();

    std::unique_ptr<curl_slist, HeaderList> headers;
    for (const auto& h : request.headers) {
        const std::string line = h.name + ": " + h.value;
        // The append copies `line`. On failure it returns null and leaves the old list with
        // `headers`, which frees it.
        auto* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown)
            return std::unexpected(HttpFailure::transport);
        // From the second header on, `grown` is the same head `headers` already owns; without the
        // release, reset would free the list just extended.
        headers.release();
        headers.reset(grown);
    }

    Reading reading;
    reading.limit = request.body_limit;
    // Cut to whole milliseconds. libcurl takes 0 as no time limit.
    const auto limit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit_).count();

    bool set = curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limit_ms)) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_USERAGENT, "Corvella") == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_WRITEDATA, &reading) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, curl_open_socket) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_HEADERDATA, &reading) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
               // A declared length over the limit fails before a byte of the body is read.
               curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit)) ==
                   CURLE_OK;
    if (set && ca_) {
        // With NOCOPY libcurl keeps only the pointer; `ca_` holds the text alive throughout the
        // request.
        curl_blob blob{const_cast<char*>(ca_->data()), ca_->size(), CURL_BLOB_NOCOPY};
        set = curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
    }
    if (set && request.method == "POST") {
        // The explicit size lets a body contain zero bytes, where libcurl would otherwise stop at
        // the first. The body is not copied, so `request` must outlive the transfer.
        set = curl_easy_setopt(c, CURLOPT_POST, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(request.body.size())) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
    } else if (set && request.method != "GET") {
        // POSTFIELDS alone would make this a POST; the custom name replaces the verb in the
        // request line, so a PUT with a body goes out as PUT.
        set = curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
        if (set && !request.body.empty())
            set = curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                                   static_cast<curl_off_t>(request.body.size())) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
    }
    if (!set)
        return std::unexpected(HttpFailure::transport);

    const CURLcode done = curl_easy_perform(c);
    // Tested first, because a body stopped by on_body comes back as a plain write error and would
    // end as `transport`.
    if (reading.over || done == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(HttpFailure::too_large);
    // A time limit that passes while still connecting is reported as `timeout` even with
    // `report_connect`, so `timeout` does not tell whether the request was sent.
    if (request.report_connect &&
        (done == CURLE_COULDNT_RESOLVE_HOST || done == CURLE_COULDNT_CONNECT ||
         done == CURLE_SSL_CONNECT_ERROR || done == CURLE_PEER_FAILED_VERIFICATION ||
         done == CURLE_SSL_CACERT_BADFILE))
        return std::unexpected(HttpFailure::connect);
    if (done == CURLE_OPERATION_TIMEDOUT)
        return std::unexpected(HttpFailure::timeout);
    if (done == CURLE_UNSUPPORTED_PROTOCOL || done == CURLE_URL_MALFORMAT)
        return std::unexpected(HttpFailure::refused);
    if (done != CURLE_OK)
        return std::unexpected(HttpFailure::transport);

    long status = 0;
    // Error statuses are answers too: a 404 or 503 returns as an HttpResponse, and the caller must
    // check `status`.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return HttpResponse{static_cast<int>(status), std::move(reading.headers), std::move(reading.body)};
}

asio::awaitable<std::expected<HttpResponse, HttpFailure>> HttpClient::send(HttpRequest request) const {
    using Result = std::expected<HttpResponse, HttpFailure>;
    // The job owns copies of everything it reads: the awaiting task may be gone before it ends.
    // Built as a named value first: g++ 12 destroys some temporaries of a co_await expression twice.
    std::move_only_function<Result()> job = [client = *this, request = std::move(request)]() {
        return client.perform(request);
    };
    auto answer = co_await host::run_blocking<Result>(std::move(job), std::nullopt);
    // An empty result means the pool gave no answer; callers see it as `transport`.
    if (!answer)
        co_return std::unexpected(HttpFailure::transport);
    co_return std::move(*answer);
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
    static constexpr char hex[] = "0123456789ABCDEF";
    auto encode = [](std::string& out, std::string_view text) {
        for (const char ch : text) {
            // Unsigned, so that bytes from 0x80 up give a valid index into `hex`: 0xC3 becomes
            // "%C3". A space becomes "%20", not "+".
            const auto c = static_cast<unsigned char>(ch);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~') {
                out += ch;
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 0x0F];
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : fields) {
        // Each pair written leaves at least "=", so the separator is right even after an empty
        // name and value.
        if (!out.empty())
            out += '&';
        encode(out, name);
        out += '=';
        encode(out, value);
    }
    return out;
}

} // namespace corvella::net
