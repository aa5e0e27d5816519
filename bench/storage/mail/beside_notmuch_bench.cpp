// The mail search beside a peer: one synthetic mailbox (support/mail_corpus.h) stored in the engine
// and indexed by notmuch (Xapian), both searched in this process, 50 runs per query in alternated
// rounds (each round both sides' share, the one going first changing), pooled. Prints p50 and p95 of
// each and the ratio engine / notmuch, and whether both found the same threads. Besides the kinds of
// question, about a dozen senders' full addresses, from a few dozen messages each up to a few
// thousand (the frequent senders of the mailbox's default shape here). After the warm runs, cold
// first runs: each question once on a store and a notmuch database opened afresh, in alternated
// rounds.
//
//   cmake --preset release && cmake --build --preset release --target search_beside_notmuch_bench
//   build/release/bench/storage/mail/search_beside_notmuch_bench [corpus folder]
//
// By default the store is the one a sync leaves (support/synced_store.h): 100,000 messages of the
// real shape fetched through the engine's ingest, stored a pass of 100 at a time, then whatever the
// engine's idle merge does once the passes stop. The environment chooses other shapes, so every
// figure can be set beside an earlier round's:
//   CORVELLA_BENCH_MESSAGES   how many messages (100000)
//   CORVELLA_BENCH_SHAPE      frequent (real, with senders of 600 to 5,000 messages in 100,000) |
//                             real (the earlier round's: no sender above about 400) |
//                             compact (the earlier rounds' mailbox)
//   CORVELLA_BENCH_LOAD       synced | bulk (the earlier rounds' store: one transaction of inserts)
//   CORVELLA_BENCH_MERGE      engine (the idle merge's own rule) | none (as the passes left it) |
//                             full (merged to one segment whatever the rule says)
//   CORVELLA_BENCH_MERGE_PAGES  pages per merge step (the engine's)
//   CORVELLA_BENCH_ONLY       only the queries whose label holds this text
//   CORVELLA_BENCH_RUNS       timed runs per query (50)
//   CORVELLA_BENCH_ROUNDS     alternated rounds they are run in (4)
//   CORVELLA_BENCH_COLD       cold first runs per query, each its own alternated round (8; 0: none)
//   CORVELLA_BENCH_STORE      a store file: searched as it is when it exists (copied aside first),
//                             else filled as above and kept there, so two builds can be timed
//                             alternately on one store
// The mail folder and the notmuch index are built once per shape and size under the corpus folder
// (about two minutes per 100,000 messages) and kept while the corpus version below stays the same.

#include "base/clock.h"
#include "ingest/record.h"
#include "storage/search.h"
#include "storage/storage.h"
#include "support/filled_store.h"
#include "support/mail_corpus.h"
#include "support/percentiles.h"
#include "support/synced_store.h"
#include "sync/search_merge.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <map>
#include <notmuch.h>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace corpus = corvella::bench::corpus;
using corvella::storage::Connection;
using corvella::storage::StorageResult;

int messages_asked() {
    const char* given = std::getenv("CORVELLA_BENCH_MESSAGES");
    return given ? std::atoi(given) : 100'000;
}
std::string option(const char* name, const char* fallback) {
    const char* given = std::getenv(name);
    return given && *given ? given : fallback;
}
const int kMessages = messages_asked();
const std::string kShapeName = option("CORVELLA_BENCH_SHAPE", "frequent");
const corpus::Shape kShape = kShapeName == "compact" ? corpus::Shape::compact
                             : kShapeName == "real"  ? corpus::Shape::real
                                                     : corpus::Shape::frequent;
const int kRuns = std::atoi(option("CORVELLA_BENCH_RUNS", "50").c_str());
const int kRounds = std::max(1, std::atoi(option("CORVELLA_BENCH_ROUNDS", "4").c_str()));
const int kColdRuns = std::max(0, std::atoi(option("CORVELLA_BENCH_COLD", "8").c_str()));
constexpr std::size_t kThreads = 30;
// Raise when support/mail_corpus.h changes, so the kept mail folder and index are built again.
constexpr const char* kCorpusVersion = "6";

