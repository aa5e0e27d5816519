// The AI settings pane under a virtual display, over the scripted engine's model: its row and
// footer follow the local model's word while it is open, and the tone is stored. Each state is
// grabbed to a PNG under screens/.

#include "assistant/AISettingsModel.h"
#include "assistant/AssistantPaneModel.h"
#include "components/Symbols.h"
#include "composer/RewriteMenuModel.h"
#include "platform/DeliverableSettings.h"
#include "shell/MenuBar.h"
#include "tests/support/TestClasses.h"
#include "tests/support/ViewTestSupport.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QStyleHints>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace assistant_views {

namespace {

// Wraps a QML body in an ApplicationWindow with the imports it needs and returns the window, or
// null when the body does not load or its root is no window. The window has no parent, so the
// caller owns it; each test holds it in a unique_ptr declared after the engine, which makes the
// window go first and the engine it runs on after it.
QQuickWindow* hostWindow(QQmlEngine* engine, const QByteArray& body, int width = 560, int height = 330) {
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Corvella\n"
                      "ApplicationWindow { width: " +
                          QByteArray::number(width) + "; height: " + QByteArray::number(height) +
                          "; visible: true; color: Appearance.background\n" + body + "\n}",
                      QUrl("qrc:/Corvella/AssistantHost.qml"));
    // The cast gives null both for a failed create and for a root of another type. The component
    // may go out of scope here, since the object it created does not depend on it.
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    if (!window)
        qWarning() << component.errorString();
    return window;
}

// A missing item reads as an empty text, so a comparison with a non-empty sentence also proves
// that the item exists.
QString textOf(QQuickWindow* w, const char* name) {
    QQuickItem* item = findItem(w, name);
    return item ? item->property("text").toString() : QString();
}

// isVisible counts the ancestors too, so an item inside a hidden parent is not shown. A missing
// item is not shown either, which lets the tests write !shown for parts that may not have been
// created.
bool shown(QQuickWindow* w, const char* name) {
    QQuickItem* item = findItem(w, name);
    return item && item->isVisible();
}

// Emits the button's clicked signal without a pointer event, so neither its place nor a scrolled
// view matters. The enabled check is needed because an emitted signal would run the handler of a
// disabled button as well. A failed check leaves only this helper; the test is marked failed but
// goes on.
void press(QQuickWindow* w, const char* name) {
    QQuickItem* item = findItem(w, name);
    QVERIFY2(item, name);
    QVERIFY2(item->isEnabled(), name);
    QMetaObject::invokeMethod(item, "clicked");
}

// Visible items of this objectName under the window.
int countShown(QQuickItem* item, const QString& name) {
    // A hidden item hides all its children, so the walk can stop there.
    if (!item || !item->isVisible())
        return 0;
    // The item itself counts along with its descendants: a matching parent with two matching
    // children gives 3.
    int n = item->objectName() == name ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += countShown(child, name);
    return n;
}

