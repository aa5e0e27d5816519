// Memory while reading, in the application's main window under a display, over the scripted engine
// with a store of 10,000 messages (about 2,860 conversations of three or four):
//
// - the proportional set size of the program and all its web engine processes when the window is
//   ready (its rows drawn, nothing open);
// - 20 conversations opened one after another as a reader clicks through the list, a fifth of them
//   a designed newsletter of about 256 KiB whose page is loaded and measured before the next click;
//   the same figure with the 20th still open (a designed one), and after leaving it;
// - the growth over ready of both, the program's own share (without its web engine processes), and
//   the growth of the heap and other private memory alone (PSS of anonymous pages: the share of a
//   library's pages also moves as other programs on the machine map it);
// - the growth over a second walk through the same 20, after leaving it.
//
// CORVELLA_BENCH_DETAIL=1 lists each process with its largest mappings; CORVELLA_BENCH_SCREEN=<png>
// saves the window with the 20th message open; CORVELLA_BENCH_NO_RICH=1 shows designed mail as text.
//
// Run: dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24"
// ./build/release/bench/app/reading_memory_bench

#include "bindings/scripted/ScriptedEngine.h"
#include "conversation/MailWebEngine.h"
#include "conversation/PageRelease.h"
#include "inbox/InboxList.h"
#include "model/AppModel.h"
#include "support/app_world.h"
#include "support/resident_memory.h"
#include "support/wire_examples.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

using Json = nlohmann::json;
using namespace corvella::app;
namespace scripted = corvella::scripted;

constexpr int kMessages = 10000;
constexpr int kOpened = 20;

// A newsletter of about 256 KiB shaped like the real ones (nested layout tables, long inline styles,
// links), about 4,000 points high at 680 points wide.
std::string newsletter(int n) {
    const std::string cell =
        "font-family: Helvetica, Arial, sans-serif; font-size: 15px; line-height: 22px; color: #1b2233; "
        "mso-line-height-rule: exactly; -webkit-text-size-adjust: none; padding: 0; margin: 0; "
        "border-collapse: collapse; text-align: left; ";
    std::string html = "<div style=\"max-width: 600px; margin: 0 auto\"><h1>Ofertas da semana " +
                       std::to_string(n) + "</h1>";
    for (int i = 1; html.size() < 256 * 1024; ++i) {
        html += "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"" +
                cell + "\"><tr><td style=\"" + cell + " padding: 8px 0\">";
        for (int k = 0; k < 12; ++k)
            html += "<span style=\"" + cell + " display: none\"></span>";
        html += "<table width=\"100%\" style=\"" + cell + "\"><tr><td style=\"" + cell +
                " background: #f1e4d3; padding: 10px; font-weight: bold\">Cadeira modelo " +
                std::to_string(i) + "</td><td style=\"" + cell + " padding: 10px\" align=\"right\">R$ " +
                std::to_string(i) + ",90 <a style=\"" + cell +
                " color: #3c4fc8\" href=\"https://www.lojaaurora.com.br/p/" + std::to_string(i) +
                "\">Ver</a></td></tr></table></td></tr></table>";
    }
    return html + "</div>";
}

// Conversation "t<c>": every fifth one (t4, t9, ...) a single designed newsletter, the others three or
// four plain messages with quotes and signatures. The newest conversations are the first ones.
Json snapshot() {
    Json doc = corvella::bench::wire_example("snapshot.json")["filled"];
    const Json examples = corvella::bench::wire_example("message.json");
    const Json account = doc["accounts"][0];
    const std::string accountId = account["id"];
    const std::vector<std::string> kinds = {"plain", "bill", "deadline", "meeting"};
    Json messages = Json::array();
    int made = 0;
    for (int c = 0; made < kMessages; ++c) {
        const bool designed = c % 5 == 4;
        const int count = designed ? 1 : 3 + c % 2;
        for (int i = 0; i < count && made < kMessages; ++i, ++made) {
            Json m = examples[designed ? "bill" : kinds[(c + i) % kinds.size()]];
            m["id"] = "t" + std::to_string(c) + "-m" + std::to_string(i);
            m["accountId"] = accountId;
            m["threadId"] = "t" + std::to_string(c);
            m["subject"] = (designed ? "Ofertas da semana " : "Reforma da casa ") + std::to_string(c);
            m["sender"] = designed ? "Loja Aurora" : "Bruno Lima";
            m["senderAddress"] = designed ? "ofertas@lojaaurora.example" : "bruno@exemplo.example";
            m["body"] = "Olá Ana,\nsegue o orçamento da reforma, com as medidas da cozinha e da sala.\n"
                        "Podemos começar na segunda? Abraço";
            m["segments"] = Json::array({{{"text", m["body"]}}});
            // Newer conversations first: minutes back from the clock's 12:00 of 5 March.
            const QDateTime at =
                QDateTime(QDate(2025, 3, 5), QTime(11, 59), Qt::UTC).addSecs(-60 * (c * 7 + count - i));
            m["at"] = at.toString(Qt::ISODate).toStdString();
            m["layout"] = designed ? Json("designed") : Json(nullptr);
            m["quoted"] =
                i % 2 ? Json("Em 1 de mar., Ana escreveu:\n> Pode mandar as medidas?") : Json(nullptr);
            m["attachments"] = Json::array();
            for (const char* key : {"lookalike", "signIn", "aiFolder", "alert", "deadline", "invite",
                                    "billSource", "aiAwaits", "aiAwaitsEvidence"})
                m[key] = nullptr;
            m["billPdfCandidate"] = false;
            m["unread"] = false;
            messages.push_back(std::move(m));
        }
    }
    doc["accounts"] = Json::array({account});
    doc["selectedAccountId"] = accountId;
    doc["messages"] = std::move(messages);
    for (const char* key : {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted",
                            "paidBills", "inviteAnswers", "snoozes", "followups", "conversationTags", "ai"})
        doc[key] = Json::array();
    return doc;
}

