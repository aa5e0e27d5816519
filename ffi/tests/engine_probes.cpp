// Probes of the engine's call path, compiled only into the engine's test variant: they let the
// interface's tests drive a command answered on an engine thread, a host event, a failing
// command and a text generation through the real call path, and let the application's end-to-end
// tests trust the test servers' CA, shorten the worker's delays, fill the store as a
// synchronisation would have, move the engine's clock ahead and shorten the task routines' pause,
// and count the commands that reached the engine. Each acts on this engine's own
// state: a test that linked a second copy of the engine beside the library would set that copy instead.

#include "ai/device_model.h"
#include "ai/service.h"
#include "call_path.h"
#include "host/core.h"
#include "host/runtime.h"
#include "organize/queue.h"
#include "outbox/delivery.h"
#include "storage/storage.h"
#include "sync/watchers.h"

#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvella::engine {

namespace {

std::string text_arg(const nlohmann::json& args, const char* key) {
    if (!args.is_object())
        return {};
    auto found = args.find(key);
    return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::int64_t number_arg(const nlohmann::json& args, const char* key, std::int64_t fallback) {
    if (!args.is_object())
        return fallback;
    auto found = args.find(key);
    return found != args.end() && found->is_number_integer() ? found->get<std::int64_t>() : fallback;
}

// One CA file for every client of the engine: the mail protocols (watchers, account jobs,
// deliveries) and HTTPS (libcurl reads no SSL_CERT_FILE, so it needs it named).
void trust(const host::Core& core, const std::string& ca_file) {
    auto limits = sync::watchers(core).limits();
    limits.network.ca_file = ca_file;
    sync::watchers(core).set_limits(std::move(limits));
    auto delivery = outbox::delivery_limits(core);
    delivery.network.ca_file = ca_file;
    outbox::set_delivery_limits(core, std::move(delivery));
    auto service = ai::service::network();
    service.ca_file = ca_file;
    ai::service::set_network(std::move(service));
}

// `messages` received inbox messages in `threads` threads of each of `accounts` password accounts
// "acc1", "acc2", ... that need a new sign-in (so no watcher reaches for the network), as a
// synchronisation leaves them.
// `bodies`, when not empty, gives the messages' bodies in turn (the benchmarks' mail as users have
// it); otherwise each body is one short line.
std::optional<std::string> seed_mail(storage::Storage& store, int messages, int threads, int accounts,
                                     const std::vector<std::string>& bodies) {
    if (messages < 0 || threads < 1 || accounts < 1)
        return "messages >= 0, threads >= 1 and accounts >= 1";
    const std::string now = "2025-03-01T08:00:00Z";
    for (int a = 1; a <= accounts; ++a) {
        const std::string account = fmt::format("acc{}", a);
        const std::string address =
            a == 1 ? std::string("ana@exemplo.com.br") : fmt::format("ana{}@exemplo.com.br", a);
        if (auto added = store.upsert_account(
                {account, "email", "imap", address, "Ana", address, "blue", "reconnect"});
            !added)
            return added.error().message();
        if (auto begun = store.begin_mail_scope(account, "INBOX", "1", now); !begun)
            return begun.error().message();
        std::vector<domain::MailRecord> records;
        for (int i = 0; i < messages; ++i) {
            domain::MailRecord r;
            r.id = fmt::format("m{}", i);
            r.thread_id = fmt::format("t{}", i % threads);
            r.remote_uid = static_cast<std::uint32_t>(i + 1);
            // An hour apart from the start of February 2025: past four weeks the days run on into
            // the months after, as real dates.
            const auto sent = std::chrono::sys_days(std::chrono::year(2025) / 2 / 1) + std::chrono::hours(i);
            const auto day = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(sent));
            r.sent_at =
                fmt::format("{}-{:02}-{:02}T{:02}:00:00Z", static_cast<int>(day.year()),
                            static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()), i % 24);
            r.subject = fmt::format("Pedido {}", i % threads);
            r.sender_name = "Bruno Lima";
            r.sender_address = "bruno@cliente.example";
            r.to = {{"Ana", address}};
            r.body = bodies.empty() ? fmt::format("Mensagem {} do pedido {}.", i, i % threads)
                                    : bodies[static_cast<std::size_t>(i) % bodies.size()];
            r.segments = "[]";
            records.push_back(std::move(r));
        }
        if (auto applied = store.apply_mail_batch(account, "INBOX", "1", records,
                                                  static_cast<std::uint32_t>(messages), now);
            !applied)
            return applied.error().message();
    }
    return std::nullopt;
}

