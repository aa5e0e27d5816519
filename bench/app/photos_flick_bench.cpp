// A list of 10,000 conversation rows with 38-pixel avatars bound to the sender photo store, flicked
// from top to bottom under the virtual display with Qt Quick's software renderer:
//   warm: 1,500 senders whose pictures are all in memory: frame time p95 and the main thread's
//         longest stall, and that no fetch was asked;
//   cold: 10,000 new senders over 1,500 organisations, empty disk caches, the brand icon cache
//         fetching through a stand-in network layer that answers "not found" after 30 ms on its own
//         thread: the longest stall, fetches asked on the main thread (must be none) and the most
//         fetch sequences in flight at once (at most 4).
//
// Run from the release preset under a display:
//   xvfb-run -a taskset -c 2 ./build/release/bench/app/photos_flick_bench

#include "model/photos/PhotoSources.h"
#include "model/photos/PhotoStores.h"
#include "platform/PhotoFetch.h"
#include "platform/Pictures.h"
#include "platform/UserDefaults.h"
#include "shell/ModelTypes.h"
#include "support/event_wait.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <tuple>

using namespace corvella::app;

namespace {

QByteArray pngOf(int i) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 37 % 360, 160, 200));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

// Answers every request "not found" after a while, from its own thread; counts what it was asked.
class SlowNotFound : public PhotoFetch {
public:
    SlowNotFound() {
        thread_.start();
        worker_.moveToThread(&thread_);
    }
    ~SlowNotFound() override {
        thread_.quit();
        thread_.wait();
    }
    void get(PhotoRequest, QObject* context, std::function<void(PhotoAnswer)> done) override {
        if (onMainThread())
            ++onMain;
        ++asked;
        const int now = ++inFlight;
        int seen = mostInFlight.load();
        while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {
        }
        QPointer<QObject> target = context;
        QMetaObject::invokeMethod(&worker_, [this, target, done] {
            QTimer::singleShot(30, &worker_, [this, target, done] {
                --inFlight;
                PhotoAnswer a;
                a.outcome = PhotoAnswer::Outcome::answered;
                a.status = 404;
                if (target)
                    QMetaObject::invokeMethod(
                        target.data(), [done, a] { done(a); }, Qt::QueuedConnection);
            });
        });
    }
    std::atomic<int> asked{0}, onMain{0}, inFlight{0}, mostInFlight{0};

private:
    QThread thread_;
    QObject worker_;
};

// How often the calling thread gave up its core waiting (voluntary) or was taken off it by the
// scheduler (involuntary).
std::pair<long, long> threadSwitches() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return {u.ru_nvcsw, u.ru_nivcsw};
}

// The calling thread's CPU time.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Figures {
    double p95 = 0, worst = 0, stall = 0, busy = 0;
    int frames = 0;
};

