// Gmail REST sync passes against the Gmail fake, quota pacing off: a full pass over a store of 1,000
// and of 10,000 messages, and a history pass over 500 changed messages. Counters: the requests
// made, the seconds the real quota would spend on their units (12.5 ms a unit), and the peak
// resident memory of the pass (the peak is reset before each pass).
#include "accounts/environment.h"
#include "accounts/oauth.h"
#include "gmail/mime.h"
#include "gmail/sync.h"
#include "support/net_peers.h"
#include "support/resident_memory.h"
#include "support/store_fixture.h"

#include <benchmark/benchmark.h>
#include <fmt/core.h>

namespace corvella::gmail {
namespace {

using Json = nlohmann::json;
// One address shared by the account record, the client's identity and the server's profile.
const std::string me = "me@example.org";

using bench::peak_mib;
using bench::reset_peak;

// The server's form of an id, in hex. fill() stores the same number in decimal: `n` = 0 is "10000"
// here and "65536" in the store. Change the 0x10000 base in both places, or the two sides stop
// naming the same messages.
std::string gmail_id(int n) {
    return fmt::format("{:x}", 0x10000 + n);
}

// A message in a thread of its own, dated one second after message `n` - 1. `size` is the length
// of the plain text, 4,000, while `data` carries its longer base64url form.
Json message(int n, std::vector<std::string> labels) {
    const std::string text(4000, static_cast<char>('a' + n % 26));
    return {{"id", gmail_id(n)},
            {"threadId", gmail_id(n)},
            {"labelIds", labels},
            {"internalDate", std::to_string(1'700'000'000'000 + std::int64_t(n) * 1000)},
            {"payload",
             {{"partId", ""},
              {"mimeType", "text/plain"},
              {"headers",
               {{{"name", "From"}, {"value", "Bo <bo@example.net>"}},
                {{"name", "Subject"}, {"value", "Message " + std::to_string(n)}}}},
              {"body", {{"size", text.size()}, {"data", mime::encode_url(text)}}}}}};
}

// Member order matters: `peer` takes its paths from `dir`, so `dir` must be declared first, and it
// is destroyed after the peer and the core that use files in it.
struct Setup {
    accounts::testing::Environment env;
    corvella::testing::TempDir dir;
    corvella::testing::HttpsPeer peer{dir.path() / "https", dir.path() / "certs"};
    std::shared_ptr<host::Core> core;
    domain::AccountRecord account{"gmail:" + me, "email", "gmail", me, "Conta", me, "#336699", "connected"};
    // Shared by each client that client() makes, so spent() runs on across clients and a pass is
    // measured as a difference.
    std::shared_ptr<Quota> quota = std::make_shared<Quota>();
    net::Settings network;

