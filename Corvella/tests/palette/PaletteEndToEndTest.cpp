// The command palette in the main window through the real engine (its test variant) and alice's
// account on Dovecot: a typed word lists her message from the local search; "Buscar … em todas as
// pastas" finds, under "No servidor", a message of a folder the sync never stores; Return opens it,
// the thread is fetched and the conversation shows it. Each state is grabbed to a PNG.
#include "components/Appearance.h"
#include "palette/PaletteModel.h"
#include "shell/MailOperations.h"
#include "shell/MainWindow.h"
#include "shell/ModelTypes.h"
#include "shell/UndoToast.h"
#include "tests/support/EngineSession.h"

#include <QApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace corvella::app;
using namespace corvella::app::test;

namespace palette_end_to_end {

namespace {

QQuickItem* visibleNamed(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = visibleNamed(child, name))
            return found;
    return nullptr;
}

QQuickItem* find(QQuickWindow* w, const QString& name) {
    return visibleNamed(w->contentItem(), name);
}

void type(QQuickWindow* w, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(w, c.toLatin1());
}

void saveScreen(QQuickWindow* w, const QString& name) {
    QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
    QTest::qWait(200);
    QVERIFY(w->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/") + name + ".png"));
}

// The palette's state, held by the view that holds the field.
PaletteModel* paletteOf(QQuickItem* field) {
    for (QQuickItem* item = field; item; item = item->parentItem())
        if (auto* palette = item->property("palette").value<PaletteModel*>())
            return palette;
    return nullptr;
}

// The titles of the palette's sections, each with the ids of its items.
QStringList sectionsOf(const PaletteModel& palette) {
    QStringList out;
    for (const auto& section : palette.currentSections()) {
        QStringList ids;
        for (const auto& item : section.items)
            ids.append(item.id());
        out.append(section.title + ": " + ids.join(", "));
    }
    return out;
}

} // namespace

class PaletteEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void findsLocallyThenOnTheServerAndOpensTheThread() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(
            peers.append(QStringLiteral("INBOX"),
                         MailPeers::message(QStringLiteral("<e2e-proposta@cliente.example>"),
                                            QStringLiteral("Proposta de parceria"),
                                            QStringLiteral("Segue a proposta de parceria para revisão."))),
            qPrintable(peers.error()));
        // A folder of alice's own: the sync stores the inbox and the offline index only sent and
        // archive mail, so only the server search can find this one.
        QVERIFY2(peers.createFolder(QStringLiteral("Projetos")), qPrintable(peers.error()));
        QVERIFY2(peers.append(QStringLiteral("Projetos"),
                              MailPeers::message(QStringLiteral("<e2e-obra@cliente.example>"),
                                                 QStringLiteral("Cronograma da obra"),
                                                 QStringLiteral("A marcenaria começa na segunda-feira."))),
                 qPrintable(peers.error()));
        EngineSession session;
        const QString failure = session.connect(peers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto proposal = session.waitForSubject(QStringLiteral("Proposta de parceria"));
        QVERIFY(proposal);
        AppModel& model = *session.model;

        ModelMailOperations operations(model, nullptr, nullptr);
        AppModelType::setInstance(&model);
        UndoToast::setDefaultClock(&session.clock);
        Appearance::setDefaults(session.defaults.get());
        Appearance::setSystemDark(false);
        MainWindowState::setDefaultOperations(&operations);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, QStringLiteral("qrc:/Corvella/Main.qml"));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QQuickWindow* w = window.get();
        w->resize(1280, 820);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->requestActivate();
        QTRY_VERIFY(QGuiApplication::focusWindow() == w);
        QTRY_COMPARE_WITH_TIMEOUT(model.conversationList()->rowCount(), 1, 20000);

        // Ctrl+K opens the palette with the field focused: typing needs no click.
        QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(find(w, QStringLiteral("paletteField")));
        QQuickItem* field = find(w, QStringLiteral("paletteField"));
        QTRY_VERIFY(field->hasActiveFocus());
        PaletteModel* palette = paletteOf(field);
        QVERIFY(palette);