Figures flick(QQmlEngine& engine, SenderPhotos& photos, const QStringList& addresses) {
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Corvella
        Window {
            width: 420; height: 720; visible: true
            property var photos
            property var addresses: []
            ListView {
                objectName: "list"
                anchors.fill: parent
                model: addresses.length
                reuseItems: true
                delegate: Item {
                    required property int index
                    readonly property string address: addresses[index]
                    width: ListView.view.width; height: 48
                    Avatar {
                        x: 8; y: 5; size: 38
                        name: address
                        image: photos ? (photos.revision, photos.source(address)) : ""
                    }
                    Text { x: 56; y: 8; text: address; font.pixelSize: 13 }
                    Text { x: 56; y: 26; text: "Assunto da conversa " + index; font.pixelSize: 11; color: "gray" }
                }
            }
        })",
                      QUrl("qrc:/bench/Flick.qml"));
    auto* window = qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
        {{"photos", QVariant::fromValue<QObject*>(&photos)}, {"addresses", addresses}}));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    auto* list = window->findChild<QQuickItem*>("list");
    QElapsedTimer clock;
    clock.start();
    // The main thread's longest gap between two turns of a 2 ms timer.
    double stall = 0;
    qint64 last = clock.nsecsElapsed();
    QTimer probe;
    probe.setInterval(2);
    std::vector<double> frames;
    // The gaps above a frame's budget, with the frame they came before (printed with
    // CORVELLA_BENCH_DETAIL=1, to see where they fall).
    std::vector<std::tuple<double, double, size_t, long, long>> gaps;
    // The main thread's own CPU time within each gap: on a loaded machine a gap can be long while
    // the thread waited for a core, not for its own work.
    double busiest = 0;
    double lastCpu = threadCpuMs();
    auto lastSwitches = threadSwitches();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        const auto switches = threadSwitches();
        const double gap = (now - last) / 1e6 - 2.0;
        stall = std::max(stall, gap);
        busiest = std::max(busiest, cpu - lastCpu);
        if (gap > 16)
            gaps.emplace_back(gap, cpu - lastCpu, frames.size(), switches.first - lastSwitches.first,
                              switches.second - lastSwitches.second);
        last = now;
        lastCpu = cpu;
        lastSwitches = switches;
    });
    qint64 stepAt = 0;
    bool done = false;
    const double end = list->property("contentHeight").toDouble() - list->height();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (stepAt)
            frames.push_back((clock.nsecsElapsed() - stepAt) / 1e6);
        const double y = list->property("contentY").toDouble();
        if (y >= end - 1) {
            done = true;
            return;
        }
        QTimer::singleShot(0, window, [&, y] {
            stepAt = clock.nsecsElapsed();
            list->setProperty("contentY", std::min(end, y + 480));
        });
    });
    QTest::qWaitForWindowExposed(window);
    last = clock.nsecsElapsed();
    lastCpu = threadCpuMs();
    lastSwitches = threadSwitches();
    probe.start();
    window->update();
    corvella::bench::waitUntil([&] { return done; });
    probe.stop();
    delete window;
    if (qEnvironmentVariableIntValue("CORVELLA_BENCH_DETAIL"))
        for (const auto& [gap, cpu, frame, waits, preemptions] : gaps)
            std::printf(
                "  gap %.2f ms (main thread busy %.2f ms, %ld waits, %ld preemptions) before frame %zu\n",
                gap, cpu, waits, preemptions, frame);
    std::sort(frames.begin(), frames.end());
    Figures f;
    f.frames = int(frames.size());
    f.p95 = frames.empty() ? 0 : frames[size_t(double(frames.size() - 1) * 0.95)];
    f.worst = frames.empty() ? 0 : frames.back();
    f.stall = stall;
    f.busy = busiest;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/settings.ini");
    QQmlEngine engine;
    engine.addImportPath("qrc:/");

    // Warm: every picture already in memory.
    {
        SenderPhotos photos;
        photos.setDefaults(&defaults);
        QHash<QString, QByteArray> pictures;
        int asked = 0;
        photos.setResolve(
            [&](const QString& key, const PhotoOptions&, std::shared_ptr<PhotoTask>, PhotoReply done) {
                ++asked;
                done(pictures.value(key));
            });
        QStringList senders, rows;
        for (int i = 0; i < 1500; ++i) {
            senders << QString("pessoa%1@empresa%2.com.br").arg(i).arg(i % 300);
            pictures.insert(senders.back(), pngOf(i));
        }
        for (const QString& s : senders)
            photos.image(s);
        const int before = asked;
        for (int i = 0; i < 10000; ++i)
            rows << senders[(i * 7) % senders.size()];
        // A short flick first, unmeasured: the first rows a process ever scrolls in compile the
        // row's QML and fill the glyph cache, which is the window's start, not the photos' path.
        flick(engine, photos, rows.mid(0, 200));
        const Figures f = flick(engine, photos, rows);
        std::printf("warm: %d frames, frame time p95 %.2f ms (worst %.2f), longest main-thread stall %.2f ms "
                    "(busy %.2f ms of it at most), lookups during the flick %d\n",
                    f.frames, f.p95, f.worst, f.stall, f.busy, asked - before);
    }
    // Cold: new senders, empty caches, the brand icon cache asking a slow stand-in network.
    {
        SlowNotFound network;
        PhotoSources sources(
            {nullptr, &network, &ImagePictures::shared(), dir.path() + "/cache", {}, {}, {}});
        SenderPhotos photos;
        photos.setDefaults(&defaults);
        photos.setResolve(sources.resolver());
        QStringList rows;
        for (int i = 0; i < 10000; ++i)
            rows << QString("contato%1@organizacao%2.com.br").arg(i).arg(i % 1500);
        const Figures f = flick(engine, photos, rows);
        std::printf(
            "cold: %d frames, frame time p95 %.2f ms (worst %.2f), longest main-thread stall %.2f ms "
            "(busy %.2f ms of it at most), fetches asked %d, on the main thread %d, most in flight %d\n",
            f.frames, f.p95, f.worst, f.stall, f.busy, network.asked.load(), network.onMain.load(),
            network.mostInFlight.load());
    }
    return 0;
}
