// The MCP settings pane and its set-up sheet under a virtual display, over the scripted engine: the
// switches reach the controller, the status, count and last-read lines follow it, the sheet copies
// and closes, and the client icons come from a brand image, an installed application or a symbol.
// Each state is grabbed to a PNG under the build folder's screens/ to be looked at.
#include "access/MCPClients.h"
#include "access/MCPSettingsState.h"
#include "components/Symbols.h"
#include "model/access/MCPAnswers.h"
#include "model/session/EngineDates.h"
#include "tests/support/RecordingOperations.h"
#include "tests/support/ViewTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QtQml/qqmlextensionplugin.h>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace access_view {

namespace {

// Starts from the JSON that account(id) builds and overwrites three of its fields. The id also
// forms the local part of the address, and the tests reuse it in object names: id "acc1" gets the
// switch "share:acc1".
nlohmann::json namedAccount(const std::string& id, const std::string& name, const std::string& provider) {
    auto a = account(id);
    a["name"] = name;
    a["provider"] = provider;
    a["address"] = id + "@exemplo.com.br";
    return a;
}

// The root has to be a window, because open() casts the created object to QQuickWindow, and it has
// to start visible, because open() then waits for it to be exposed. The object name "pane" lets a
// test read the pane's own properties.
const char* paneWindow = R"(
import QtQuick
import QtQuick.Controls
import Corvella
ApplicationWindow {
    width: 640; height: 1000; visible: true
    color: Appearance.background
    MCPSettings { objectName: "pane"; anchors.fill: parent }
})";

} // namespace

