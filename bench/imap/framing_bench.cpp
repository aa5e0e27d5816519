// Framing and parsing of one IMAP response of 1, 8 and 32 MiB, fed in the 16 KiB pieces the
// session reads from the wire, the way the session frames them: after every piece that holds a line
// feed. Three shapes a real server sends (a FETCH of one message body, a FETCH of many small body
// sections, a SEARCH answering millions of messages) and two hostile ones (a list of one-byte
// literals, a FLAGS list of ten million entries), which end in a parse error once a list passes its
// bound.
//
// "resumed" is the framer that remembers how far it got; "restarted" frames the whole buffer again
// after every piece, as the session did before. Counters: `peak_x` is the peak resident memory the
// framing and parsing added, as a multiple of the response's bytes; `parsed` is 1 when the
// response parsed and 0 when it was refused.
#include "imap/response.h"
#include "support/resident_memory.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

namespace response = corvella::imap::response;

constexpr std::size_t mib = 1024 * 1024;
constexpr std::size_t piece = 16 * 1024;

std::string body(std::size_t size) {
    std::string literal(size, 'x');
    for (std::size_t i = 76; i < literal.size(); i += 78) {
        literal[i - 1] = '\r';
        literal[i] = '\n';
    }
    return "* 1 FETCH (UID 7 BODY[] {" + std::to_string(size) + "}\r\n" + literal + ")\r\n";
}

std::string small_literals(std::size_t size) {
    const std::string data(512, 'h');
    std::string out = "* 1 FETCH (UID 7";
    for (int n = 1; out.size() < size; ++n)
        out += " BODY[" + std::to_string(n) + ".MIME] {512}\r\n" + data;
    return out + ")\r\n";
}

std::string search_hits(std::size_t size) {
    std::string out = "* SEARCH";
    for (std::uint32_t uid = 10'000'000; out.size() < size; ++uid) {
        out += ' ';
        out += std::to_string(uid);
    }
    return out + "\r\n";
}

std::string one_byte_literals(std::size_t size) {
    std::string out = "* 1 FETCH (UID 7 X-GM-LABELS ({1}\r\na";
    while (out.size() < size)
        out += " {1}\r\na";
    return out + "))\r\n";
}

std::string flags(std::size_t size) {
    std::string out = "* 1 FETCH (UID 7 FLAGS (\\F";
    while (out.size() < size)
        out += " \\F";
    return out + "))\r\n";
}

// Feeds `wire` in pieces; answers whether the response parsed.
bool read_response(const std::string& wire, bool resumed) {
    std::string buffer;
    response::Framer framer;
    for (std::size_t at = 0; at < wire.size(); at += piece) {
        const std::string_view chunk = std::string_view(wire).substr(at, piece);
        buffer.append(chunk);
        if (chunk.find('\n') == std::string_view::npos)
            continue;
        const auto framed = resumed ? framer.frame(buffer) : response::frame(buffer);
        if (!framed)
            return false;
        if (framed->line_start > buffer.capacity())
            buffer.reserve(framed->line_start + 64 * 1024); // as the session does for a literal
        if (framed->length > 0) {
            auto parsed = response::parse(std::string_view(buffer).substr(0, framed->length));
            benchmark::DoNotOptimize(parsed);
            return parsed.has_value();
        }
    }
    return false;
}

void run(benchmark::State& state, std::string (*make)(std::size_t), bool resumed) {
    const std::string wire = make(static_cast<std::size_t>(state.range(0)) * mib);
    double peak = 0;
    bool parsed = false;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = corvella::bench::reset_peak();
        state.ResumeTiming();
        parsed = read_response(wire, resumed);
        state.PauseTiming();
        peak = std::max(peak, corvella::bench::peak_mib() - before);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
    state.counters["peak_x"] = peak * static_cast<double>(mib) / static_cast<double>(wire.size());
    state.counters["parsed"] = parsed ? 1 : 0;
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

const bool registered = [] {
    const struct {
        const char* name;
        std::string (*make)(std::size_t);
        bool restarted_too; // the old framing is quadratic on this shape: only its small sizes run
    } shapes[] = {
        {"fetch_body", body, true},         {"small_literals", small_literals, true},
        {"search_hits", search_hits, true}, {"hostile_one_byte_literals", one_byte_literals, false},
        {"hostile_flags", flags, true},
    };
    for (const auto& shape : shapes) {
        benchmark::RegisterBenchmark((std::string("imap_response/resumed/") + shape.name).c_str(), run,
                                     shape.make, true)
            ->Apply(sizes);
        auto* restarted = benchmark::RegisterBenchmark(
            (std::string("imap_response/restarted/") + shape.name).c_str(), run, shape.make, false);
        if (shape.restarted_too)
            restarted->Apply(sizes);
        else
            restarted->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