struct Query {
    std::string label;
    std::string engine;  // what the user types
    std::string notmuch; // the same question in notmuch's syntax
};

// The engine searches every word as a prefix; notmuch matches whole words, so it is asked the same
// question with a '*' after each word (and "and" between them). It has no accent folding: the
// accented spelling is asked of it. A full address is asked of its sender field, where notmuch keeps
// it whole; a domain as its two words anywhere, as the engine reads it.
const std::vector<Query> kQueries = {
    {"common word", "fatura", "fatura*"},
    {"two common words", "fatura pagamento", "fatura* and pagamento*"},
    {"three-letter prefix", "fat", "fat*"},
    {"two-letter prefix", "fa", "fa*"},
    {"rare word", "boleto", "boleto*"},
    {"accented word", "reunião", "reunião*"},
    {"full address", "ana.souza0@gmail.com", "from:ana.souza0@gmail.com"},
    {"domain", "gmail.com", "gmail* and com*"},
};

// Senders of the corpus asked by full address, as the query above: the one nearest each of these
// counts, each with more messages than the one before, from a few dozen up to the most one sender
// has (in 100,000 messages of the frequent shape, five senders of about 600 to 5,000 above the
// spread ones' at most 398; the real shape has only those).
constexpr int kSenderCounts[] = {30, 60, 100, 150, 200, 250, 300, 350, 400, 600, 1000, 2000, 3000, 5000};

