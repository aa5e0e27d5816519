/*
 * Gives the network tests local peers to talk to. FakeServer plays a list of steps to one client,
 * in a coroutine on the caller's io_context, and records the lines received and any departures
 * from the script. HttpsPeer starts and stops an external script and exchanges data with it
 * through files in one folder: routes and a mailbox go in, requests and mailbox state come out.
 */
#include "support/net_peers.h"

#include <array>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/stat.h>

namespace corvella::testing {

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("corvella-net-" + std::to_string(random()));
    // The umask can narrow the mode given at creation but does not affect chmod, so the mode is
    // set in a second step.
    std::filesystem::create_directories(path_);
    ::chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string run_peer_script(const std::string& script, const std::vector<std::string>& args) {
    std::string command = std::string(CORVELLA_SOURCE_DIR) + "/tests/peers/" + script;
    for (const auto& a : args)
        command += " '" + a + "'";
    // Mode "r" captures standard output only; error output goes wherever the test's own goes.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    std::array<char, 256> chunk{};
    while (const auto n = std::fread(chunk.data(), 1, chunk.size(), pipe))
        out.append(chunk.data(), n);
    // pclose waits for the script and returns its wait status, so non-zero covers a failing exit
    // code as well as death by signal.
    if (::pclose(pipe) != 0)
        throw std::runtime_error(command + " failed: " + out);
    return out;
}

void make_certs(const std::filesystem::path& dir) {
    run_peer_script("make-certs.sh", {dir.string()});
}

// State held jointly by the FakeServer and its serve coroutine, so either may go first. Port 0
// lets the system choose a free port, and the acceptor already listens once constructed, so port()
// works and clients can connect before serve runs.
struct FakeServer::Shared {
    Shared(asio::io_context& io)
        : acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}
    asio::ip::tcp::acceptor acceptor;
    asio::ssl::context context{asio::ssl::context::tls_server};
    std::vector<Step> script;
    Options options;
    std::vector<std::string> lines;
    std::vector<std::string> mismatches;
};

