// The menu of drafts begun on another device, on a started model over the scripted engine: it
// lists the drafts no held conversation offers, with "(sem assunto)" for an empty subject, hands
// over the chosen one, and takes no room when nothing is left. Each state is grabbed to a PNG.

#include "model/mail/InboxState.h"
#include "tests/support/RecordingOperations.h"
#include "tests/support/ViewTestSupport.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

using namespace corvella;
using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;

namespace remote_drafts_menu_view {

class RemoteDraftsMenuViewTest : public QObject {
    Q_OBJECT

private slots:
    void theMenuListsWhatNoConversationOffers() {
        Harness h;
        RecordingOperations ops;
        scripted::reset();
        h.scriptStart(snapshotJson({account("acc1")}, {message("m1", "t1")}));
        const Json drafts = {
            {"drafts", Json::array({
                           // Its conversation is held: offered by that conversation's banner, not here.
                           {{"accountId", "acc1"},
                            {"messageId", "<d1@x>"},
                            {"threadId", "t1"},
                            {"reply", true},
                            {"subject", "Re: Contrato"},
                            {"to", Json::array()},
                            {"cc", Json::array()},
                            {"body", "a"},
                            {"at", "2025-03-05T10:00:00Z"}},
                           {{"accountId", "acc1"},
                            {"messageId", "<d2@x>"},
                            {"threadId", "t9"},
                            {"reply", true},
                            {"subject", "Re: Orçamento da reforma"},
                            {"to", {"bia@x"}},
                            {"cc", Json::array()},
                            {"body", "Pode ser na sexta?"},
                            {"at", "2025-03-05T09:30:00Z"}},
                           {{"accountId", "acc1"},
                            {"messageId", "<d3@x>"},
                            {"threadId", "t10"},
                            {"reply", false},
                            {"subject", ""},
                            {"to", Json::array()},
                            {"cc", Json::array()},
                            {"body", "Lista de compras"},
                            {"at", "2025-03-01T18:00:00Z"}},
                       })}};
        scripted::always("mail_remote_drafts", scripted::answer(drafts.dump()));
        h.startAndWait();
        auto qml = viewsOver(h, &ops);
        h.model->refreshRemoteDrafts();
        QTRY_COMPARE(h.model->remoteDraftCount(), 3);

        QQmlComponent component(qml.get());
        component.setData(R"(
            import QtQuick
            import Corvella
            Window {
                id: w
                width: 460; height: 260; visible: true
                color: Appearance.background
                property var picked: null
                RemoteDraftsMenu {
                    objectName: "draftsMenu"
                    x: 16; y: 16
                    appModel: AppModel
                    onPick: draft => w.picked = draft
                }
            })",
                          QUrl("qrc:/test/DraftsMenu.qml"));
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QQuickItem* menu = findItem(w.get(), "draftsMenu");
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(menu->property("text").toString(), QString("Rascunhos (2)"));
        QMetaObject::invokeMethod(menu, "clicked");
        QObject* popup = menu->findChild<QObject*>("remoteDraftsPopup");
        QTRY_VERIFY(popup && popup->property("visible").toBool());
        QVariantList rows;
        for (QObject* list : menu->findChildren<QObject*>())
            if (list->metaObject()->indexOfProperty("rows") >= 0)
                rows = list->property("rows").toList();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toMap().value("subject").toString(), QString("Re: Orçamento da reforma"));
        QCOMPARE(rows.at(1).toMap().value("subject").toString(), QString("(sem assunto)"));
        QVERIFY(rows.at(1).toMap().value("detail").toString().startsWith(h.model->mailAccount("acc1")->name +
                                                                         " · "));
        saveScreen(w.get(), "remote-drafts-menu-light");
        h.defaults->setValue("appearance", "dark");
        Appearance::instance()->applyAppearance();
        saveScreen(w.get(), "remote-drafts-menu-dark");
        h.defaults->setValue("appearance", "light");
        Appearance::instance()->applyAppearance();

        QQuickItem* item = nullptr;
        QTRY_VERIFY((item = qobject_cast<QQuickItem*>(
                         findIn(popup->property("contentItem").value<QQuickItem*>(), "remoteDraftItem"))));
        QMetaObject::invokeMethod(item, "triggered");
        QTRY_VERIFY(w->property("picked").isValid() && !w->property("picked").isNull());
        const QVariantMap picked = w->property("picked").toMap();
        QCOMPARE(picked.value("messageId").toString(), QString("<d2@x>"));
        QCOMPARE(picked.value("to").toStringList(), QStringList{"bia@x"});

        // Taken over or dismissed, a draft leaves the menu; with none left the menu takes no room.
        for (const RemoteDraft& d : h.model->offeredRemoteDrafts())
            h.model->markDraftUsed(d);
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(menu->implicitWidth(), 0.0);
        AppModelType::setInstance(nullptr);
    }
};

} // namespace remote_drafts_menu_view

int runRemoteDraftsMenuViewTests(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    QGuiApplication app(argc, argv);
    remote_drafts_menu_view::RemoteDraftsMenuViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RemoteDraftsMenuViewTest.moc"
