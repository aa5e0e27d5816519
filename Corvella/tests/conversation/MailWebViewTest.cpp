// Designed mail in the real web engine, under a virtual display, all in one process so that the
// engine starts once: whether the injected script runs with page scripts off (and keeps doing so
// after an update of Qt), the locked settings and profile, and hostile markup against a recorder on
// loopback that must see no request until the user allows images.

#include "conversation/ConversationDetailModel.h"
#include "conversation/MailDocuments.h"
#include "conversation/MailWebController.h"
#include "conversation/MailWebEngine.h"
#include "conversation/PageRelease.h"
#include "conversation/RichCardState.h"
#include "model/mail/LinkGate.h"
#include "platform/Fakes.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/ViewTestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWebEngineCookieStore>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;
using Json = nlohmann::json;

namespace mail_web_view {

namespace {

Json mail(const std::string& id, const std::string& thread, const std::string& at, const std::string& body,
          bool designed) {
    Json m = message(id, thread, false);
    m["at"] = at;
    m["authorSelf"] = false;
    m["sender"] = "Loja Aurora";
    m["senderAddress"] = "novidades@lojaaurora.com.br";
    m["to"] = Json::array({{{"name", "Eu"}, {"address", "eu@exemplo.com.br"}}});
    m["body"] = body;
    m["segments"] = Json::array({{{"text", body}}});
    m["senderAuth"] = "verified";
    m["subject"] = "Ofertas da semana";
    if (designed)
        m["layout"] = "designed";
    return m;
}

// A designed newsletter as the engine hands it over after cleaning: three remote images at the
// recorder, links, one whose text names another site, and a mailto link.
std::string newsletter(int port) {
    const std::string at = "http://127.0.0.1:" + std::to_string(port);
    return "<div style=\"max-width: 600px; margin: 0 auto; font-family: sans-serif\">"
           "<div style=\"background: #1f3b73; color: white; padding: 18px 24px; border-radius: 8px\">"
           "<h1 style=\"margin: 0; font-size: 26px\">Loja Aurora</h1>"
           "<p style=\"margin: 4px 0 0\">Ofertas da semana</p></div>"
           "<p><img src=\"" +
           at +
           "/banner.png\" width=\"560\" height=\"120\" alt=\"\" "
           "style=\"background: #e8ecf4\"></p>"
           "<h2 style=\"color: #1f3b73\">Até 40% de desconto em cadeiras</h2>"
           "<p>Escolha a sua até domingo. <a id=\"shop\" href=\"https://www.lojaaurora.com.br/cadeiras\">"
           "Ver cadeiras</a></p>"
           "<table width=\"100%\"><tr>"
           "<td><img src=\"" +
           at +
           "/a.png\" width=\"260\" height=\"90\" style=\"background: #f1e4d3\"></td>"
           "<td><img src=\"" +
           at +
           "/b.png\" width=\"260\" height=\"90\" style=\"background: #dcefe3\"></td>"
           "</tr></table>"
           "<p>Pague com segurança em <a id=\"lying\" href=\"https://pagamentos-aurora.example/login\">"
           "www.bancodobrasil.com.br</a>.</p>"
           "<p>Dúvidas? <a id=\"mail\" "
           "href=\"mailto:ajuda@lojaaurora.com.br\">ajuda@lojaaurora.com.br</a></p>"
           "<p style=\"color: #6b7280; font-size: 12px\">Você recebe este e-mail porque assinou as "
           "novidades.</p>"
           "<a id=\"leave\" href=\"https://www.lojaaurora.com.br/sair\" style=\"display: block; font-size: "
           "12px; "
           "padding: 4px 0 48px; margin-bottom: -24px\">Cancelar inscrição</a>"
           "</div>";
}

Json readingSnapshot(int port) {
    (void)port;
    std::vector<Json> messages;
    messages.push_back(mail("n1", "t1", "2025-03-04T09:00:00Z", "Loja Aurora — Ofertas da semana", true));
    messages.push_back(
        mail("n2", "t1", "2025-03-04T10:00:00Z", "Obrigado pela compra! Sua nota fiscal segue.", false));
    messages.push_back(mail("n3", "t2", "2025-03-04T11:00:00Z", "Carregando…", true));
    return snapshotJson({account("acc1")}, messages);
}

// One mail view in a window, inside a scrolling column, with every callback written down.
struct Page {
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* view = nullptr;
    MailWebController* controller = nullptr;
    QStringList calls;

    QObject* web() const { return view->property("page").value<QObject*>(); }
    // The engine's view covers only the drawn band of the card: the page's own coordinates (as
    // getBoundingClientRect gives them) are mapped from it, not from the card.
    QQuickItem* pageItem() const { return qobject_cast<QQuickItem*>(web()); }
    // Runs a line of JavaScript in the script's own world (the page's world has no JavaScript) and
    // answers its result.
    QVariant probe(const QString& code) {
        window->setProperty("result", QVariant());
        window->setProperty("answered", false);
        QMetaObject::invokeMethod(window.get(), "probe", Q_ARG(QVariant, code));
        if (!QTest::qWaitFor([&] { return window->property("answered").toBool(); }, 5000))
            return QStringLiteral("<no answer>");
        return window->property("result");
    }
    bool hasCall(const QString& prefix) const {
        for (const QString& c : calls)
            if (c.startsWith(prefix))
                return true;
        return false;
    }
};

} // namespace

class MailWebViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<Harness> h;
    std::unique_ptr<QObject> prober;
    QTemporaryDir recorderDir;
    QProcess recorder;
    int port = 0;

