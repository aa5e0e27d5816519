#include "ingest/record.h"
#include "support/hostile_markup.h"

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

// A message as a fetch hands it over: its bytes, their size, a uid and an arrival time.
FetchedMessage fetched_message(std::string raw) {
    FetchedMessage fetched;
    fetched.raw = std::move(raw);
    fetched.size = static_cast<std::uint32_t>(fetched.raw.size());
    fetched.uid = 1;
    fetched.received_at = "2024-06-14T12:00:00Z";
    return fetched;
}

std::map<std::string, FetchedMessage> load_corpus() {
    std::map<std::string, FetchedMessage> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(CORVELLA_CONTENT_FIXTURES)) {
        if (entry.path().extension() != ".eml") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace(entry.path().stem().string(),
                       fetched_message(std::string(std::istreambuf_iterator<char>(in), {})));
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
    return fetched_message(
        in_part
            ? "From: a@x.example\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
              "--b\r\nContent-Type: text/plain; name=\"" +
                  pieces + "\"\r\n\r\nbody\r\n--b--\r\n"
            : "From: a@x.example\r\nSubject: " + pieces + "\r\nMessage-ID: <h@x.example>\r\n\r\nbody\r\n");
}

const FetchedMessage hostile_subject = hostile(false);
const FetchedMessage hostile_part_header = hostile(true);

// A designed newsletter of 256 KiB as senders build them: a style sheet of a hundred rules
// (classes, descendant and child selectors, a mobile block), tables nested eight deep, and rows of
// product images by address, each with a price, a text that shares words with its neighbours and
// a link with campaign parameters, and a pixel at the end.
FetchedMessage designed_256k() {
    std::string sheet = "body{margin:0}table{border-collapse:collapse}.wrap{width:600px}";
    for (int i = 0; i < 100; ++i) {
        const std::string n = std::to_string(i);
        sheet += ".c" + n + " td.cell a{color:#3" + n + "}.c" + n + ">img{width:" + n + "0px;height:auto}";
    }
    sheet += "@media screen and (max-width:480px){.wrap{width:100%!important}.hide{display:none}}";
    std::string html = "<html><head><style>" + sheet + "</style></head><body><div class=wrap>";
    for (int depth = 0; depth < 8; ++depth) {
        html += "<table class=\"c" + std::to_string(depth) + "\"><tr><td class=cell>";
    }
    for (int row = 0; html.size() < 256 * 1024 - 2048; ++row) {
        const std::string n = std::to_string(row);
        html += "<table class=\"c" + std::to_string(row % 100) +
                " item\"><tr><td class=cell><img src=\"https://img.loja.example/p/" + n +
                ".jpg\" width=\"120\" height=\"120\" alt=\"Produto " + n +
                "\"></td><td class=cell><a href=\"https://loja.example/produto/" + n +
                "?utm_source=news&amp;utm_medium=email&amp;id=" + n + "\">Promoção de verão " + n +
                "</a><p style=\"font-size:14px;color:#333\">Descrição do produto com preço especial, "
                "entrega rápida e garantia estendida para clientes cadastrados.</p><span class=hide>"
                "R$ " +
                std::to_string(99 + row % 50) + ",90</span></td></tr></table>";
    }
    for (int depth = 0; depth < 8; ++depth) {
        html += "</td></tr></table>";
    }
    html += "<img src=\"https://t.loja.example/o.gif\" width=1 height=1></div></body></html>";
    return fetched_message("From: Loja <news@loja.example>\r\nTo: maria@corvella.test\r\nSubject: Ofertas\r\n"
                           "Message-ID: <d256@loja.example>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n"
                           "List-Id: <news.loja.example>\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: text/html; charset=utf-8\r\n\r\n" +
                           html + "\r\n");
}

const FetchedMessage designed_256kib = designed_256k();

FetchedMessage hostile_selectors() {
    return fetched_message("From: a@x.example\r\nSubject: s\r\nMessage-ID: <s@x.example>\r\nList-Id: "
                           "<l.x.example>\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                           corvella::testing::hostile_selectors_html() + "\r\n");
}

const FetchedMessage hostile_selectors_10k = hostile_selectors();

const bool registered = [] {
    benchmark::RegisterBenchmark("parse_record/designed_256KiB", parse_one, &designed_256kib)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parse_record/hostile_selectors_10k", parse_one, &hostile_selectors_10k)
        ->Unit(benchmark::kMillisecond);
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
