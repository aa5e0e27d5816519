// Designed mail in the locked web view, under a display:
//
// - opening a 256 KiB designed newsletter whose HTML is already at hand, scrolled into the window:
//   from the view's creation to the first frame after its height is applied. The process's first
//   mail view (which starts the web engine's processes) is timed once; the others with a renderer
//   running, median of 10;
// - height writes once the page has settled (there should be none);
// - memory: the proportional set size of this program and all its web engine processes, over the
//   same window without web views, with 1 and with 10 views open, and the number of renderer
//   processes with 10 views.
//
// Run: dbus-run-session -- xvfb-run -a ./build/release/bench/app/mail_view_bench

#include "conversation/MailWebController.h"
#include "conversation/MailWebEngine.h"
#include "support/resident_memory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using namespace corvella::app;

// A newsletter of about 256 KiB shaped like the real ones: most of its bytes are markup (nested
// layout tables, long inline styles, tracking-free links), 40 product blocks about 4,000 points high
// at 680 points wide, well under the 100,000-point cap.
QString newsletter() {
    const QString cell = QStringLiteral(
        "font-family: Helvetica, Arial, sans-serif; font-size: 15px; line-height: 22px; color: #1b2233; "
        "mso-line-height-rule: exactly; -webkit-text-size-adjust: none; padding: 0; margin: 0; "
        "border-collapse: collapse; mso-table-lspace: 0pt; mso-table-rspace: 0pt; text-align: left; ");
    QString html = QStringLiteral("<div style=\"max-width: 600px; margin: 0 auto\">");
    for (int i = 1; html.size() < 256 * 1024; ++i) {
        html +=
            QStringLiteral("<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
                           "style=\"%1\"><tr><td style=\"%1 padding: 8px 0\">")
                .arg(cell);
        for (int k = 0; k < 12; ++k)
            html += QStringLiteral("<span style=\"%1 display: none\"></span>").arg(cell);
        html += QStringLiteral(
                    "<table width=\"100%\" style=\"%1\"><tr>"
                    "<td style=\"%1 background: #f1e4d3; padding: 10px; font-weight: bold\">Cadeira modelo "
                    "%2</td>"
                    "<td style=\"%1 padding: 10px\" align=\"right\">R$ %2,90 "
                    "<a style=\"%1 color: #3c4fc8\" href=\"https://www.lojaaurora.com.br/p/%2\">Ver</a>"
                    "</td></tr></table></td></tr></table>")
                    .arg(cell)
                    .arg(i);
    }
    return html + QStringLiteral("</div>");
}

// The web engine's browser side runs on this thread, one task after another through Qt's event
// loop, so every wait here runs a real event loop as the program does. QTest::qWaitFor is no good
// for this: it handles only the events queued when it looks and then sleeps 10 ms, so each of the
// many hops of a page load waits out a sleep (about 2 s per page, which the program never sees).
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Views {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* column = nullptr;
    Views() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // Each new view is scrolled to, as a reader reaching the next message of the conversation.
        component.setData("import QtQuick\nimport Corvella\nWindow { width: 720; height: 900; visible: true\n"
                          "  function add(html) { const v = view.createObject(column, { html: html });\n"
                          "    column.forceLayout(); flick.contentY = v.y; return v }\n"
                          "  Component { id: view; MailWebView { width: 680; height: contentHeight } }\n"
                          "  Flickable { id: flick; anchors.fill: parent; contentHeight: column.height\n"
                          "    Column { id: column; objectName: \"column\"; width: 680 } } }",
                          QUrl());
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        column = window->findChild<QQuickItem*>(QStringLiteral("column"));
        (void)QTest::qWaitForWindowExposed(window.get());
    }
    // A new view in the column, already given its HTML (as a card with the HTML cached is).
    QQuickItem* add(const QString& html) {
        QVariant view;
        QMetaObject::invokeMethod(window.get(), "add", Q_RETURN_ARG(QVariant, view), Q_ARG(QVariant, html));
        return qobject_cast<QQuickItem*>(view.value<QObject*>());
    }
};

double scriptMs = 0;