std::vector<Query> sender_queries() {
    std::map<std::string, int> sent;
    corpus::for_each_message(
        kMessages, [&](const corpus::Message& message) { ++sent[message.sender_address]; }, kShape);
    std::vector<Query> queries;
    int last = 0;
    for (int wanted : kSenderCounts) {
        const std::pair<const std::string, int>* nearest = nullptr;
        for (const auto& entry : sent)
            if (entry.second > last &&
                (!nearest || std::abs(entry.second - wanted) < std::abs(nearest->second - wanted)))
                nearest = &entry;
        if (!nearest)
            break;
        last = nearest->second;
        queries.push_back({fmt::format("sender of {} messages", nearest->second), nearest->first,
                           "from:" + nearest->first});
    }
    return queries;
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The mail folder and notmuch's index, built once and kept beside the benchmark.
fs::path prepared_notmuch(const fs::path& corpora) {
    const fs::path dir = corpora / fmt::format("{}-{}", kShapeName, kMessages);
    fs::path stamp = dir / "corpus-version";
    fs::path config = dir / "notmuch-config";
    {
        std::ifstream in(stamp);
        std::string version;
        if (in >> version && version == kCorpusVersion)
            return config;
    }
    fmt::print("building the mail folder and the notmuch index under {} ...\n", dir.string());
    std::fflush(stdout);
    fs::remove_all(dir);
    // A thousand messages per folder: notmuch keeps one record per folder listing its files and
    // reads it back whole for every file added: one folder of 100,000 files would take hours.
    fs::path mail = dir / "mail";
    corpus::for_each_message(
        kMessages,
        [&](const corpus::Message& message) {
            fs::path folder = mail / fmt::format("f{:03}", message.number / 1000);
            if (message.number % 1000 == 0)
                for (const char* sub : {"cur", "new", "tmp"})
                    fs::create_directories(folder / sub);
            write_file(folder / "cur" / fmt::format("{}.corpus:2,S", message.number),
                       corpus::rfc5322(message));
        },
        kShape);
    write_file(config, fmt::format("[database]\npath={}\n[user]\nname={}\nprimary_email={}\n"
                                   "[new]\ntags=inbox;\nignore=\n[search]\nexclude_tags=\n"
                                   "[maildir]\nsynchronize_flags=false\n",
                                   mail.string(), corpus::kOwnName, corpus::kOwnAddress));
    std::string command = fmt::format("NOTMUCH_CONFIG='{}' notmuch new --quiet", config.string());
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("notmuch new failed");
    write_file(stamp, kCorpusVersion);
    return config;
}

// The store file and the full-text index's share of it: its posting lists and its own copy of the
// indexed text.
void print_sizes(corvella::storage::Storage& storage) {
    auto sizes = storage.transaction([](Connection& db) {
        return db.query_row(
            "SELECT sum(pgsize), sum(CASE WHEN name LIKE 'mail_search%' AND name <> 'mail_search_content'"
            " THEN pgsize END), sum(CASE WHEN name = 'mail_search_content' THEN pgsize END) FROM dbstat",
            [](const corvella::storage::Row& row) -> StorageResult<std::array<double, 3>> {
                std::array<double, 3> mib{};
                for (int i = 0; i < 3; ++i) {
                    auto bytes = row.integer<std::int64_t>(i);
                    if (!bytes)
                        return std::unexpected(bytes.error());
                    mib[static_cast<std::size_t>(i)] = static_cast<double>(*bytes) / (1 << 20);
                }
                return mib;
            });
    });
    if (sizes && *sizes)
        fmt::print("store file {:.0f} MiB: full-text index {:.0f} MiB, its copy of the text {:.0f} MiB\n",
                   (**sizes)[0], (**sizes)[1], (**sizes)[2]);
    // Every term of a query is looked up once in each segment of the index, so their number is part
    // of what a search costs: a bulk load leaves many, a merge leaves one.
    auto segments = storage.transaction([](Connection& db) {
        return db.query_row("SELECT count(DISTINCT segid) FROM mail_search_idx",
                            [](const corvella::storage::Row& row) { return row.integer<std::int64_t>(0); });
    });
    if (segments && *segments)
        fmt::print("full-text index segments: {}\n", **segments);
}

using Timing = corvella::bench::Percentiles;

// The store as the engine leaves it once idle (CORVELLA_BENCH_MERGE=engine): its index merged by the
// steps that follow a watcher pass (sync/search_merge.h), each in its own transaction, when
// index_worth_merging says so. Each step's time is how long it held the store's lock.
void merge_index(corvella::storage::Storage& storage) {
    int pages = corvella::sync::search_merge::kPagesPerStep;
    if (const char* chosen = std::getenv("CORVELLA_BENCH_MERGE_PAGES"))
        pages = std::atoi(chosen);
    const std::string policy = option("CORVELLA_BENCH_MERGE", "engine");
    auto worth = corvella::storage::search::index_worth_merging(storage);
    if (!worth)
        throw std::runtime_error(worth.error().message());
    fmt::print("index_worth_merging: {}\n", *worth);
    if (policy == "none" || pages <= 0 || (policy != "full" && !*worth)) {
        fmt::print("index not merged ({})\n", policy);
        return;
    }
    std::vector<double> held;
    auto begin = std::chrono::steady_clock::now();
    for (auto step = corvella::storage::search::MergeStep::begin;;
         step = corvella::storage::search::MergeStep::carry_on) {
        auto step_begin = std::chrono::steady_clock::now();
        auto merged = corvella::storage::search::merge_index(storage, pages, step);
        held.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - step_begin).count());
        if (!merged)
            throw std::runtime_error(merged.error().message());
        if (!*merged)
            break;
    }
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    const double longest = *std::ranges::max_element(held);
    auto steps = corvella::bench::percentiles(held);
    fmt::print("index merged in {} steps of {} pages, {:.0f} ms in all; lock held per step p50 {:.1f} ms,"
               " p95 {:.1f} ms, longest {:.1f} ms\n",
               held.size(), pages, total, steps.p50, steps.p95, longest);
}

struct Timings {
    Timing wall;
    Timing cpu; // this thread's processor time: what the search costs whatever else the machine runs
};

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu;
    Timings percentiles() const {
        return {corvella::bench::percentiles(wall), corvella::bench::percentiles(cpu)};
    }
};