// The event loop as the program runs it, for `ms` or until `done`.
void runUntil(const std::function<bool()>& done, int ms) {
    corvella::bench::waitUntil(done, ms);
}
using corvella::bench::runFor;

QQuickItem* findWhere(QQuickItem* item, const std::function<bool(QQuickItem*)>& match) {
    if (match(item))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findWhere(child, match))
            return found;
    return nullptr;
}

struct World : corvella::bench::AppWorld {
    std::unique_ptr<QQuickWindow> window;
    QObject* inbox = nullptr;
    QStringList ids; // t0 .. t19

    World() {
        const std::string rich =
            Json{{"html", newsletter(1)}, {"trackers", Json::array()}, {"cleanedLinks", 0}}.dump();
        scripted::always("gmail_start", scripted::answer(snapshot().dump()));
        // CORVELLA_BENCH_NO_RICH: the designed messages show as text (what the web views cost).
        scripted::always(
            "gmail_mail_rich",
            scripted::answer(qEnvironmentVariableIsSet("CORVELLA_BENCH_NO_RICH") ? "null" : rich));
        scripted::setFallback(scripted::answer("null"));
        startModel();
        runUntil([&] { return model->conversationValues().size() > 2000; }, 60000);
        for (int c = 0; c < kOpened; ++c)
            for (const Conversation& conversation : model->conversationValues())
                if (conversation.id.section(QLatin1Char(':'), -1) == QStringLiteral("t%1").arg(c))
                    ids << conversation.id;
        if (ids.size() != kOpened)
            qFatal("the store has %d of the %d conversations to open", int(ids.size()), kOpened);
        QQmlComponent component(&engine, QStringLiteral("qrc:/Corvella/Main.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
        inbox = window->property("windowState").value<QObject*>()->property("inbox").value<QObject*>();
        window->show();
        QQuickItem* list = nullptr;
        runUntil(
            [&] { return (list = corvella::bench::findItem(window->contentItem(), "conversationList")); },
            20000);
        auto* rows = list ? qobject_cast<InboxList*>(list->property("rows").value<QObject*>()) : nullptr;
        runUntil([&] { return rows && rows->count() > 2000; }, 20000);
        if (!rows || rows->count() <= 2000)
            qFatal("the list did not show the conversations");
        window->requestActivate();
        runUntil([&] { return window->isActive(); }, 5000);
    }

    bool shows(const QString& id) const {
        const QString prefix =
            QStringLiteral("message-") + id.section(QLatin1Char(':'), -1) + QLatin1Char('-');
        return findWhere(window->contentItem(), [&](QQuickItem* item) {
                   return item->objectName().startsWith(prefix) && item->height() > 0;
               }) != nullptr;
    }
    // The designed message's page has loaded and reported its height (a card that fell back to the
    // text would never get here: the walk then reports an error).
    bool pageMeasured() const {
        return findWhere(window->contentItem(), [](QQuickItem* item) {
                   return item->objectName() == QStringLiteral("mailWebView") &&
                          item->property("measured").toBool();
               }) != nullptr;
    }
    void select(const QString& id) {
        if (id.isEmpty())
            QMetaObject::invokeMethod(inbox, "selectMany", Q_ARG(QStringList, QStringList()));
        else
            QMetaObject::invokeMethod(inbox, "select", Q_ARG(QString, id));
    }
};

// With CORVELLA_BENCH_DETAIL set: each process of the program with its PSS.
void printFamily(const char* when) {
    if (!qEnvironmentVariableIsSet("CORVELLA_BENCH_DETAIL"))
        return;
    for (pid_t pid : corvella::bench::process_family(getpid())) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(in)), {});
        const auto type = cmdline.find("--type=");
        const std::string kind = pid == getpid()             ? "program"
                                 : type == std::string::npos ? "other"
                                                             : cmdline.substr(type + 7, 12).c_str();
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line, split;
        while (std::getline(rollup, line))
            if (line.starts_with("Pss_"))
                split += " " + line.substr(0, line.find(':')) + " " +
                         std::to_string(int(std::stod(line.substr(line.find(':') + 1)) / 1024));
        std::fprintf(stderr, "%s: %d %s %.1f MiB (%s)\n", when, int(pid), kind.c_str(),
                     corvella::bench::pss_mib(pid, false), split.c_str());
        // The largest mappings by PSS, by file (or kind of anonymous memory).
        std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
        std::map<std::string, double> byName;
        std::string name;
        while (std::getline(smaps, line)) {
            if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
                std::istringstream fields(line);
                std::string range, perms, offset, device, inode;
                fields >> range >> perms >> offset >> device >> inode;
                std::getline(fields, name);
                const auto start = name.find_first_not_of(' ');
                name = start == std::string::npos ? "[anon]" : name.substr(start);
            } else if (line.starts_with("Pss:")) {
                byName[name] += std::stod(line.substr(4)) / 1024;
            }
        }
        std::vector<std::pair<double, std::string>> top;
        for (const auto& [n, mib] : byName)
            top.emplace_back(mib, n);
        std::sort(top.rbegin(), top.rend());
        for (std::size_t i = 0; i < top.size() && i < 10; ++i)
            std::fprintf(stderr, "    %7.1f %s\n", top[i].first, top[i].second.c_str());
    }
}