// Each test that needs the pane calls open(), which builds the harness, the QML engine and the
// window in that order. cleanup() then takes them down in reverse, so the helpers that go through
// h or window may only be used between the two.
class AccessViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    std::unique_ptr<QQmlEngine> engine;
    RecordingOperations ops;
    std::unique_ptr<QQuickWindow> window;

    MCPController& mcp() { return h->model->mcp(); }
    QQuickItem* item(const char* name) { return findItem(window.get(), name); }
    QString textOf(const char* name) {
        return item(name) ? item(name)->property("text").toString() : "<none>";
    }
    QObject* sheet() { return findIn(window->contentItem(), "clientSetup", true); }
    // Looks below the popup's contentItem, not below the pane, since a Qt Quick Controls popup is
    // a QObject whose content is shown in the window's overlay. Gives null when the sheet or the
    // named item isn't found.
    QQuickItem* sheetItem(const char* name) {
        auto* popup = sheet();
        auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
        return content ? qobject_cast<QQuickItem*>(findIn(content, QString::fromLatin1(name))) : nullptr;
    }

    // The order matters: the scripted state is cleared first, the start answer is scripted before
    // the harness starts, and the window is created last, so the pane's bindings first run over a
    // loaded model. Call it once per test, because replacing the harness while an earlier window
    // still uses it would leave that window with a dead model.
    void open(const nlohmann::json& snapshot) {
        scripted::reset();
        h = std::make_unique<Harness>();
        engine = viewsOver(*h, &ops);
        h->scriptStart(snapshot);
        h->startAndWait();
        QQmlComponent component(engine.get());
        // The source is in memory, so the URL stays empty and create() can run at once. If the QML
        // doesn't compile, create() returns null, the cast keeps it null, and the next check
        // prints the component's error text.
        component.setData(paneWindow, QUrl());
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Sends a real mouse press and release to the window, which expects window coordinates, so the
    // item's centre is mapped to the scene first. A 40 by 20 item at (100, 50) is clicked at (120,
    // 60).
    void click(QQuickItem* target) {
        QVERIFY(target);
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

private slots:
    // The set-up texts speak of this computer, never of a Mac.
    void noClientTextNamesTheMac() {
        // The word boundaries and the optional "s" match "Mac" and "Macs" as whole words only.
        // "Macro", "iMac" and the lower-case "mac" don't match.
        const QRegularExpression mac(QStringLiteral("\\bMacs?\\b"));
        for (MCPLocalClient client : allMCPLocalClients) {
            const access::ClientPresentation& p = access::presentation(client);
            // The fixed texts and the steps are joined into one list so that one loop checks them
            // all, and a failure prints the offending text.
            for (const QString& text : QStringList{p.title, p.subtitle, p.blockTitle} + p.steps)
                QVERIFY2(!mac.match(text).hasMatch(), qPrintable(text));
        }
        QCOMPARE(access::presentation(MCPLocalClient::chatgpt).title, QString("ChatGPT para computador"));
        QCOMPARE(access::presentation(MCPLocalClient::claudeDesktop).subtitle, QString("Aplicativo para computador"));
    }
    // QtTest calls this after every test, also a failed one. The window goes before the engine
    // that created it, and the engine before the harness its views read. The brand image folder
    // outlives a single test, so it is put back to the bundled one here.
    void cleanup() {
        window.reset();
        engine.reset();
        h.reset();
        scripted::reset();
        access::setBrandImageFolder(QStringLiteral(":/Corvella/brand"));
    }

    void offAndWithoutAccounts() {
        open(snapshotJson({}, {}));
        QVERIFY(item("noAccounts")->isVisible());
        // Zero takes the plural, "0 contas"; the singular is for exactly one.
        QCOMPARE(textOf("countText"), "0 contas");
        QCOMPARE(textOf("statusText"), "Acesso desligado");
        QCOMPARE(textOf("lastReadText"), "Nenhuma consulta recebida nesta sessão de acesso.");
        saveScreen(window.get(), "mcp-off-no-accounts");
    }

    // Texts that follow a click directly are compared at once. The outcome of a start or a read
    // comes later through the event loop, so those lines are polled with QTRY_COMPARE.
    void switchesReachTheControllerAndTheLinesFollow() {
        open(snapshotJson(
            {namedAccount("acc1", "Trabalho", "gmail"), namedAccount("acc2", "Casa", "outlook")}, {}));
        // The account switches work while access is off.
        click(item("share:acc1"));
        QVERIFY(mcp().selected().contains("acc1"));
        QCOMPARE(textOf("countText"), "1 conta");
        // A start that fails.
        click(item("accessSwitch"));
        // enabled() holds what the user asked for, not whether the start worked: it stays true
        // here while the status line reports the failure.
        QVERIFY(mcp().enabled());
        QTRY_COMPARE(textOf("statusText"),
                     "Não foi possível abrir a conexão. Desligue e ligue para tentar novamente.");
        saveScreen(window.get(), "mcp-failed");
        // Off, then on with a bridge that starts.
        click(item("accessSwitch"));
        // The switch is still on after the failure, so this click only turns it off. The bridge's
        // answer has to be changed before the next click, which is the one that starts it again.
        QCOMPARE(textOf("statusText"), "Acesso desligado");
        scripted::setBridgeStarts(true);
        click(item("accessSwitch"));
        QTRY_COMPARE(textOf("statusText"), "Conexão local disponível");
        saveScreen(window.get(), "mcp-available");
        click(item("share:acc2"));
        QCOMPARE(textOf("countText"), "2 contas");
        // A read answered: the last-read line shows its time.
        std::optional<QString> answer;
        // The callback writes to a local by reference, so the test waits for the answer before it
        // goes on.
        mcp().read(R"({"name":"corvella_accounts","arguments":{}})", [&](QString a) { answer = a; });
        QTRY_VERIFY(answer);
        // The expected time comes from the harness's clock and the app's own formatter, so the
        // check doesn't depend on the moment the test runs.
        const QString time = formatShortTime(h->clock.now());
        QTRY_COMPARE(textOf("lastReadText"), "Consulta local recebida às " + time + ".");
        saveScreen(window.get(), "mcp-two-shared");
        // A failed read leaves it; an account switch clears it.
        mcp().read("not json", [&](QString a) { answer = a; });
        QCOMPARE(textOf("lastReadText"), "Consulta local recebida às " + time + ".");
        // acc2 was shared further up, so this click takes it out again. Changing the shared
        // accounts in either direction starts the last-read line over.
        click(item("share:acc2"));
        QCOMPARE(textOf("lastReadText"), "Nenhuma consulta recebida nesta sessão de acesso.");
    }

    void theSheetShowsEachClientCopiesAndCloses() {
        open(snapshotJson({namedAccount("acc1", "Trabalho", "gmail")}, {}));
        // One case of the loop: the button to click, the title and block heading the sheet must
        // then show, and the name of the screenshot.
        struct Row {
            const char* button;
            QString title;
            QString block;
            const char* screen;
        };
        const Row rows[] = {
            {"configure:codex", "Configurar Codex", "Comando de configuração", "mcp-sheet-command"},
            {"configure:claudeDesktop", "Configurar Claude Desktop", "Configuração JSON", "mcp-sheet-json"},
            {"configure:chatgpt", "Configurar ChatGPT para computador", "Configuração TOML",
             "mcp-sheet-toml"},
            {"otherClient", "Configurar Outro cliente MCP", "Configuração JSON", "mcp-sheet-other"},
        };
        for (const auto& row : rows) {
            click(item(row.button));
            // A popup reports "opened" only once its enter transition has ended, so nothing is
            // clicked or grabbed while the sheet is still moving.
            QTRY_VERIFY(sheet()->property("opened").toBool());
            QCOMPARE(sheetItem("sheetTitle")->property("text").toString(), row.title);
            QCOMPARE(sheetItem("blockTitle")->property("text").toString(), row.block);
            QVERIFY(sheetItem("notReadyHint")->isVisible()); // access is off
            // The block is a command, JSON or TOML depending on the client, and each form has to
            // carry the "--socket" argument.
            QVERIFY(sheetItem("configurationText")->property("text").toString().contains("--socket"));
            saveScreen(window.get(), row.screen);
            click(sheetItem("doneButton"));
            // "visible" turns false only after the exit transition. Without this wait the next row
            // would click its button while the old sheet was still closing.
            QTRY_VERIFY(!sheet()->property("visible").toBool());
            QCOMPARE(item("pane")->property("configuring").toString(), "");
        }
        // Ready: running and one account shared; "Copiar" becomes "Copiado", and a new opening starts over.
        scripted::setBridgeStarts(true);
        // The hint goes away only when access is running and an account is shared, so both are set
        // before the sheet opens, directly on the controller since the switches have their own
        // test.
        mcp().setEnabled(true);
        mcp().setSharing("acc1", true);
        click(item("configure:claudeCode"));
        QTRY_VERIFY(sheet()->property("opened").toBool());
        QVERIFY(!sheetItem("notReadyHint")->isVisible());
        QCOMPARE(sheetItem("copyButton")->property("text").toString(), "Copiar");
        click(sheetItem("copyButton"));
        QCOMPARE(sheetItem("copyButton")->property("text").toString(), "Copiado");
        // What reaches the clipboard must be exactly the controller's configuration for the client
        // whose sheet is open.
        QCOMPARE(h->clipboard.copied().last(), mcp().configuration(MCPLocalClient::claudeCode));
        saveScreen(window.get(), "mcp-sheet-copied");
        click(sheetItem("doneButton"));
        QTRY_VERIFY(!sheet()->property("visible").toBool());
        click(item("configure:claudeCode"));
        QTRY_VERIFY(sheet()->property("opened").toBool());
        QCOMPARE(sheetItem("copyButton")->property("text").toString(), "Copiar");
        // A clipboard that refuses: back to "Copiar".
        h->clipboard.answer = false;
        click(sheetItem("copyButton"));
        QCOMPARE(sheetItem("copyButton")->property("text").toString(), "Copiar");
    }

    void clientIconsComeFromABrandImageAnInstalledApplicationOrASymbol() {
        QTemporaryDir dir;
        // Moves the user's data folder into the temporary directory, so the desktop entry written
        // below is found there. The folders are created first because neither QFile nor
        // QImage::save makes missing parents.
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        QVERIFY(QDir().mkpath(dir.path() + "/data/applications"));
        QVERIFY(QDir().mkpath(dir.path() + "/brand"));
        QImage picture(32, 32, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels, so it is filled before it is saved.
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(dir.path() + "/brand/BrandCodex.png"));
        QVERIFY(picture.save(dir.path() + "/codex-app.png"));
        // Asks for the icon afresh on each call. The checks below rely on that: the same client
        // goes from "symbol" to "application" to "brand" as sources are added, and the earlier
        // ones stay in place.
        auto kind = [](MCPLocalClient c) {
            return access::clientIcon(c)["kind"].toString();
        };
        // Nothing installed, no brand image bundled.
        QCOMPARE(kind(MCPLocalClient::codex), "symbol");
        QCOMPARE(access::clientIcon(MCPLocalClient::codex)["source"].toString(), "terminal");
        QCOMPARE(access::clientIcon(MCPLocalClient::claudeCode)["source"].toString(), "terminal");
        // The installed application's desktop entry.
        QFile entry(dir.path() + "/data/applications/com.openai.codex.desktop");
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(("[Desktop Entry]\nType=Application\nName=Codex\nIcon=" + dir.path() + "/codex-app.png\n")
                        .toUtf8());
        // Closing flushes the entry to disk; before that the lookup could read an empty or partial
        // file.
        entry.close();
        QCOMPARE(kind(MCPLocalClient::codex), "application");
        // The brand image wins over the installed application.
        access::setBrandImageFolder(dir.path() + "/brand");
        QCOMPARE(kind(MCPLocalClient::codex), "brand");
        // The folder holds a single picture, BrandCodex.png, so codex and chatgpt share it.
        QCOMPARE(kind(MCPLocalClient::chatgpt), "brand");
        // "Other": always its symbol.
        QCOMPARE(access::clientIcon(MCPLocalClient::other)["source"].toString(), "puzzlepiece.extension");
        QCOMPARE(kind(MCPLocalClient::other), "symbol");
    }

    void everyNewSymbolResolves() {
        for (const char* name : {"point.3.connected.trianglepath.dotted",
                                 "lock.shield",
                                 "checkmark.shield",
                                 "exclamationmark.circle",
                                 "bubble.left",
                                 "checkmark.bubble",
                                 "info.circle",
                                 "puzzlepiece.extension",
                                 "terminal",
                                 "bubble.left.and.bubble.right",
                                 "plus.circle",
                                 "envelope",
                                 "tray.2",
                                 "archivebox",
                                 "magnifyingglass",
                                 "keyboard",
                                 "xmark.bin",
                                 "hand.raised",
                                 "star.slash",
                                 "arrow.uturn.backward"})
            QVERIFY2(!Symbols::source(QString::fromLatin1(name)).isEmpty(), name);
    }
};

} // namespace access_view

// The time zone and the Brazilian default locale are set before the tests run, since the expected
// texts and times depend on them, and the application object has to exist before any window. The
// return value is QtTest's count of failures, so 0 means success.
int runAccessViewTests(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    access_view::AccessViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessViewTest.moc"