template <class Search> void run_into(Samples& samples, int runs, Search&& search) {
    for (int i = 0; i < runs; ++i) {
        auto begin = std::chrono::steady_clock::now();
        double cpu_begin = thread_cpu_ms();
        search();
        samples.cpu.push_back(thread_cpu_ms() - cpu_begin);
        samples.wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
}

// Both sides' samples of one question, pooled over alternated rounds: each round runs the engine's
// share of the runs and notmuch's, the one that goes first changing from round to round, so that
// neither always finds the machine quieter or its caches warmer.
template <class Ours, class Theirs>
std::pair<Timings, Timings> timed_alternately(Ours&& ours, Theirs&& theirs) {
    for (int i = 0; i < 3; ++i) {
        ours(); // warm the caches the way a user's second search finds them
        theirs();
    }
    Samples engine;
    Samples notmuch;
    const int per_round = std::max(1, kRuns / kRounds);
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            run_into(engine, per_round, ours);
            run_into(notmuch, per_round, theirs);
        } else {
            run_into(notmuch, per_round, theirs);
            run_into(engine, per_round, ours);
        }
    }
    return {engine.percentiles(), notmuch.percentiles()};
}

unsigned notmuch_count(notmuch_database_t* db, const std::string& text) {
    notmuch_query_t* query = nullptr;
    if (notmuch_query_create_with_syntax(db, text.c_str(), NOTMUCH_QUERY_SYNTAX_XAPIAN, &query) !=
        NOTMUCH_STATUS_SUCCESS)
        throw std::runtime_error("notmuch query failed");
    unsigned count = 0;
    if (notmuch_query_count_messages(query, &count) != NOTMUCH_STATUS_SUCCESS)
        throw std::runtime_error("notmuch count failed");
    notmuch_query_destroy(query);
    return count;
}

// How many messages the engine's match expression finds, scope or not.
std::int64_t engine_count(corvella::storage::Storage& storage, const std::string& text) {
    const std::string expression = corvella::storage::search::match_expression(text);
    auto count = storage.transaction([&](Connection& db) {
        return db.query_row(
            "SELECT count(*) FROM mail_search WHERE mail_search MATCH ?1",
            [](const corvella::storage::Row& row) { return row.integer<std::int64_t>(0); }, expression);
    });
    if (!count || !*count)
        throw std::runtime_error("engine count failed");
    return **count;
}

std::vector<std::string> notmuch_threads(notmuch_database_t* db, const std::string& text) {
    notmuch_query_t* query = nullptr;
    if (notmuch_query_create_with_syntax(db, text.c_str(), NOTMUCH_QUERY_SYNTAX_XAPIAN, &query) !=
        NOTMUCH_STATUS_SUCCESS)
        throw std::runtime_error("notmuch query failed");
    notmuch_query_set_sort(query, NOTMUCH_SORT_NEWEST_FIRST);
    notmuch_threads_t* threads = nullptr;
    if (notmuch_query_search_threads(query, &threads) != NOTMUCH_STATUS_SUCCESS)
        throw std::runtime_error("notmuch search failed");
    std::vector<std::string> found;
    for (; notmuch_threads_valid(threads) && found.size() < kThreads; notmuch_threads_move_to_next(threads)) {
        notmuch_thread_t* thread = notmuch_threads_get(threads);
        // The thread's first message names it, as the store's conversation does.
        notmuch_messages_t* top = notmuch_thread_get_toplevel_messages(thread);
        if (notmuch_messages_valid(top))
            found.emplace_back(notmuch_message_get_message_id(notmuch_messages_get(top)));
        // The subject and authors line is what a result row shows, as the engine's hit carries.
        (void)notmuch_thread_get_subject(thread);
        (void)notmuch_thread_get_authors(thread);
        notmuch_thread_destroy(thread);
    }
    notmuch_query_destroy(query);
    return found;
}

std::unique_ptr<corvella::storage::Storage> open_store(const fs::path& file) {
    auto connection = corvella::storage::open_connection(file.string(), corvella::storage::kReadWriteFlags);
    if (!connection)
        throw std::runtime_error(connection.error().message());
    auto opened = corvella::storage::Storage::from_connection(std::move(*connection));
    if (!opened)
        throw std::runtime_error(opened.error().message());
    return std::make_unique<corvella::storage::Storage>(std::move(*opened));
}

