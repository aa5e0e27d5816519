#include "net/transport.h"

#include "base/log.h"

#include <array>
#include <asio/connect.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl/host_name_verification.hpp>
#include <cerrno>
#include <cstdint>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvella::net {

namespace {

// The TLS library frees its providers and tables in an exit handler of its own unless told
// otherwise at its first start. The runtime's threads are never joined: they still dial, read
// and make contexts while the process exits, and did so in freed memory (a quit while a mailbox
// reconnected ended in a fault instead of a clean exit). Started here, at load, before anything
// else in the process can start it without the flag; the memory stays until the process ends.
[[maybe_unused]] const bool tls_kept_until_the_end =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

} // namespace

std::optional<asio::ssl::context> client_context(const std::string& host, const Settings& settings) {
    try {
        asio::ssl::context context(asio::ssl::context::tls_client);
        if (SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION) != 1)
            return std::nullopt;
        context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_compression);
        if (settings.ca_file)
            context.load_verify_file(*settings.ca_file);
        else
            context.set_default_verify_paths();
        context.set_verify_mode(asio::ssl::verify_peer);
        context.set_verify_callback(asio::ssl::host_name_verification(host));
        return context;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

namespace {

// The names a certificate was issued for: its DNS and IP subject alternative names, else its
// common name.
std::string certificate_names(X509* certificate) {
    std::string names;
    const auto add = [&names](std::string_view name) {
        if (!names.empty())
            names += ", ";
        names += name;
    };
    auto* alternatives =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; alternatives != nullptr && i < sk_GENERAL_NAME_num(alternatives); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(alternatives, i);
        if (name->type == GEN_DNS) {
            const ASN1_IA5STRING* dns = name->d.dNSName;
            add(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                                 static_cast<std::size_t>(ASN1_STRING_length(dns))));
        } else if (name->type == GEN_IPADD) {
            const ASN1_OCTET_STRING* ip = name->d.iPAddress;
            const unsigned char* bytes = ASN1_STRING_get0_data(ip);
            if (ASN1_STRING_length(ip) == 4) {
                add(std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                    std::to_string(bytes[2]) + "." + std::to_string(bytes[3]));
            } else if (ASN1_STRING_length(ip) == 16) {
                std::array<unsigned char, 16> raw{};
                std::copy(bytes, bytes + 16, raw.begin());
                add(asio::ip::make_address_v6(raw).to_string());
            }
        }
    }
    GENERAL_NAMES_free(alternatives);
    if (names.empty()) {
        char common[256] = {};
        if (X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, common,
                                      sizeof common) > 0)
            add(common);
    }
    return names.empty() ? "nenhum nome" : names;
}

bool covers(X509* certificate, const std::string& host) {
    std::error_code ec;
    asio::ip::make_address(host, ec);
    if (!ec)
        return X509_check_ip_asc(certificate, host.c_str(), 0) == 1;
    return X509_check_host(certificate, host.c_str(), host.size(), 0, nullptr) == 1;
}

} // namespace

void note_refused_certificate(std::string_view protocol, const std::string& host, SSL* ssl) {
    if (ssl == nullptr)
        return;
    const long verdict = SSL_get_verify_result(ssl);
    // The client refuses the chain before it keeps the certificate as the peer's: the chain the
    // server sent still holds it.
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
    X509* certificate = chain != nullptr && sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : nullptr;
    if (verdict == X509_V_OK || certificate == nullptr)
        return;
    std::string reason;
    if (!covers(certificate, host))
        reason = "não vale para " + host;
    else
        reason = X509_verify_cert_error_string(verdict);
    constexpr std::size_t most = 300;
    std::string names = certificate_names(certificate);
    if (names.size() > most)
        names.resize(most);
    log::write(std::string(protocol) + " " + host + ": o certificado do servidor não é confiável (" + reason +
               "); emitido para " + names);
}

