// Reading on demand from a private Dovecot on loopback: "mail_custom_folder" over a folder of 60
// designed (HTML) messages, and "gmail_attachment" saving one attachment of 10, 40 or 200 MiB.
// Counters: the peak resident memory during the call and what the call added to the size it started
// at.
#include "accounts/login.h"
#include "commands/dispatch.h"
#include "host/core.h"
#include "host/credentials.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "net/transport.h"
#include "support/net_peers.h"
#include "support/resident_memory.h"
#include "support/store_fixture.h"
#include "sync/pass.h"
#include "sync/reading_limits.h"

#include <benchmark/benchmark.h>
#include <map>

namespace corvella {
namespace {

// The space and the double quotes in it rule out sending it as a bare IMAP atom, so a login has to
// encode it properly to get in.
const std::string password = "s3cret \"q\"";

using bench::peak_mib;
using bench::reset_peak;

// Stands in for the desktop: events are dropped and no window, link or notification appears.
// Opening or revealing a path answers true, while notifications and links answer false.
class QuietHost : public host::Host {
public:
    void emit(std::string_view, nlohmann::json) override {}
    bool notify(std::string_view, std::string_view) override { return false; }
    bool notify_code(std::string_view, std::string_view, std::string_view, const host::CodeNotice&) override {
        return false;
    }
    bool open_url(std::string_view) override { return false; }
    bool open_path(const std::filesystem::path&) override { return true; }
    bool reveal_path(const std::filesystem::path&) override { return true; }
    void focus() override {}
};

// A newsletter-like message: styled tables, images by address, a few kilobytes of text.
std::string designed(int n) {
    // Forty rows of about 300 bytes give some 12 KB of HTML on one line, so no line of it can be
    // mistaken for the "--a" delimiter. The number n goes into the subject and the Message-ID,
    // which keeps the sixty messages distinct.
    std::string html =
        "<html><head><style>td{padding:8px;font-family:sans-serif}</style></head><body><table>";
    for (int row = 0; row < 40; ++row)
        html += "<tr><td><img src=\"https://img.example.org/p" + std::to_string(row) +
                ".png\" width=\"80\"></td><td><a href=\"https://shop.example.org/i?utm_source=n&id=" +
                std::to_string(row) + "\">Oferta " + std::to_string(row) +
                "</a> com descrição longa do produto " + std::string(120, 'x') + "</td></tr>";
    html += "</table></body></html>";
    return "From: Loja <news@shop.example.org>\r\nTo: alice@example.org\r\nSubject: Novidades " +
           std::to_string(n) + "\r\nMessage-ID: <d" + std::to_string(n) +
           "@shop.example.org>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\nList-Id: "
           "<news.shop.example.org>\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nNovidades da loja\r\n--a\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n" +
           html + "\r\n--a--\r\n";
}

// One message with a base64 attachment of `bytes` bytes, built a line at a time: the whole
// attachment is never held beside its encoding (at 200 MiB the copies would take gigabytes).
std::string with_attachment(std::size_t bytes) {
    // Part 1 is the short text and part 2 the PDF, which is why the download below asks for
    // section "2".
    std::string message =
        "From: bob@example.org\r\nTo: alice@example.org\r\nSubject: grande\r\nMessage-ID: "
        "<big" +
        std::to_string(bytes) +
        "@example.org>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\n\r\nsegue\r\n--b\r\nContent-Type: application/pdf; "
        "name=\"grande.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"grande.pdf\"\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n";
    // Room for every encoded line (76 characters and CRLF) and the closing delimiter, so the
    // string never grows by copying itself. For 10 MiB, (10,485,760 + 56) / 57 gives 183,961
    // lines, or 14,348,958 bytes.
    message.reserve(message.size() + (bytes + 56) / 57 * 78 + 16);
    std::string line;
    // 57 is a multiple of 3, so padding can only occur on the last line and the joined lines
    // decode as one stream.
    for (std::size_t at = 0; at < bytes; at += 57) { // 57 bytes encode to one 76-character line
        line.clear();
        // The bound shortens the last line: 10 MiB leaves 40 bytes for it. The bytes depend only
        // on their position, so every run builds the same attachment.
        for (std::size_t i = at; i < std::min(bytes, at + 57); ++i)
            line.push_back(static_cast<char>((i * 2654435761u) >> 13));
        message += net::encode_base64(line);
        message += "\r\n";
    }
    // A hyphen is not in the base64 alphabet, so no encoded line can look like this delimiter.
    message += "--b--\r\n";
    return message;
}

struct Setup {
    // Declared first and so destroyed last, after the core whose database file lies inside it.
    testing::TempDir dir;
    std::uint16_t port = 0;
    std::shared_ptr<host::Core> core;
    domain::AccountRecord account{
        "acct", "email", "imap", "alice@example.org", "Conta", "alice@example.org", "#336699", "connected"};
    std::map<int, std::string> big_ids; // by attachment size in MiB

