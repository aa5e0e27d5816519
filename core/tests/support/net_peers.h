#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Test support for the mail clients: a temp folder, the peer scripts of tests/peers, and a scripted
// server on loopback (bytes in, bytes out) for what real servers will not do.
namespace corvella::testing {

// A fresh folder (mode 0755, so a peer's unprivileged helpers can read it), removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Polls `done` until it holds or `limit` passes; answers its last value. For what a peer or a
// background job does on its own time.
template <class F> bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The bytes of a file (empty when it cannot be read).
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a script of tests/peers with arguments; answers its standard output, or throws.
std::string run_peer_script(const std::string& script, const std::vector<std::string>& args);

// Certificates of tests/peers/make-certs.sh in `dir`: ca.pem, server.{pem,key}, wrong.{pem,key}.
void make_certs(const std::filesystem::path& dir);

// Drives `op` on `io` until it completes, and throws what it threw; the scripted server may still be
// waiting then. One spawn for every result type: asio's spawning, built per type, was a good part
// of every suite's compile.
inline void run_to_end(asio::io_context& io, asio::awaitable<void> op) {
    std::exception_ptr failure;
    asio::co_spawn(io, std::move(op), [&](std::exception_ptr e) {
        failure = e;
        io.stop();
    });
    io.restart();
    io.run();
    if (failure)
        std::rethrow_exception(failure);
}

// Drives `op` on `io` until it completes, with its result.
template <typename T> T run(asio::io_context& io, asio::awaitable<T> op) {
    std::optional<T> out;
    run_to_end(io, [](asio::awaitable<T> a, std::optional<T>* o) -> asio::awaitable<void> {
        o->emplace(co_await std::move(a));
    }(std::move(op), &out));
    return std::move(*out);
}

// One step of a scripted conversation.
struct Step {
    enum class Kind { send, expect, starttls, close, silence, pause };
    Kind kind;
    std::string text;
};
inline Step send(std::string bytes) {
    return {Step::Kind::send, std::move(bytes)};
}
// Reads one CRLF line; it must begin with `prefix`.
inline Step expect(std::string prefix = "") {
    return {Step::Kind::expect, std::move(prefix)};
}
inline Step starttls() {
    return {Step::Kind::starttls, {}};
}
inline Step close() {
    return {Step::Kind::close, {}};
}
inline Step silence() {
    return {Step::Kind::silence, {}};
}

// A one-connection server on 127.0.0.1 that plays `script`: optionally TLS from the first byte with
// the certificate `certificate` ("server" for localhost, "wrong" for another name).
class FakeServer {
public:
    struct Options {
        bool tls = false;
        std::string certificate = "server";
    };
    FakeServer(asio::io_context& io, const std::filesystem::path& certs, std::vector<Step> script,
               Options options);
    FakeServer(asio::io_context& io, const std::filesystem::path& certs, std::vector<Step> script)
        : FakeServer(io, certs, std::move(script), Options{}) {}
    ~FakeServer();

    std::uint16_t port() const;
    // Every line the client wrote, without CRLF.
    std::vector<std::string> lines() const;
    // Lines that did not match their expect step, and script steps never reached.
    std::vector<std::string> mismatches() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// The scripted HTTPS server of tests/peers/https.sh, for as long as this object lives: it answers
// per path from the script handed to `script` and records every request it receives.
class HttpsPeer {
public:
    // Certificates from `certs` (made there by make-certs.sh when missing); "wrong" presents the
    // certificate issued for another name.
    HttpsPeer(std::filesystem::path dir, std::filesystem::path certs, std::string certificate = "server");
    ~HttpsPeer();
    HttpsPeer(const HttpsPeer&) = delete;
    HttpsPeer& operator=(const HttpsPeer&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>"
    std::string url() const;
    // Replaces the script: `routes` maps "/path" (or "METHOD /path") to an answer or a list of
    // answers (tests/peers/README.md).
    void script(const nlohmann::json& routes) const;
    // Every request received so far, oldest first.
    std::vector<nlohmann::json> requests() const;
    // Forgets the requests received so far.
    void clear_requests() const;
    // Replaces the Gmail mailbox model (tests/peers/README.md) with `box`.
    void mailbox(const nlohmann::json& box) const;
    // The model's state after its last change (the box as given when nothing changed it).
    nlohmann::json mailbox_state() const;
    // The pairs of a recorded request's "form" or "query" as an ordered list of names.
    static std::vector<std::string> names(const nlohmann::json& pairs);
    // The value of the first pair named `name`, or none.
    static std::optional<std::string> value(const nlohmann::json& pairs, const std::string& name);

private:
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
};

} // namespace corvella::testing
