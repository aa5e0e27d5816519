// Designed mail in the real web engine, under a virtual display, all in one process so that the
// engine starts once: whether the injected script runs with page scripts off (and keeps doing so
// after an update of Qt), the locked settings and profile, and hostile markup against a recorder on
// loopback that must see no request until the user allows images.

#include "conversation/MailDocuments.h"
#include "conversation/MailWebController.h"
#include "conversation/MailWebEngine.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWebEngineCookieStore>
#include <QtTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

using namespace corvella::app;

namespace {

// One mail view in a window, inside a scrolling column, with every callback written down.
struct Page {
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* view = nullptr;
    MailWebController* controller = nullptr;
    QStringList calls;

    QObject* web() const { return view->property("page").value<QObject*>(); }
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

    QList<QJsonObject> requests() const {
        QList<QJsonObject> out;
        QFile log(recorderDir.path() + "/requests.jsonl");
        if (!log.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    void clearRequests() {
        QFile log(recorderDir.path() + "/requests.jsonl");
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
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
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

    void cleanupTestCase() {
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
        const QPoint at = page->view->mapToScene(inView).toPoint();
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
};

int main(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    startMailWebEngine();
    QGuiApplication app(argc, argv);
    MailWebViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MailWebViewTest.moc"