asio::awaitable<std::expected<asio::ip::tcp::socket, std::error_code>> connect_tcp(std::string host,
                                                                                   std::uint16_t port) {
    const auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::resolver resolver(executor);
    std::error_code ec;
    const auto endpoints = co_await resolver.async_resolve(host, std::to_string(port),
                                                           asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
        co_return std::unexpected(ec);
    if (endpoints.empty())
        co_return std::unexpected(std::make_error_code(std::errc::host_unreachable));
    asio::ip::tcp::socket socket(executor);
    ec = asio::error::host_unreachable;
    for (const auto& entry : endpoints) {
        std::error_code ignored;
        socket.close(ignored);
        const auto endpoint = entry.endpoint();
        if ((ec = open_socket(socket, endpoint.protocol())))
            continue;
        co_await socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
        if (!ec)
            co_return std::move(socket);
    }
    co_return std::unexpected(ec);
}

std::error_code open_socket(asio::ip::tcp::socket& socket, const asio::ip::tcp& protocol) {
    const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol.protocol());
    if (fd < 0)
        return {errno, std::system_category()};
    std::error_code ec;
    socket.assign(protocol, fd, ec);
    if (ec)
        ::close(fd);
    return ec;
}

std::error_code open_listener(asio::ip::tcp::acceptor& listener, const asio::ip::tcp& protocol) {
    const int fd =
        ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol.protocol());
    if (fd < 0)
        return {errno, std::system_category()};
    std::error_code ec;
    listener.assign(protocol, fd, ec);
    if (ec) {
        ::close(fd);
        return ec;
    }
    listener.non_blocking(true, ec);
    return ec;
}

asio::awaitable<std::error_code> accept_socket(asio::ip::tcp::acceptor& listener,
                                               asio::ip::tcp::socket& socket) {
    while (true) {
        std::error_code ec;
        co_await listener.async_wait(asio::socket_base::wait_read,
                                     asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            co_return ec;
        const int fd = ::accept4(listener.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // accept(2): a connection that went away before it was taken, or another taker, is
            // "nothing waiting" again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED ||
                errno == EPROTO)
                continue;
            co_return std::error_code(errno, std::system_category());
        }
        socket.assign(listener.local_endpoint(ec).protocol(), fd, ec);
        if (ec)
            ::close(fd);
        co_return ec;
    }
}

asio::awaitable<bool> detail::finished_within(Duration limit, asio::awaitable<void> op) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    const auto winner = co_await (std::move(op) || timer.async_wait(asio::use_awaitable));
    co_return winner.index() == 0;
}

namespace {
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's place in the alphabet, or -1: one lookup per character instead of a search.
constexpr std::array<std::int8_t, 256> sextets = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}();

int sextet(char c) {
    return sextets[static_cast<unsigned char>(c)];
}
} // namespace

// Both directions write into a string of the final size through a pointer: appending character by
// character costs a few calls per character in an unoptimised build, where the tests move files of
// tens of megabytes through here.
std::string encode_base64(std::string_view bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    const char* const digits = alphabet.data();
    const char* from = bytes.data();
    char* to = out.data();
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = (std::uint32_t(std::uint8_t(from[i])) << 16) |
                       (std::uint32_t(std::uint8_t(from[i + 1])) << 8) | std::uint8_t(from[i + 2]);
        *to++ = digits[(n >> 18) & 63];
        *to++ = digits[(n >> 12) & 63];
        *to++ = digits[(n >> 6) & 63];
        *to++ = digits[n & 63];
    }
    // One or two bytes left: two or three digits, and the padding already in place.
    if (i < bytes.size()) {
        std::uint32_t n = std::uint32_t(std::uint8_t(from[i])) << 16;
        if (i + 1 < bytes.size())
            n |= std::uint32_t(std::uint8_t(from[i + 1])) << 8;
        *to++ = digits[(n >> 18) & 63];
        *to++ = digits[(n >> 12) & 63];
        if (i + 1 < bytes.size())
            *to = digits[(n >> 6) & 63];
    }
    return out;
}

// White space and the URL-safe letters are outside the alphabet; unused low bits of the last group
// are ignored.
std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const char* from = text.data();
    char* to = out.data();
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = from[i + k];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0 || (v[k] = sextet(c)) < 0)
                return std::nullopt;
        }
        const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        *to++ = static_cast<char>((n >> 16) & 0xFF);
        if (padding < 2)
            *to++ = static_cast<char>((n >> 8) & 0xFF);
        if (padding < 1)
            *to++ = static_cast<char>(n & 0xFF);
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

} // namespace corvella::net