notmuch_database_t* open_notmuch(const fs::path& config) {
    notmuch_database_t* db = nullptr;
    char* message = nullptr;
    if (notmuch_database_open_with_config(nullptr, NOTMUCH_DATABASE_MODE_READ_ONLY, config.c_str(), nullptr,
                                          &db, &message) != NOTMUCH_STATUS_SUCCESS)
        throw std::runtime_error(message ? message : "notmuch open failed");
    return db;
}

} // namespace

int main(int argc, char** argv) {
    fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(CORVELLA_BENCH_CORPUS_DIR);
    fs::path config = prepared_notmuch(dir);

    // The store: read from CORVELLA_BENCH_STORE when it exists (a copy, so this run's temporary
    // objects and merges leave it as it was), else filled and merged as the options say.
    corvella::bench::FilledStore store("");
    const std::string kept = option("CORVELLA_BENCH_STORE", "");
    if (!kept.empty() && fs::exists(kept)) {
        store.storage.reset();
        fs::copy_file(kept, store.dir / "corvella.sqlite3", fs::copy_options::overwrite_existing);
        store.storage = open_store(store.dir / "corvella.sqlite3");
        fmt::print("store read from {}\n", kept);
        print_sizes(*store.storage);
        merge_index(*store.storage);
        print_sizes(*store.storage);
    } else {
        corvella::bench::add_corpus_account(*store.storage);
        const auto begin = std::chrono::steady_clock::now();
        if (option("CORVELLA_BENCH_LOAD", "synced") == "bulk")
            corvella::bench::bulk_fill(*store.storage, kMessages, kShape);
        else
            corvella::bench::load_as_synced(*store.storage, kMessages, kShape);
        fmt::print("{} messages ({}, {}) stored in {:.1f} s\n", kMessages, kShapeName,
                   option("CORVELLA_BENCH_LOAD", "synced"),
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        print_sizes(*store.storage);
        merge_index(*store.storage);
        print_sizes(*store.storage);
        if (!kept.empty()) {
            auto copied = store.storage->with_connection(
                [&](Connection& db) { return db.execute("VACUUM INTO ?1", kept); });
            if (!copied)
                throw std::runtime_error(copied.error().message());
        }
    }
    // A copy of the filled store, to read the plans and time single statements in sqlite3.
    if (const char* copy = std::getenv("CORVELLA_BENCH_STORE_COPY")) {
        auto copied = store.storage->with_connection(
            [&](Connection& db) { return db.execute("VACUUM INTO ?1", std::string(copy)); });
        if (!copied)
            throw std::runtime_error(copied.error().message());
    }

    notmuch_database_t* db = open_notmuch(config);

    struct Row {
        const Query* query;
        Timings engine;
        Timings notmuch;
        std::size_t ours = 0;
        std::size_t theirs = 0;
        std::size_t both = 0;
        std::int64_t engine_matches = 0;
        unsigned notmuch_matches = 0;
        Timings cold_engine;
        Timings cold_notmuch;
    };
    std::vector<Row> rows;
    // CORVELLA_BENCH_ONLY: the queries whose label holds this text, for a profile of one of them.
    const std::string only = option("CORVELLA_BENCH_ONLY", "");
    std::vector<Query> queries = kQueries;
    for (auto& sender : sender_queries())
        queries.push_back(std::move(sender));
    for (const auto& query : queries) {
        if (!only.empty() && query.label.find(only) == std::string::npos)
            continue;
        Row row{&query, {}, {}, 0, 0, 0, 0, 0, {}, {}};
        std::vector<corvella::storage::SearchHit> hits;
        std::vector<std::string> peer;
        std::tie(row.engine, row.notmuch) = timed_alternately(
            [&] {
                auto found = store.storage->search_mail(query.engine, std::nullopt, kThreads);
                if (!found)
                    throw std::runtime_error(found.error().message());
                hits = std::move(*found);
            },
            [&] { peer = notmuch_threads(db, query.notmuch); });
        std::set<std::string> ours;
        for (const auto& hit : hits)
            ours.insert(hit.thread_id);
        // A synced store names a thread by a hash of its first message's id (ingest/record.h), the
        // bulk one by that id itself.
        for (auto& id : peer)
            if (!ours.contains(id))
                id = "t" + corvella::ingest::identifier_hash(id);
        row.ours = hits.size();
        row.theirs = peer.size();
        row.both = static_cast<std::size_t>(
            std::ranges::count_if(peer, [&](const std::string& id) { return ours.contains(id); }));
        row.engine_matches = engine_count(*store.storage, query.engine);
        row.notmuch_matches = notmuch_count(db, query.notmuch);
        rows.push_back(row);
    }
    // Cold first runs: each question once on a store opened afresh (its page cache and prepared
    // statements empty, as a program's first search after a start finds them; the system's file
    // cache stays warm) and once on a notmuch database opened afresh, the side going first changing
    // from one question and round to the next.
    if (kColdRuns > 0) {
        std::vector<Samples> cold_engine(rows.size());
        std::vector<Samples> cold_notmuch(rows.size());
        const fs::path file = store.dir / "corvella.sqlite3";
        for (int round = 0; round < kColdRuns; ++round)
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Query& query = *rows[i].query;
                auto engine_side = [&] {
                    store.storage.reset();
                    store.storage = open_store(file);
                    run_into(cold_engine[i], 1, [&] {
                        if (auto found = store.storage->search_mail(query.engine, std::nullopt, kThreads);
                            !found)
                            throw std::runtime_error(found.error().message());
                    });
                };
                auto notmuch_side = [&] {
                    notmuch_database_destroy(db);
                    db = open_notmuch(config);
                    run_into(cold_notmuch[i], 1, [&] { (void)notmuch_threads(db, query.notmuch); });
                };
                if ((static_cast<std::size_t>(round) + i) % 2 == 0) {
                    engine_side();
                    notmuch_side();
                } else {
                    notmuch_side();
                    engine_side();
                }
            }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].cold_engine = cold_engine[i].percentiles();
            rows[i].cold_notmuch = cold_notmuch[i].percentiles();
        }
    }
    fmt::print("{} messages, {} runs per query in {} alternated rounds, {} threads asked; times in ms\n",
               kMessages, kRuns, kRounds, kThreads);
    auto table = [&](const char* title, Timing Timings::*kind, Timings Row::*ours, Timings Row::*theirs) {
        fmt::print(
            "\n{}\n\n| query | engine p50 | engine p95 | notmuch p50 | notmuch p95 | p50 ratio | p95 ratio |"
            " threads (engine / notmuch / both) | messages matched (engine / notmuch) |"
            "\n|---|---:|---:|---:|---:|---:|---:|---|---|\n",
            title);
        for (const auto& row : rows) {
            const Timing& e = row.*ours.*kind;
            const Timing& n = row.*theirs.*kind;
            fmt::print("| {} `{}` | {:.2f} | {:.2f} | {:.2f} | {:.2f} | {:.2f} | {:.2f} | {} / {} / {} | {} "
                       "/ {} |\n",
                       row.query->label, row.query->engine, e.p50, e.p95, n.p50, n.p95, e.p50 / n.p50,
                       e.p95 / n.p95, row.ours, row.theirs, row.both, row.engine_matches,
                       row.notmuch_matches);
        }
    };
    table("Wall clock", &Timings::wall, &Row::engine, &Row::notmuch);
    table("Processor time of the searching thread", &Timings::cpu, &Row::engine, &Row::notmuch);
    if (kColdRuns > 0) {
        fmt::print("\nCold first runs: {} per query, each on a store and a database opened afresh\n",
                   kColdRuns);
        table("Cold, wall clock", &Timings::wall, &Row::cold_engine, &Row::cold_notmuch);
        table("Cold, processor time of the searching thread", &Timings::cpu, &Row::cold_engine,
              &Row::cold_notmuch);
    }
    notmuch_database_destroy(db);
    return 0;
}