    Setup() {
        // The script prints the port that the server listens on. The server must be up before
        // anything below connects.
        port = static_cast<std::uint16_t>(
            std::stoi(testing::run_peer_script("dovecot.sh", {"start", (dir.path() / "dovecot").string()})));
        core = std::make_shared<host::Core>(
            storage::LockFile(-1), storage::testing::open_store(dir.path() / "s.db"), dir.path(),
            dir.path() / "cache", dir.path() / "downloads", std::make_unique<QuietHost>());
        // The password is kept in memory under the key that the account's login looks up.
        auto keys = std::make_shared<host::credentials::InMemoryCredentialStore>();
        keys->write(accounts::login::password_key("acct"),
                    host::credentials::Secret(password.begin(), password.end()))
            .value();
        core->credentials = keys;
        core->storage.upsert_account(account).value();
        core->storage.save_mail_server("acct", {"127.0.0.1", port, "127.0.0.1", 465, "tls", "alice"}).value();
        // The private server's certificate comes from its own authority, so this must be set
        // before the first TLS connection below.
        sync::reading_limits(*core).network.ca_file = (dir.path() / "dovecot" / "certs" / "ca.pem").string();

        asio::io_context io;
        auto login = domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", port, "127.0.0.1", 465, domain::server::Security::tls},
            password);
        // This session only fills the mailboxes. The sync further down logs in again through the
        // stored account and credentials.
        auto session = testing::run(io, imap::connect(login, sync::reading_limits(*core).network)).value();
        (void)testing::run(io, imap::create("create", session, "Loja"));
        // Sixty literals in one APPEND use the MULTIAPPEND extension, which Dovecot supports, and
        // save sixty round trips.
        imap::Command append("APPEND");
        append.mailbox("Loja");
        for (int n = 1; n <= 60; ++n)
            append.literal(designed(n));
        testing::run(io, imap::command("append", session, std::move(append))).value();
        // The three messages are built and sent one at a time, so their texts are not all held
        // together.
        for (int mib : {200, 40, 10}) {
            imap::Command big("APPEND");
            big.mailbox("INBOX").literal(with_attachment(static_cast<std::size_t>(mib) << 20));
            testing::run(io, imap::command("append", session, std::move(big))).value();
        }
        // 256 MiB leaves room for the largest file even by its stated size, which counts line
        // breaks: 200 × 78/57 × 3/4 is about 205 MiB.
        sync::reading_limits(*core).attachment_bytes = 256u << 20;
        auto connected =
            testing::run(io, accounts::login::connect(core, account, sync::reading_limits(*core).network));
        testing::run(io, sync::mailbox::sync(connected.value().session, core->storage, account)).value();
        // Told apart by their stated attachment size (the encoded size, with line breaks, times 3/4).
        const auto newest = core->storage.recent_mail("acct", 3).value();
        for (const auto& record : newest) {
            const auto mib = record.attachments.at(0).size >> 20;
            // The stated sizes run slightly high, at about 10, 41 and 205 MiB, so wide bands map
            // them back to the nominal 10, 40 and 200 that the benchmark arguments use.
            big_ids[mib < 20 ? 10 : mib < 100 ? 40 : 200] = record.id;
        }
    }
    // The core is released while the server still runs, and the server is stopped while its folder
    // still exists, because members are destroyed only after this body.
    ~Setup() {
        core.reset();
        testing::run_peer_script("dovecot.sh", {"stop", (dir.path() / "dovecot").string()});
    }
    // Runs one command to its end on an event loop of its own, so calls share the core but no
    // loop. A failed command throws instead of being timed as a success.
    std::string call(std::string name, nlohmann::json args) {
        asio::io_context io;
        auto answer = testing::run(io, commands::dispatch(core, std::move(name), std::move(args)));
        if (!answer)
            throw std::runtime_error(name + ": " + answer.error().field);
        return *answer;
    }
};

// Built on first use and shared by both benchmarks. They call it before their timing loops, so
// starting and filling the server is not measured.
Setup& setup() {
    static Setup one;
    return one;
}

void CustomFolder(benchmark::State& state) {
    auto& s = setup();
    double peak = 0, base = 0;
    for (auto _ : state) {
        // The peak is reset on each pass, so memory used by the setup or an earlier call does not
        // count. The counters report the last pass only.
        base = reset_peak();
        auto answer = s.call("mail_custom_folder", {{"accountId", "acct"}, {"folder", "Loja"}});
        peak = peak_mib();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["call_MiB"] = peak - base;
}

// The argument is the size in MiB and must be a key of big_ids, or at() throws. Despite the
// command's name, the account here is a plain IMAP one.
void AttachmentDownload(benchmark::State& state) {
    auto& s = setup();
    double peak = 0, base = 0;
    for (auto _ : state) {
        base = reset_peak();
        auto answer =
            s.call("gmail_attachment", {{"accountId", "acct"},
                                        {"messageId", s.big_ids.at(static_cast<int>(state.range(0)))},
                                        {"section", "2"},
                                        {"action", "save"}});
        peak = peak_mib();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["call_MiB"] = peak - base;
}

// Wall time is used because much of a call may be spent waiting for the server, which this
// process's CPU time would leave out. The fixed counts keep the library from repeating such slow
// calls to calibrate.
BENCHMARK(CustomFolder)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AttachmentDownload)
    ->Arg(10)
    ->Arg(40)
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace corvella

// Defines main, so it has to stay outside the namespaces.
BENCHMARK_MAIN();