// Every command name that reached an engine of this process, with its count: a view that must ask
// the engine once is checked against what really arrived.
std::mutex commands_mutex;
std::map<std::string, std::int64_t> commands_seen;

std::int64_t count_command(const std::string& name, bool add) {
    std::lock_guard lock(commands_mutex);
    std::int64_t& count = commands_seen[name];
    if (add)
        ++count;
    return count;
}

std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// How far ahead of the system clock the engines of this process run ("engine_probe_clock"): the
// task routines then find an automatic mail due without a test waiting for its hour.
std::atomic<std::int64_t> clock_ahead_seconds{0};

} // namespace

void prepare_probed_core(host::Core& core) {
    core.clock = [] {
        return std::chrono::system_clock::now() + std::chrono::seconds(clock_ahead_seconds.load());
    };
}

asio::awaitable<std::optional<Answer>> probe(const std::shared_ptr<host::Core>& core, const std::string& name,
                                             const nlohmann::json& args) {
    if (name == "engine_probe_commands")
        co_return compact(count_command(text_arg(args, "name"), false));
    count_command(name, true);
    if (name == "engine_probe_echo")
        co_return compact(args);
    if (name == "engine_probe_thread")
        co_return compact(host::this_thread_name());
    if (name == "engine_probe_emit") {
        nlohmann::json payload =
            args.is_object() && args.contains("payload") ? args["payload"] : nlohmann::json();
        core->host->emit(text_arg(args, "event"), std::move(payload));
        co_return "null";
    }
    if (name == "engine_probe_fail")
        throw std::runtime_error(text_arg(args, "message"));
    if (name == "engine_probe_generate") {
        auto text =
            co_await ai::device_model::generate(text_arg(args, "instructions"), text_arg(args, "prompt"));
        if (!text)
            co_return std::unexpected(commands::EngineError::command(text.error()));
        co_return compact(*text);
    }
    if (name == "engine_probe_trust") {
        const std::string ca_file = text_arg(args, "caFile");
        if (ca_file.empty())
            co_return std::unexpected(commands::EngineError::command("caFile missing"));
        trust(*core, ca_file);
        co_return "null";
    }
    if (name == "engine_probe_queue_timing") {
        organize::queue::Timing timing = organize::queue::timing();
        timing.move_delay_seconds = number_arg(args, "moveDelaySeconds", timing.move_delay_seconds);
        timing.star_delay_seconds = number_arg(args, "starDelaySeconds", timing.star_delay_seconds);
        timing.wake = std::chrono::milliseconds(number_arg(args, "wakeMilliseconds", timing.wake.count()));
        organize::queue::set_timing(timing);
        co_return "null";
    }
    // The actions of an account the worker holds in any state (waiting, being sent or failed): with
    // none, nothing of the account is on its way to the server.
    if (name == "engine_probe_queued_actions") {
        const std::string account = text_arg(args, "accountId");
        auto count = core->storage.transaction([&](storage::Connection& db) {
            return db.query_row(
                "SELECT COUNT(*) FROM mail_actions WHERE account_id = ?1",
                [](const storage::Row& row) { return row.integer<std::int64_t>(0); }, account);
        });
        if (!count)
            co_return std::unexpected(commands::EngineError::command(count.error().message()));
        co_return compact(count->value_or(0));
    }
    if (name == "engine_probe_clock") {
        clock_ahead_seconds.store(number_arg(args, "aheadSeconds", 0));
        co_return "null";
    }
    // The pause between two cycles of the task routines. A cycle already asleep keeps its pause:
    // an engine started afterwards uses the new one from its first cycle.
    if (name == "engine_probe_routine_cycle") {
        host::Limits limits = host::limits();
        limits.routine_cycle = std::chrono::milliseconds(number_arg(args, "milliseconds", 30000));
        host::set_limits(limits);
        co_return "null";
    }
    if (name == "engine_probe_seed_mail") {
        const int accounts = static_cast<int>(number_arg(args, "accounts", 1));
        std::vector<std::string> bodies;
        if (auto given = args.find("bodies"); given != args.end() && given->is_array())
            for (const auto& body : *given)
                if (body.is_string())
                    bodies.push_back(body.get<std::string>());
        if (auto failed = seed_mail(core->storage, static_cast<int>(number_arg(args, "messages", 0)),
                                    static_cast<int>(number_arg(args, "threads", 0)), accounts, bodies))
            co_return std::unexpected(commands::EngineError::command(*failed));
        for (int a = 1; a <= accounts; ++a)
            core->emit_sync(fmt::format("acc{}", a), true);
        co_return "null";
    }
    co_return std::nullopt;
}

} // namespace corvella::engine