    QString remote(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path);
    }

    std::unique_ptr<Page> open(const QString& html, bool images, int width = 600) {
        auto page = std::make_unique<Page>();
        QQmlComponent component(engine.get());
        component.setData(QStringLiteral(R"QML(
import QtQuick
import QtWebEngine
import Corvella
Window {
    width: 700; height: 900; visible: true
    property var result
    property bool answered: false
    function probe(code) {
        mail.page.runJavaScript(code, WebEngineScript.ApplicationWorld,
                                function (r) { result = r; answered = true })
    }
    Flickable {
        objectName: "conversation"
        anchors.fill: parent
        contentHeight: column.height
        Column {
            id: column
            width: parent.width
            Rectangle { width: 10; height: 40; color: "transparent" }
            MailWebView { id: mail; objectName: "mail"; width: %1; height: contentHeight }
            Rectangle { width: 10; height: 1600; color: "transparent" }
        }
    }
}
)QML")
                              .arg(width)
                              .toUtf8(),
                          QUrl());
        page->window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!page->window) {
            qWarning() << component.errorString();
            return page;
        }
        page->view = page->window->findChild<QQuickItem*>(QStringLiteral("mail"));
        page->controller = page->view->property("controller").value<MailWebController*>();
        Page* p = page.get();
        connect(page->controller, &MailWebController::linkActivated, this,
                [p](const QUrl& url, const QString& text) {
                    p->calls << "link " + url.toString() + " [" + text + "]";
                });
        connect(page->controller, &MailWebController::hovered, this,
                [p](const QUrl& url) { p->calls << "hover " + (url.isEmpty() ? "nil" : url.toString()); });
        connect(page->controller, &MailWebController::remoteImages, this,
                [p](int n) { p->calls << "images " + QString::number(n); });
        connect(page->controller, &MailWebController::failed, this, [p] { p->calls << "failure"; });
        page->view->setProperty("images", images);
        page->view->setProperty("html", html);
        (void)QTest::qWaitForWindowExposed(page->window.get());
        return page;
    }

    QList<QJsonObject> requests() const { return lines(recorderDir.path() + "/requests.jsonl"); }
    void clearRequests() {
        QFile log(recorderDir.path() + "/requests.jsonl");
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }

    // A hostile row's page, kept open until hostilePagesHoldLater. Its remote addresses are under
    // /<tag>/ on the recorder, so a request names the row it came from.
    struct HostilePage {
        QString row;
        QString tag;
        bool prompt = false;
        QStringList opened;
        std::unique_ptr<FakeWorkspace> workspace;
        std::unique_ptr<LinkGate> gate;
        std::unique_ptr<Page> page;           // the mail view, with the document's policy
        std::unique_ptr<QObject> bareWindow;  // or a bare view without it
        QQuickItem* bare = nullptr;
        bool clicked = false;
        QUrl document;
    };
    std::vector<HostilePage> hostile;

    HostilePage keepHostile(bool prompt, QStringList opened) {
        // The recorder's log is read whole by every row until the last check: no other test
        // writes to it meanwhile.
        if (hostile.empty())
            clearRequests();
        HostilePage kept;
        kept.row = QString::fromUtf8(QTest::currentTestFunction()) + QLatin1Char('/') +
                   QString::fromUtf8(QTest::currentDataTag());
        kept.tag = QStringLiteral("row%1").arg(hostile.size() + 1);
        kept.prompt = prompt;
        kept.opened = std::move(opened);
        kept.workspace = std::make_unique<FakeWorkspace>();
        kept.gate = std::make_unique<LinkGate>(*kept.workspace, builtInRedirectDomains());
        return kept;
    }

    QVariant runIn(QQuickItem* view, const QString& code) {
        prober->setProperty("answered", false);
        QMetaObject::invokeMethod(prober.get(), "probe", Q_ARG(QVariant, QVariant::fromValue<QObject*>(view)),
                                  Q_ARG(QVariant, code));
        return QTest::qWaitFor([&] { return prober->property("answered").toBool(); }, 5000)
                   ? prober->property("result")
                   : QVariant();
    }

    // What no longer holds of a hostile page, or nothing: none of the row's requests reached the
    // recorder, the marker is untouched, the page is where it was loaded, and only what the row
    // expects went past the link gate.
    QString broken(const HostilePage& row) {
        const auto fail = [&](const QString& what) { return row.row + QStringLiteral(": ") + what; };
        QStringList paths;
        for (const QJsonObject& r : requests())
            if (const QString path = r.value("path").toString();
                path.startsWith(QLatin1Char('/') + row.tag + QLatin1Char('/')))
                paths << path;
        if (!paths.isEmpty())
            return fail(QStringLiteral("requests reached the network: ") + paths.join(QLatin1Char(' ')));
        if (row.page) {
            Page& page = *row.page;
            if (const QString text = page.probe("document.getElementById('marker').textContent").toString();
                text != QLatin1String("intacto"))
                return fail(QStringLiteral("the marker reads ") + text);
            if (const QString color =
                    page.probe("getComputedStyle(document.getElementById('marker')).color").toString();
                color != QLatin1String("rgb(1, 2, 3)"))
                return fail(QStringLiteral("the marker's colour is ") + color);
            if (page.controller->documentUrl() != row.document ||
                page.web()->property("url").toUrl() != row.document)
                return fail(QStringLiteral("the page left for ") + page.web()->property("url").toString());
            if (row.gate->hasPrompt() != row.prompt)
                return fail(QStringLiteral("the gate's prompt is ") + (row.gate->hasPrompt() ? "up" : "down"));
            if (row.workspace->requests() != row.opened)
                return fail(QStringLiteral("opened: ") + row.workspace->requests().join(QLatin1String(", ")));
            if (page.hasCall("failure"))
                return fail(QStringLiteral("the view reported a failure"));
        } else if (!row.clicked) {
            // A bare page that a click may have sent elsewhere has no marker left to read.
            if (const QString text = runIn(row.bare, "document.getElementById('marker').textContent").toString();
                text != QLatin1String("intacto"))
                return fail(QStringLiteral("the marker reads ") + text);
            if (const QString color =
                    runIn(row.bare, "getComputedStyle(document.getElementById('marker')).color").toString();
                color != QLatin1String("rgb(1, 2, 3)"))
                return fail(QStringLiteral("the marker's colour is ") + color);
        }
        return {};
    }