        // A word of alice's message: the local search lists it under "Conversas", its word marked.
        type(w, QStringLiteral("parceria"));
        QTRY_COMPARE(palette->query(), QStringLiteral("parceria"));
        const QString proposalRow = QStringLiteral("row:c:") + proposal->id;
        QTRY_VERIFY_WITH_TIMEOUT(!palette->searching() && find(w, proposalRow), 20000);
        QVERIFY2(sectionsOf(*palette).contains(QStringLiteral("Conversas: c:") + proposal->id),
                 qPrintable(sectionsOf(*palette).join(" | ")));
        saveScreen(w, "e2e-palette-local-hit");

        // A word only the folder's message holds: nothing here, so the server search is the first
        // row; Return runs it and the palette stays open until its answer lists the message.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(w, Qt::Key_Backspace);
        type(w, QStringLiteral("marcenaria"));
        QTRY_COMPARE(palette->query(), QStringLiteral("marcenaria"));
        QTRY_VERIFY_WITH_TIMEOUT(!palette->searching() && find(w, QStringLiteral("row:s:marcenaria")), 20000);
        QCOMPARE(palette->hits().size(), 0u);
        QCOMPARE(palette->active(), std::optional(0));
        QCOMPARE(palette->items().front().id(), QStringLiteral("s:marcenaria"));
        QTest::keyClick(w, Qt::Key_Return);
        QVERIFY(find(w, QStringLiteral("paletteField")));
        QTRY_VERIFY_WITH_TIMEOUT(!palette->serverSearching(), 30000);
        QVERIFY2(palette->serverFailed().isEmpty(), qPrintable(palette->serverFailed().join(", ")));
        QCOMPARE(palette->serverHits().size(), 1u);
        const auto found = palette->serverHits().front();
        QCOMPARE(found.accountId, session.accountId());
        QCOMPARE(found.subject.value_or(QString()), QStringLiteral("Cronograma da obra"));
        QVERIFY2(sectionsOf(*palette).contains(QStringLiteral("No servidor: c:") + found.id),
                 qPrintable(sectionsOf(*palette).join(" | ")));
        QTRY_VERIFY(find(w, QStringLiteral("row:c:") + found.id));
        saveScreen(w, "e2e-palette-server-hit");

        // Down to the found message, Return: the palette closes, the thread is fetched and shown.
        const auto items = palette->items();
        const auto at = std::find_if(items.begin(), items.end(),
                                     [&](const auto& i) { return i.id() == "c:" + found.id; });
        QVERIFY(at != items.end());
        for (auto n = at - items.begin(); n > 0; --n)
            QTest::keyClick(w, Qt::Key_Down);
        QCOMPARE(palette->active(), std::optional(int(at - items.begin())));
        QTest::keyClick(w, Qt::Key_Return);
        QTRY_VERIFY(!find(w, QStringLiteral("paletteField")));
        // The window selects the thread and the reading pane shows its message.
        auto* windowState = w->property("windowState").value<MainWindowState*>();
        QVERIFY(windowState);
        QTRY_COMPARE_WITH_TIMEOUT(windowState->inbox()->selectedId(), std::optional(found.id), 20000);
        QVERIFY(found.messageId);
        QTRY_VERIFY_WITH_TIMEOUT(find(w, QStringLiteral("message-") + *found.messageId), 20000);
        QVERIFY(find(w, QStringLiteral("headerTitle")));
        QVERIFY(session.bySubject(QStringLiteral("Cronograma da obra")));
        saveScreen(w, "e2e-palette-opened-thread");

        window.reset();
        MainWindowState::setDefaultOperations(nullptr);
        AppModelType::setInstance(nullptr);
    }
};

} // namespace palette_end_to_end

int runPaletteEndToEndTests(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    palette_end_to_end::PaletteEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PaletteEndToEndTest.moc"
