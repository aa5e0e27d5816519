#include "ingest/record.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

// ingest::record per message of the content fixture corpus, one benchmark per fixture and one over
// the whole corpus in turn.
namespace {

using corvella::ingest::FetchedMessage;

std::map<std::string, FetchedMessage> load_corpus() {
    std::map<std::string, FetchedMessage> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(CORVELLA_CONTENT_FIXTURES)) {
        if (entry.path().extension() != ".eml") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        FetchedMessage fetched;
        fetched.raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fetched.size = static_cast<std::uint32_t>(fetched.raw.size());
        fetched.uid = 1;
        fetched.received_at = "2024-06-14T12:00:00Z";
        corpus.emplace(entry.path().stem().string(), std::move(fetched));
    }
    return corpus;
}

const std::map<std::string, FetchedMessage>& corpus() {
    static const auto loaded = load_corpus();
    return loaded;
}

void parse_one(benchmark::State& state, const FetchedMessage* fetched) {
    for (auto _ : state) {
        auto record = corvella::ingest::record(*fetched, "maria@corvella.test");
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fetched->raw.size()));
}

void parse_corpus(benchmark::State& state) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto& [name, fetched] : corpus()) {
            auto record = corvella::ingest::record(fetched, "maria@corvella.test");
            benchmark::DoNotOptimize(record);
            bytes += static_cast<std::int64_t>(fetched.raw.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus().size()));
    state.SetBytesProcessed(bytes);
}

// A message whose Subject is a megabyte of "=?a?q?x" (encoded-word openings that never close),
// and one with the same megabyte in a parameter of a part's Content-Type, which no cut reaches.
FetchedMessage hostile(bool in_part) {
    std::string pieces;
    while (pieces.size() < 1024 * 1024) {
        pieces += "=?a?q?x";
    }
    FetchedMessage fetched;
    fetched.raw =
        in_part ? "From: a@x.example\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                  "--b\r\nContent-Type: text/plain; name=\"" +
                      pieces + "\"\r\n\r\nbody\r\n--b--\r\n"
                : "From: a@x.example\r\nSubject: " + pieces + "\r\nMessage-ID: <h@x.example>\r\n\r\nbody\r\n";
    fetched.size = static_cast<std::uint32_t>(fetched.raw.size());
    fetched.uid = 1;
    fetched.received_at = "2024-06-14T12:00:00Z";
    return fetched;
}

const FetchedMessage hostile_subject = hostile(false);
const FetchedMessage hostile_part_header = hostile(true);

const bool registered = [] {
    benchmark::RegisterBenchmark("parse_record/hostile_subject_1MiB", parse_one, &hostile_subject)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parse_record/hostile_part_header_1MiB", parse_one, &hostile_part_header)
        ->Unit(benchmark::kMillisecond);
    for (const auto& [name, fetched] : corpus()) {
        benchmark::RegisterBenchmark(("parse_record/" + name).c_str(), parse_one, &fetched);
    }
    benchmark::RegisterBenchmark("parse_record/whole_corpus", parse_corpus);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
