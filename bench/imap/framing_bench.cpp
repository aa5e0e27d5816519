// Framing and parsing of 1, 8 and 32 MiB of IMAP responses, fed in the 16 KiB pieces the session
// reads from the wire, the way the session frames them: after every piece that holds a line feed,
// each complete response parsed and dropped. Three shapes a real server sends (a FETCH of one
// message body; a FETCH answer of many messages, each response with a small literal of header
// fields; a SEARCH answering millions of messages, one line) and two hostile ones, each one
// response: a list of one-byte literals and a FLAGS list of millions of entries, which end in a
// parse error once the list passes its bound.
//
// "resumed" is the framer that remembers how far it got; "restarted" frames the whole buffer again
// after every piece, as the session did before. Counters: `peak_x` is the peak resident memory the
// framing and parsing added, as a multiple of the bytes fed; `parsed` is 1 when every response
// parsed and 0 when one was refused.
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

std::string header_fields(std::size_t size) {
    const std::string fields = "From: Ana Souza <ana@example.org>\r\nSubject: Reunião de quinta\r\n\r\n";
    std::string out;
    for (int n = 1; out.size() + 200 < size; ++n) {
        const std::string number = std::to_string(n);
        out += "* " + number + " FETCH (UID " + number + " BODY[HEADER.FIELDS (FROM SUBJECT)] {" +
               std::to_string(fields.size()) + "}\r\n" + fields + ")\r\n";
    }
    return out;
}

std::string search_hits(std::size_t size) {
    std::string out = "* SEARCH";
    for (std::uint32_t uid = 10'000'000; out.size() + 16 < size; ++uid) { // one line: within max_line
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

// Feeds `wire` in pieces as the session reads them; answers whether every response parsed.
bool read_responses(const std::string& wire, bool resumed) {
    std::string buffer;
    std::size_t consumed = 0; // of `buffer`: the responses handed out
    response::Framer framer;
    for (std::size_t at = 0; at < wire.size(); at += piece) {
        const std::string_view chunk = std::string_view(wire).substr(at, piece);
        buffer.append(chunk);
        if (chunk.find('\n') == std::string_view::npos)
            continue;
        while (true) {
            const std::string_view pending = std::string_view(buffer).substr(consumed);
            const auto framed = resumed ? framer.frame(pending) : response::frame(pending);
            if (!framed)
                return false;
            if (framed->length == 0) {
                buffer.erase(0, consumed);
                consumed = 0;
                if (framed->line_start > buffer.capacity())
                    buffer.reserve(framed->line_start + 64 * 1024); // as the session does for a literal
                break;
            }
            auto parsed = response::parse(pending.substr(0, framed->length));
            benchmark::DoNotOptimize(parsed);
            if (!parsed)
                return false;
            consumed += framed->length;
            framer.reset();
        }
    }
    return consumed == buffer.size();
}

void run(benchmark::State& state, std::string (*make)(std::size_t), bool resumed) {
    const std::string wire = make(static_cast<std::size_t>(state.range(0)) * mib);
    double peak = 0;
    bool parsed = false;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = corvella::bench::reset_peak();
        state.ResumeTiming();
        parsed = read_responses(wire, resumed);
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
        {"fetch_body", body, true},         {"header_fields", header_fields, true},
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