// Milliseconds from the view's creation to the first frame after its height was applied.
double openOne(Views& views, const QString& html, QQuickItem** out = nullptr) {
    QElapsedTimer clock;
    clock.start();
    QQuickItem* view = views.add(html);
    auto* controller = view->property("controller").value<MailWebController*>();
    QEventLoop loop;
    bool sized = false;
    QObject::connect(controller, &MailWebController::heightChanged, view, [&] { sized = true; });
    // The script's first message (the image count, at DocumentReady).
    QObject::connect(controller, &MailWebController::remoteImages, view,
                     [&] { scriptMs = clock.nsecsElapsed() / 1e6; });
    auto frame = QObject::connect(views.window.get(), &QQuickWindow::frameSwapped, view, [&] {
        if (sized)
            loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(frame);
    if (out)
        *out = view;
    return ms;
}

double pssMiB(pid_t root, bool descendants = true) {
    return corvella::bench::pss_mib(root, descendants);
}

// This program's renderers only: other programs' web engines on the machine do not count.
int renderers() {
    int count = 0;
    for (pid_t pid : corvella::bench::process_family(getpid())) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer"))
            ++count;
    }
    return count;
}

Views* shared = nullptr;
double baselineMiB = 0;
double baselineProgramMiB = 0;

void BM_FirstMailView(benchmark::State& state) {
    for (auto _ : state) {
        QQuickItem* view = nullptr;
        const double ms = openOne(*shared, newsletter(), &view);
        state.SetIterationTime(ms / 1000);
        state.counters["first_view_ms"] = ms;
        state.counters["first_script_message_ms"] = scriptMs;
        runFor(1500);
        state.counters["pss_1_view_MiB"] = pssMiB(getpid());
        // The program alone: the browser side of the engine, its compositor and (under a virtual
        // display, with software GL) the textures of the pages.
        state.counters["pss_1_view_program_MiB"] = pssMiB(getpid(), false);
        state.counters["pss_without_views_MiB"] = baselineMiB;
        state.counters["pss_without_views_program_MiB"] = baselineProgramMiB;
        // Settled: no further height writes.
        auto* controller = view->property("controller").value<MailWebController*>();
        int writes = 0;
        auto c = QObject::connect(controller, &MailWebController::heightChanged, [&] { ++writes; });
        runFor(1000);
        QObject::disconnect(c);
        state.counters["height_writes_settled"] = writes;
        state.counters["height_points"] = controller->height();
        delete view;
    }
}
BENCHMARK(BM_FirstMailView)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Another card of the conversation stays open while the views are timed, so that the renderer is
// running for each of them (the last view's renderer may go when it closes).
QQuickItem* keeper = nullptr;

void BM_OpenSizedPage(benchmark::State& state) {
    const QString html = newsletter();
    if (!keeper)
        openOne(*shared, QStringLiteral("<p>Outra mensagem da conversa.</p>"), &keeper);
    for (auto _ : state) {
        QQuickItem* view = nullptr;
        const double ms = openOne(*shared, html, &view);
        state.SetIterationTime(ms / 1000);
        state.counters["script_message_ms"] = scriptMs;
        delete view;
        runFor(50);
    }
}
BENCHMARK(BM_OpenSizedPage)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_TenViewsMemory(benchmark::State& state) {
    const QString html = newsletter();
    delete keeper;
    keeper = nullptr;
    runFor(500);
    for (auto _ : state) {
        std::vector<QQuickItem*> views;
        for (int i = 0; i < 10; ++i) {
            QQuickItem* view = nullptr;
            openOne(*shared, html, &view);
            views.push_back(view);
        }
        // The last view is on screen; the nine scrolled past have had their pages released.
        runFor(1500);
        state.counters["pss_10_views_MiB"] = pssMiB(getpid());
        state.counters["pss_10_views_program_MiB"] = pssMiB(getpid(), false);
        state.counters["renderer_processes"] = renderers();
        for (QQuickItem* v : views)
            delete v;
    }
}
BENCHMARK(BM_TenViewsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    startMailWebEngine();
    QGuiApplication app(argc, argv);
    Views views;
    shared = &views;
    runFor(500);
    baselineMiB = pssMiB(getpid());
    baselineProgramMiB = pssMiB(getpid(), false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