// A click in the middle of the window's item of this objectName.
void tap(QQuickWindow* w, const char* name) {
    QQuickItem* item = findItem(w, name);
    QVERIFY2(item && item->isVisible(), name);
    // Two taps within the double-click interval would reach the second item as a double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    // The click takes window coordinates, so the item's middle is mapped from its own coordinates
    // to the scene. Unlike press, this goes through real event delivery, with focus and hit
    // testing.
    QTest::mouseClick(w, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The first visible item of this objectName under `item`, or null.
QQuickItem* visibleItem(QQuickItem* item, const QString& name) {
    // Searches depth first, an item before its children and the children in their order, and skips
    // hidden branches whole. A hidden item of the same name earlier in the tree therefore does not
    // stand in the way.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = visibleItem(child, name))
            return found;
    return nullptr;
}

// The indexes of the overview's quick entries drawn highlighted.
QList<int> highlighted(QQuickWindow* w) {
    QList<int> out;
    // The entries are named quickEntry0, quickEntry1 and so on, and the loop ends at the first
    // number without an item. A gap in the numbering would hide the entries after it.
    for (int i = 0;; ++i) {
        QQuickItem* entry = findItem(w, ("quickEntry" + QByteArray::number(i)).constData());
        if (!entry)
            return out;
        // The highlight is read from the entry's background item, which is what is drawn, not from
        // the model behind it.
        auto* background = entry->property("background").value<QQuickItem*>();
        if (background && background->property("highlighted").toBool())
            out.append(i);
    }
}

// Builds a snapshot of one account, acc1, with `count` conversations of one message each: message
// m0 in thread t0, m1 in t1 and so on. The tests name these conversations by account and thread,
// as in "acc1:t0".
nlohmann::json received(int count) {
    std::vector<nlohmann::json> messages;
    const char* subjects[] = {"Convite: Feira Aurora", "Proposta de parceria", "Documentos da matrícula",
                              "Reunião de quinta", "Orçamento revisado"};
    const char* senders[] = {"Bia Souza", "Carlos Lima", "Escola Horizonte", "Ana Prado", "Oficina Sul"};
    for (int i = 0; i < count; ++i) {
        auto m = message("m" + std::to_string(i), "t" + std::to_string(i));
        m["accountId"] = "acc1";
        // Past the five written subjects a numbered one is made, while the senders repeat: i = 6
        // gives "Assunto 6" from "Carlos Lima", since 6 % 5 is 1.
        m["subject"] = i < 5 ? subjects[i] : "Assunto " + std::to_string(i);
        m["sender"] = senders[i % 5];
        m["senderAddress"] = "pessoa" + std::to_string(i) + "@exemplo.com";
        m["body"] = "Você consegue confirmar até sexta? Preciso dos documentos até sexta.";
        messages.push_back(m);
    }
    auto snapshot = snapshotJson({account("acc1")}, messages);
    // Only m0 gets an AI record, so exactly one card can show evidence however many messages there
    // are. The evidence is a passage of the body written above, word for word.
    snapshot["ai"] = nlohmann::json::array({{{"accountId", "acc1"},
                                             {"messageId", "m0"},
                                             {"needsReply", 0.9},
                                             {"urgent", 0.2},
                                             {"evidence", "Preciso dos documentos até sexta"}}});
    return snapshot;
}

// The assistant as a window lays it out: the overview at the left, a one-pixel line and the pane
// in the remaining width. The object name 'pane' is how a test gets from the view to its
// AssistantPaneModel.
const QByteArray assistantBody =
    "RowLayout { anchors.fill: parent; spacing: 0\n"
    "  AssistantOverview { Layout.preferredWidth: 300; Layout.fillHeight: true }\n"
    "  Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Appearance.separator }\n"
    "  AssistantView { objectName: 'pane'; Layout.fillWidth: true; Layout.fillHeight: true }\n"
    "}";

} // namespace

// Qt Test runs these slots in the order they are declared, and a slot ending in _data supplies the
// rows for the one it names. The scripted answers, the environment, the appearance and the default
// locale belong to the whole program, so a test that changes one of them must put it back for the
// tests after it.
class AssistantViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, and before each data row of a test, so answers set with
    // scripted::always do not carry over.
    void init() { scripted::reset(); }

    // Takes one open pane through notReady, available and unavailable, changing only the engine's
    // scripted answer and asking again. The tone picker and the line that replaces it must swap
    // each time, and the stored tone must outlive the loss of the model.
    void theAIPaneFollowsTheLocalModel() {
        Harness h;
        h.scriptStart(wireExample("snapshot.json"));
        // Set before the start, so a status asked at any time from then on already reads notReady.
        scripted::always("mail_ai_text_status", scripted::answer(R"("notReady")"));
        h.startAndWait();
        MailOperations* ops = nullptr;
        auto engine = viewsOver(h, ops);
        std::unique_ptr<QQuickWindow> w(hostWindow(engine.get(), "AISettings { anchors.fill: parent }"));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The status is answered asynchronously, so the test polls for the word first and then for
        // the text that follows from it.
        QTRY_COMPARE(h.model->textModel(), QStringLiteral("notReady"));
        QTRY_COMPARE(textOf(w.get(), "aiFooter"), QStringLiteral("O modelo local ainda está sendo carregado."));
        QVERIFY(shown(w.get(), "aiToneUnavailable"));
        QVERIFY(!shown(w.get(), "aiTonePicker"));
        saveScreen(w.get(), "ai-pane-notReady");

        // The word changes while the pane is open.
        scripted::always("mail_ai_text_status", scripted::answer(R"("available")"));
        // Changing the script alone tells the model nothing; the new word arrives only when the
        // status is asked again.
        h.model->refreshTextStatus();
        QTRY_VERIFY(shown(w.get(), "aiTonePicker"));
        QVERIFY(!shown(w.get(), "aiToneUnavailable"));
        QCOMPARE(textOf(w.get(), "aiFooter"),
                 QStringLiteral("Com o modelo local, neste computador. Escreva notas curtas no compositor "
                                "(\"aceitar e pedir prazo até sexta\") e toque em ✦."));
        // Every character of it is drawn by a font of this desktop, none as a box.
        const QString footer = textOf(w.get(), "aiFooter");
        const QStringList families = QFontDatabase::families();
        // Goes by whole code points, so a character outside the basic plane is looked up once and
        // not as two surrogates. One family that has the character is enough. A failure names it
        // in hexadecimal with at least four digits: "✦" would be reported as U+2726.
        for (const char32_t c : footer.toStdU32String())
            QVERIFY2(std::any_of(families.begin(), families.end(),
                                 [c](const QString& f) { return QFontMetrics(QFont(f)).inFontUcs4(c); }),
                     qPrintable(QStringLiteral("U+%1").arg(quint32(c), 4, 16, QLatin1Char('0'))));
        QQuickItem* picker = findItem(w.get(), "aiTonePicker");
        // With nothing stored the picker shows its default, and the next check makes sure that
        // merely showing it writes no setting.
        QCOMPARE(picker->property("currentText").toString(), QStringLiteral("Natural"));
        QVERIFY(!h.defaults->contains("ai.tone"));
        saveScreen(w.get(), "ai-pane-available");

        // "Leve" stores "casual".
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2));
        // Index 2 is the third of AISettingsModel::toneValues, "casual". The signal is emitted by
        // hand because a combo box sends activated for a user's choice, not when its index is set
        // from code.
        QTRY_COMPARE(h.defaults->value("ai.tone").toString(), QStringLiteral("casual"));
        QTRY_COMPARE(picker->property("currentText").toString(), QStringLiteral("Leve"));

        // A failed status is "unavailable"; the stored tone stays.
        scripted::always("mail_ai_text_status", scripted::commandFailure("x"));
        h.model->refreshTextStatus();
        QTRY_VERIFY(shown(w.get(), "aiToneUnavailable"));
        QCOMPARE(textOf(w.get(), "aiFooter"),
                 QStringLiteral("Disponível só com um modelo local, feito no próprio computador."));
        QCOMPARE(h.defaults->value("ai.tone").toString(), QStringLiteral("casual"));
        saveScreen(w.get(), "ai-pane-unavailable");
    }

    // The chosen file did not open as a model: one sentence under the "Modelo local" row says why,
    // for each reason the local model gives; the footer stays as it is.
    void theAIPaneSaysWhyTheChosenFileDidNotOpen() {
        // Stands in for the platform's local model and gives whatever reason the test has put in
        // it. The AppModel built below keeps a pointer to it, so it is declared before the harness
        // and outlives it.
        struct ReasonedTextModel : UnavailableTextModel {
            QString reason;
            QString unavailableReason() override { return reason; }
        } local;
        // The pane shows the last part of this path as the model's name. The space and the inner
        // dot check that the name is not cut: "qwen 1.5B.gguf" must appear whole. The test puts no
        // file there; the reasons come from `local` alone.
        qputenv("CORVELLA_AI_LOCAL_MODEL", "/home/ana/Modelos/qwen 1.5B.gguf");
        // The guard removes the variable on every way out, also when a failed check returns early,
        // so the following tests do not start with a chosen file.
        const auto restore = qScopeGuard([] { qunsetenv("CORVELLA_AI_LOCAL_MODEL"); });
        Harness h;
        h.model = std::make_unique<AppModel>(Platform{&h.clock, h.defaults.get(), &h.notifications, &h.badge,
                                                      &h.workspace, &local, &h.windows, nullptr, nullptr,
                                                      &h.clipboard, &h.activity});
        h.scriptStart(wireExample("snapshot.json"));
        h.startAndWait();
        MailOperations* ops = nullptr;
        auto engine = viewsOver(h, ops);
        std::unique_ptr<QQuickWindow> w(hostWindow(engine.get(), "AISettings { anchors.fill: parent }"));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const std::pair<const char*, const char*> rows[] = {
            {"notGGUF", "O arquivo escolhido não abriu como modelo: ele não é um arquivo GGUF."},
            {"unknownArchitecture",
             "O arquivo escolhido não abriu como modelo: a arquitetura dele não é conhecida."},
            {"damaged", "O arquivo escolhido não abriu como modelo: ele está danificado ou incompleto."},
            {"noPermission", "O arquivo escolhido não abriu como modelo: não há permissão para lê-lo."},
            {"notFound", "O arquivo escolhido não abriu como modelo: ele não foi encontrado."},
            {"ended",
             "O arquivo escolhido não abriu como modelo: ao carregá-lo, o modelo local parou. Uma nova "
             "tentativa é feita de tempos em tempos."},
            {"tooSlow", "O arquivo escolhido não abriu como modelo: ele levou tempo demais para carregar."},
            {"tooLarge",
             "O arquivo escolhido não abriu como modelo: ao carregar, ele ocupou memória demais."},
        };
        // Each row goes through notReady first. That hides the sentence of the row before, so the
        // wait for it to appear again cannot be met by an old one.
        for (const auto& [reason, sentence] : rows) {
            // A helper started on the file loads it first, then says it did not open.
            local.reason = QString::fromLatin1(reason);
            scripted::always("mail_ai_text_status", scripted::answer(R"("notReady")"));
            h.model->refreshTextStatus();
            QTRY_COMPARE(h.model->textModel(), QStringLiteral("notReady"));
            // The reason is already set at this point, yet the sentence stays hidden: a file still
            // loading has not failed.
            QVERIFY(!shown(w.get(), "aiModelProblem"));
            scripted::always("mail_ai_text_status", scripted::answer(R"("unavailable")"));
            h.model->refreshTextStatus();
            QTRY_VERIFY(shown(w.get(), "aiModelProblem"));
            QCOMPARE(textOf(w.get(), "aiModelProblem"), QString::fromUtf8(sentence));
            QCOMPARE(textOf(w.get(), "aiModelName"), QStringLiteral("qwen 1.5B.gguf"));
            QCOMPARE(textOf(w.get(), "aiFooter"),
                     QStringLiteral("Disponível só com um modelo local, feito no próprio computador."));
            saveScreen(w.get(), QStringLiteral("ai-pane-problem-%1").arg(reason));
        }
        // Another reason with the same word (the file removed, then one that ends the helper, each
        // "unavailable"): the sentence follows the status asked again.
        local.reason = QStringLiteral("notFound");
        // The word is "unavailable" before and after, so a pane that listened only for a change of
        // word would keep the sentence of the last row.
        h.model->refreshTextStatus();
        QTRY_COMPARE(textOf(w.get(), "aiModelProblem"),
                     QStringLiteral("O arquivo escolhido não abriu como modelo: ele não foi encontrado."));
        local.reason = QStringLiteral("ended");
        h.model->refreshTextStatus();
        QTRY_COMPARE(
            textOf(w.get(), "aiModelProblem"),
            QStringLiteral("O arquivo escolhido não abriu como modelo: ao carregá-lo, o modelo local "
                           "parou. Uma nova tentativa é feita de tempos em tempos."));
        // No reason known (the helper could not even start): the footer alone.
        local.reason.clear();
        // Passing through notReady again makes the next "unavailable" a real change that can be
        // waited for.
        scripted::always("mail_ai_text_status", scripted::answer(R"("notReady")"));
        h.model->refreshTextStatus();
        QTRY_COMPARE(h.model->textModel(), QStringLiteral("notReady"));
        scripted::always("mail_ai_text_status", scripted::answer(R"("unavailable")"));
        h.model->refreshTextStatus();
        // The word is awaited before the absence is checked. Without this the check below would
        // pass at once, on the state left by notReady.
        QTRY_COMPARE(h.model->textModel(), QStringLiteral("unavailable"));
        QVERIFY(!shown(w.get(), "aiModelProblem"));
        // Reasons are matched with their exact case: "damaged" has a sentence, "Damaged" has none
        // and gives an empty text.
        QCOMPARE(AISettingsModel::problemFor("Damaged"), QString());
    }

    // The settings window is kept when it closes: shown again (or its tab chosen again) the pane
    // asks the status afresh and follows it, here a model file removed while the pane was away.
    void theAIPaneAsksAgainEachTimeItIsShown() {
        // Nothing below calls refreshTextStatus. The script changes while the pane is out of
        // sight, so the new state can reach it only if the pane asks by itself when it is shown.
        Harness h;
        h.scriptStart(wireExample("snapshot.json"));
        scripted::always("mail_ai_text_status", scripted::answer(R"("available")"));
        h.startAndWait();
        MailOperations* ops = nullptr;
        auto engine = viewsOver(h, ops);
        // The pane is the second page of the stack and starts as the current one. Choosing index 0
        // hides it without destroying it, as closing the window does.
        std::unique_ptr<QQuickWindow> w(hostWindow(
            engine.get(), "TabBar { id: bar; TabButton { text: 'Geral' } TabButton { text: 'IA' } }\n"
                          "StackLayout { anchors.fill: parent; anchors.topMargin: 40; currentIndex: 1\n"
                          "  objectName: 'stack'; Item {} AISettings {} }"));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(shown(w.get(), "aiTonePicker"));
        // One way of putting the pane out of sight and the step that undoes it, so both ways run
        // through the same checks.
        struct Row {
            const char* name;
            std::function<void()> away;
            std::function<void()> back;
        };
        QObject* stack = w->findChild<QObject*>("stack");
        QVERIFY(stack);
        const Row rows[] = {
            {"the window closed and opened again", [&] { w->hide(); },
             [&] {
                 w->show();
                 QVERIFY(QTest::qWaitForWindowExposed(w.get()));
             }},
            {"another tab chosen and this one again", [&] { stack->setProperty("currentIndex", 0); },
             [&] {
                 stack->setProperty("currentIndex", 1);
             }},
        };
        for (const Row& row : rows) {
            qInfo("%s", row.name);
            row.away();
            // The answer changes between away and back. Changed earlier, it could be picked up
            // while the pane was still open, and the row would prove nothing about showing it
            // again.
            scripted::always("mail_ai_text_status", scripted::answer(R"("unavailable")"));
            row.back();
            QTRY_VERIFY(shown(w.get(), "aiToneUnavailable"));
            QVERIFY(!shown(w.get(), "aiTonePicker"));
            QCOMPARE(textOf(w.get(), "aiFooter"),
                     QStringLiteral("Disponível só com um modelo local, feito no próprio computador."));
            saveScreen(w.get(), "ai-pane-shown-again-unavailable");
            // The second round goes the other way, to available, which also leaves the pane in the
            // state the next row starts from.
            row.away();
            scripted::always("mail_ai_text_status", scripted::answer(R"("available")"));
            row.back();
            QTRY_VERIFY(shown(w.get(), "aiTonePicker"));
        }
    }

    // Goes from no model chosen, through the file chooser and the loading, to a usable model. No
    // refreshTextStatus is called, so the pane must do all the asking.
    void theAIPaneChoosesTheModelFile() {
        QTemporaryDir config;
        // Settings written by this test land in a temporary folder that is deleted with `config`,
        // not in the user's own. It is set before the harness is built, so nothing reads the real
        // folder first.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // The variable can name a model file too; without it the name shown has to come from the
        // stored setting.
        qunsetenv("CORVELLA_AI_LOCAL_MODEL");
        Harness h;
        h.scriptStart(wireExample("snapshot.json"));
        scripted::always("mail_ai_text_status", scripted::answer(R"("notEnabled")"));
        h.startAndWait();
        MailOperations* ops = nullptr;
        auto engine = viewsOver(h, ops);
        std::unique_ptr<QQuickWindow> w(hostWindow(engine.get(), "AISettings { anchors.fill: parent }"));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE(textOf(w.get(), "aiFooter"),
                     QStringLiteral("Ative o modelo local em Configurações › IA para usar resumo e sugestão "
                                    "de resposta."));
        QCOMPARE(textOf(w.get(), "aiModelName"), QStringLiteral("Nenhum"));
        QVERIFY(shown(w.get(), "aiModelChoose"));
        saveScreen(w.get(), "ai-pane-notEnabled");

        // The chooser's answer is stored under ai.local_model and the status is asked again, then
        // each second while the model loads.
        auto* dialog = w->findChild<QObject*>("aiModelDialog");
        QVERIFY(dialog);
        // The space and the accented letters have to survive the way from path to file URL, to the
        // stored setting and back to the shown name.
        const QString file = config.filePath("Modelos/ação 7B.gguf");
        QVERIFY(QDir().mkpath(config.filePath("Modelos")));
        {
            // An empty file is enough, because the status comes from the scripted engine and not
            // from reading the file. The block closes it before it is chosen.
            QFile model(file);
            QVERIFY(model.open(QIODevice::WriteOnly));
        }
        // Set before the choice, so the status asked because of it already says that the model is
        // loading.
        scripted::always("mail_ai_text_status", scripted::answer(R"("notReady")"));
        // The dialog is never opened. Its selected file is set and its accepted signal emitted, in
        // that order, since the handler reads the file when the signal arrives.
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(file));
        QMetaObject::invokeMethod(dialog, "accepted");
        QTRY_COMPARE(textOf(w.get(), "aiModelName"), QStringLiteral("ação 7B.gguf"));
        QCOMPARE(deliverable::setting(deliverable::aiLocalModel), file);
        QTRY_COMPARE(textOf(w.get(), "aiFooter"), QStringLiteral("O modelo local ainda está sendo carregado."));
        saveScreen(w.get(), "ai-pane-loading");
        scripted::always("mail_ai_text_status", scripted::answer(R"("available")"));
        // Only the pane's own repeated asking can bring this change. Five seconds leave room for
        // several rounds at one a second.
        QTRY_VERIFY_WITH_TIMEOUT(shown(w.get(), "aiTonePicker"), 5000);
        qunsetenv("XDG_CONFIG_HOME");
    }

    // The assistant is first left on one account with a question of its own, so the tray's entry
    // has something to replace: the account, the query, the question and the view on screen.
    void theTraysMyDayLandsOnTheDayForAllAccounts() {
        // The text goes with the query today, so the exchange keeps no question of it.
        for (const QLocale& locale : {QLocale(QLocale::Portuguese, QLocale::Brazil),
                                      QLocale(QLocale::English, QLocale::UnitedStates)}) {
            // init runs once for the whole test, so the second language needs its own reset before
            // its harness starts.
            scripted::reset();
            Harness h;
            h.scriptStart(wireExample("snapshot.json"));
            h.startAndWait();
            auto& session = h.model->assistant();
            session.setAccountId(QString("acc1"));
            // Leaves "x" as the question and a query other than today; if either stayed after the
            // tray's entry, the checks below would show it.
            session.submit("x", AssistantQuery::mine(), *h.model, false, {});
            QTRY_VERIFY(!session.busy());
            MenuBarModel tray(*h.model, locale);
            tray.myDay();
            // No account means all of them.
            QCOMPARE(session.accountId(), std::nullopt);
            QCOMPARE(session.query(), AssistantQuery::today());
            QCOMPARE(session.question(), QString());
            // Checked without running the event loop in between: the request has to begin inside
            // myDay itself. The wait at the end lets it finish before the harness goes away.
            QVERIFY(session.busy());
            QCOMPARE(h.model->navigationRequest(), std::optional<InboxView>(InboxView::assistant));
            QTRY_VERIFY(!session.busy());
        }
    }

    // Each row runs the whole walk through the pane once more, in its own harness and after its
    // own init.
    void thePaneInEachState_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // One long walk in a single window, where each step starts from what the step before left
    // behind. The words mode chosen for the first search, for example, still holds for the later
    // ones. Steps cannot be moved or dropped without looking at those that follow. Answers are
    // held at the engine wherever a passing state, such as running or saving, has to last long
    // enough to be checked and grabbed.
    void thePaneInEachState() {
        QFETCH(bool, dark);
        // Goes into every file name, so the two rows do not overwrite each other's pictures:
        // "assistant-initial-light" and "assistant-initial-dark".
        const QString look = dark ? "-dark" : "-light";
        Harness h;
        h.scriptStart(received(5));
        scripted::always("mail_ai_text_status", scripted::answer(R"("available")"));
        // Two tasks of the first account: one due today, one late.
        nlohmann::json tasks = nlohmann::json::array();
        for (const auto& [id, title, due] : {std::tuple{"task-1", "Enviar relatório mensal", "2025-03-05"},
                                             std::tuple{"task-2", "Pagar a matrícula", "2025-03-01"}}) {
            std::ifstream in(CORVELLA_WIRE_EXAMPLES "/task.json");
            // Each task starts from the wire example and replaces only the fields that matter
            // here, so it keeps the full shape the engine sends. The example is read afresh for
            // each one.
            auto task = nlohmann::json::parse(in)["routine"];
            task["id"] = id;
            task["title"] = title;
            task["dueDate"] = due;
            // The task has to belong to the account of the snapshot, which is the one the scope is
            // narrowed to at the end.
            task["source"]["accountId"] = "acc1";
            tasks.push_back(task);
        }
        scripted::always("task_list", scripted::answer(tasks.dump()));
        h.startAndWait();
        MailOperations* ops = nullptr;
        auto engine = viewsOver(h, ops);
        // Set before the window is built, so it is drawn in the right colours from the first
        // frame. The instance is shared by the program, and the end of the test sets it back to
        // light.
        Appearance::instance()->setChoice(dark ? "dark" : "light");
        std::unique_ptr<QQuickWindow> w(hostWindow(engine.get(), assistantBody, 1180, 760));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE(h.model->textModel(), QStringLiteral("available"));
        auto& session = h.model->assistant();
        // The view's model is read next to the items, for states with no text of their own, such
        // as literal and confirmation.
        auto* pane =
            qobject_cast<AssistantPaneModel*>(findItem(w.get(), "pane")->property("pane").value<QObject*>());
        QVERIFY(pane);

        // At first: the day, without the header.
        QVERIFY(shown(w.get(), "todayAnswer"));
        QTRY_VERIFY(countShown(w->contentItem(), "todayRow") >= 2);
        QVERIFY(!shown(w.get(), "assistantHeader"));
        QVERIFY(shown(w.get(), "assistantMode"));
        QCOMPARE(highlighted(w.get()), QList<int>{0});
        saveScreen(w.get(), "assistant-initial" + look);

        // Each tap on a quick entry moves the highlight to it.
        tap(w.get(), "quickEntry2");
        QTRY_COMPARE(highlighted(w.get()), QList<int>{2});
        // The answer is awaited before the next tap, so each request starts from an idle session.
        QTRY_VERIFY(!session.busy());
        tap(w.get(), "quickEntry0");
        QTRY_COMPARE(highlighted(w.get()), QList<int>{0});
        QTRY_VERIFY(!session.busy());

        // A quick entry: Your turn with its cards; the evidence only on the AI's.
        tap(w.get(), "quickEntry1");
        QTRY_COMPARE(highlighted(w.get()), QList<int>{1});
        QTRY_VERIFY(shown(w.get(), "turnAnswer"));
        // One card for each of the five conversations, and evidence on one, because received gives
        // an AI record to m0 alone.
        QCOMPARE(countShown(w->contentItem(), "conversationCard"), 5);
        QCOMPARE(countShown(w->contentItem(), "cardEvidence"), 1);
        QVERIFY(shown(w.get(), "assistantHeader"));
        // A quick entry carries no typed question, so there is no bubble to show.
        QVERIFY(!shown(w.get(), "questionBubble"));
        saveScreen(w.get(), "assistant-your-turn" + look);

        // A word search held at the engine: the bubble and the running row; stopped.
        scripted::always("gmail_search", scripted::held(scripted::answer("[]")));
        press(w.get(), "assistantModeWords");
        QTRY_VERIFY(pane->literal());
        QQuickItem* field = findItem(w.get(), "assistantInput");
        // A click on the empty text line puts the focus there, as a click anywhere else on the card does.
        QVERIFY(!field->hasActiveFocus());
        tap(w.get(), "assistantInput");
        QTRY_VERIFY(field->hasActiveFocus());
        field->setProperty("text", "Feira Aurora");
        QCOMPARE(pane->input(), QStringLiteral("Feira Aurora"));
        // Key events go to the item that has the focus, so it is made sure of before Return is
        // sent.
        field->forceActiveFocus();
        QTest::keyClick(w.get(), Qt::Key_Return);
        QTRY_VERIFY(shown(w.get(), "assistantRunning"));
        QVERIFY(shown(w.get(), "questionBubble"));
        // Sending empties the field at once, while the question lives on in the bubble.
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(!findItem(w.get(), "assistantSend")->isEnabled());
        saveScreen(w.get(), "assistant-running" + look);
        press(w.get(), "stopRequest");
        QTRY_VERIFY(shown(w.get(), "assistantStopped"));
        QVERIFY(!shown(w.get(), "assistantRunning"));
        saveScreen(w.get(), "assistant-stopped" + look);
        // Stopping ends the request for the pane, but its answer is still held at the engine. It
        // is awaited and let go here, so it is not left over when the next search is scripted.
        QTRY_COMPARE(scripted::heldCount("gmail_search"), 1);
        QVERIFY(scripted::release("gmail_search"));

        // A failed search keeps the bubble.
        scripted::always("gmail_search", scripted::commandFailure("x"));
        field->setProperty("text", "Feira Aurora");
        // Sent with the button this time; the first search went with Return.
        press(w.get(), "assistantSend");
        QTRY_VERIFY(shown(w.get(), "assistantFailed"));
        QVERIFY(shown(w.get(), "questionBubble"));
        saveScreen(w.get(), "assistant-failed" + look);

        // Hits.
        nlohmann::json hits = nlohmann::json::array();
        for (int i = 0; i < 3; ++i) {
            // The two control characters enclose the found word in the snippet. The literal is
            // split after \x02 because F and e are hexadecimal digits: joined, the escape would
            // run on into "Feira" and read as \x02Fe.
            auto hit = nlohmann::json{{"accountId", "acc1"},
                                      {"threadId", "t" + std::to_string(i)},
                                      {"messageId", "m" + std::to_string(i)},
                                      {"at", "2025-03-01T12:00:00Z"},
                                      {"subject", i == 0 ? "Convite: Feira Aurora" : "Feira de março"},
                                      {"sender", "Bia Souza"},
                                      {"snippet", "a \x02"
                                                  "Feira\x03 Aurora começa na sexta"},
                                      {"inInbox", true}};
            hits.push_back(hit);
        }
        scripted::always("gmail_search", scripted::answer(hits.dump()));
        field->setProperty("text", "Feira");
        press(w.get(), "assistantSend");
        QTRY_VERIFY(shown(w.get(), "searchAnswer"));
        // Three hits sent, three rows expected, so hits with the same subject and sender are not
        // merged.
        QCOMPARE(countShown(w->contentItem(), "searchHit"), 3);
        QVERIFY(shown(w.get(), "searchedAt"));
        // A search is none of the quick entries.
        QCOMPARE(highlighted(w.get()), QList<int>{});
        saveScreen(w.get(), "assistant-search" + look);

        // One proposal; its conversation gone meanwhile, a confirmation finds it changed.
        session.submit("x", AssistantQuery::proposeClearTurn("feira aurora"), *h.model, false, {});
        // The text in lower case still finds "Convite: Feira Aurora", the only one of the five
        // subjects it fits.
        QTRY_VERIFY(shown(w.get(), "proposalHeading"));
        QCOMPARE(countShown(w->contentItem(), "proposalCard"), 1);
        saveScreen(w.get(), "assistant-one-proposal" + look);
        auto withoutTheFair = received(5);
        // The first message is m0, the one the proposal is about. Its card is still on screen when
        // the new snapshot is applied, which is how the confirmation comes to be out of date.
        withoutTheFair["messages"].erase(0);
        h.model->apply(snapshotOf(withoutTheFair));
        press(w.get(), "confirmProposal");
        QTRY_VERIFY(shown(w.get(), "proposalChanged"));
        QCOMPARE(pane->confirmation(), QStringLiteral("changed"));
        const auto commands = scripted::commands();
        // The change is noticed before anything is sent: the engine has seen no mail_set_turn at
        // all since the reset.
        QVERIFY(std::find(commands.begin(), commands.end(), "mail_set_turn") == commands.end());
        saveScreen(w.get(), "assistant-changed" + look);
        // Brings the first conversation back, since the next proposal names acc1:t0.
        h.model->apply(snapshotOf(received(5)));

        // Two; a failed save keeps them with its sentence, and another try saves.
        session.submit("x", AssistantQuery::proposeClearTurn(""), *h.model, false, {"acc1:t0", "acc1:t1"});
        // Here the text is empty and the list of conversations decides, one card for each id.
        QTRY_COMPARE(countShown(w->contentItem(), "proposalCard"), 2);
        saveScreen(w.get(), "assistant-two-proposals" + look);
        scripted::script("mail_set_turn", scripted::commandFailure("storage_failed"));
        press(w.get(), "confirmProposal");
        QTRY_VERIFY(shown(w.get(), "saveFailed"));
        QCOMPARE(textOf(w.get(), "saveFailed"), QStringLiteral("Não foi possível salvar. Tente novamente."));
        QCOMPARE(pane->confirmation(), QStringLiteral("failed"));
        QCOMPARE(countShown(w->contentItem(), "proposalCard"), 2);
        // The button has to be usable again after the failure, or there would be no second try.
        QVERIFY(findItem(w.get(), "confirmProposal")->isEnabled());
        saveScreen(w.get(), "assistant-save-failed" + look);
        // Held, so that "saving" can be seen. The answer is a whole snapshot, from which the model
        // takes its new state.
        scripted::always("mail_set_turn", scripted::held(scripted::answer(received(5).dump())));
        press(w.get(), "confirmProposal");
        QTRY_COMPARE(pane->confirmation(), QStringLiteral("saving"));
        QTRY_VERIFY(!findItem(w.get(), "confirmProposal")->isEnabled());
        saveScreen(w.get(), "assistant-saving" + look);
        // The command must have reached the engine before there is anything to release.
        QTRY_COMPARE(scripted::heldCount("mail_set_turn"), 1);
        QVERIFY(scripted::release("mail_set_turn"));
        QTRY_VERIFY(shown(w.get(), "proposalDone"));
        QCOMPARE(countShown(w->contentItem(), "proposalCard"), 0);
        saveScreen(w.get(), "assistant-done" + look);

        // Help, under an error notice that the close button dismisses.
        session.submit("x", AssistantQuery::help(), *h.model, false, {});
        QTRY_VERIFY(shown(w.get(), "helpAnswer"));
        h.model->setNotice(Notice{QStringLiteral("Não foi possível salvar a mudança."), true});
        QTRY_VERIFY(shown(w.get(), "assistantNotice"));
        saveScreen(w.get(), "assistant-help" + look);
        press(w.get(), "dismissNotice");
        QTRY_VERIFY(!shown(w.get(), "assistantNotice"));
        // The button clears the notice in the model, not just its picture in the pane.
        QCOMPARE(h.model->notice(), std::nullopt);

        // Over the limit: the note, the button off, Return keeps the text.
        const QString tooLong = QString("a").repeated(501);
        field->setProperty("text", tooLong);
        // 500 characters are the limit: 501 show the note and turn the button off, and exactly
        // 500, further down, are accepted.
        QTRY_VERIFY(shown(w.get(), "assistantOverLimit"));
        QVERIFY(!findItem(w.get(), "assistantSend")->isEnabled());
        field->forceActiveFocus();
        QTest::keyClick(w.get(), Qt::Key_Return);
        // Return must neither send nor clear here, otherwise a long text would be lost with one
        // key.
        QCOMPARE(field->property("text").toString(), tooLong);
        saveScreen(w.get(), "assistant-over-limit" + look);
        field->setProperty("text", QString("a").repeated(500));
        QTRY_VERIFY(!shown(w.get(), "assistantOverLimit"));
        QVERIFY(findItem(w.get(), "assistantSend")->isEnabled());
        // Blanks alone count as nothing to send.
        field->setProperty("text", "   ");
        QVERIFY(!findItem(w.get(), "assistantSend")->isEnabled());

        // The model not ready: words only, the earlier choice back once it is.
        scripted::always("mail_ai_text_status", scripted::answer(R"("notReady")"));
        h.model->refreshTextStatus();
        QTRY_VERIFY(shown(w.get(), "assistantWordsOnly"));
        QVERIFY(!shown(w.get(), "assistantMode"));
        // A placeholder is drawn only while the field is empty, so the blanks go before the
        // picture is taken.
        field->setProperty("text", "");
        QCOMPARE(field->property("placeholderText").toString(),
                 QStringLiteral("Busque por assunto, remetente ou palavra…"));
        saveScreen(w.get(), "assistant-not-ready" + look);

        // A new scope brings the day back.
        QQuickItem* scope = findItem(w.get(), "assistantScope");
        // Index 1 is the account of the snapshot, as the check on accountId shows.
        QMetaObject::invokeMethod(scope, "activated", Q_ARG(int, 1));
        QTRY_VERIFY(shown(w.get(), "todayAnswer"));
        QCOMPARE(session.accountId(), std::optional<QString>("acc1"));
        QTRY_COMPARE(highlighted(w.get()), QList<int>{0});
        // The appearance outlives this window and would otherwise colour the tests that follow.
        Appearance::instance()->setChoice("light");
    }

    // Your turn past twelve conversations: twelve cards and "Mostrar mais", then the rest.
    void yourTurnShowsTwelveThenTheRest() {
        // Fifteen conversations are three more than the first twelve cards, which is the number
        // the button must name.
        Harness h;
        h.scriptStart(received(15));
        h.startAndWait();
        MailOperations* ops = nullptr;
        auto engine = viewsOver(h, ops);
        std::unique_ptr<QQuickWindow> w(hostWindow(engine.get(), assistantBody, 1180, 760));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        tap(w.get(), "quickEntry1");
        QTRY_VERIFY(shown(w.get(), "turnAnswer"));
        QTRY_COMPARE(countShown(w->contentItem(), "conversationCard"), 12);
        QQuickItem* more = visibleItem(w->contentItem(), "showMore");
        QVERIFY(more);
        QCOMPARE(more->property("text").toString(), QStringLiteral("Mostrar mais (3)"));
        // The button sits under the last card: the list scrolled down to it.
        QQuickItem* scroll = findItem(w.get(), "assistantScroll");
        QVERIFY(scroll);
        // There are two content items, one inside the other: the scroll view's is the flickable,
        // and the flickable's is the item that moves. Positions measured in the inner one do not
        // change with scrolling.
        auto* flick = scroll->property("contentItem").value<QQuickItem*>();
        QVERIFY(flick);
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        QVERIFY(content);
        // Once the twelve cards are laid out.
        QTRY_VERIFY(flick->property("contentHeight").toDouble() > flick->height() &&
                    more->mapToItem(content, QPointF(0, 0)).y() > flick->height());
        // The button's lower edge within the content, plus a margin of 24. With that edge at 1500
        // and a view 600 high, bottom is 1524 and the content is moved to 924, so the button ends
        // at 576, just above the view's edge.
        const qreal bottom = more->mapToItem(content, QPointF(0, more->height())).y() + 24;
        flick->setProperty("contentY", bottom - flick->height());
        // Measured against the scroll view this time, so it holds only once the button has really
        // moved into sight.
        QTRY_VERIFY(more->mapToItem(scroll, QPointF(0, more->height())).y() <= scroll->height());
        saveScreen(w.get(), "assistant-your-turn-more");
        QMetaObject::invokeMethod(more, "clicked");
        QTRY_COMPARE(countShown(w->contentItem(), "conversationCard"), 15);
        QTRY_VERIFY(!visibleItem(w->contentItem(), "showMore"));
    }

    void theStartPageInEnglish() {
        // Set before the models and the window exist, so their texts are made in English from the
        // start. It is set back at the end because the other tests compare Portuguese sentences.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Harness h;
        h.scriptStart(received(3));
        h.startAndWait();
        MailOperations* ops = nullptr;
        auto engine = viewsOver(h, ops);
        std::unique_ptr<QQuickWindow> w(hostWindow(engine.get(), assistantBody, 1180, 700));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Opened so that the picture shows its text as well.
        findItem(w.get(), "howItWorks")->setProperty("expanded", true);
        QTRY_VERIFY(shown(w.get(), "assistantWordsOnly"));
        saveScreen(w.get(), "assistant-overview-en");
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    void theSummaryCard_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The card is driven as its window would drive it, through conversationId and summarizeSignal,
    // and in places by calling load directly. Held answers separate the loading state from the
    // result.
    void theSummaryCard() {
        QFETCH(bool, dark);
        const QString look = dark ? "-dark" : "-light";
        Harness h;
        h.scriptStart(received(2));
        h.startAndWait();
        MailOperations* ops = nullptr;
        auto engine = viewsOver(h, ops);
        Appearance::instance()->setChoice(dark ? "dark" : "light");
        std::unique_ptr<QQuickWindow> w(hostWindow(
            engine.get(), "SummaryCard { objectName: 'card'; x: 20; y: 20; width: parent.width - 40 }", 620,
            200));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QQuickItem* card = findItem(w.get(), "card");
        // The card takes no place until a summary is asked for.
        QVERIFY(!card->isVisible());

        scripted::always(
            "mail_ai_summarize",
            scripted::held(scripted::answer(
                R"("Bia convida para a Feira Aurora na sexta e pede confirmação até quarta.")")));
        // The window's request asks for the card's conversation.
        card->setProperty("conversationId", "acc1:t0");
        // The number itself means nothing; its change is the request. The conversation is set
        // first, because the request is for the one the card has at that moment.
        card->setProperty("summarizeSignal", 1);
        QTRY_VERIFY(shown(w.get(), "summaryLoading"));
        saveScreen(w.get(), "summary-loading" + look);
        QTRY_COMPARE(scripted::heldCount("mail_ai_summarize"), 1);
        QVERIFY(scripted::release("mail_ai_summarize"));
        QTRY_VERIFY(shown(w.get(), "summaryText"));
        QCOMPARE(textOf(w.get(), "summaryText"),
                 QStringLiteral("Bia convida para a Feira Aurora na sexta e pede confirmação até quarta."));
        saveScreen(w.get(), "summary-text" + look);

        scripted::always("mail_ai_summarize", scripted::commandFailure("text_unavailable"));
        // The argument travels as a QVariant because a QML function takes untyped parameters that
        // way; another type would not match its signature.
        QMetaObject::invokeMethod(card, "load", Q_ARG(QVariant, QVariant("acc1:t0")));
        QTRY_VERIFY(shown(w.get(), "summaryFailed"));
        QCOMPARE(textOf(w.get(), "summaryFailed"),
                 QStringLiteral("O modelo local não está disponível agora."));
        saveScreen(w.get(), "summary-failed" + look);

        // Closing while loading hides it; the late answer changes nothing.
        scripted::always("mail_ai_summarize", scripted::held(scripted::answer(R"("tarde")")));
        QMetaObject::invokeMethod(card, "load", Q_ARG(QVariant, QVariant("acc1:t1")));
        QTRY_VERIFY(shown(w.get(), "summaryLoading"));
        press(w.get(), "summaryClose");
        QTRY_VERIFY(!card->isVisible());
        // The request is still held at the engine after the card was closed, so its answer can be
        // made to arrive late on purpose.
        QTRY_COMPARE(scripted::heldCount("mail_ai_summarize"), 1);
        QVERIFY(scripted::release("mail_ai_summarize"));
        // There is no change to wait for when nothing should happen, so the event loop simply gets
        // a moment to deliver the late answer.
        QTest::qWait(50);
        QVERIFY(!card->isVisible());

        // Another conversation in the reading view closes the card.
        scripted::always("mail_ai_summarize", scripted::answer(R"("Resumo")"));
        // From 1 to 2, since setting 1 again would be no change and so no request. The card's
        // conversationId is still acc1:t0, as set at the beginning, and that makes acc1:t1 below a
        // real change.
        card->setProperty("summarizeSignal", 2);
        QTRY_VERIFY(shown(w.get(), "summaryText"));
        card->setProperty("conversationId", "acc1:t1");
        QTRY_VERIFY(!card->isVisible());
        Appearance::instance()->setChoice("light");
    }

    void everySymbolOfTheAssistantResolves() {
        // A name without a drawing gives an empty source, which would leave a blank place in the
        // view with no error. The failure message is the name itself.
        for (const char* name :
             {"sun.max", "arrowshape.turn.up.left", "hourglass", "xmark", "exclamationmark.triangle",
              "arrow.up.circle.fill", "magnifyingglass", "arrow.up.right", "text.bubble", "checkmark.circle",
              "checkmark.circle.fill", "checklist", "bell.badge", "creditcard", "calendar.badge.clock",
              "chevron.right", "sparkles", "wand.and.stars"})
            QVERIFY2(!Symbols::source(QString::fromLatin1(name)).isEmpty(), name);
        // The rewrite menu's styles.
        const QVariantList styles = RewriteMenuModel::styles();
        // The count is checked first, because the loop would pass without a word on an empty list.
        QCOMPARE(styles.size(), 6);
        for (const QVariant& style : styles) {
            const QString symbol = style.toMap().value("symbol").toString();
            QVERIFY2(!symbol.isEmpty() && !Symbols::source(symbol).isEmpty(), qPrintable(symbol));
        }
    }

    // Checks the sentences without a window, directly from the status word. "Available" with a
    // capital is not a known word and gets the same sentence as "unavailable", so an unexpected
    // answer never promises a model.
    void everyFooter() {
        const std::pair<const char*, const char*> rows[] = {
            {"notEnabled", "Ative o modelo local em Configurações › IA para usar resumo e sugestão de resposta."},
            {"notEligible", "Este computador não pode rodar o modelo local."},
            {"notReady", "O modelo local ainda está sendo carregado."},
            {"unavailable", "Disponível só com um modelo local, feito no próprio computador."},
            {"Available", "Disponível só com um modelo local, feito no próprio computador."},
        };
        for (const auto& [word, footer] : rows)
            QCOMPARE(AISettingsModel::footerFor(word), QString::fromUtf8(footer));
        // The order matters as much as the values: the picker hands over an index, and index 2
        // must stay "casual".
        QCOMPARE(AISettingsModel::toneValues(), (QStringList{"neutral", "formal", "casual"}));
    }
};

#include "AssistantViewsTest.moc"

} // namespace assistant_views

// Supplies the runAssistantViewsTests function that AssistantTestMain.cpp declares and runs under
// the name "AssistantViewsTest". It stands outside the namespace because that declaration is a
// global one.
CORVELLA_QTEST_MAIN(runAssistantViewsTests, assistant_views::AssistantViewsTest)