// Opens the 20 conversations one after another, each designed one until its page is measured.
bool openInTurn(World& w, benchmark::State& state) {
    for (int i = 0; i < kOpened; ++i) {
        w.select(w.ids.at(i));
        runUntil([&] { return w.shows(w.ids.at(i)); }, 10000);
        if (!w.shows(w.ids.at(i))) {
            state.SkipWithError("a conversation did not open");
            return false;
        }
        if (i % 5 == 4) {
            runUntil([&] { return w.pageMeasured(); }, 15000);
            if (!w.pageMeasured() && !qEnvironmentVariableIsSet("CORVELLA_BENCH_NO_RICH")) {
                state.SkipWithError("a designed message's page did not load");
                return false;
            }
        }
        // A reader's glance at the message before the next click.
        runFor(700);
    }
    return true;
}

void BM_TwentyConversationsInTurn(benchmark::State& state) {
    static World* world = new World();
    World& w = *world;
    for (auto _ : state) {
        // Ready: the rows drawn and what the start made has settled.
        runFor(3000);
        const double ready = corvella::bench::pss_mib(getpid());
        const double readyProgram = corvella::bench::pss_mib(getpid(), false);
        const double readyAnon = corvella::bench::pss_mib(getpid(), true, "Pss_Anon:");
        printFamily("ready");
        if (!openInTurn(w, state))
            return;
        runFor(2000);
        const double after = corvella::bench::pss_mib(getpid());
        const double afterProgram = corvella::bench::pss_mib(getpid(), false);
        const double afterAnon = corvella::bench::pss_mib(getpid(), true, "Pss_Anon:");
        printFamily("after 20");
        // CORVELLA_BENCH_SCREEN=<file.png>: the window with the 20th (designed) message open.
        if (const QString screen = qEnvironmentVariable("CORVELLA_BENCH_SCREEN"); !screen.isEmpty())
            w.window->grabWindow().save(screen);
        w.select({});
        runFor(3000);
        const double left = corvella::bench::pss_mib(getpid());
        const double leftAnon = corvella::bench::pss_mib(getpid(), true, "Pss_Anon:");
        printFamily("left");
        if (qEnvironmentVariableIsSet("CORVELLA_BENCH_DETAIL")) {
            // How much of what stays is freed heap that malloc has not handed back.
            ::malloc_trim(0);
            printFamily("left, heap trimmed by the bench");
        }
        // The same walk again: what the web engine's first use brought in (its code, its renderer's
        // start) is there already, so any growth is what each message leaves behind.
        if (!openInTurn(w, state))
            return;
        w.select({});
        runFor(3000);
        state.counters["growth_second_round_MiB"] = corvella::bench::pss_mib(getpid()) - left;
        state.counters["pss_ready_MiB"] = ready;
        state.counters["pss_after_20_MiB"] = after;
        state.counters["growth_after_20_MiB"] = after - ready;
        state.counters["pss_left_MiB"] = left;
        state.counters["growth_left_MiB"] = left - ready;
        state.counters["program_ready_MiB"] = readyProgram;
        state.counters["anon_ready_MiB"] = readyAnon;
        state.counters["anon_growth_after_20_MiB"] = afterAnon - readyAnon;
        state.counters["anon_growth_left_MiB"] = leftAnon - readyAnon;
        state.counters["program_growth_after_20_MiB"] = afterProgram - readyProgram;
    }
}
BENCHMARK(BM_TwentyConversationsInTurn)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // As the program's main does: the heap's thresholds fixed first, the web engine started before
    // the application object.
    keepFreedHeapReturnable();
    startMailWebEngine();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