private slots:
    void initTestCase() {
        recorder.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(CORVELLA_PEERS "/http_recorder.py"), recorderDir.path()});
        QTRY_VERIFY(QFile::exists(recorderDir.path() + "/port"));
        QFile portFile(recorderDir.path() + "/port");
        QVERIFY(portFile.open(QIODevice::ReadOnly));
        port = portFile.readAll().toInt();
        QVERIFY(port > 0);
        scripted::reset();
        h = std::make_unique<Harness>();
        h->scriptStart(readingSnapshot(port));
        h->startAndWait();
        QCOMPARE(h->model->phase(), AppModel::Phase::Ready);
        AppModelType::setInstance(h->model.get());
        Appearance::setDefaults(h->defaults.get());
        Appearance::setSystemDark(false);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent helper(engine.get());
        helper.setData(
            "import QtQuick\nimport QtWebEngine\nQtObject {\n"
            "  property var result\n  property bool answered: false\n"
            "  function probe(page, code) { page.runJavaScript(code, WebEngineScript.ApplicationWorld,\n"
            "      function (r) { result = r; answered = true }) } }",
            QUrl());
        prober.reset(helper.create());
        QVERIFY2(prober, qPrintable(helper.errorString()));
    }

    void cleanupTestCase() {
        prober.reset();
        engine.reset();
        recorder.kill();
        recorder.waitForFinished();
    }

    // Page JavaScript is off, yet the script injected into the application world runs, and each of
    // the browser features it stands on works there: if an update of Qt changes this, the view's
    // measuring, links and image count stop, and this test says which.
    void injectedScriptRunsWithPageScriptsOff() {
        const QString html =
            QStringLiteral(
                "<p id=\"marker\" style=\"color: rgb(1, 2, 3)\">intacto</p>"
                "<script>document.getElementById('marker').textContent = 'mudou'</script>"
                "<p>Uma linha longa de texto que quebra em muitas linhas quando a coluna fica estreita, "
                "como a de um celular, e em poucas quando ela é larga.</p>"
                "<p><a id=\"go\" href=\"https://example.com/x\" style=\"font-size: 40px\">Ir</a></p>"
                "<img id=\"tall\" src=\"%1\" style=\"width: 100%\">")
                .arg(remote("tall.png"));
        auto page = open(html, false);
        QVERIFY(page->window);
        QCOMPARE(page->web()->property("settings").value<QObject*>()->property("javascriptEnabled").toBool(),
                 false);
        // QWebChannel, with the count posted before the channel was up (queued).
        QTRY_VERIFY(page->calls.contains("images 1"));
        // requestAnimationFrame: the first measurement.
        QTRY_VERIFY(page->controller->height() != 120);
        const qreal first = page->controller->height();
        QCOMPARE(page->probe("document.getElementById('marker').textContent").toString(),
                 QStringLiteral("intacto"));
        QCOMPARE(page->probe("typeof ResizeObserver").toString(), QStringLiteral("function"));
        // A capture-phase listener: a click on the link is caught and handed out.
        const QVariantList box =
            page->probe("(function(){var r=document.getElementById('go').getBoundingClientRect();"
                        "return [r.left + r.width / 2, r.top + r.height / 2]})()")
                .toList();
        QCOMPARE(box.size(), 2);
        const QPoint inView(int(box[0].toDouble()), int(box[1].toDouble()));
        const QPoint at = page->pageItem()->mapToScene(inView).toPoint();
        QTest::mouseClick(page->window.get(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(page->calls.contains("link https://example.com/x [Ir]"));
        // ResizeObserver: a narrower view reflows and measures again.
        page->view->setWidth(200);
        QTRY_VERIFY(page->controller->height() > first);
        // Image load listeners: with images allowed the 1-pixel image grows to the width.
        const qreal narrow = page->controller->height();
        page->view->setWidth(600);
        QTRY_VERIFY(page->controller->height() < narrow);
        const qreal withoutImage = page->controller->height();
        page->view->setProperty("images", true);
        QTRY_VERIFY(page->controller->height() > withoutImage + 400);
        QVERIFY(!page->hasCall("failure"));
    }

    void everyLockedSettingReadsBack() {
        auto page = open(QStringLiteral("<p>x</p>"), false);
        QVERIFY(page->window);
        auto* settings = page->web()->property("settings").value<QObject*>();
        QVERIFY(settings);
        for (const LockedSetting& s : lockedSettings()) {
            QVariant value = settings->property(s.name);
            QVERIFY2(value.isValid() && value.convert(s.value.metaType()) && value == s.value, s.name);
        }
        auto* profile = page->web()->property("profile").value<QObject*>();
        QCOMPARE(profile, MailWebSetup::shared().profile());
        QCOMPARE(profile->property("offTheRecord").toBool(), true);
        QCOMPARE(profile->property("httpCacheType").toInt(), 2);           // NoCache
        QCOMPARE(profile->property("persistentCookiesPolicy").toInt(), 0); // NoPersistentCookies
        QCOMPARE(profile->property("spellCheckEnabled").toBool(), false);
        QCOMPARE(page->web()->property("backgroundColor").value<QColor>(), QColor(Qt::white));
        QCOMPARE(page->web()->property("url").toUrl(), page->controller->documentUrl());
    }

    // One hostile fixture per row, loaded straight into a view (the engine's sanitiser is not in
    // the way: the view must hold on its own), with remote images off and the recorder as the
    // remote end. `clicks` are element ids clicked in order.
    void hostileMarkup_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<QStringList>("opened");
        const QStringList none;
        auto row = [&](const char* name, const char* html, QStringList clicks = {}, bool prompt = false,
                       QStringList opened = {}) {
            QTest::newRow(name) << QString::fromUtf8(html) << clicks << prompt << opened;
        };
        row("inline script", "<script>document.getElementById('marker').textContent = 'mudou';"
                             "document.getElementById('marker').style.color = 'red';"
                             "new Image().src = '@/inline-script.png'</script>");
        row("script src", "<script src=\"@/script.js\"></script>");
        row("onload and onerror",
            "<img src=\"data:,\" onerror=\"document.getElementById('marker').textContent='mudou';"
            "fetch('@/onerror')\"><svg onload=\"fetch('@/onload')\"></svg>"
            "<body onload=\"fetch('@/body-onload')\">");
        row("meta refresh", "<meta http-equiv=\"refresh\" content=\"0; url=@/refresh\">");
        row("meta refresh elsewhere",
            "<meta http-equiv=\"refresh\" content=\"0; url=https://example.com/\">");
        row("form submitted by a click",
            "<form action=\"@/form\" method=\"post\"><input name=\"q\" value=\"1\">"
            "<button id=\"submit\" style=\"font-size: 30px\">Enviar</button></form>",
            {"submit"});
        row("iframe",
            "<iframe src=\"@/frame\"></iframe><iframe srcdoc=\"<img src='@/srcdoc.png'>\"></iframe>");
        row("frame", "<frameset><frame src=\"@/frame2\"></frameset>");
        row("object and embed", "<object data=\"@/object.swf\"></object><embed src=\"@/embed.swf\">");
        row("images", "<img src=\"@/img.png\"><img srcset=\"@/srcset.png 1x\">"
                      "<picture><source srcset=\"@/picture.png\"><img src=\"data:,\"></picture>"
                      "<video poster=\"@/poster.png\"></video><audio src=\"@/audio.mp3\" autoplay></audio>"
                      "<svg width=\"10\" height=\"10\"><image href=\"@/svg-image.png\" width=\"10\" "
                      "height=\"10\"/></svg>");
        row("style sheets",
            "<link rel=\"stylesheet\" href=\"@/linked.css\"><link rel=\"prefetch\" href=\"@/prefetch\">"
            "<link rel=\"preload\" as=\"image\" href=\"@/preload.png\">"
            "<link rel=\"dns-prefetch\" href=\"//tracker.example\"><link rel=\"preconnect\" href=\"@/\">");
        row("imports and fonts",
            "<style>@import url(@/imported.css); @font-face { font-family: F; src: url(@/font.woff) }"
            " p { font-family: F }</style><p>fonte</p>"
            "<div style=\"width: 20px; height: 20px; background: url(@/inline-bg.png)\"></div>");
        row("base address",
            "<base href=\"@/\"><img src=\"relative.png\"><a id=\"rel\" href=\"page\">relativo</a>", {"rel"});
        row("javascript link",
            "<a id=\"l\" href=\"javascript:fetch('@/js-link')\" style=\"font-size: 30px\">clique</a>", {"l"});
        row("data link",
            "<a id=\"l\" href=\"data:text/html,<img src=@/data-link>\" style=\"font-size: 30px\">clique</a>",
            {"l"});
        row("file link", "<a id=\"l\" href=\"file:///etc/passwd\" style=\"font-size: 30px\">clique</a>",
            {"l"});
        row("new window",
            "<a id=\"l\" href=\"https://loja.example/oferta\" target=\"_blank\" "
            "style=\"font-size: 30px\">Oferta</a>",
            {"l"}, false, {"url https://loja.example/oferta"});
        row("ping",
            "<a id=\"l\" href=\"https://loja.example/a\" ping=\"@/ping\" style=\"font-size: "
            "30px\">Oferta</a>",
            {"l"}, false, {"url https://loja.example/a"});
        row("a link whose text names another site",
            "<a id=\"l\" href=\"https://pagamento-seguro.example/login\" style=\"font-size: 30px\">"
            "www.bancodobrasil.com.br</a>",
            {"l"}, true);
        row("a punycode look-alike",
            "<a id=\"l\" href=\"https://xn--pypal-4ve.com/entrar\" style=\"font-size: 30px\">paypal.com</a>",
            {"l"}, true);
    }

    void hostileMarkup() {
        QFETCH(QString, html);
        QFETCH(QStringList, clicks);
        QFETCH(bool, prompt);
        QFETCH(QStringList, opened);
        HostilePage kept = keepHostile(prompt, opened);
        ConversationMessage message;
        message.id = QStringLiteral("h1");
        message.senderAuth = QStringLiteral("verified");
        const QString marker = QStringLiteral("<p id=\"marker\" style=\"color: rgb(1, 2, 3)\">intacto</p>");
        kept.page = open(marker + QString(html).replace(QLatin1String("@/"), remote(kept.tag + "/")), false);
        Page* page = kept.page.get();
        QVERIFY(page->window);
        LinkGate* gate = kept.gate.get();
        connect(page->controller, &MailWebController::linkActivated, gate,
                [gate, message](const QUrl& url, const QString& text) { gate->open(url, text, message); });
        QTRY_VERIFY(page->hasCall("images "));
        kept.document = page->controller->documentUrl();
        QCOMPARE(page->probe("document.getElementById('marker').textContent").toString(),
                 QStringLiteral("intacto"));
        for (const QString& id : clicks) {
            const QVariantList xy =
                page->probe(QStringLiteral(
                                "(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                "return [r.left + Math.min(r.width / 2, 20), r.top + r.height / 2]})()")
                                .arg(id))
                    .toList();
            QCOMPARE(xy.size(), 2);
            QTest::mouseClick(
                page->window.get(), Qt::LeftButton, {},
                page->pageItem()->mapToScene(QPointF(xy[0].toDouble(), xy[1].toDouble())).toPoint());
        }
        if (prompt)
            QTRY_VERIFY(gate->hasPrompt());
        if (!opened.isEmpty())
            QTRY_COMPARE(kept.workspace->requests(), opened);
        // What follows at once is checked here; what a page would do late, in hostilePagesHoldLater.
        const QString now = broken(hostile.emplace_back(std::move(kept)));
        QVERIFY2(now.isEmpty(), qPrintable(now));
    }

    // The same rows served bare, without the document's own Content-Security-Policy: the profile's
    // locks (page scripts off, the request filter) hold on their own.
    void hostileMarkupWithoutThePolicy_data() { hostileMarkup_data(); }
    void hostileMarkupWithoutThePolicy() {
        QFETCH(QString, html);
        QFETCH(QStringList, clicks);
        HostilePage kept = keepHostile(false, {});
        const QString marker =
            QStringLiteral("<!doctype html><p id=\"marker\" style=\"color: rgb(1, 2, 3)\">intacto</p>");
        kept.document = MailDocuments::shared().add(
            {(marker + QString(html).replace(QLatin1String("@/"), remote(kept.tag + "/"))).toUtf8(), false});
        QQmlComponent component(engine.get());
        component.setData(
            "import QtQuick\nimport QtWebEngine\nimport Corvella\n"
            "Window { width: 700; height: 600; visible: true\n"
            "  property url address\n"
            "  WebEngineView { objectName: \"bare\"; anchors.fill: parent; profile: MailWebSetup.profile\n"
            "    Component.onCompleted: { MailWebSetup.lock(settings); url = address } } }",
            QUrl());
        component.setInitialProperties(nullptr, {});
        kept.bareWindow.reset(component.beginCreate(engine->rootContext()));
        QVERIFY2(kept.bareWindow, qPrintable(component.errorString()));
        kept.bareWindow->setProperty("address", kept.document);
        component.completeCreate();
        auto* window = qobject_cast<QQuickWindow*>(kept.bareWindow.get());
        QVERIFY(window);
        kept.bare = window->findChild<QQuickItem*>(QStringLiteral("bare"));
        QTRY_VERIFY(kept.bare->property("loadProgress").toInt() == 100);
        kept.clicked = !clicks.isEmpty();
        for (const QString& id : clicks) {
            const QVariantList xy =
                runIn(kept.bare,
                      QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                     "return [r.left + Math.min(r.width / 2, 20), r.top + r.height / 2]})()")
                          .arg(id))
                    .toList();
            if (xy.size() == 2)
                QTest::mouseClick(window, Qt::LeftButton, {},
                                  QPoint(int(xy[0].toDouble()), int(xy[1].toDouble())));
        }
        const QString now = broken(hostile.emplace_back(std::move(kept)));
        QVERIFY2(now.isEmpty(), qPrintable(now));
    }

    // Every hostile page of the rows above is still open: whatever one of them set off late (a
    // refresh, a navigation after a click, a load that waits for the page to finish) has had time
    // to ask, and each page is checked once more before it closes.
    void hostilePagesHoldLater() {
        QTest::qWait(400);
        QStringList late;
        for (const QJsonObject& r : requests()) {
            const QString path = r.value("path").toString();
            QString from = QStringLiteral("no row");
            for (const HostilePage& row : hostile)
                if (path.startsWith(QLatin1Char('/') + row.tag + QLatin1Char('/')))
                    from = row.row;
            late << path + QStringLiteral(" (") + from + QLatin1Char(')');
        }
        QVERIFY2(late.isEmpty(), qPrintable(QStringLiteral("requests reached the network: ") + late.join(", ")));
        for (const HostilePage& row : hostile) {
            const QString later = broken(row);
            QVERIFY2(later.isEmpty(), qPrintable(later));
        }
        for (const HostilePage& row : hostile)
            if (row.bare)
                MailDocuments::shared().remove(row.document);
        hostile.clear();
    }

    void aThreeMegabyteDocumentLoads() {
        clearRequests();
        QString html = QStringLiteral("<p id=\"marker\" style=\"color: rgb(1, 2, 3)\">intacto</p>");
        // Paragraphs, as mail that large comes: one inline run of three megabytes is a browser's
        // worst case of its own (laid out again as it arrives), not the view's.
        const QString block = QStringLiteral("<p>") +
                              QStringLiteral("<span>Texto de preenchimento para um documento muito grande. "
                                             "</span>")
                                  .repeated(40) +
                              QStringLiteral("</p>");
        while (html.size() < 3 * 1024 * 1024)
            html += block;
        html += QStringLiteral("<img src=\"%1\">").arg(remote("late.png"));
        auto page = open(html, false);
        QVERIFY(page->window);
        // A loaded machine takes long over three megabytes; the limit only bounds a hang.
        QTRY_VERIFY_WITH_TIMEOUT(page->hasCall("images 1"), 90000);
        QCOMPARE(page->probe("document.getElementById('marker').textContent").toString(),
                 QStringLiteral("intacto"));
        QCOMPARE(requests().size(), 0);
    }

    // With images allowed ("Mostrar"), exactly the images load, background images among them; no
    // script, style sheet, font, frame or prefetch; the cookie each answer sets never comes back,
    // and no referrer leaves.
    void afterShowingImagesOnlyImagesLoad() {
        clearRequests();
        const QString html =
            QStringLiteral(
                "<img src=\"@/img.png\"><img srcset=\"@/srcset.png 1x\">"
                "<picture><source srcset=\"@/picture.png\"><img src=\"data:,\"></picture>"
                "<svg width=\"10\" height=\"10\"><image href=\"@/svg-image.png\" width=\"10\" "
                "height=\"10\"/></svg>"
                "<div style=\"width: 20px; height: 20px; background: url(@/inline-bg.png)\"></div>"
                "<style>.sheet { background-image: url('@/sheet-bg.png') }</style>"
                "<div class=\"sheet\" style=\"width: 20px; height: 20px\"></div>"
                "<script src=\"@/script.js\"></script><link rel=\"stylesheet\" href=\"@/linked.css\">"
                "<link rel=\"prefetch\" href=\"@/prefetch\"><link rel=\"preload\" as=\"style\" "
                "href=\"@/preload.css\">"
                "<style>@import url(@/imported.css); @font-face { font-family: F; src: url(@/font.woff) }"
                " p { font-family: F }</style><p>fonte</p>"
                "<iframe src=\"@/frame\"></iframe><object data=\"@/object.swf\"></object>"
                "<audio src=\"@/audio.mp3\" autoplay></audio>")
                .replace(QLatin1String("@/"), remote(QString()));
        const QStringList images{"/img.png", "/srcset.png", "/picture.png", "/svg-image.png",
                                 "/inline-bg.png", "/sheet-bg.png"};
        auto page = open(html, false);
        QVERIFY(page->window);
        // The images chip counts what waits for "Mostrar": the image with a remote src and the two
        // backgrounds, the style attribute's and the style sheet's.
        QTRY_VERIFY(page->hasCall("images 3"));
        QTest::qWait(300);
        QCOMPARE(requests().size(), 0);
        page->view->setProperty("images", true); // "Mostrar"
        QTRY_COMPARE(requests().size(), images.size());
        QTest::qWait(400);
        QStringList paths;
        for (const QJsonObject& r : requests())
            paths << r.value("path").toString();
        paths.sort();
        QStringList expected = images;
        expected.sort();
        QCOMPARE(paths, expected);
        // A second page of the same images: the cookies set by the first answers do not come back.
        auto second = open(html, true);
        QTRY_COMPARE(requests().size(), 2 * images.size());
        QTest::qWait(300);
        for (const QJsonObject& r : requests())
            for (const QJsonValue& header : r.value("headers").toArray()) {
                const QString name = header.toArray().at(0).toString().toLower();
                QVERIFY2(name != "cookie", qPrintable(r.value("path").toString()));
                QVERIFY2(name != "referer", qPrintable(r.value("path").toString()));
            }
    }

    // A newsletter of thirteen images, as the chip said "6 imagens bloqueadas" and "Mostrar" then
    // fetched 13: the chip counts the images whose src is http: or https: (four here) and the remote
    // backgrounds, of the style attribute and of the style sheet (two), without which a mail drawn
    // with CSS alone would offer no "Mostrar" at all. What else "Mostrar" lets load is not counted:
    // the images that only a srcset names, the sources of a picture and the SVG images.
    void theImagesChipCountsSrcImagesAndBackgrounds() {
        clearRequests();
        const QString html =
            QStringLiteral(
                "<img src=\"@/a.png\"><img src=\"@/b.png\"><img src=\"HTTP://127.0.0.1:@port/c.png\">"
                "<img src=\"@/d.png\" srcset=\"@/d.png 1x\">"
                "<div style=\"width: 20px; height: 20px; background: url(@/inline-bg.png)\"></div>"
                "<style>.sheet { background-image: url('@/sheet-bg.png') }</style>"
                "<div class=\"sheet\" style=\"width: 20px; height: 20px\"></div>"
                "<img srcset=\"@/srcset-1.png 1x\"><img srcset=\"@/srcset-2.png 1x\">"
                "<img src=\"data:,\" srcset=\"@/srcset-3.png 1x\">"
                "<picture><source srcset=\"@/picture-1.png\"><img src=\"data:,\"></picture>"
                "<picture><source srcset=\"@/picture-2.png\"><img src=\"data:,\"></picture>"
                "<svg width=\"10\" height=\"10\"><image href=\"@/svg-1.png\" width=\"10\" height=\"10\"/>"
                "</svg><svg width=\"10\" height=\"10\"><image href=\"@/svg-2.png\" width=\"10\" "
                "height=\"10\"/></svg>")
                .replace(QLatin1String("@/"), remote(QString()))
                .replace(QLatin1String("@port"), QString::number(port));
        auto page = open(html, false);
        QVERIFY(page->window);
        QTRY_VERIFY(page->hasCall("images 6"));
        QTest::qWait(300);
        QCOMPARE(requests().size(), 0);
        page->view->setProperty("images", true); // "Mostrar"
        QTRY_COMPARE(requests().size(), 13);
        QTest::qWait(400);
        QCOMPARE(requests().size(), 13);
    }

    // Nothing of a message reaches the log: not its text, not its addresses, not what the page's
    // console says about what was refused to it, not a line the script world writes. Qt's messages
    // and this process's standard error (the engine's browser side writes there) are caught
    // meanwhile.
    void noMailTextReachesTheLog() {
        static QStringList* messages = new QStringList;
        messages->clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { messages->append(text); });
        QTemporaryFile errors;
        QVERIFY(errors.open());
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(errors.handle(), STDERR_FILENO);
        // Put back however the test ends.
        auto restore = [saved, previous, done = false]() mutable {
            if (done)
                return;
            done = true;
            std::fflush(stderr);
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
            qInstallMessageHandler(previous);
        };
        struct Guard {
            std::function<void()> run;
            ~Guard() { run(); }
        } guard{[&] {
            restore();
        }};
        {
            const QString secret = QStringLiteral("segredo7f3a");
            const QString html =
                QStringLiteral(
                    "<p>Texto da mensagem: %1</p><img src=\"@/%1.png\"><link rel=\"stylesheet\" "
                    "href=\"@/%1.css\">"
                    "<style>@import url(@/%1-import.css)</style><script>console.log('%1')</script>"
                    "<iframe src=\"@/%1-frame\"></iframe><meta http-equiv=\"refresh\" content=\"0; "
                    "url=@/%1\">"
                    "<p><a id=\"go\" href=\"https://%1.example/entrar\" style=\"font-size: 40px\">%1</a></p>")
                    .arg(secret)
                    .replace(QLatin1String("@/"), remote(QString()));
            auto page = open(html, false);
            QVERIFY(page->window);
            QTRY_VERIFY(page->hasCall("images 1"));
            QTRY_VERIFY(page->controller->height() != 120);
            page->probe(QStringLiteral("console.log('%1'); console.error('%1'); 1").arg(secret));
            const QVariantList xy =
                page->probe("(function(){var r=document.getElementById('go').getBoundingClientRect();"
                            "return [r.left + r.width / 2, r.top + r.height / 2]})()")
                    .toList();
            QCOMPARE(xy.size(), 2);
            QTest::mouseClick(
                page->window.get(), Qt::LeftButton, {},
                page->pageItem()->mapToScene(QPointF(xy[0].toDouble(), xy[1].toDouble())).toPoint());
            QTRY_VERIFY(page->hasCall("link https://" + secret));
            // The page's height going wrong fails it, quietly.
            page->controller->handle(QVariantMap{{"type", "height"}, {"value", -1}});
            QTRY_VERIFY(page->hasCall("failure"));
            QTest::qWait(300);
            // The catch works: a line of our own is caught on both.
            qWarning("log check");
            std::fputs("stderr check\n", stderr);
            restore();
            QVERIFY(messages->contains(QStringLiteral("log check")));
            QFile caught(errors.fileName()); // the shared offset of the descriptor is at its end
            QVERIFY(caught.open(QIODevice::ReadOnly));
            const QByteArray written = caught.readAll();
            QVERIFY(written.contains("stderr check"));
            for (const QString& line : *messages)
                QVERIFY2(!line.contains(secret), qPrintable(line));
            QVERIFY2(!written.contains(secret.toUtf8()), written.constData());
        }
    }

    // Each view is torn down with its window; a crashed renderer switches the card to text.

    std::unique_ptr<QQuickWindow> openConversation(const QString& id) {
        QQmlComponent component(engine.get());
        component.setData(
            QStringLiteral("import QtQuick\nimport Corvella\n"
                           "Window { width: 860; height: 1300; visible: true\n"
                           "  ConversationDetail { objectName: \"detailView\"; anchors.fill: parent; "
                           "conversationId: \"%1\" } }")
                .arg(id)
                .toUtf8(),
            QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            qWarning() << component.errorString();
        if (window)
            (void)QTest::qWaitForWindowExposed(window.get());
        return window;
    }

    int richCommands() const {
        const auto all = scripted::commands();
        return int(std::count(all.begin(), all.end(), std::string("gmail_mail_rich")));
    }

    // Runs a line of JavaScript in the script's own world of a page (the page's world has no
    // JavaScript) and answers its result.
    QVariant probe(QQuickItem* view, const QString& code) {
        prober->setProperty("answered", false);
        QMetaObject::invokeMethod(prober.get(), "probe", Q_ARG(QVariant, view->property("page")),
                                  Q_ARG(QVariant, code));
        if (!QTest::qWaitFor([&] { return prober->property("answered").toBool(); }, 5000))
            return QStringLiteral("<no answer>");
        return prober->property("result");
    }

    // Where an element of the page is, in window coordinates (near its left edge, vertically centred).
    QPoint elementAt(QQuickItem* view, const QString& id) {
        const QVariantList xy =
            probe(view,
                  QStringLiteral("(function(){var e=document.getElementById('%1');if(!e)return null;"
                                 "var r=e.getBoundingClientRect();return [r.left+Math.min(r.width/2,20),"
                                 "r.top+r.height/2]})()")
                      .arg(id))
                .toList();
        if (xy.size() != 2)
            return {};
        auto* page = qobject_cast<QQuickItem*>(view->property("page").value<QObject*>());
        return page->mapToScene(QPointF(xy[0].toDouble(), xy[1].toDouble())).toPoint();
    }

    void newsletterInTheConversation() {
        h->defaults->setValue("mail.images", false);
        RichCache::shared().clear();
        scripted::always(
            "gmail_mail_rich",
            scripted::answer(Json{
                {"html", newsletter(port)},
                {"trackers", {"pixel.lojaaurora.com.br", "t.mailer.example", "pixel.lojaaurora.com.br"}},
                {"cleanedLinks",
                 4}}.dump()));
        clearRequests();
        const int before = richCommands();
        auto w = openConversation(QStringLiteral("acc1:t1"));
        QVERIFY(w);
        auto* card = findItem(w.get(), "richMailCard");
        QVERIFY(card);
        auto* state = card->property("state").value<RichCardState*>();
        QVERIFY(state);
        QTRY_COMPARE(state->stateName(), QStringLiteral("ready"));
        QTRY_VERIFY(findItem(w.get(), "mailWebView"));
        auto* view = findItem(w.get(), "mailWebView");
        QTRY_VERIFY(state->height() != 120);
        QCOMPARE(richCommands(), before + 1);
        QTRY_COMPARE(state->blocked(), 3);
        QCOMPARE(state->imagesChip().value("text").toString(), QStringLiteral("3 imagens bloqueadas"));
        QCOMPARE(state->trackersChip().value("text").toString(),
                 QStringLiteral("3 rastreadores bloqueados · pixel.lojaaurora.com.br, t.mailer.example"));
        QCOMPARE(state->linksChip().value("text").toString(), QStringLiteral("4 links limpos"));
        QTest::qWait(300);
        QCOMPARE(requests().size(), 0);
        saveScreen(w.get(), "rich-newsletter-images-held");

        // Hovering a link shows where it goes.
        const QPoint shop = elementAt(view, "shop");
        QVERIFY(!shop.isNull());
        QTest::mouseMove(w.get(), shop - QPoint(0, 60));
        QTest::qWait(100);
        QTest::mouseMove(w.get(), shop);
        QTest::qWait(100);
        QTest::mouseMove(w.get(), shop + QPoint(2, 0));
        QTRY_COMPARE(state->hoverText(),
                     "Abre " + linkDisplayText(QUrl("https://www.lojaaurora.com.br/cadeiras")));
        QTRY_VERIFY(findItem(w.get(), "hoverStatus")->isVisible());
        saveScreen(w.get(), "rich-hover-status");
        // A link whose text names another site raises the gate's prompt; "Abrir mesmo assim" opens it.
        auto* detail = findItem(w.get(), "detailView")->property("detail").value<ConversationDetailModel*>();
        QVERIFY(detail);
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, elementAt(view, "lying"));
        QTRY_VERIFY(detail->gate()->hasPrompt());
        QCOMPARE(detail->gate()->promptTitle(), QStringLiteral("Este link pode não levar aonde diz"));
        QVERIFY(h->workspace.requests().isEmpty());
        saveScreen(w.get(), "rich-lying-link-prompt");
        detail->confirmLink();
        QCOMPARE(h->workspace.requests(), QStringList{"url https://pagamentos-aurora.example/login"});
        // A mailto link opens at once.
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, elementAt(view, "mail"));
        QTRY_COMPARE(h->workspace.requests().size(), 2);
        QCOMPARE(h->workspace.requests().last(), QStringLiteral("url mailto:ajuda@lojaaurora.com.br"));
        QVERIFY(!detail->gate()->hasPrompt());
        QCOMPARE(requests().size(), 0);
        // "Mostrar": exactly the three images, and the chip goes.
        QMetaObject::invokeMethod(state, "showImages");
        QTRY_COMPARE(requests().size(), 3);
        QCOMPARE(state->blocked(), 0);
        QVERIFY(state->imagesChip().isEmpty());
        saveScreen(w.get(), "rich-newsletter-images-shown");

        // The text mode and back.
        state->toggleText();
        QVERIFY(!findItem(w.get(), "mailWebView"));
        saveScreen(w.get(), "rich-newsletter-as-text");
        state->toggleText();
        QTRY_VERIFY(findItem(w.get(), "mailWebView"));

        // Opening the conversation again asks nothing.
        w.reset();
        auto again = openConversation(QStringLiteral("acc1:t1"));
        auto* card2 = findItem(again.get(), "richMailCard");
        QVERIFY(card2);
        QCOMPARE(card2->property("state").value<RichCardState*>()->stateName(), QStringLiteral("ready"));
        QTest::qWait(50);
        QCOMPARE(richCommands(), before + 1);
        h->defaults->setValue("mail.images", true);
    }

    void theScriptMeasuresScalesAndHandsOutClicks() {
        // Wider than the card: scaled to its width, and the scaled height reported.
        auto wide =
            open(QStringLiteral("<div style=\"width: 1400px; height: 900px; background: #cde\">largo</div>"),
                 false);
        QVERIFY(wide->window);
        QTRY_VERIFY(wide->controller->height() != 120);
        QTest::qWait(200);
        const QVariantList m = wide->probe("[document.body.offsetHeight, "
                                           "document.documentElement.clientWidth, document.body.offsetWidth]")
                                   .toList();
        QCOMPARE(m.size(), 3);
        QVERIFY(m[2].toDouble() > m[1].toDouble());
        QCOMPARE(wide->controller->height(), std::ceil(m[0].toDouble() * m[1].toDouble() / m[2].toDouble()));
        QVERIFY(wide->probe("document.body.style.transform").toString().startsWith("scale(0."));
        QCOMPARE(wide->probe("document.scrollingElement.scrollWidth <= document.documentElement.clientWidth")
                     .toBool(),
                 true);

        // A body 0 pixels high reports 1.
        auto flat = open(QStringLiteral("<style>body { padding: 0 !important }</style>"), false);
        QTRY_COMPARE(flat->controller->height(), 1.0);

        // A right click on a link sends nothing; a middle click sends the link; neither follows it.
        auto links =
            open(QStringLiteral(
                     "<p><a id=\"go\" href=\"https://example.com/m\" style=\"font-size: 40px\">Ir</a></p>"),
                 false);
        QTRY_VERIFY(links->controller->height() != 120);
        const QVariantList xy =
            links
                ->probe("(function(){var r=document.getElementById('go').getBoundingClientRect();"
                        "return [r.left + r.width / 2, r.top + r.height / 2]})()")
                .toList();
        QCOMPARE(xy.size(), 2);
        const QPoint at =
            links->pageItem()->mapToScene(QPointF(xy[0].toDouble(), xy[1].toDouble())).toPoint();
        QTest::mouseClick(links->window.get(), Qt::RightButton, {}, at);
        QTest::qWait(300);
        QVERIFY(!links->hasCall("link "));
        QTest::mouseClick(links->window.get(), Qt::MiddleButton, {}, at);
        QTRY_VERIFY(links->calls.contains("link https://example.com/m [Ir]"));
        QCOMPARE(links->calls.filter("link ").size(), 1);
        const QUrl document = links->controller->documentUrl();
        QTest::qWait(200);
        QCOMPARE(links->web()->property("url").toUrl(), document);
    }

    // The wheel over a page scrolls the conversation; the page never scrolls by itself: it only
    // follows the drawn band, so that each point of the page stays where the card puts it.
    void theWheelScrollsTheConversation() {
        QString tall = QStringLiteral("<div style=\"height: 3000px\">alto</div>"
                                      "<p id=\"end\" style=\"font-size: 30px\">fim</p>");
        auto page = open(tall, false);
        QVERIFY(page->window);
        QTRY_VERIFY(page->controller->height() > 2000);
        auto* flick = page->window->findChild<QQuickItem*>(QStringLiteral("conversation"));
        QVERIFY(flick);
        QCOMPARE(flick->property("contentY").toDouble(), 0.0);
        // Only the part near the window is drawn.
        QVERIFY(page->pageItem()->height() < page->view->height() - 1000);
        const QPointF at = page->view->mapToScene(QPointF(100, 200));
        for (int i = 0; i < 40; ++i) {
            QWheelEvent wheel(at, at, QPoint(0, -120), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(page->window.get(), &wheel);
            QTest::qWait(10);
        }
        QTRY_VERIFY(flick->property("contentY").toDouble() > 1500);
        QTRY_VERIFY(page->controller->bandTop() > 0);
        QTRY_COMPARE(page->probe("window.scrollY").toDouble(), page->controller->bandTop());
        QCOMPARE(page->pageItem()->mapToItem(page->view, QPointF(0, 0)).y(), page->controller->bandTop());
        // The end of the page is where the card says: its point in the page, mapped through the band,
        // is its point in the card.
        const QVariantList end =
            page->probe("(function(){var r=document.getElementById('end')"
                        ".getBoundingClientRect();return [r.top, r.top + window.scrollY]})()")
                .toList();
        QCOMPARE(end.size(), 2);
        QCOMPARE(page->pageItem()->mapToItem(page->view, QPointF(0, end[0].toDouble())).y(),
                 end[1].toDouble());
    }

    // A measured page far from the screen is released; when its card comes near again it is made
    // from the same document and shown once it is scrolled to its band.
    void aPageFarFromTheScreenIsReleased() {
        auto page =
            open(QStringLiteral("<div style=\"height: 3000px\">alto</div><p id=\"end\">fim</p>"), true);
        QVERIFY(page->window);
        QTRY_VERIFY(page->controller->height() > 2000);
        QVERIFY(page->pageItem());
        const QUrl document = page->controller->documentUrl();
        auto* flick = page->window->findChild<QQuickItem*>(QStringLiteral("conversation"));
        QVERIFY(flick);
        // Far past the card, whatever height it settles at.
        flick->setProperty("contentY", 100000.0);
        QTRY_VERIFY_WITH_TIMEOUT(!page->pageItem(), 20000);
        QCOMPARE(page->controller->bandHeight(), 1.0);
        // The released page's memory is handed back once things are quiet.
        QTRY_VERIFY(PageRelease::shared().pending());
        flick->setProperty("contentY", 1500.0);
        QTRY_VERIFY_WITH_TIMEOUT(page->pageItem(), 20000);
        QCOMPARE(page->controller->documentUrl(), document);
        QVERIFY(page->controller->bandTop() > 0);
        QTRY_COMPARE(page->probe("window.scrollY").toDouble(), page->controller->bandTop());
        QTRY_COMPARE(page->pageItem()->opacity(), 1.0);
        QCOMPARE(page->probe("document.getElementById('end').textContent").toString(), QStringLiteral("fim"));
        QVERIFY(!page->hasCall("failure"));
    }

    // A killed renderer switches the card to its text; "Ver como foi enviado" brings a fresh page,
    // whose height follows its content.
    void aKilledRendererFallsBackToText() {
        auto w = openConversation(QStringLiteral("acc1:t1"));
        QVERIFY(w);
        auto* card = findItem(w.get(), "richMailCard");
        QVERIFY(card);
        auto* state = card->property("state").value<RichCardState*>();
        QTRY_VERIFY(findItem(w.get(), "mailWebView"));
        auto* view = findItem(w.get(), "mailWebView");
        QTRY_VERIFY(view->property("page").value<QObject*>()->property("renderProcessPid").toLongLong() > 0);
        QTRY_VERIFY(view->property("controller").value<MailWebController*>()->height() > 300);
        const qint64 pid =
            view->property("page").value<QObject*>()->property("renderProcessPid").toLongLong();
        ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY(state->asText());
        QVERIFY(!findItem(w.get(), "mailWebView"));
        QCOMPARE(state->toggleTitle(), QStringLiteral("Ver como foi enviado"));
        saveScreen(w.get(), "rich-after-renderer-crash");
        QMetaObject::invokeMethod(state, "toggleText");
        QTRY_VERIFY(findItem(w.get(), "mailWebView"));
        auto* fresh = findItem(w.get(), "mailWebView");
        QTRY_VERIFY(fresh->property("page").value<QObject*>()->property("renderProcessPid").toLongLong() > 0);
        QTRY_VERIFY(!state->asText() &&
                    fresh->property("controller").value<MailWebController*>()->height() > 300);
    }

    // The hover status lies over the page but takes no click: the link under it still opens.
    void linksUnderTheHoverStatusStillClick() {
        h->workspace.answer = true;
        const int before = int(h->workspace.requests().size());
        auto w = openConversation(QStringLiteral("acc1:t1"));
        QVERIFY(w);
        QTRY_VERIFY(findItem(w.get(), "mailWebView"));
        auto* view = findItem(w.get(), "mailWebView");
        QTRY_VERIFY(view->property("controller").value<MailWebController*>()->height() > 300);
        QTest::qWait(200);
        const QPoint leave = elementAt(view, "leave");
        QVERIFY(!leave.isNull());
        QTest::mouseMove(w.get(), leave - QPoint(0, 40));
        QTest::qWait(100);
        QTest::mouseMove(w.get(), leave);
        QTest::qWait(100);
        QTest::mouseMove(w.get(), leave + QPoint(2, 0));
        auto* status = findItem(w.get(), "hoverStatus");
        QTRY_VERIFY(status->isVisible());
        const QPoint over = status->mapToScene(QPointF(status->width() / 2, status->height() / 2)).toPoint();
        const QRect box(view->mapToScene(QPointF(0, 0)).toPoint(),
                        QSize(int(view->width()), int(view->height())));
        QVERIFY(box.contains(over));
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, over);
        QTRY_COMPARE(int(h->workspace.requests().size()), before + 1);
        QCOMPARE(h->workspace.requests().last(), QStringLiteral("url https://www.lojaaurora.com.br/sair"));
    }

    // A long newsletter in the dark appearance, scrolled to its top, its middle and its end: at each
    // the drawn band covers what is on screen and the page lines up with the card.
    void aLongNewsletterScrolled() {
        h->defaults->setValue("mail.images", false);
        RichCache::shared().clear();
        std::string html = "<div style=\"max-width: 600px; margin: 0 auto; font-family: sans-serif\">"
                           "<h1 style=\"background: #1f3b73; color: white; padding: 18px 24px; margin: 0; "
                           "border-radius: 8px\">Loja Aurora — Ofertas da semana</h1>";
        for (int i = 1; i <= 40; ++i)
            html += "<table width=\"100%\" style=\"margin: 10px 0; background: " +
                    std::string(i % 2 ? "#f1e4d3" : "#dcefe3") +
                    "\"><tr><td style=\"padding: 24px\"><b>Cadeira modelo " + std::to_string(i) +
                    "</b><br>Madeira clara, assento estofado.</td><td align=\"right\" style=\"padding: "
                    "24px\">R$ " +
                    std::to_string(100 + i) + ",90</td></tr></table>";
        html += "<p style=\"color: #6b7280\">Você recebe este e-mail porque assinou as novidades. Fim da "
                "lista.</p></div>";
        scripted::always(
            "gmail_mail_rich",
            scripted::answer(Json{{"html", html}, {"trackers", Json::array()}, {"cleanedLinks", 0}}.dump()));
        h->defaults->setValue("appearance", "dark");
        Appearance::instance()->applyAppearance();
        auto w = openConversation(QStringLiteral("acc1:t1"));
        QVERIFY(w);
        QTRY_VERIFY(findItem(w.get(), "mailWebView"));
        auto* view = findItem(w.get(), "mailWebView");
        auto* controller = view->property("controller").value<MailWebController*>();
        auto* page = qobject_cast<QQuickItem*>(view->property("page").value<QObject*>());
        QTRY_VERIFY(controller->height() > 4000);
        auto* flick = findItem(w.get(), "conversationScroll");
        QVERIFY(flick);
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        const double viewTop = view->mapToItem(content, QPointF(0, 0)).y();
        const double last = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
        struct Stop {
            const char* name;
            double contentY;
        };
        const Stop stops[] = {
            {"rich-long-newsletter-top-dark", 0},
            {"rich-long-newsletter-middle-dark", viewTop + controller->height() / 2 - flick->height() / 2},
            {"rich-long-newsletter-end-dark", last},
        };
        for (const Stop& stop : stops) {
            flick->setProperty("contentY", stop.contentY);
            const double visibleTop = std::max(0.0, stop.contentY - viewTop);
            const double visibleBottom =
                std::min(controller->height(), stop.contentY - viewTop + flick->height());
            QTRY_VERIFY2(controller->bandTop() <= visibleTop &&
                             controller->bandTop() + controller->bandHeight() >= visibleBottom,
                         stop.name);
            QTRY_COMPARE(probe(view, "window.scrollY").toDouble(), controller->bandTop());
            QCOMPARE(page->mapToItem(view, QPointF(0, 0)).y(), controller->bandTop());
            saveScreen(w.get(), stop.name);
        }
        h->defaults->setValue("appearance", "light");
        Appearance::instance()->applyAppearance();
    }

    void theLoadingCard() {
        RichCache::shared().clear();
        scripted::always("gmail_mail_rich", scripted::held(scripted::answer("null")));
        auto w = openConversation(QStringLiteral("acc1:t2"));
        QVERIFY(w);
        QTRY_VERIFY(scripted::heldCount("gmail_mail_rich") >= 1);
        QTest::qWait(100);
        auto* card = findItem(w.get(), "richMailCard");
        QVERIFY(card);
        QCOMPARE(card->property("state").value<RichCardState*>()->stateName(), QStringLiteral("loading"));
        saveScreen(w.get(), "rich-loading");
        while (scripted::heldCount("gmail_mail_rich") > 0)
            QVERIFY(scripted::release("gmail_mail_rich"));
        QTRY_COMPARE(card->property("state").value<RichCardState*>()->stateName(), QStringLiteral("missing"));
        saveScreen(w.get(), "rich-missing-as-text");
    }

    // A wheel turn over a designed page is the user's scroll like any other, though the page moves the
    // column from code: the message the conversation opened at is no longer held at the top, so a
    // column that changes size afterwards stays where the user put it.
    void theWheelOverAPageIsTheUsersScroll() {
        h->defaults->setValue("mail.images", false);
        RichCache::shared().clear();
        scripted::always("gmail_mail_rich",
                         scripted::answer(Json{
                             {"html", "<div style=\"height: 2400px; background: #dcefe3\">alto</div>"},
                             {"trackers", Json::array()},
                             {"cleanedLinks",
                              0}}.dump()));
        auto w = openConversation(QStringLiteral("acc1:t1"));
        QVERIFY(w);
        QTRY_VERIFY(findItem(w.get(), "mailWebView"));
        auto* view = findItem(w.get(), "mailWebView");
        auto* controller = view->property("controller").value<MailWebController*>();
        QTRY_VERIFY(controller->height() > 2000);
        auto* flick = findItem(w.get(), "conversationScroll");
        auto* state = findItem(w.get(), "detailView")->property("scroll").value<QObject*>();
        QVERIFY(flick && state);
        // The opening holds the newest message, the plain one under the page, at the top.
        h->clock.advanceMs(150);
        QTRY_COMPARE(state->property("anchoredMessage").toString(), QStringLiteral("n2"));
        QTRY_VERIFY(flick->property("contentY").toDouble() > 0);
        const double held = flick->property("contentY").toDouble();
        QVERIFY(!state->property("userScrolled").toBool());

        // One turn up, over the page.
        const QPointF at = flick->mapToScene(QPointF(flick->width() / 2, 60));
        QVERIFY(view->contains(view->mapFromScene(at)));
        QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QGuiApplication::sendEvent(w.get(), &wheel);
        QTRY_VERIFY(flick->property("contentY").toDouble() < held);
        QVERIFY(state->property("userScrolled").toBool());
        QCOMPARE(state->property("anchoredMessage").toString(), QString());
        const double moved = flick->property("contentY").toDouble();
        QVERIFY(QMetaObject::invokeMethod(state, "contentSizeChanged"));
        QCOMPARE(flick->property("contentY").toDouble(), moved);
    }
};

} // namespace mail_web_view

int runMailWebViewTests(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    startMailWebEngine();
    QGuiApplication app(argc, argv);
    mail_web_view::MailWebViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MailWebViewTest.moc"