    Setup() {
        env.set("CORVELLA_GMAIL_REST_URL", peer.url());
        network.ca_file = (dir.path() / "certs" / "ca.pem").string();
        core = std::make_shared<host::Core>(storage::LockFile(-1),
                                            storage::testing::open_store(dir.path() / "corvella.sqlite3"), "",
                                            "", "", nullptr);
        // The account's row goes in before fill() stores messages under its id.
        core->storage.upsert_account(account).value();
        quota->set_paced(false);
    }
    Client client() {
        ClientOptions o;
        o.network = network;
        o.quota = quota;
        return Client::for_identity("at-1", me, o).value();
    }
    // `stored` messages already in the store (4 KB of text each) and on the server; the newest 100 in
    // the inbox.
    void fill(int stored) {
        // `batch` goes to the store and `messages` to the server, built side by side with matching
        // ids and labels.
        std::vector<storage::gmail_api::FetchedMessage> batch;
        Json messages = Json::array();
        for (int n = 0; n < stored; ++n) {
            // With 1,000 stored, 900 to 999 are in the inbox; with 100 or fewer, all of them are.
            std::vector<std::string> labels = {n >= stored - 100 ? "INBOX" : "CATEGORY_UPDATES"};
            messages.push_back(message(n, labels));
            domain::MailRecord r;
            r.id = std::to_string(0x10000 + n);
            r.thread_id = r.id;
            r.subject = "Message " + std::to_string(n);
            r.sender_address = "bo@example.net";
            r.sent_at = fmt::format("2023-11-{:02}T00:00:00Z", 1 + n % 28);
            r.body = std::string(4000, 'x');
            batch.push_back({std::move(r), labels});
        }
        core->storage.apply_gmail_api(account.id, batch, {}, std::string("1")).value();
        // The mailbox stands at history id 100, the point HistoryPass syncs from.
        peer.mailbox({{"profile", {{"emailAddress", me}, {"historyId", "100"}}},
                      {"historyId", "100"},
                      {"messages", messages}});
    }
};

// Expects the caller to have cleared the requests and read `units_before` and `base` just before
// the pass. 1,000 units spent in between show as 12.5 s.
void report(benchmark::State& state, Setup& setup, std::uint64_t units_before, double base, double peak) {
    state.counters["requests"] = static_cast<double>(setup.peer.requests().size());
    state.counters["quota_s"] = static_cast<double>(setup.quota->spent() - units_before) * 0.0125;
    state.counters["peak_MiB"] = peak;
    state.counters["pass_MiB"] = peak - base; // what the pass added to the size it started at
}

// The store and mailbox are filled before the loop, outside the measured time.
void FullPass(benchmark::State& state) {
    Setup setup;
    setup.fill(static_cast<int>(state.range(0)));
    asio::io_context io;
    for (auto _ : state) {
        setup.peer.clear_requests();
        const auto units = setup.quota->spent();
        const double base = reset_peak();
        auto summary =
            corvella::testing::run(io, sync::sync_account(setup.client(), setup.core, setup.account));
        // Read straight after the pass, before the reporting can allocate anything.
        const double peak = peak_mib();
        // SkipWithError() does not leave the loop body, so the counters are still set for a failed
        // pass.
        if (!summary)
            state.SkipWithError(summary.error().c_str());
        report(state, setup, units, base, peak);
    }
}

// Starts from 1,000 stored messages and puts 500 new ones on the server, each announced by its own
// history record.
void HistoryPass(benchmark::State& state) {
    Setup setup;
    setup.fill(1000);
    Json box = setup.peer.mailbox_state();
    Json history = Json::array();
    for (int n = 0; n < 500; ++n) {
        // Numbers 2000 to 2499 lie beyond the stored 0 to 999, so these ids are new to the store.
        box["messages"].push_back(message(2000 + n, {"INBOX", "UNREAD"}));
        // Record ids run from 101 to 600: all come after the starting point "100", and the last
        // equals the mailbox's new history id. Change the count and that id must follow.
        history.push_back(
            {{"id", std::to_string(101 + n)},
             {"messagesAdded", Json::array({Json{{"message", Json{{"id", gmail_id(2000 + n)}}}}})}});
    }
    box["history"] = history;
    box["historyId"] = "600";
    // `box` is a copy, so the server sees the additions from this call on.
    setup.peer.mailbox(box);
    asio::io_context io;
    for (auto _ : state) {
        setup.peer.clear_requests();
        const auto units = setup.quota->spent();
        const double base = reset_peak();
        auto summary =
            corvella::testing::run(io, sync::history_sync(setup.client(), setup.core, setup.account, "100"));
        const double peak = peak_mib();
        if (!summary)
            state.SkipWithError(summary.error().c_str());
        report(state, setup, units, base, peak);
    }
}

// One iteration, since the setup is made once per run and a second pass would start from the store
// the first left. Wall time is used because CPU time would miss the waits for the server.
BENCHMARK(FullPass)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(HistoryPass)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace corvella::gmail

BENCHMARK_MAIN();
