// A designed newsletter through the real engine (its test variant) from Dovecot on loopback to the
// locked web view: it is appended on the server and synchronised, its card asks the engine for the
// rich view once, its privacy row says what the engine removed and what the view held back, remote
// images reach the loopback recorder only after "Mostrar", and its links go through the link gate.
// The web engine starts once, before the application object, as in the program.

#include "components/Appearance.h"
#include "conversation/ConversationDetailModel.h"
#include "conversation/MailWebEngine.h"
#include "conversation/PrivacyRowRules.h"
#include "conversation/RichCardState.h"
#include "model/mail/LinkGate.h"
#include "shell/ModelTypes.h"
#include "tests/support/EngineSession.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>

using namespace corvella::app;
using namespace corvella::app::test;

namespace rich_mail_end_to_end {

namespace {

const QString subject = QStringLiteral("Ofertas da semana na Loja Aurora");

// As a mailing tool sends it: bulk headers, a layout table, three remote images and a background at
// the recorder, eleven trackers (two pixels, one of a known platform and one by its host; a pixel
// made 1 px by its style; a pixel in a preheader that hides it; an open-tracking background; a
// beacon behind an attribute selector and one behind :hover; a :hover beacon whose address comes
// through a custom property set on :root, and one in the keyframes that :hover starts; a background
// of a box the sheet hides; a 1 px background at a scheme-relative address), links with campaign
// parameters, a link whose text names another site and a mailto link.
QByteArray newsletter(int port) {
    const QString at = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString html =
        QStringLiteral(
            "<html><head><style>h1 { color: #1f3b73 }"
            " a[href^=\"https://pagamentos\"] { background: url(%1/beacon.gif?link) }"
            " a:hover { background: url(%1/hover.gif) } .pre { max-height: 0; overflow: hidden }"
            " :root { --seta: url(%1/var-hover.gif) } a:hover { background-image: var(--seta);"
            " animation: pisca 1s } @keyframes pisca { to { border-image-source: url(%1/keyframes.gif) } }"
            " .oculto { display: none }"
            "</style></head><body>"
            "<div class=\"pre\">Até 40% off<img src=\"%1/pre.gif\" width=\"600\" height=\"20\"></div>"
            "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
            "style=\"background: #ffffff url(%1/fundo.png) no-repeat\">"
            "<h1>Loja Aurora</h1>"
            "<p><img src=\"%1/banner.png\" width=\"560\" height=\"120\" alt=\"Ofertas\"></p>"
            "<p>Até 40% de desconto em cadeiras. <a href=\"https://www.lojaaurora.com.br/cadeiras?"
            "utm_source=news&amp;utm_medium=email\">Ver cadeiras</a></p>"
            "<table width=\"100%\"><tr><td><img src=\"%1/a.png\" width=\"260\" height=\"90\"></td>"
            "<td><img src=\"%1/b.png\" width=\"260\" height=\"90\"></td></tr></table>"
            "<p>Pague com segurança em <a href=\"https://pagamentos-aurora.example/login?utm_campaign=x\">"
            "www.bancodobrasil.com.br</a>.</p>"
            "<p>Dúvidas? <a href=\"mailto:ajuda@lojaaurora.com.br\">ajuda@lojaaurora.com.br</a></p>"
            "<img src=\"https://lojaaurora.list-manage.com/track/open.php?u=1\" width=\"1\" height=\"1\">"
            "<img src=\"https://pixel.lojaaurora.com.br/o.gif\" width=\"1\" height=\"1\" alt=\"\">"
            "<div style=\"background-image: url(%1/track/open.php?u=2)\">&nbsp;</div>"
            "<img src=\"%1/p.gif\" width=\"600\" height=\"400\" style=\"width: 1px; height: 1px\">"
            "<div class=\"oculto\" style=\"width: 600px; height: 200px; background: "
            "url(%1/fundo-oculto.png)\">"
            "x</div><div style=\"width: 1px; height: 1px; background: url(//%2/relativo.gif)\"></div>"
            "</td></tr></table></body></html>")
            .arg(at, QStringLiteral("127.0.0.1:%1").arg(port));
    const QString text = QStringLiteral("From: Loja Aurora <novidades@lojaaurora.com.br>\r\n"
                                        "To: %1\r\n"
                                        "Subject: %2\r\n"
                                        "Message-ID: <e2e-newsletter@lojaaurora.com.br>\r\n"
                                        "Date: Wed, 05 Mar 2025 09:00:00 +0000\r\n"
                                        "List-Unsubscribe: <mailto:sair@lojaaurora.com.br>\r\n"
                                        "MIME-Version: 1.0\r\n"
                                        "Content-Type: text/html; charset=utf-8\r\n"
                                        "Content-Transfer-Encoding: 8bit\r\n"
                                        "\r\n")
                             .arg(MailPeers::address(), subject) +
                         html + QStringLiteral("\r\n");
    return text.toUtf8();
}

QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

void saveScreen(QQuickWindow* window, const QString& name) {
    QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
    QTest::qWait(200);
    QVERIFY(window->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/") + name + ".png"));
}

QVariantMap chipMap(const std::optional<PrivacyChip>& chip) {
    if (!chip)
        return {};
    return {{"text", chip->text}, {"symbol", chip->symbol}, {"tone", chip->tone}, {"tooltip", chip->tooltip}};
}

} // namespace

class RichMailEndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir recorderDir;
    QProcess recorder;
    int port = 0;

