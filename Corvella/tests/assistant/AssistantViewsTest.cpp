// The AI settings pane under a virtual display, over the scripted engine's model: its row and
// footer follow the local model's word while it is open, and the tone is stored. Each state is
// grabbed to a PNG under screens/.

#include "assistant/AISettingsModel.h"
#include "shell/MenuBar.h"
#include "tests/support/ViewTestSupport.h"

#include <QGuiApplication>
#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace {

QQuickWindow* hostWindow(QQmlEngine* engine, const QByteArray& body) {
    QQmlComponent component(engine);
    component.setData(
        "import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
        "ApplicationWindow { width: 560; height: 330; visible: true; color: Appearance.background\n" +
            body + "\n}",
        QUrl("qrc:/Corvella/AssistantHost.qml"));
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    if (!window)
        qWarning() << component.errorString();
    return window;
}

QString textOf(QQuickWindow* w, const char* name) {
    QQuickItem* item = findItem(w, name);
    return item ? item->property("text").toString() : QString();
}

bool shown(QQuickWindow* w, const char* name) {
    QQuickItem* item = findItem(w, name);
    return item && item->isVisible();
}

} // namespace

class AssistantViewsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { scripted::reset(); }

    void theAIPaneFollowsTheLocalModel() {
        Harness h;
        h.scriptStart(wireExample("snapshot.json"));
        scripted::always("mail_ai_text_status", scripted::answer(R"("notReady")"));
        h.startAndWait();
        MailOperations* ops = nullptr;
        auto engine = viewsOver(h, ops);
        std::unique_ptr<QQuickWindow> w(hostWindow(engine.get(), "AISettings { anchors.fill: parent }"));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE(h.model->textModel(), QStringLiteral("notReady"));
        QTRY_COMPARE(textOf(w.get(), "aiFooter"), QStringLiteral("O modelo local ainda está sendo baixado."));
        QVERIFY(shown(w.get(), "aiToneUnavailable"));
        QVERIFY(!shown(w.get(), "aiTonePicker"));
        saveScreen(w.get(), "ai-pane-notReady");

        // The word changes while the pane is open.
        scripted::always("mail_ai_text_status", scripted::answer(R"("available")"));
        h.model->refreshTextStatus();
        QTRY_VERIFY(shown(w.get(), "aiTonePicker"));
        QVERIFY(!shown(w.get(), "aiToneUnavailable"));
        QCOMPARE(textOf(w.get(), "aiFooter"),
                 QStringLiteral("Com o modelo local, neste computador. Escreva notas curtas no compositor "
                                "(\"aceitar e pedir prazo até sexta\") e toque em ✨."));
        QQuickItem* picker = findItem(w.get(), "aiTonePicker");
        QCOMPARE(picker->property("currentText").toString(), QStringLiteral("Natural"));
        QVERIFY(!h.defaults->contains("ai.tone"));
        saveScreen(w.get(), "ai-pane-available");

        // "Leve" stores "casual".
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2));
        QTRY_COMPARE(h.defaults->value("ai.tone").toString(), QStringLiteral("casual"));
        QTRY_COMPARE(picker->property("currentText").toString(), QStringLiteral("Leve"));

        // A failed status is "unavailable"; the stored tone stays.
        scripted::always("mail_ai_text_status", scripted::commandFailure("x"));
        h.model->refreshTextStatus();
        QTRY_VERIFY(shown(w.get(), "aiToneUnavailable"));
        QCOMPARE(
            textOf(w.get(), "aiFooter"),
            QStringLiteral(
                "Disponível só com um modelo local (programa corvella-ai), feito no próprio computador."));
        QCOMPARE(h.defaults->value("ai.tone").toString(), QStringLiteral("casual"));
    }

    void theTraysMyDayLandsOnTheDayForAllAccounts() {
        // The text goes with the query today, so the exchange keeps no question of it.
        for (const QLocale& locale : {QLocale(QLocale::Portuguese, QLocale::Brazil),
                                      QLocale(QLocale::English, QLocale::UnitedStates)}) {
            scripted::reset();
            Harness h;
            h.scriptStart(wireExample("snapshot.json"));
            h.startAndWait();
            auto& session = h.model->assistant();
            session.setAccountId(QString("acc1"));
            session.submit("x", AssistantQuery::mine(), *h.model, false, {});
            QTRY_VERIFY(!session.busy());
            MenuBarModel tray(*h.model, locale);
            tray.myDay();
            QCOMPARE(session.accountId(), std::nullopt);
            QCOMPARE(session.query(), AssistantQuery::today());
            QCOMPARE(session.question(), QString());
            QVERIFY(session.busy());
            QCOMPARE(h.model->navigationRequest(), std::optional<InboxView>(InboxView::assistant));
            QTRY_VERIFY(!session.busy());
        }
    }

    void everyFooter() {
        const std::pair<const char*, const char*> rows[] = {
            {"notEnabled",
             "Ative o modelo local no programa corvella-ai para usar resumo e sugestão de resposta."},
            {"notEligible", "Este computador não pode rodar o modelo local."},
            {"notReady", "O modelo local ainda está sendo baixado."},
            {"unavailable",
             "Disponível só com um modelo local (programa corvella-ai), feito no próprio computador."},
            {"Available",
             "Disponível só com um modelo local (programa corvella-ai), feito no próprio computador."},
        };
        for (const auto& [word, footer] : rows)
            QCOMPARE(AISettingsModel::footerFor(word), QString::fromUtf8(footer));
        QCOMPARE(AISettingsModel::toneValues(), (QStringList{"neutral", "formal", "casual"}));
    }
};

#include "AssistantViewsTest.moc"

QTEST_MAIN(AssistantViewsTest)
