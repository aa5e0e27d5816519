// Pictures of people, on one core: a cache hit of the sender photo store over 10,000 keys (the read
// every avatar makes on every redraw), and the recipient field's completion search over 50,000
// contacts, one keystroke at a time (p95 per keystroke as a counter).
//
// Run from the release preset: taskset -c 2 ./build/release/bench/app/photos_bench

#include "model/photos/PhotoStores.h"
#include "model/session/Contacts.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>

namespace {

using namespace corvella::app;

// Returns encoded PNG bytes, not pixels: the buffer writes straight into `out`, and QImage needs
// it open for writing before it can save.
QByteArray smallPng() {
    QImage image(38, 38, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

void senderPhotoHit(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/settings.ini");
    SenderPhotos photos;
    photos.setDefaults(&defaults);
    const QByteArray png = smallPng();
    int answered = 0;
    // Every key resolves at once: half with a picture, half a recorded miss.
    photos.setResolve([&](const QString&, const PhotoOptions&, std::shared_ptr<PhotoTask>, PhotoReply done) {
        // The count rises before the test, so the first key gets the picture, the second a miss,
        // and so on. `done` runs inside the resolver call, with no event loop needed.
        done(++answered % 2 ? std::optional<QByteArray>(png) : std::nullopt);
    });
    QStringList keys;
    // Domains repeat after 1,500 keys, but the number in the local part keeps each address
    // distinct: 1500 gives pessoa1500@empresa0.
    for (int i = 0; i < 10000; ++i)
        keys << QString("pessoa%1@empresa%2.com.br").arg(i).arg(i % 1500);
    // This first pass asks for each key once outside the timed loop, so resolving is not part of
    // the measurement.
    for (const QString& k : keys)
        photos.image(k);
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(photos.image(keys[i]));
        // Walks the keys in order and wraps from 9999 to 0, whatever iteration count the library
        // picks.
        i = (i + 1) % keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(senderPhotoHit)->Repetitions(9)->ReportAggregatesOnly(true);

void contactSearch(benchmark::State& state) {
    // The fixed seed gives the same 50,000 contacts on every run, so timings stay comparable.
    std::mt19937 random(7);
    const QStringList first{"Ana",     "Bruno",  "Carla",  "Diego", "Élida",  "Fábio",
                            "Gisele",  "Hugo",   "Íris",   "João",  "Karina", "Luís",
                            "Mariana", "Nélson", "Otávio", "Paula", "Raquel", "Sérgio"};
    const QStringList last{"Souza",  "Lima",      "Conceição", "Pereira",
                           "Araújo", "Gonçalves", "Ribeiro",   "Martins"};
    std::vector<Contact> contacts;
    for (int i = 0; i < 50000; ++i) {
        const QString f = first[random() % first.size()], l = last[random() % last.size()];
        contacts.push_back(
            {f + " " + l,
             QString("%1.%2%3@dominio%4.com.br").arg(f.toLower(), l.toLower()).arg(i).arg(i % 97)});
    }
    const QStringList keystrokes{"m",       "ma",       "mar",       "mari",       "maria",
                                 "mariana", "mariana ", "mariana c", "mariana co", "mariana con"};
    // Collects samples across all iterations, ten per iteration, one for each prefix.
    std::vector<double> ms;
    for (auto _ : state) {
        for (const QString& q : keystrokes) {
            // The library's own time covers all ten searches together, so each keystroke is
            // clocked separately.
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(searchContacts(contacts, q, {}, 8));
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(ms.begin(), ms.end());
    // Needs the sorted order. With 100 samples, 99 * 0.95 = 94.05 truncates to index 94, the 95th
    // smallest.
    state.counters["p95_ms"] = ms[size_t(double(ms.size() - 1) * 0.95)];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(contactSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