    int recorded() const {
        QFile log(recorderDir.path() + "/requests.jsonl");
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        int count = 0;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                ++count;
        return count;
    }

private slots:
    void initTestCase() {
        recorder.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(CORVELLA_TEST_PEERS "/http_recorder.py"), recorderDir.path()});
        QTRY_VERIFY(QFile::exists(recorderDir.path() + "/port"));
        QFile portFile(recorderDir.path() + "/port");
        QVERIFY(portFile.open(QIODevice::ReadOnly));
        port = portFile.readAll().toInt();
        QVERIFY(port > 0);
    }

    void cleanupTestCase() {
        recorder.kill();
        recorder.waitForFinished();
    }

    void aNewsletterFromTheServer() {
        QVERIFY(MailWebSetup::shared().available());
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(peers.append(QStringLiteral("INBOX"), newsletter(port)), qPrintable(peers.error()));
        EngineSession session;
        session.defaults->setValue("mail.images", false);
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const auto conversation = session.waitForSubject(subject);
        QVERIFY(conversation);
        auto richCommands = [&] {
            auto count = session.call(QStringLiteral("engine_probe_commands"), {{"name", "gmail_mail_rich"}});
            return count && *count ? QJsonDocument::fromJson("[" + **count + "]").array().at(0).toInt(-1)
                                   : -1;
        };
        QCOMPARE(richCommands(), 0);

        AppModelType::setInstance(session.model.get());
        Appearance::setDefaults(session.defaults.get());
        Appearance::setSystemDark(false);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto open = [&] {
            QQmlComponent component(&engine);
            component.setData(QStringLiteral("import QtQuick\nimport Corvella\n"
                                             "Window { width: 860; height: 1200; visible: true\n"
                                             "  ConversationDetail { objectName: \"detailView\"; "
                                             "anchors.fill: parent; conversationId: \"%1\" } }")
                                  .arg(conversation->id)
                                  .toUtf8(),
                              QUrl());
            std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
            if (!window)
                qWarning() << component.errorString();
            else
                (void)QTest::qWaitForWindowExposed(window.get());
            return window;
        };

        auto window = open();
        QVERIFY(window);
        QQuickItem* card = findItem(window->contentItem(), "richMailCard");
        QVERIFY(card);
        auto* state = card->property("state").value<RichCardState*>();
        QVERIFY(state);
        QTRY_COMPARE_WITH_TIMEOUT(state->stateName(), QStringLiteral("ready"), 20000);
        QTRY_VERIFY(findItem(window->contentItem(), "mailWebView"));
        QQuickItem* view = findItem(window->contentItem(), "mailWebView");
        QTRY_VERIFY_WITH_TIMEOUT(state->height() != 120, 20000);
        QTRY_COMPARE(state->blocked(), 4);
        QCOMPARE(richCommands(), 1);

        // The chips say what the engine's answer says, and the row counts the images held back.
        const auto answer = RichCache::shared().find(conversation->accountId, state->messageId());
        QVERIFY(answer);
        QCOMPARE(answer->trackers.size(), size_t(11));
        QCOMPARE(answer->cleanedLinks, qint64(2));
        const PrivacyRowContent row = privacyRow(answer, 4, false);
        QCOMPARE(state->trackersChip(), chipMap(row.trackers));
        QCOMPARE(state->linksChip(), chipMap(row.cleanedLinks));
        QCOMPARE(state->imagesChip(), chipMap(row.blockedImages));
        QVERIFY(state->trackersChip().value("text").toString().startsWith("11 rastreadores bloqueados · "));
        QCOMPARE(state->linksChip().value("text").toString(), QStringLiteral("2 links limpos"));
        QCOMPARE(state->imagesChip().value("text").toString(), QStringLiteral("4 imagens bloqueadas"));
        QTest::qWait(300);
        QCOMPARE(recorded(), 0);
        saveScreen(window.get(), "rich-e2e-newsletter");

        // The links, found by their address in the page's script world.
        QQmlComponent helper(&engine);
        helper.setData(
            "import QtQuick\nimport QtWebEngine\nQtObject {\n"
            "  property var result\n  property bool answered: false\n"
            "  function probe(page, code) { answered = false; page.runJavaScript(code,\n"
            "      WebEngineScript.ApplicationWorld, function (r) { result = r; answered = true }) } }",
            QUrl());
        std::unique_ptr<QObject> prober(helper.create());
        QVERIFY(prober);
        auto linkAt = [&](const QString& start) {
            QMetaObject::invokeMethod(
                prober.get(), "probe", Q_ARG(QVariant, view->property("page")),
                Q_ARG(QVariant, QStringLiteral("(function(){var e=document.querySelector('a[href^=\"%1\"]');"
                                               "if(!e)return null;var r=e.getBoundingClientRect();"
                                               "return [r.left+Math.min(r.width/2,20),r.top+r.height/2]})()")
                                    .arg(start)));
            if (!QTest::qWaitFor([&] { return prober->property("answered").toBool(); }, 5000))
                return QPoint();
            const QVariantList xy = prober->property("result").toList();
            // Page coordinates are the engine view's, which covers only the drawn band of the card.
            auto* page = qobject_cast<QQuickItem*>(view->property("page").value<QObject*>());
            return xy.size() == 2 ? page->mapToScene(QPointF(xy[0].toDouble(), xy[1].toDouble())).toPoint()
                                  : QPoint();
        };
        FakeWorkspace& workspace = EngineHostLayers::get().workspace;
        const int opened = int(workspace.requests().size());
        auto* detail = findItem(window->contentItem(), "detailView")
                           ->property("detail")
                           .value<ConversationDetailModel*>();
        QVERIFY(detail);
        // The engine cleaned the lying link's address; its text still names another site.
        const QPoint lying = linkAt("https://pagamentos-aurora.example/login");
        QVERIFY(!lying.isNull());
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, lying);
        QTRY_VERIFY(detail->gate()->hasPrompt());
        QCOMPARE(detail->gate()->promptTitle(), QStringLiteral("Este link pode não levar aonde diz"));
        QCOMPARE(int(workspace.requests().size()), opened);
        saveScreen(window.get(), "rich-e2e-lying-link-prompt");
        detail->confirmLink();
        QCOMPARE(int(workspace.requests().size()), opened + 1);
        QCOMPARE(workspace.requests().last(), QStringLiteral("url https://pagamentos-aurora.example/login"));
        const QPoint mail = linkAt("mailto:");
        QVERIFY(!mail.isNull());
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, mail);
        QTRY_COMPARE(int(workspace.requests().size()), opened + 2);
        QCOMPARE(workspace.requests().last(), QStringLiteral("url mailto:ajuda@lojaaurora.com.br"));
        QVERIFY(!detail->gate()->hasPrompt());
        QCOMPARE(recorded(), 0);

        // "Mostrar": exactly the three images and the background, never a tracker, and the chip goes.
        QMetaObject::invokeMethod(state, "showImages");
        QTRY_COMPARE(recorded(), 4);
        QTest::qWait(300);
        QCOMPARE(recorded(), 4);
        QVERIFY(state->imagesChip().isEmpty());
        saveScreen(window.get(), "rich-e2e-images-shown");

        // Pointing at a link loads nothing: its :hover background was cut, and so were the address its
        // custom property carries and the keyframes it starts.
        const QPoint pointed = linkAt("https://www.lojaaurora.com.br/cadeiras");
        QVERIFY(!pointed.isNull());
        QTest::mouseMove(window.get(), pointed);
        QTRY_VERIFY(state->hoverText().contains(QStringLiteral("lojaaurora.com.br")));
        QTest::qWait(500);
        QCOMPARE(recorded(), 4);
        saveScreen(window.get(), "rich-e2e-link-pointed");

        // Opened again: the card shows the page at once and asks nothing.
        window.reset();
        auto again = open();
        QVERIFY(again);
        auto* card2 = findItem(again->contentItem(), "richMailCard");
        QVERIFY(card2);
        QCOMPARE(card2->property("state").value<RichCardState*>()->stateName(), QStringLiteral("ready"));
        QTRY_VERIFY(findItem(again->contentItem(), "mailWebView"));
        QCOMPARE(richCommands(), 1);
        again.reset();
        AppModelType::setInstance(nullptr);
    }
};

} // namespace rich_mail_end_to_end

int runRichMailEndToEndTests(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    startMailWebEngine();
    QGuiApplication app(argc, argv);
    rich_mail_end_to_end::RichMailEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RichMailEndToEndTest.moc"