namespace {

using Stream = asio::ssl::stream<asio::ip::tcp::socket>;

// The TLS stream wraps the socket from the start, but bytes bypass it through next_layer until tls
// is set. That lets one connection change from plain text to TLS midway. The buffer keeps bytes
// received after the last complete line.
struct Connection {
    Stream stream;
    bool tls = false;
    std::string buffer;
};

// Taking bytes by value keeps them alive in the coroutine frame until the write completes. Errors
// come back as false rather than as exceptions.
asio::awaitable<bool> write(Connection& c, std::string bytes) {
    std::error_code ec;
    if (c.tls)
        co_await asio::async_write(c.stream, asio::buffer(bytes),
                                   asio::redirect_error(asio::use_awaitable, ec));
    else
        co_await asio::async_write(c.stream.next_layer(), asio::buffer(bytes),
                                   asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
}

// Returns one line without its CRLF, or nullopt once reading fails. Given "a\r\nb" it returns "a"
// and keeps "b" for the next call. Searching the whole buffer also finds a CRLF split across two
// reads.
asio::awaitable<std::optional<std::string>> read_line(Connection& c) {
    while (true) {
        const auto end = c.buffer.find("\r\n");
        if (end != std::string::npos) {
            auto line = c.buffer.substr(0, end);
            c.buffer.erase(0, end + 2);
            co_return line;
        }
        char chunk[4096];
        std::error_code ec;
        std::size_t n = 0;
        if (c.tls)
            n = co_await c.stream.async_read_some(asio::buffer(chunk),
                                                  asio::redirect_error(asio::use_awaitable, ec));
        else
            n = co_await c.stream.next_layer().async_read_some(asio::buffer(chunk),
                                                               asio::redirect_error(asio::use_awaitable, ec));
        c.buffer.append(chunk, n);
        if (ec)
            co_return std::nullopt;
    }
}

// Accepts a single connection and walks the script with it. The shared_ptr is taken by value so
// the state lasts as long as the coroutine.
asio::awaitable<void> serve(std::shared_ptr<FakeServer::Shared> shared) {
    std::error_code ec;
    auto socket = co_await shared->acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
        co_return;
    Connection c{Stream(std::move(socket), shared->context), false, {}};
    // TLS from the first byte; a starttls step instead upgrades a connection that began in plain
    // text.
    if (shared->options.tls) {
        co_await c.stream.async_handshake(asio::ssl::stream_base::server,
                                          asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            shared->mismatches.push_back("TLS handshake failed");
            co_return;
        }
        c.tls = true;
    }
    std::size_t i = 0;
    for (; i < shared->script.size(); ++i) {
        const auto& step = shared->script[i];
        switch (step.kind) {
        case Step::Kind::send:
            if (!co_await write(c, step.text)) {
                // Steps past the failed send, so only the steps after it are listed as not
                // reached.
                ++i;
                goto done;
            }
            break;
        case Step::Kind::expect: {
            auto line = co_await read_line(c);
            if (!line) {
                // Returns without listing the remaining steps, so a closed connection leaves one
                // mismatch rather than one per step.
                shared->mismatches.push_back("connection closed while expecting " + step.text);
                co_return;
            }
            shared->lines.push_back(*line);
            // Only the start has to match: expecting "A1 LOGIN" accepts "A1 LOGIN bob". A mismatch
            // is recorded and the script goes on.
            if (!line->starts_with(step.text))
                shared->mismatches.push_back("expected " + step.text + ", got " + *line);
            break;
        }
        case Step::Kind::starttls:
            // Only the handshake happens here; the client's request and the plain-text reply to it
            // need earlier steps of their own.
            co_await c.stream.async_handshake(asio::ssl::stream_base::server,
                                              asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                shared->mismatches.push_back("STARTTLS handshake failed");
                co_return;
            }
            c.tls = true;
            break;
        case Step::Kind::close:
            // Closes the TCP socket directly, without a TLS shutdown message. Later steps are not
            // reported.
            c.stream.lowest_layer().close(ec);
            co_return;
        // Both kinds end the script: control does not return to the steps after them.
        case Step::Kind::silence:
        case Step::Kind::pause: {
            // Reads and records whatever arrives, never answering, until the client goes away.
            while (auto line = co_await read_line(c))
                shared->lines.push_back(*line);
            co_return;
        }
        }
    }
done:
    // After a full run i equals the script's size and nothing is added; after a failed send this
    // lists what was left.
    for (; i < shared->script.size(); ++i)
        shared->mismatches.push_back("step not reached: " + shared->script[i].text);
    // Keep the connection open until the client closes it.
    while (auto line = co_await read_line(c))
        shared->lines.push_back(*line);
}

} // namespace

FakeServer::FakeServer(asio::io_context& io, const std::filesystem::path& certs, std::vector<Step> script,
                       Options options)
    : shared_(std::make_shared<Shared>(io)) {
    // Everything serve reads is set before it is spawned. The certificate option is a base name:
    // "x" loads x.pem and x.key from certs.
    shared_->script = std::move(script);
    shared_->options = options;
    shared_->context.use_certificate_chain_file((certs / (options.certificate + ".pem")).string());
    shared_->context.use_private_key_file((certs / (options.certificate + ".key")).string(),
                                          asio::ssl::context::pem);
    asio::co_spawn(io, serve(shared_), asio::detached);
}

// Drops only this object's share of the state; a serve still in progress holds its own.
FakeServer::~FakeServer() = default;

std::uint16_t FakeServer::port() const {
    return shared_->acceptor.local_endpoint().port();
}
std::vector<std::string> FakeServer::lines() const {
    return shared_->lines;
}
std::vector<std::string> FakeServer::mismatches() const {
    return shared_->mismatches;
}

HttpsPeer::HttpsPeer(std::filesystem::path dir, std::filesystem::path certs, std::string certificate)
    : dir_(std::move(dir)) {
    // The start command prints the port it listens on; std::stoi throws if the output does not
    // begin with a number.
    port_ = static_cast<std::uint16_t>(
        std::stoi(run_peer_script("https.sh", {"start", dir_.string(), certs.string(), certificate})));
}

HttpsPeer::~HttpsPeer() {
    // An exception leaving a destructor would end the program, so a failed stop is swallowed.
    try {
        run_peer_script("https.sh", {"stop", dir_.string()});
    } catch (...) {
    }
}

std::string HttpsPeer::url() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

void HttpsPeer::script(const nlohmann::json& routes) const {
    const auto path = dir_ / "script.json";
    const auto staged = dir_ / "script.json.tmp";
    {
        // The inner block closes the stream, which flushes it, before the rename makes the file
        // visible.
        std::ofstream out(staged);
        out << nlohmann::json{{"routes", routes}}.dump();
    }
    // Renamed into place: the server never reads half a script.
    std::filesystem::rename(staged, path);
}

void HttpsPeer::clear_requests() const {
    // Removing a file that does not exist is not an error, so this also works before the first
    // request.
    std::filesystem::remove(dir_ / "requests.jsonl");
}

void HttpsPeer::mailbox(const nlohmann::json& box) const {
    const auto staged = dir_ / "gmail.json.tmp";
    {
        std::ofstream out(staged);
        out << box.dump();
    }
    // mailbox_state prefers gmail-state.json, so the old state must go or it would hide the new
    // mailbox.
    std::filesystem::remove(dir_ / "gmail-state.json");
    std::filesystem::rename(staged, dir_ / "gmail.json");
}

nlohmann::json HttpsPeer::mailbox_state() const {
    // Tries the saved state first, then the mailbox as it was supplied; with neither file the
    // result is JSON null.
    for (const char* name : {"gmail-state.json", "gmail.json"}) {
        std::ifstream in(dir_ / name);
        if (in)
            return nlohmann::json::parse(in);
    }
    return nullptr;
}

std::vector<nlohmann::json> HttpsPeer::requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_ / "requests.jsonl");
    std::string line;
    // One JSON document per line. If the file does not exist, the first getline fails and the list
    // is empty.
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(nlohmann::json::parse(line));
    return out;
}

// Pairs are arrays of name and value, kept in order with duplicates: [["a","1"],["a","2"]] gives
// "a" twice.
std::vector<std::string> HttpsPeer::names(const nlohmann::json& pairs) {
    std::vector<std::string> out;
    for (const auto& p : pairs)
        out.push_back(p.at(0).get<std::string>());
    return out;
}

// Returns the first match, comparing case-sensitively; for the pairs above, "a" gives "1".
std::optional<std::string> HttpsPeer::value(const nlohmann::json& pairs, const std::string& name) {
    for (const auto& p : pairs)
        if (p.at(0) == name)
            return p.at(1).get<std::string>();
    return std::nullopt;
}

} // namespace corvella::testing
