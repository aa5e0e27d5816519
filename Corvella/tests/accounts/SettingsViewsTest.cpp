// The account settings and the account states under a virtual display, over the scripted engine: the
// accounts pane with no account and with three, its header following the avatar setting, renaming,
// the repair and removal states, the sidebar rows and the repair banner, the templates menu and the
// sender picker in a host composer, the alias and template sheets, the general, window, mail and
// notification tabs, and the settings window with every tab. Each state is grabbed to a PNG under
// the build folder's screens/settings for a look.

#include "components/Appearance.h"
#include "components/Theme.h"
#include "shell/ModelTypes.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <algorithm>
#include <functional>

// Drives the app's QML views from C++ and checks both what they show and what they send to a
// scripted engine. A test starts a harness and model through start(), builds a window from a piece
// of QML with show(), finds items by objectName, acts on them, then reads back item properties,
// stored defaults or the recorded engine commands. Engine answers have to be scripted before the
// action that asks for them. The harness, the QML engine and the window are shared fixture state,
// torn down after each test in the reverse of the order they were built. Waits use the QTRY macros
// because answers and popups arrive through the event loop.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace {

// Depth-first search, parent before children, so with several items of one name the first in tree
// order wins. An item that carries the name but is hidden doesn't match and the search goes on.
// Visible means Qt's effective visibility: an item under a hidden parent is hidden too, but one
// scrolled out of view still counts, so a found item is not necessarily one the mouse can reach. A
// null root gives null, which lets the result of one search be the root of the next.
QObject* findIn(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem* child : item->childItems())
        if (QObject* o = findIn(child, name))
            return o;
    return nullptr;
}

// The visible item of that name anywhere in the window, popups included.
QQuickItem* find(QQuickWindow* w, const QString& name) {
    return qobject_cast<QQuickItem*>(findIn(w->contentItem(), name));
}

// Gives a marker text instead of an empty string when the item is absent, so a failed comparison
// tells a missing item from one whose text is empty. The marker also makes a check such as "text
// is not empty" pass on an absent item, so those checks come after one that finds the item.
QString textOf(QQuickWindow* w, const QString& name) {
    QQuickItem* item = find(w, name);
    return item ? item->property("text").toString() : QStringLiteral("<absent>");
}

// Sends a real mouse click to the item's centre in window coordinates, so the item has to be
// inside the window and not covered or scrolled away. QVERIFY returns only from this helper: a
// null item is recorded as a failure, but the calling test runs on.
void click(QQuickWindow* w, QQuickItem* item) {
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w, Qt::LeftButton, {}, centre.toPoint());
}

// Walks the calls in the order they were recorded and lets each match overwrite the one before, so
// the newest call wins. If the command was never sent the result is an empty object, and reading a
// key from it gives an empty string rather than a crash.
QJsonObject lastArguments(const std::string& command) {
    QJsonObject out;
    for (const auto& c : scripted::calls())
        if (c.command == command)
            out = QJsonDocument::fromJson(QByteArray::fromStdString(c.args)).object();
    return out;
}

// The texts of every visible item under `item` that has one, in tree order.
QStringList visibleTexts(QQuickItem* item) {
    // A hidden item ends the walk for its whole branch. An item with a text property adds an entry
    // even when that text is empty, so two lists taken at different moments are equal only if the
    // same texts stand in the same order. The template sheet test uses this to prove that no
    // message appeared.
    QStringList out;
    if (!item || !item->isVisible())
        return out;
    if (const QVariant text = item->property("text"); text.isValid())
        out << text.toString();
    for (QQuickItem* child : item->childItems())
        out << visibleTexts(child);
    return out;
}

// Counts from the last scripted::reset(), which runs at the start of each test, so commands sent
// while the model was starting are in the number too.
int count(const std::string& command) {
    int n = 0;
    for (const auto& c : scripted::commands())
        n += c == command;
    return n;
}

nlohmann::json accountJson(const std::string& id, const std::string& provider, const std::string& name,
                           const std::string& connection = "connected") {
    auto a = account(id);
    a["provider"] = provider;
    a["name"] = name;
    a["address"] = id + "@exemplo.com.br";
    a["connection_state"] = connection;
    return a;
}

// Three accounts: a live IMAP account with its servers, a Gmail account whose access expired and an
// Outlook account whose sync stopped.
nlohmann::json threeAccounts() {
    // The order matters: the pane selects the first account, and tests reach the others by index
    // (1 is bia, 2 is caio). Only ana keeps her server data, so the server section is expected for
    // her and not for bia. Coverage also lists ana alone, which is why bia's coverage line reads
    // "Nada ainda".
    auto s = snapshotJson({accountJson("ana", "imap", "Trabalho"), accountJson("bia", "gmail", "Pessoal"),
                           accountJson("caio", "outlook", "Escola")},
                          {});
    s["accounts"][1].erase("server");
    s["accounts"][1]["server"] = nullptr;
    s["accounts"][2]["server"] = nullptr;
    s["sync"] = {{{"accountId", "ana"}, {"state", "live"}, {"lastSyncedAt", "1741176000"}},
                 {{"accountId", "bia"}, {"state", "reconnect"}, {"lastSyncedAt", nullptr}},
                 {{"accountId", "caio"}, {"state", "failed"}, {"lastSyncedAt", nullptr}}};
    s["coverage"] = {{{"accountId", "ana"},
                      {"messages", 1},
                      {"conversations", 1},
                      {"inboxSince", "2025-03-01T12:00:00Z"}}};
    return s;
}

} // namespace

// Holds the fixture that the tests share. The members are declared in the order they depend on
// each other, so even plain destruction takes the window first, then the QML engine, then the
// harness whose model and defaults the QML side uses.
class SettingsViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

    // A model that never started: no engine behind it.
    void startWithoutEngine() {
        // The recorded calls and scripts are cleared before the harness exists, so nothing from an
        // earlier test is answered or counted. Appearance is given the harness's defaults before
        // the choice is made, because making a choice stores it there. As a result "appearance" is
        // already stored as "light" when a test begins, and a test that wants nothing stored has
        // to remove the key. System darkness is static state and is put back here too.
        scripted::reset();
        h = std::make_unique<Harness>();
        AppModelType::setInstance(h->model.get());
        Appearance::setDefaults(h->defaults.get());
        Appearance::setSystemDark(false);
        Appearance::instance()->setChoice("light");
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

    void start(const nlohmann::json& snapshot) {
        // The scripts go in before startAndWait(), since the model starts asking as soon as it
        // runs. gmail_status gets a standing answer with the same snapshot, so a later status
        // request doesn't change the accounts under the test. A test that changes the accounts has
        // to replace this answer as well.
        startWithoutEngine();
        h->scriptStart(snapshot);
        scripted::always("gmail_status", scripted::answer(snapshot.dump()));
        h->startAndWait();
    }

    // Wraps the body in an ApplicationWindow of the given size, creates it and waits until it is
    // exposed and active, since keyboard input and focus need an active window. The previous
    // window is destroyed first, so pointers to it or to its items are dead after this call. The
    // fixture owns the new window and the caller only borrows it. If the QML doesn't compile, the
    // reason is logged and null is returned.
    QQuickWindow* show(const QByteArray& body, int width = 640, int height = 480) {
        window.reset();
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Corvella\n"
                          "ApplicationWindow { width: " +
                              QByteArray::number(width) + "; height: " + QByteArray::number(height) +
                              "; visible: true; color: Appearance.background\n" + body + "\n}",
                          QUrl(QStringLiteral("qrc:/tests/Host.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // QVERIFY expands to a plain return, which doesn't compile in a function that returns a
        // pointer, so it sits in a lambda returning void. A timeout is therefore recorded as a
        // failure, but show() carries on and still returns the window.
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }();
        window->requestActivate();
        [&] {
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
        }();
        return window.get();
    }

    // The objectName "pane" is what select() and the selection checks look up, so those helpers
    // work only on a window made here.
    QQuickWindow* pane() {
        return show("AccountsSettings { objectName: \"pane\"; anchors.fill: parent }", 640, 560);
    }

    // The pause lets transitions finish and the last changes be drawn before the window is
    // grabbed. Repeating a name overwrites the earlier picture. A picture that can't be written
    // fails the test rather than being skipped.
    void save(const QString& name) {
        QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
        QTest::qWait(250);
        QVERIFY(window->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/") + name + ".png"));
    }

    // Switches the colours by storing an explicit choice, so "appearance" is present in the
    // defaults from then on.
    void dark(bool on) { Appearance::instance()->setChoice(on ? "dark" : "light"); }
    // The QML palette is itself an object with one property per role, so the colour is read by
    // role name, for example "windowText". The item has to have a palette, as controls do; one
    // without it would give a null object here.
    static QColor paletteColour(QQuickItem* item, const char* role) {
        return item->property("palette").value<QObject*>()->property(role).value<QColor>();
    }

    // Scrolls the account detail to its end, where the busy and error rows are.
    void scrollDetailToEnd(QQuickWindow* w) {
        // The view's contentItem is the flickable that really scrolls. Its furthest position is
        // the content height less the view height: content of 700 in a view of 500 scrolls to 200.
        // The lower bound of 0 covers content shorter than the view, where the difference would be
        // negative.
        QQuickItem* detail = find(w, "accountDetail");
        QVERIFY(detail);
        auto* flick = detail->property("contentItem").value<QQuickItem*>();
        QVERIFY(flick);
        flick->setProperty("contentY",
                           std::max(0.0, flick->property("contentHeight").toReal() - flick->height()));
    }

    // Scrolls the pane (a ScrollView) so that the item stands in its view, for a click or a picture.
    void bringIntoView(QQuickWindow* w, const QString& paneName, QQuickItem* item) {
        // Works in the coordinates of the scrolled content, so the result doesn't depend on where
        // the pane stands now. The target leaves 40 above the item and is held between 0 and the
        // end of the content. With content 900 high in a view of 560 the end is 340, so an item at
        // 500 asks for 460 and gets 340, while one at 20 gets 0. The end is kept from going
        // negative because std::clamp needs its lower bound not to exceed the upper one.
        QQuickItem* pane = find(w, paneName);
        QVERIFY(pane && item);
        auto* flick = pane->property("contentItem").value<QQuickItem*>();
        QVERIFY(flick);
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal end = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", std::clamp(y - 40, 0.0, end));
    }

    // Reads the footer from the section's property, so this is the sentence the section was given,
    // whether or not it is scrolled into view.
    QString footerOf(QQuickWindow* w, const QString& section) {
        QQuickItem* item = find(w, section);
        return item ? item->property("footer").toString() : QStringLiteral("<absent>");
    }

    // The box inside a choice row is named after the row with "Box" added: "notifyChoice" is read
    // from "notifyChoiceBox". Once the row is hidden this gives the absent marker.
    QString shownChoice(QQuickWindow* w, const QString& name) {
        QQuickItem* box = find(w, name + "Box");
        return box ? box->property("currentText").toString() : QStringLiteral("<absent>");
    }

    // Emits the box's activated signal as if the user had picked that entry, without opening the
    // popup. The signal alone doesn't move the box's index, so a changed text afterwards shows
    // that the choice went through the setting and came back.
    void choose(QQuickWindow* w, const QString& name, int index) {
        QQuickItem* box = find(w, name + "Box");
        QVERIFY(box);
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
    }

    // Waits for the pane to report the new selection before going on, so the caller doesn't read
    // the previous account's detail. The short pause after it leaves time for the detail to settle
    // into place.
    void select(QQuickWindow* w, const QString& id) {
        click(w, find(w, "accountRow_" + id));
        QTRY_COMPARE(find(w, "pane")->property("selection").toString(), id);
        QTest::qWait(50);
    }

private slots:
    // QtTest runs this after each test, failed ones included. The window goes before the engine
    // that runs its QML, and the engine before the harness that owns the model. The appearance is
    // set back while the harness still lives, because the choice is written to the harness's
    // defaults.
    void cleanup() {
        window.reset();
        engine.reset();
        Appearance::instance()->setChoice("light");
        h.reset();
    }

    // With no account the selection stays an empty string, the placeholder takes the detail's
    // place, and the detail isn't merely empty but absent. The window is built afresh for each
    // appearance.
    void noAccountsShowsTheEmptyDetail() {
        start(snapshotJson({}, {}));
        for (bool isDark : {false, true}) {
            dark(isDark);
            QQuickWindow* w = pane();
            QVERIFY(find(w, "chooseAccount"));
            QVERIFY(!find(w, "accountDetail"));
            QCOMPARE(find(w, "pane")->property("selection").toString(), QString());
            save(isDark ? "accounts-empty-dark" : "accounts-empty-light");
        }
    }

    void threeAccountsSelectTheFirstAndShowItsDetail() {
        start(threeAccounts());
        for (bool isDark : {false, true}) {
            dark(isDark);
            QQuickWindow* w = pane();
            QTRY_VERIFY(find(w, "accountDetail"));
            // Nothing was clicked: the pane chose the first account by itself.
            QCOMPARE(find(w, "pane")->property("selection").toString(), QString("ana"));
            QCOMPARE(textOf(w, "accountName"), QString("Trabalho"));
            QCOMPARE(textOf(w, "accountAddress"), QString("ana@exemplo.com.br"));
            QVERIFY(!find(w, "attentionSection"));
            // Only the beginning is compared, because the rest is a date or time whose text
            // depends on where and when the test runs.
            QVERIFY(textOf(w, "syncStateText").startsWith("Em tempo real · "));
            QVERIFY(textOf(w, "coverageLine").startsWith("1 mensagem desde "));
            QCOMPARE(textOf(w, "imapLine"), QString("imap.exemplo.com.br:993"));
            QCOMPARE(textOf(w, "smtpLine"), QString("smtp.exemplo.com.br:587 · STARTTLS"));
            QVERIFY(find(w, "userRow"));
            QVERIFY(!find(w, "busyRow"));
            save(isDark ? "accounts-three-dark" : "accounts-three-light");
        }
    }

    // The two repairs differ. For bia, whose access expired, the button only opens the connection
    // sheet. For caio, whose sync failed, it sends gmail_refresh straight away. The command count
    // and the recorded account id keep the two apart.
    void repairSectionsFollowTheAccountsState() {
        start(threeAccounts());
        QQuickWindow* w = pane();
        select(w, "bia");
        QCOMPARE(textOf(w, "attentionText"),
                 QString("O acesso a esta conta expirou. Entre de novo para voltar a receber mensagens."));
        QCOMPARE(textOf(w, "attentionButton"), QString("Entrar de novo"));
        QCOMPARE(textOf(w, "syncStateText"), QString("Acesso expirado"));
        QVERIFY(!find(w, "serverSection"));
        QCOMPARE(textOf(w, "coverageLine"), QString("Nada ainda"));
        save("accounts-needs-reconnection");
        // Signing in again opens the connection sheet on that account.
        click(w, find(w, "attentionButton"));
        // The sheet is looked up as a child object of the window and not with find(), because
        // find() sees only visible items and a sheet is a popup object rather than an item. The
        // target carries the purpose and the account id in one string.
        QTRY_COMPARE(window->findChild<QObject*>("accountsConnectSheet")->property("target").toString(),
                     QString("reconnect:bia"));
        QTRY_VERIFY(window->findChild<QObject*>("accountsConnectSheet")->property("visible").toBool());
        QCOMPARE(count("gmail_refresh"), 0);
        save("accounts-reconnect-sheet");
        QTest::keyClick(w, Qt::Key_Escape);
        // Closed, the sheet goes; the next opening makes a new one.
        QTRY_VERIFY(!window->findChild<QObject*>("accountsConnectSheet"));

        select(w, "caio");
        QCOMPARE(textOf(w, "attentionText"), QString("A sincronização desta conta parou."));
        QCOMPARE(textOf(w, "syncStateText"), QString("Parada"));
        save("accounts-failed-sync");
        // A refused refresh shows its sentence; the model is busy meanwhile.
        scripted::script("gmail_refresh", scripted::held(scripted::commandFailure("credential_unavailable")));
        click(w, find(w, "attentionButton"));
        QTRY_VERIFY(find(w, "busyRow"));
        QVERIFY(!find(w, "removeAccount")->isEnabled());
        QCOMPARE(textOf(w, "busyText"), QString("Buscando suas mensagens…"));
        scrollDetailToEnd(w);
        save("accounts-busy");
        // The command travels to the engine on its own, so the busy row can show before it has
        // arrived. Waiting until one call is held makes sure that release() has something to let
        // go.
        QTRY_COMPARE(scripted::heldCount("gmail_refresh"), 1);
        QVERIFY(scripted::release("gmail_refresh"));
        QTRY_VERIFY(find(w, "accountError"));
        QVERIFY(!textOf(w, "accountError").isEmpty());
        QCOMPARE(lastArguments("gmail_refresh").value("accountId").toString(), QString("caio"));
        // Removal is blocked while a command runs and has to come back after a failure too, not
        // only after a success.
        QTRY_VERIFY(find(w, "removeAccount")->isEnabled());
        scrollDetailToEnd(w);
        save("accounts-error");
    }

    // A stopped sync repaired from the detail: while the engine renews the access, the busy row
    // says so.
    void aRepairShowsTheEnginesStepWhileBusy() {
        // Two answers work together here. gmail_refresh is held, which keeps the account busy,
        // while gmail_status reports the phase "refreshing", which picks the sentence in the busy
        // row.
        start(threeAccounts());
        QQuickWindow* w = pane();
        select(w, "caio");
        auto refreshing = threeAccounts();
        refreshing["phase"] = "refreshing";
        scripted::always("gmail_status", scripted::answer(refreshing.dump()));
        scripted::script("gmail_refresh", scripted::held(scripted::answer(threeAccounts().dump())));
        click(w, find(w, "attentionButton"));
        QTRY_VERIFY(find(w, "busyRow"));
        // The phase reaches the row only through an answer to gmail_status, so this waits up to 10
        // seconds instead of the usual 5.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(w, "busyText"), QString("Renovando acesso e reconectando…"), 10000);
        QVERIFY(!find(w, "removeAccount")->isEnabled());
        scrollDetailToEnd(w);
        save("accounts-busy-refreshing");
        // The status goes back to the plain snapshot before the refresh is released, so a status
        // request made after the repair doesn't bring the "refreshing" phase back.
        scripted::always("gmail_status", scripted::answer(threeAccounts().dump()));
        QTRY_COMPARE(scripted::heldCount("gmail_refresh"), 1);
        QVERIFY(scripted::release("gmail_refresh"));
        QTRY_VERIFY(!find(w, "busyRow"));
        QVERIFY(!find(w, "accountError"));
        QVERIFY(find(w, "removeAccount")->isEnabled());
    }

    // A provider text that names no provider reads as "Outro e-mail", shows the envelope mark of
    // other servers and gets the generic removal message.
    void anUnknownProviderReadsAsOtherMail() {
        // The new account is added to both lists of the snapshot, because the accounts and their
        // sync states are matched by id.
        auto s = threeAccounts();
        s["accounts"].push_back(accountJson("davi", "pombo-correio", "Clube"));
        s["sync"].push_back({{"accountId", "davi"}, {"state", "live"}, {"lastSyncedAt", nullptr}});
        start(s);
        QQuickWindow* w = pane();
        QTRY_VERIFY(find(w, "accountRow_davi"));
        // Each row holds a label with the same name, so the search starts from the account's own
        // row. Searching the whole window would give the first row's label for any account.
        const auto providerOf = [&](const char* id) {
            auto* label = qobject_cast<QQuickItem*>(findIn(find(w, QString("accountRow_") + id),
                                                           "accountRowProvider"));
            return label ? label->property("text").toString() : QStringLiteral("<absent>");
        };
        QCOMPARE(providerOf("davi"), QString("Outro e-mail"));
        QCOMPARE(providerOf("ana"), QString("Outro e-mail"));
        QCOMPARE(providerOf("bia"), QString("Gmail"));
        QCOMPARE(providerOf("caio"), QString("Outlook"));
        select(w, "davi");
        // The header shows the provider's mark only when this setting is off, so it is turned off
        // to get at the mark. The unknown provider text then has to arrive there as "imap", the
        // value that also stands for ana's account.
        h->defaults->setValue("accounts.avatars.provider", false);
        QTRY_VERIFY(find(w, "headerLogo"));
        QCOMPARE(find(w, "headerLogo")->property("provider").toString(), QString("imap"));
        save("accounts-unknown-provider");
        QMetaObject::invokeMethod(find(w, "removeAccount"), "clicked");
        QObject* dialog = w->findChild<QObject*>("removalDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(textOf(w, "removalMessage"), QString("Seus e-mails continuam no provedor. A senha de app pode "
                                                      "ser revogada nas configurações da sua conta."));
    }

    // Changes the stored setting directly, with the pane left open, and expects the header to swap
    // without being reopened. With the setting on, the header shows only the avatar; with it off,
    // the photo button with the provider's mark takes its place. The way back is checked too, so
    // the swap isn't one-way.
    void headerFollowsTheAvatarSettingAtOnce() {
        start(threeAccounts());
        QQuickWindow* w = pane();
        QTRY_VERIFY(find(w, "accountDetail"));
        QVERIFY(find(w, "headerAvatar"));
        QVERIFY(!find(w, "headerPhotoButton"));
        QVERIFY(!find(w, "headerLogo"));
        h->defaults->setValue("accounts.avatars.provider", false);
        QTRY_VERIFY(find(w, "headerPhotoButton"));
        QVERIFY(find(w, "headerLogo"));
        QVERIFY(!find(w, "headerAvatar"));
        QCOMPARE(find(w, "headerLogo")->property("provider").toString(), QString("imap"));
        save("accounts-header-photo");
        h->defaults->setValue("accounts.avatars.provider", true);
        QTRY_VERIFY(find(w, "headerAvatar"));
        QVERIFY(!find(w, "headerPhotoButton"));
    }

    void renameSendsOnlyAChangedName() {
        start(threeAccounts());
        QQuickWindow* w = pane();
        QTRY_VERIFY(find(w, "accountName"));
        QQuickItem* field = find(w, "accountName");
        // Puts the text in at once instead of typing it, then gives the field focus so that Return
        // reaches it. Return is what commits the name.
        const auto enter = [&](const QString& text) {
            field->setProperty("text", text);
            field->forceActiveFocus();
            QTest::keyClick(w, Qt::Key_Return);
        };
        // Blank, or the current name with spaces around it: nothing is sent, the name comes back.
        for (const QString& same : {QString("   "), QString("\t Trabalho  ")}) {
            enter(same);
            QCOMPARE(field->property("text").toString(), QString("Trabalho"));
        }
        // Checked after both rounds, so neither the blank name nor the padded one reached the
        // engine. The padded one equals the current name once trimmed.
        QCOMPARE(count("mail_rename_account"), 0);
        // A refused name keeps what was typed and shows the sentence in red.
        scripted::script("mail_rename_account", scripted::commandFailure("invalid_label"));
        // What is sent and what stays on screen differ on purpose: the engine gets "Outro nome",
        // trimmed, while the field keeps the spaces as they were typed so the user can correct the
        // text.
        enter("  Outro nome ");
        QTRY_VERIFY(find(w, "accountError"));
        QCOMPARE(lastArguments("mail_rename_account").value("label").toString(), QString("Outro nome"));
        QCOMPARE(field->property("text").toString(), QString("  Outro nome "));
        // The list still has the old name, so the new one isn't shown ahead of the engine's
        // consent.
        const auto listed =
            find(w, "pane")->findChild<QObject*>("accountsList")->property("accounts").toList();
        QCOMPARE(listed.first().toMap().value("name").toString(), QString("Trabalho"));
        scrollDetailToEnd(w);
        save("accounts-rename-refused");
    }

    void removalAsksWithTheProvidersMessage() {
        start(threeAccounts());
        QQuickWindow* w = pane();
        select(w, "caio");
        // The button sits under the fold of the detail's scroll area.
        QMetaObject::invokeMethod(find(w, "removeAccount"), "clicked");
        QObject* dialog = w->findChild<QObject*>("removalDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(),
                 QString("Remover caio@exemplo.com.br deste computador?"));
        QVERIFY(textOf(w, "removalMessage").startsWith("Seus e-mails continuam na Microsoft."));
        save("accounts-removal-dialog");
        // Index 2 is caio. The shorter snapshot answers the removal and also becomes the standing
        // status, otherwise the next status request would still list the removed account.
        auto after = threeAccounts();
        after["accounts"].erase(2);
        scripted::script("gmail_disconnect", scripted::answer(after.dump()));
        scripted::always("gmail_status", scripted::answer(after.dump()));
        // The click goes to the dialog's own confirm button. Until then no gmail_disconnect has an
        // answer scripted, since opening the dialog is only a question.
        click(w, find(w, "removalConfirm"));
        QTRY_VERIFY(find(w, "chooseAccount"));
        QCOMPARE(lastArguments("gmail_disconnect").value("accountId").toString(), QString("caio"));
        // The selection keeps the removed id until the user picks another account.
        QCOMPARE(find(w, "pane")->property("selection").toString(), QString("caio"));
        QVERIFY(!find(w, "accountRow_caio"));
    }

    void sidebarRowsAndTheBanner() {
        // Five accounts cover the states a row can tell apart here: live shows the address, an
        // expired access "Entrar de novo", a failed sync "Falha na conexão" and a retrying one
        // "Sem conexão". Eva's sync is running, but her account itself needs reconnecting, and the
        // account's state wins.
        auto s = threeAccounts();
        s["accounts"].push_back(accountJson("davi", "pombo", "Clube"));
        s["accounts"].push_back(accountJson("eva", "icloud", "Casa", "reconnect"));
        s["sync"].push_back({{"accountId", "davi"}, {"state", "retrying"}, {"lastSyncedAt", nullptr}});
        s["sync"].push_back({{"accountId", "eva"}, {"state", "syncing"}, {"lastSyncedAt", nullptr}});
        start(s);
        // Dark first: the window left for the banner's buttons below is the light one.
        for (bool isDark : {true, false}) {
            dark(isDark);
            // The account objects handed to the rows carry only an id, a name, a colour and a
            // provider. The state texts, ana's address among them, therefore have to come from the
            // model, looked up by id. The unread count is the row's index, so ana has 0 and her
            // badge has to be hidden.
            QQuickWindow* w =
                show("ColumnLayout { anchors.fill: parent; anchors.margins: 12; spacing: 8\n"
                     "  AccountAttention { objectName: \"banner\"; Layout.fillWidth: true\n"
                     "    onReconnect: id => reconnected = id\n"
                     "    property string reconnected: \"\" }\n"
                     "  Repeater { model: [\"ana\", \"bia\", \"caio\", \"davi\", \"eva\"]\n"
                     "    AccountRow { objectName: \"row_\" + modelData; Layout.fillWidth: true\n"
                     "      account: ({ id: modelData, name: modelData, color: \"blue\","
                     " provider: \"imap\" }); unread: index } }\n"
                     "  AddAccountLabel { objectName: \"add\" }\n"
                     "  Item { Layout.fillHeight: true } }",
                     320, 480);
            QStringList states;
            // Looked up with findChild inside each row, because the names repeat from row to row.
            // It also finds hidden items, which the badge checks below need: they ask a badge that
            // exists whether it is visible.
            for (const char* id : {"row_ana", "row_bia", "row_caio", "row_davi", "row_eva"})
                states << find(w, id)->findChild<QQuickItem*>("accountRowState")->property("text").toString();
            QCOMPARE(states, QStringList({"ana@exemplo.com.br", "Entrar de novo", "Falha na conexão",
                                          "Sem conexão", "Entrar de novo"}));
            QVERIFY(!find(w, "row_ana")->findChild<QQuickItem*>("accountRowBadge")->isVisible());
            QVERIFY(find(w, "row_eva")->findChild<QQuickItem*>("syncBadge")->isVisible());
            QVERIFY(!find(w, "row_davi")->findChild<QQuickItem*>("syncBadge")->isVisible());
            QVERIFY(find(w, "attentionRow_bia"));
            QVERIFY(find(w, "attentionRow_caio"));
            // A retrying account isn't put before the user: the banner lists the expired and the
            // failed account but leaves davi out.
            QVERIFY(!find(w, "attentionRow_davi"));
            save(isDark ? "sidebar-rows-dark" : "sidebar-rows-light");
        }
        // The window of the last round is still open, since show() destroys a window only when the
        // next one is made.
        QQuickWindow* w = window.get();
        // "Entrar de novo" asks the host to reconnect and sends nothing.
        click(w, find(w, "attentionRow_bia")->findChild<QQuickItem*>("attentionRepair"));
        QCOMPARE(find(w, "banner")->property("reconnected").toString(), QString("bia"));
        QCOMPARE(count("gmail_refresh"), 0);
        // "Tentar de novo": disabled while the command runs, then its sentence under the rows.
        scripted::script("gmail_refresh", scripted::held(scripted::commandFailure("credential_unavailable")));
        QQuickItem* retry = find(w, "attentionRow_caio")->findChild<QQuickItem*>("attentionRepair");
        click(w, retry);
        QTRY_VERIFY(h->model->accountBusy());
        QVERIFY(!retry->isEnabled());
        // Busy is a state of the model and not of one row, so a command for caio also blocks the
        // repair button of bia.
        QVERIFY(!find(w, "attentionRow_bia")->findChild<QQuickItem*>("attentionRepair")->isEnabled());
        QTRY_COMPARE(scripted::heldCount("gmail_refresh"), 1);
        QVERIFY(scripted::release("gmail_refresh"));
        QTRY_VERIFY(find(w, "attentionError"));
        // The same button object is used throughout, so this also relies on the banner keeping its
        // rows while a command runs.
        QVERIFY(retry->isEnabled());
        save("banner-error-light");
        // A later success removes the sentence.
        scripted::script("gmail_refresh", scripted::answer(threeAccounts().dump()));
        // The error has to go once a repair works. This answer still lists bia and caio as needing
        // attention, so the sentence disappears by itself and not because the banner became empty.
        click(w, retry);
        QTRY_VERIFY(!find(w, "attentionError"));
    }

    void bannerTakesNoSpaceWhenNothingNeedsTheUser() {
        start(snapshotJson({accountJson("ana", "imap", "Trabalho")}, {}));
        QQuickWindow* w = show("AccountAttention { objectName: \"banner\"; width: 300 }", 320, 200);
        // The banner is hidden here, so find() wouldn't return it. Height matters as well as
        // visibility: the banner is a layout item in the sidebar, and a height left over would
        // show as a gap.
        QQuickItem* banner = w->findChild<QQuickItem*>("banner");
        QVERIFY(banner);
        QVERIFY(!banner->isVisible());
        QCOMPARE(banner->implicitHeight(), 0.0);
    }

    // The menu only fills the template and hands it over; the host's own handler does the
    // inserting. The placeholder takes the first word of the addressee, so "Ana Souza" turns "Oi
    // {nome}, obrigado!" into "Oi Ana, obrigado!", which lands on a new line after "Olá".
    void templateInsertsIntoTheComposersText() {
        start(snapshotJson({accountJson("acc1", "imap", "Trabalho")}, {}));
        scripted::always("mail_templates",
                         scripted::answer(R"([{"id":"1","name":"Obrigado","body":"Oi {nome}, obrigado!"}])"));
        // Templates are fetched on request, so the answer is scripted first and the menu is opened
        // only after the model holds the template.
        h->model->loadIdentities();
        QTRY_COMPARE(h->model->templates().size(), size_t(1));
        QQuickWindow* w =
            show("ColumnLayout { anchors.fill: parent; anchors.margins: 12\n"
                 "  TextArea { id: body; objectName: \"body\"; text: \"Olá\"; Layout.fillWidth: true }\n"
                 "  TemplatesMenu { objectName: \"menu\"; composerText: body.text; addressee: \"Ana Souza\"\n"
                 "    onInsert: filled => body.insert(body.length, \"\\n\" + filled) }\n"
                 "  Item { Layout.fillHeight: true } }",
                 420, 320);
        click(w, find(w, "menu"));
        QTRY_VERIFY(find(w, "template_1"));
        QVERIFY(!find(w, "noTemplates"));
        QVERIFY(find(w, "saveAsTemplate")->isEnabled());
        save("templates-menu-open");
        click(w, find(w, "template_1"));
        QTRY_COMPARE(textOf(w, "body"), QString("Olá\nOi Ana, obrigado!"));
        // A text of blanks cannot be saved; a real one is saved whole under the typed name.
        find(w, "body")->setProperty("text", " \n ");
        click(w, find(w, "menu"));
        QTRY_VERIFY(find(w, "saveAsTemplate"));
        QVERIFY(!find(w, "saveAsTemplate")->isEnabled());
        // The menu has to be closed before the next click on its button, because a click with the
        // menu open would not open it anew.
        QTest::keyClick(w, Qt::Key_Escape);
        find(w, "body")->setProperty("text", " Até logo \n");
        click(w, find(w, "menu"));
        // The item may not exist yet on the first tries, so its presence is tested before its
        // state in the same condition.
        QTRY_VERIFY(find(w, "saveAsTemplate") && find(w, "saveAsTemplate")->isEnabled());
        click(w, find(w, "saveAsTemplate"));
        QTRY_VERIFY(find(w, "templateNameField"));
        find(w, "templateNameField")->setProperty("text", "Despedida");
        save("templates-naming");
        click(w, find(w, "templateNamingSave"));
        QTRY_COMPARE(count("mail_template_save"), 1);
        const QJsonObject saved = lastArguments("mail_template_save");
        QCOMPARE(saved.value("name").toString(), QString("Despedida"));
        // The body keeps its leading space and final line break: blanks decide whether a text can
        // be saved, but they aren't cut from it.
        QCOMPARE(saved.value("body").toString(), QString(" Até logo \n"));
        // A new template goes out without an id. Either form counts, the key left out or present
        // as null.
        QVERIFY(!saved.contains("id") || saved.value("id").isNull());
    }

    // "Salvar" of the naming alert is never disabled: an empty name reaches the engine, which
    // refuses it; nothing is added, nothing is said, and the field starts empty again. "Cancelar"
    // empties it too.
    void namingAlertWithAnEmptyNameAddsNothing() {
        start(snapshotJson({accountJson("acc1", "imap", "Trabalho")}, {}));
        scripted::always("mail_templates",
                         scripted::answer(R"([{"id":"1","name":"Obrigado","body":"Obrigado!"}])"));
        h->model->loadIdentities();
        QTRY_COMPARE(h->model->templates().size(), size_t(1));
        QQuickWindow* w =
            show("TemplatesMenu { objectName: \"menu\"; composerText: \"Até logo\"; x: 10; y: 10 }", 420, 320);
        // The alert is made the first time it is asked for, and that one is kept for every later ask.
        QVERIFY(!w->findChild<QObject*>("templateNaming"));
        QObject* naming = nullptr;
        // Goes through the menu as a user would and returns only once the alert has finished
        // opening, so that what follows is typed into a ready field. A failed check inside leaves
        // the lambda and not the test.
        const auto openNaming = [&] {
            click(w, find(w, "menu"));
            QTRY_VERIFY(find(w, "saveAsTemplate") && find(w, "saveAsTemplate")->isEnabled());
            click(w, find(w, "saveAsTemplate"));
            QTRY_VERIFY(w->findChild<QObject*>("templateNaming"));
            QVERIFY(!naming || w->findChild<QObject*>("templateNaming") == naming);
            naming = w->findChild<QObject*>("templateNaming");
            QTRY_VERIFY(naming->property("opened").toBool());
        };
        openNaming();
        // Something is typed before cancelling, because an empty field at the next opening proves
        // nothing unless there was text to forget.
        find(w, "templateNameField")->setProperty("text", "Rascunho");
        click(w, find(w, "templateNamingCancel"));
        QTRY_VERIFY(!naming->property("visible").toBool());
        QCOMPARE(count("mail_template_save"), 0);

        openNaming();
        QCOMPARE(textOf(w, "templateNameField"), QString());
        QVERIFY(find(w, "templateNamingSave")->isEnabled());
        scripted::script("mail_template_save", scripted::commandFailure("invalid_template"));
        click(w, find(w, "templateNamingSave"));
        QTRY_VERIFY(!naming->property("visible").toBool());
        // The alert closes without waiting for the engine's word, so the command is waited for
        // separately before its arguments are read.
        QTRY_COMPARE(count("mail_template_save"), 1);
        const QJsonObject sent = lastArguments("mail_template_save");
        QCOMPARE(sent.value("name").toString(), QString());
        QCOMPARE(sent.value("body").toString(), QString("Até logo"));
        // The refusal has no sign of its own to wait for: a moment for it to come in, then the list
        // as it was and no message anywhere.
        QTest::qWait(200);
        QCOMPARE(h->model->templates().size(), size_t(1));
        // No notice in the model means that the refusal wasn't reported elsewhere in the window
        // either.
        QVERIFY(!h->model->notice());

        // The menu lists the one template it had; the alert opens with its field empty.
        click(w, find(w, "menu"));
        QTRY_VERIFY(find(w, "template_1"));
        QCOMPARE(h->model->templates().size(), size_t(1));
        save("templates-menu-after-refusal");
        click(w, find(w, "saveAsTemplate"));
        QTRY_VERIFY(naming->property("opened").toBool());
        QCOMPARE(textOf(w, "templateNameField"), QString());
        save("templates-naming-after-refusal");
    }

    // With no templates the menu shows a placeholder that can be seen but not chosen. The composer
    // is empty too, so there is nothing to save and that entry is greyed as well.
    void emptyTemplateMenu() {
        start(snapshotJson({}, {}));
        scripted::always("mail_templates", scripted::answer("[]"));
        h->model->loadIdentities();
        QTRY_COMPARE(h->model->templates().size(), size_t(0));
        QQuickWindow* w =
            show("TemplatesMenu { objectName: \"menu\"; composerText: \"\"; x: 10; y: 10 }", 360, 220);
        click(w, find(w, "menu"));
        QTRY_VERIFY(find(w, "noTemplates"));
        QVERIFY(!find(w, "noTemplates")->isEnabled());
        QVERIFY(!find(w, "saveAsTemplate")->isEnabled());
        save("templates-menu-empty");
    }

    void aliasPickerWritesTheComposersBinding() {
        start(snapshotJson({accountJson("acc1", "imap", "Trabalho")}, {}));
        scripted::always(
            "mail_aliases",
            scripted::answer(R"([{"accountId":"acc1","address":"vendas@exemplo.com.br","name":"",)"
                             R"("replyTo":"","signature":""},{"accountId":"acc1","address":)"
                             R"("ana@exemplo.com.br","name":"Ana","replyTo":"","signature":""}])"));
        // The picker reads the aliases from the model, so they have to be there before the window
        // is built and the row count is checked.
        h->model->loadIdentities();
        QTRY_COMPARE(h->model->aliases("acc1").size(), size_t(2));
        QQuickWindow* w =
            show("Item { anchors.fill: parent\n"
                 "  property var fromAlias: \"ana@exemplo.com.br\"\n"
                 "  objectName: \"host\"\n"
                 "  AliasPicker { objectName: \"picker\"; x: 10; y: 10\n"
                 "    account: ({ id: \"acc1\", name: \"Trabalho\", address: \"acc1@exemplo.com.br\" })\n"
                 "    alias: parent.fromAlias; onPicked: value => parent.fromAlias = value } }",
                 460, 260);
        QQuickItem* picker = find(w, "picker");
        QTRY_COMPARE(picker->property("count").toInt(), 3);
        QCOMPARE(picker->property("currentIndex").toInt(), 2);
        QStringList labels;
        for (int i = 0; i < 3; ++i) {
            QString label;
            // textAt belongs to the control and is reached by name. The return type given here has
            // to match the one it declares, or the call fails and the label stays empty.
            QMetaObject::invokeMethod(picker, "textAt", Q_RETURN_ARG(QString, label), Q_ARG(int, i));
            labels << label;
        }
        // An alias without a name borrows the account's, as vendas shows; one with a name uses its
        // own.
        QCOMPARE(labels, QStringList({"Trabalho · acc1@exemplo.com.br", "Trabalho · vendas@exemplo.com.br",
                                      "Ana · ana@exemplo.com.br"}));
        click(w, picker);
        QTest::qWait(300);
        save("alias-picker-open");
        // Picking the account's own row makes the binding absent, not empty.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 0));
        QTRY_VERIFY(find(w, "host")->property("fromAlias").isNull());
        // This checks both ends of the binding: the host receives the address and the picker moves
        // to the row that stands for it.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
        QTRY_COMPARE(find(w, "host")->property("fromAlias").toString(), QString("vendas@exemplo.com.br"));
        QCOMPARE(picker->property("currentIndex").toInt(), 1);
    }

    // The alias sheet refuses what the engine refuses and stays open with its message, closing on a
    // save the engine takes; the template sheet saves a name and a text; a signature the engine
    // refuses keeps its text and shows the red line.
    void sheetsAndTheSignatureError() {
        start(threeAccounts());
        scripted::always("mail_aliases", scripted::answer("[]"));
        scripted::always("mail_templates", scripted::answer("[]"));
        QQuickWindow* w = pane();
        select(w, "ana");
        // The signal is emitted directly because the button may lie below the visible part of the
        // detail, where a mouse click wouldn't reach it.
        QMetaObject::invokeMethod(find(w, "aliasAdd"), "clicked");
        QTRY_VERIFY(find(w, "aliasAddress"));
        // Nothing typed: nothing to save.
        QVERIFY(!find(w, "aliasSave")->isEnabled());
        find(w, "aliasAddress")->setProperty("text", "ana@exemplo.com.br");
        scripted::script("mail_alias_save", scripted::commandFailure("invalid_alias"));
        QTRY_VERIFY(find(w, "aliasSave")->isEnabled());
        click(w, find(w, "aliasSave"));
        QTRY_VERIFY(find(w, "aliasError"));
        QVERIFY(w->findChild<QObject*>("aliasSheet")->property("visible").toBool());
        // The refused address stays in the field, so the user can correct it and needn't type it
        // again.
        QCOMPARE(textOf(w, "aliasAddress"), QString("ana@exemplo.com.br"));
        save("alias-sheet-error");
        find(w, "aliasAddress")->setProperty("text", "vendas@exemplo.com.br");
        // The engine answers a save with the full list of aliases, and the new row comes from that
        // list. The sheet isn't what adds the row.
        scripted::script("mail_alias_save", scripted::answer(R"([{"accountId": "ana",
            "address": "vendas@exemplo.com.br", "name": "", "replyTo": "", "signature": ""}])"));
        click(w, find(w, "aliasSave"));
        QTRY_VERIFY(!w->findChild<QObject*>("aliasSheet")->property("visible").toBool());
        QTRY_VERIFY(find(w, "aliasRow_vendas@exemplo.com.br"));
        QCOMPARE(lastArguments("mail_alias_save").value("address").toString(),
                 QString("vendas@exemplo.com.br"));

        // A signature over the engine's limit: the text stays, the red line shows.
        scripted::always("mail_set_signature", scripted::commandFailure("invalid_signature"));
        const QString tooLong(2001, u'a');
        // No save button is pressed: a change of the text is enough to have the signature sent.
        // The error therefore arrives some time later, and the wait below is widened to 10
        // seconds.
        find(w, "signatureText")->setProperty("text", tooLong);
        QTRY_VERIFY_WITH_TIMEOUT(find(w, "signatureError"), 10000);
        QCOMPARE(textOf(w, "signatureText"), tooLong);
        {
            // The red line sits under the long text: brought into view for the picture.
            auto* flick = find(w, "accountDetail")->property("contentItem").value<QQuickItem*>();
            QQuickItem* error = find(w, "signatureError");
            const qreal y =
                error->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
            // Places the line's lower edge 60 above the bottom of the view. With the line at 1500,
            // 20 high, in a view of 560, the content moves to 1020: the view then ends at 1580 and
            // the line at 1520. A line near the top would give a negative position, which becomes
            // 0.
            flick->setProperty("contentY", std::max(0.0, y - flick->height() + error->height() + 60));
        }
        save("signature-error");

        // Building this window destroys the accounts pane, so the earlier window pointer and its
        // items must not be used from here on.
        QQuickWindow* mail = show("MailSettings { anchors.fill: parent }", 640, 560);
        QMetaObject::invokeMethod(find(mail, "templateAdd"), "clicked");
        QTRY_VERIFY(find(mail, "templateName"));
        QVERIFY(!find(mail, "templateSave")->isEnabled());
        find(mail, "templateName")->setProperty("text", "Obrigado");
        find(mail, "templateBody")->setProperty("text", "Oi {nome}, obrigado pelo retorno!");
        QTRY_VERIFY(find(mail, "templateSave")->isEnabled());
        save("template-sheet");
        scripted::script(
            "mail_template_save",
            scripted::answer(
                R"([{"id": "7", "name": "Obrigado", "body": "Oi {nome}, obrigado pelo retorno!"}])"));
        click(mail, find(mail, "templateSave"));
        QTRY_VERIFY(!mail->findChild<QObject*>("templateSheet")->property("visible").toBool());
        // The row is named after the id in the engine's answer. The sheet sent a new template and
        // couldn't know the id 7.
        QTRY_VERIFY(find(mail, "templateRow_7"));
        QCOMPARE(lastArguments("mail_template_save").value("name").toString(), QString("Obrigado"));
    }

    // The alias sheet sends what was typed and leaves the rules to the engine: a new alias starts
    // with the account's name, the account's own address in capitals is refused with the red line,
    // an address with capitals and spaces is listed as the engine kept it, and a changed address
    // is a new alias beside the old one.
    void aliasSheetLeavesTheAddressToTheEngine() {
        start(threeAccounts());
        // These stand for the engine's records. Each scripted answer below joins them into a
        // complete list, as a save returns all aliases of the account and not just the new one.
        const std::string vendas =
            R"({"accountId":"ana","address":"vendas@exemplo.com.br","name":"Vendas","replyTo":"","signature":""})";
        const std::string suporte =
            R"({"accountId":"ana","address":"suporte@exemplo.com.br","name":"Trabalho","replyTo":"","signature":""})";
        const std::string comercial =
            R"({"accountId":"ana","address":"comercial@exemplo.com.br","name":"Vendas","replyTo":"","signature":""})";
        scripted::always("mail_aliases", scripted::answer("[" + vendas + "]"));
        h->model->loadIdentities();
        QTRY_COMPARE(h->model->aliases("ana").size(), size_t(1));
        QQuickWindow* w = pane();
        QTRY_VERIFY(find(w, "accountDetail"));
        // This sheet exists before it is first opened and is the same object throughout, so the
        // pointer can be kept for the whole test. Its state is read from visible and opened.
        QObject* sheet = w->findChild<QObject*>("aliasSheet");
        QVERIFY(sheet);

        QMetaObject::invokeMethod(find(w, "aliasAdd"), "clicked");
        QTRY_VERIFY(find(w, "aliasAddress"));
        QCOMPARE(textOf(w, "aliasName"), QString("Trabalho"));
        QCOMPARE(textOf(w, "aliasAddress"), QString());
        QCOMPARE(textOf(w, "aliasReplyTo"), QString());

        find(w, "aliasAddress")->setProperty("text", "ANA@Exemplo.com.br");
        scripted::script("mail_alias_save", scripted::commandFailure("invalid_alias"));
        QTRY_VERIFY(find(w, "aliasSave")->isEnabled());
        click(w, find(w, "aliasSave"));
        QTRY_VERIFY(find(w, "aliasError"));
        // The capitals arrive at the engine untouched. The sheet doesn't lower them and doesn't
        // compare the address with the account's own.
        QCOMPARE(lastArguments("mail_alias_save").value("address").toString(), QString("ANA@Exemplo.com.br"));
        QVERIFY(sheet->property("visible").toBool());
        QCOMPARE(textOf(w, "aliasAddress"), QString("ANA@Exemplo.com.br"));
        save("alias-sheet-own-address");

        find(w, "aliasAddress")->setProperty("text", "  Suporte@Exemplo.com.br ");
        // The answer carries the cleaned address while the sheet sends the raw one. The row found
        // below is named after the cleaned form, so the list shows what the engine kept.
        scripted::script("mail_alias_save", scripted::answer("[" + suporte + "," + vendas + "]"));
        click(w, find(w, "aliasSave"));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(lastArguments("mail_alias_save").value("address").toString(),
                 QString("  Suporte@Exemplo.com.br "));
        QTRY_VERIFY(find(w, "aliasRow_suporte@exemplo.com.br"));

        // Each alias row has an edit button of the same name, so it is searched for within the row
        // of vendas.
        auto* edit = qobject_cast<QQuickItem*>(findIn(find(w, "aliasRow_vendas@exemplo.com.br"), "aliasEdit"));
        QVERIFY(edit);
        QMetaObject::invokeMethod(edit, "clicked");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(textOf(w, "aliasAddress"), QString("vendas@exemplo.com.br"));
        QCOMPARE(textOf(w, "aliasName"), QString("Vendas"));
        // The sheet was refused earlier in this test, and that error mustn't carry over to a new
        // opening.
        QVERIFY(!find(w, "aliasError"));
        find(w, "aliasAddress")->setProperty("text", "comercial@exemplo.com.br");
        scripted::script("mail_alias_save",
                         scripted::answer("[" + comercial + "," + suporte + "," + vendas + "]"));
        click(w, find(w, "aliasSave"));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        const QJsonObject saved = lastArguments("mail_alias_save");
        QCOMPARE(saved.value("address").toString(), QString("comercial@exemplo.com.br"));
        QCOMPARE(saved.value("name").toString(), QString("Vendas"));
        // Changing the address is a single save with no delete behind it, so the old alias stays
        // until the user removes it.
        QCOMPARE(count("mail_alias_delete"), 0);
        QTRY_VERIFY(find(w, "aliasRow_comercial@exemplo.com.br"));
        QVERIFY(find(w, "aliasRow_vendas@exemplo.com.br"));
        QVERIFY(find(w, "aliasRow_suporte@exemplo.com.br"));
    }

    // A name longer than the engine takes: the refusal leaves the sheet open with what was typed
    // and adds no message.
    void aTemplateNameTooLongKeepsTheSheetOpen() {
        start(threeAccounts());
        scripted::always("mail_templates", scripted::answer("[]"));
        h->model->loadIdentities();
        QTRY_COMPARE(h->model->templates().size(), size_t(0));
        QQuickWindow* w = show("MailSettings { anchors.fill: parent }", 640, 560);
        QObject* sheet = w->findChild<QObject*>("templateSheet");
        // The object that does the saving reports its result with a signal. A refusal changes
        // nothing visible on this sheet, so that signal is the only thing to wait for.
        QObject* state = w->findChild<QObject*>("templatesState");
        QVERIFY(sheet && state);
        QMetaObject::invokeMethod(find(w, "templateAdd"), "clicked");
        QTRY_VERIFY(find(w, "templateName"));
        // The name has 81 characters, but the scripted failure is what refuses it. The point is
        // that the sheet sends the name whole and doesn't shorten or block it.
        const QString name(81, u'n');
        find(w, "templateName")->setProperty("text", name);
        find(w, "templateBody")->setProperty("text", "Oi {nome},\nobrigado!");
        QTRY_VERIFY(find(w, "templateSave")->isEnabled());
        auto* content = sheet->property("contentItem").value<QQuickItem*>();
        const QStringList before = visibleTexts(content);
        // The signal is named as text because the object is only known as a plain QObject here.
        // The spy has to exist before the click, or the answer could be missed.
        QSignalSpy answered(state, SIGNAL(saved(bool)));
        scripted::script("mail_template_save", scripted::commandFailure("invalid_template"));
        click(w, find(w, "templateSave"));
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.at(0).at(0).toBool(), false);
        QCOMPARE(lastArguments("mail_template_save").value("name").toString(), name);
        QTest::qWait(50);
        QVERIFY(sheet->property("visible").toBool());
        // Compares all visible texts of the sheet with those taken before the save. A message
        // added anywhere in it would lengthen the list, so the test needn't know what such a
        // message would be called.
        QCOMPARE(visibleTexts(content), before);
        QCOMPARE(textOf(w, "templateName"), name);
        QCOMPARE(textOf(w, "templateBody"), QString("Oi {nome},\nobrigado!"));
        QVERIFY(h->model->templates().empty());
        save("template-sheet-name-too-long");
    }

    // The general tab with nothing stored follows the system; each choice is stored and shown at
    // once, its footer included, even when the colours stay as they were.
    void appearanceChoicesAndTheWindowDefaults() {
        start(snapshotJson({}, {}));
        // The fixture stored "light" when it set up the appearance. Removing the key gives the
        // state of a first start.
        h->defaults->remove("appearance");
        const QString systemFooter =
            "Segue o sistema: muda sozinho entre claro e escuro, conforme as configurações da área de "
            "trabalho. No escuro, os e-mails com layout próprio continuam claros, como o remetente desenhou.";
        const QString lightFooter = "Sempre claro, qualquer que seja o ajuste do sistema.";
        const QString darkFooter = "Sempre escuro. Os e-mails com layout próprio continuam claros, como o "
                                   "remetente desenhou; os de texto simples acompanham o tema.";
        QQuickWindow* w = show("GeneralSettings { objectName: \"generalPane\"; anchors.fill: parent }", 640, 420);
        // An option that can't be found counts as not selected, so the test waits for one to
        // appear before it relies on a negative answer.
        const auto selected = [&](const char* option) {
            QQuickItem* item = find(w, QString("appearance_") + option);
            return item && item->property("selected").toBool();
        };
        QTRY_VERIFY(find(w, "appearance_system"));
        QVERIFY(selected("system"));
        QVERIFY(!selected("light") && !selected("dark"));
        QCOMPARE(footerOf(w, "appearanceSection"), systemFooter);
        // Showing the tab mustn't store the default it displays. If it did, a user who never chose
        // would be fixed to today's value.
        QVERIFY(!h->defaults->contains("appearance"));
        // The previews draw this desktop's window: a title bar across the top, closed at its right end.
        QList<QQuickItem*> bars;
        // Calls itself, which a lambda held in auto can't do by name, hence std::function. Unlike
        // findIn it collects every match, hidden ones included, since each preview draws a bar of
        // its own.
        const std::function<void(QQuickItem*)> gather = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("thumbnailTitleBar"))
                bars << item;
            for (QQuickItem* child : item->childItems())
                gather(child);
        };
        gather(w->contentItem());
        QVERIFY(bars.size() >= 4); // light, dark, and the two halves of "Automático" at least
        for (QQuickItem* bar : bars) {
            QCOMPARE(bar->y(), 0.0);
            QCOMPARE(bar->width(), bar->parentItem()->width());
            QQuickItem* close = nullptr;
            for (QQuickItem* row : bar->childItems())
                for (QQuickItem* mark : row->childItems())
                    if (mark->objectName() == QLatin1String("thumbnailClose"))
                        close = mark;
            QVERIFY(close);
            // Maps the right edge of the close mark into the bar and asks for it to be within 8 of
            // the bar's end: in a bar 100 wide the edge has to lie beyond 92.
            QVERIFY(close->mapToItem(bar, QPointF(close->width(), 0)).x() > bar->width() - 8);
        }
        save("general-defaults");

        click(w, find(w, "appearance_dark"));
        QTRY_COMPARE(h->defaults->value("appearance").toString(), QString("dark"));
        QVERIFY(Appearance::instance()->dark());
        QTRY_COMPARE(footerOf(w, "appearanceSection"), darkFooter);
        QVERIFY(selected("dark") && !selected("system"));
        save("general-dark");

        // "Automático" takes the application's own appearance away: the system's (light) again.
        click(w, find(w, "appearance_system"));
        QTRY_COMPARE(h->defaults->value("appearance").toString(), QString("system"));
        QVERIFY(!Appearance::instance()->dark());
        QTRY_COMPARE(footerOf(w, "appearanceSection"), systemFooter);

        // "Claro" while the system is light changes no colour; the footer and the mark still follow.
        click(w, find(w, "appearance_light"));
        QTRY_COMPARE(h->defaults->value("appearance").toString(), QString("light"));
        QTRY_COMPARE(footerOf(w, "appearanceSection"), lightFooter);
        QVERIFY(selected("light") && !selected("system"));

        // By keyboard: Tab reaches the miniatures one by one, Space or Return chooses.
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Starts at the first option and goes on by Tab alone: two steps lead to dark, and one
        // step back from there to light, so the order is system, light, dark. Space is tried on
        // one and Return on the other.
        find(w, "appearance_system")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_Tab);
        QTest::keyClick(w, Qt::Key_Tab);
        QTRY_VERIFY(find(w, "appearance_dark")->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_Space);
        QTRY_COMPARE(h->defaults->value("appearance").toString(), QString("dark"));
        QTest::keyClick(w, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(find(w, "appearance_light")->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_Return);
        QTRY_COMPARE(h->defaults->value("appearance").toString(), QString("light"));
        QVERIFY(selected("light"));

        // Back to "Automático" on a dark desktop.
        Appearance::setSystemDark(true);
        click(w, find(w, "appearance_system"));
        QTRY_VERIFY(Appearance::instance()->dark());
        QCOMPARE(h->defaults->value("appearance").toString(), QString("system"));
        QTRY_COMPARE(footerOf(w, "appearanceSection"), systemFooter);
        // The system's darkness is static and would outlast this window. It is put back before the
        // next one is built, so the window tab is pictured in light.
        Appearance::setSystemDark(false);
        Appearance::instance()->setChoice("light");

        QQuickWindow* win = show("WindowSettings { anchors.fill: parent }", 640, 420);
        QTRY_VERIFY(find(win, "keepRunningBox"));
        QCOMPARE(shownChoice(win, "keepRunning"), QString("Continuar na bandeja do sistema"));
        QCOMPARE(find(win, "menuBar")->property("text").toString(),
                 QString("Mostrar o ícone na bandeja do sistema"));
        QVERIFY(find(win, "menuBar")->property("checked").toBool());
        // As with the appearance, the tab shows its defaults without writing them.
        QVERIFY(!h->defaults->contains("keepRunning"));
        QVERIFY(!h->defaults->contains("menuBar"));
        save("window-defaults");
    }

    // The mail tab with no stored keys, then the account photo toggles: shown only for "Fotos",
    // their values kept while hidden, the Gravatar one greyed while automatic photos are off.
    void mailTabDefaultsAndTheAccountPhotoToggles() {
        start(threeAccounts());
        const QString logoFooter =
            "O logo identifica o provedor e o ponto colorido diferencia suas contas. Sem logo disponível, "
            "aparecem as iniciais. Os logos ficam no app e funcionam sem internet. Suas fotos escolhidas "
            "continuam salvas.";
        const QString photosFooter =
            "Usa os Contatos, incluindo seu cartão pessoal, depois o Gravatar e o logo da empresa. Uma foto "
            "escolhida por você sempre tem prioridade. Para escolher, clique no avatar nos Ajustes da conta ou "
            "abra o menu da conta na lateral.";
        QQuickWindow* w = show("MailSettings { anchors.fill: parent }", 640, 560);
        QTRY_VERIFY(find(w, "sendDelay"));
        QCOMPARE(h->model->sendDelay(), 10);
        QCOMPARE(find(w, "sendDelay")->property("currentText").toString(), QString("10 segundos"));
        QCOMPARE(shownChoice(w, "editorChoice"), QString("Visual"));
        QCOMPARE(find(w, "snoozeSync")->property("checked").toBool(), false);
        QCOMPARE(shownChoice(w, "avatarChoice"), QString("Logo do provedor"));
        QVERIFY(!find(w, "accountPhotos"));
        QVERIFY(!find(w, "accountGravatar"));
        QCOMPARE(footerOf(w, "avatarSection"), logoFooter);
        QCOMPARE(find(w, "contactPhotos")->property("text").toString(), QString("Fotos dos Contatos"));
        QVERIFY(find(w, "contactPhotos")->property("checked").toBool());
        QVERIFY(find(w, "brandIcons")->property("checked").toBool());
        QVERIFY(!find(w, "senderGravatar")->property("checked").toBool());
        QCOMPARE(shownChoice(w, "imagesChoice"), QString("Mostrar, sem rastreadores"));

        choose(w, "avatarChoice", 1);
        QTRY_VERIFY(find(w, "accountPhotos"));
        // The default passed to flag() is the opposite of the expected value, so a missing key
        // would give true and fail. The check proves that false was really stored.
        QCOMPARE(h->defaults->flag("accounts.avatars.provider", true), false);
        QCOMPARE(shownChoice(w, "avatarChoice"), QString("Fotos"));
        QVERIFY(find(w, "accountPhotos")->property("checked").toBool());
        QVERIFY(find(w, "accountGravatar")->property("checked").toBool());
        QVERIFY(find(w, "accountGravatar")->isEnabled());
        QCOMPARE(footerOf(w, "avatarSection"), photosFooter);

        // The toggle stands further down than the window shows, and the click that follows uses
        // window coordinates, so it has to be scrolled into view first.
        bringIntoView(w, "mailSettings", find(w, "accountPhotos"));
        QTest::qWait(50);
        click(w, find(w, "accountPhotos"));
        QTRY_COMPARE(h->defaults->flag("photos.accounts.automatic", true), false);
        QTRY_VERIFY(!find(w, "accountGravatar")->isEnabled());
        // Greyed isn't the same as off: the Gravatar toggle keeps its mark, and nothing is stored
        // for it, because only the automatic photos were switched.
        QVERIFY(find(w, "accountGravatar")->property("checked").toBool());
        QVERIFY(!h->defaults->contains("photos.accounts.gravatar"));
        save("mail-account-photos-greyed");

        // Going to the logos and back must leave the hidden toggles as they were: automatic photos
        // still off, and still no stored value for Gravatar.
        choose(w, "avatarChoice", 0);
        QTRY_VERIFY(!find(w, "accountPhotos"));
        QVERIFY(!find(w, "accountGravatar"));
        QCOMPARE(footerOf(w, "avatarSection"), logoFooter);
        QCOMPARE(h->defaults->flag("photos.accounts.automatic", true), false);
        QVERIFY(!h->defaults->contains("photos.accounts.gravatar"));
        choose(w, "avatarChoice", 1);
        QTRY_VERIFY(find(w, "accountPhotos"));
        QVERIFY(!find(w, "accountPhotos")->property("checked").toBool());
        QVERIFY(!find(w, "accountGravatar")->isEnabled());
    }

    // The notification tab with no stored keys; turns as system notifications hide the card's
    // duration and keep it; "Não notificar" takes away every pending turn reminder and nothing else.
    void notificationTabDefaultsAndChoices() {
        start(snapshotJson({accountJson("acc1", "imap", "Trabalho")}, {}));
        scripted::always("mail_signin_prefs", scripted::answer(R"({"copy":false,"archive":true})"));
        // The delivery time is a day ahead of the harness's clock, so these requests stay pending
        // for the whole test.
        const auto later = [&](const QString& id, QVariantMap info) {
            NotificationRequest r;
            r.identifier = id;
            r.userInfo = info;
            r.at = h->clock.now().addDays(1);
            h->notifications.add(r);
        };
        // Clears what the start itself may have left, so the final list can be compared exactly.
        h->notifications.kept.clear();
        // Two turn reminders and one snooze. All three mention a conversation of the same account,
        // so only the beginning of the identifier tells which ones have to go.
        later("your-turn.reminder.acc1:t1", {{"conversation", "acc1:t1"}, {"message", "m1"}});
        later("your-turn.reminder.acc1:t2", {{"conversation", "acc1:t2"}, {"message", "m2"}});
        later("later.snooze.acc1:t1.1", {});
        QQuickWindow* w = show("NotifySettings { anchors.fill: parent }", 640, 700);
        QTRY_VERIFY(find(w, "signInSection"));
        QCOMPARE(shownChoice(w, "notifyChoice"), QString("Só as de Sua vez"));
        QCOMPARE(shownChoice(w, "turnPresentation"), QString("Cartão no topo da tela"));
        QCOMPARE(shownChoice(w, "turnDuration"), QString("Até eu dispensar"));
        QVERIFY(find(w, "dockBadge")->property("checked").toBool());
        QCOMPARE(shownChoice(w, "codePresentation"), QString("Cartão no topo da tela"));
        QVERIFY(!find(w, "copyCode")->property("checked").toBool());
        QVERIFY(find(w, "archiveCode")->property("checked").toBool());
        save("notify-defaults");

        // Changed from its default first, so that the value found after the row was hidden and
        // shown again can't be mistaken for the default.
        h->defaults->setValue("yourTurn.cardDuration", "minute1");
        QTRY_COMPARE(shownChoice(w, "turnDuration"), QString("1 minuto"));
        choose(w, "turnPresentation", 1);
        QTRY_VERIFY(!find(w, "turnDuration"));
        QCOMPARE(shownChoice(w, "turnPresentation"), QString("Notificação do sistema"));
        QCOMPARE(h->defaults->value("yourTurn.presentation").toString(), QString("system"));
        QCOMPARE(h->defaults->value("yourTurn.cardDuration").toString(), QString("minute1"));
        save("notify-system");

        choose(w, "notifyChoice", 2);
        QTRY_COMPARE(h->defaults->value("notify").toString(), QString("off"));
        QStringList pending;
        for (const auto& r : h->notifications.pending())
            pending << r.identifier;
        // An exact comparison: both reminders are gone and the snooze is left. A check for the
        // reminders alone wouldn't notice if everything had been cleared.
        QCOMPARE(pending, QStringList{"later.snooze.acc1:t1.1"});
        choose(w, "turnPresentation", 0);
        QTRY_COMPARE(shownChoice(w, "turnDuration"), QString("1 minuto"));
    }

    // The choices kept on this computer work without an engine, while the sign-in section needs
    // its preferences and stays away. The pause before the absence checks gives a late section
    // time to appear, since an absence tested at once would prove little.
    void notificationTabWithoutAnEngineShowsItsFirstSectionOnly() {
        startWithoutEngine();
        QQuickWindow* w = show("NotifySettings { anchors.fill: parent }", 640, 700);
        QTRY_VERIFY(find(w, "notifyChoice"));
        QVERIFY(find(w, "turnPresentation"));
        QVERIFY(find(w, "dockBadge"));
        QTest::qWait(100);
        QVERIFY(!find(w, "signInSection"));
        QVERIFY(!find(w, "codePresentation"));
        save("notify-no-engine");
    }

    // The settings window is 640 wide on every tab and at least 420 high; going through every tab
    // and back writes no stored preference and changes no value of the model.
    void settingsWindowKeepsItsSizeAndEverySetting() {
        start(threeAccounts());
        // Values other than the defaults, where a view that wrote its default back on opening
        // would be noticed.
        const QList<QPair<QString, QVariant>> stored{{"appearance", "dark"},
                                                     {"notify", "all"},
                                                     {"yourTurn.presentation", "system"},
                                                     {"yourTurn.cardDuration", "minute1"},
                                                     {"signin.presentation", "system"},
                                                     {"dock.badge", false},
                                                     {"mail.images", false},
                                                     {"compose.visual", false},
                                                     {"photos.brands", false},
                                                     {"photos.senders.gravatar", true},
                                                     {"accounts.avatars.provider", false},
                                                     {"keepRunning", false},
                                                     {"menuBar", false}};
        for (const auto& [key, value] : stored)
            h->defaults->setValue(key, value);
        const int delay = h->model->sendDelay();
        const bool snooze = h->model->snoozeSync();
        // The spy is made after the values are stored, so it records only what the window writes.
        QSignalSpy written(h->defaults.get(), &UserDefaults::changed);

        window.reset();
        // Loads the application's own settings window and not a body in the test's host, because
        // the size limits under test belong to that window.
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Corvella/SettingsWindow.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QQuickWindow* w = window.get();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->width(), 640);
        QCOMPARE(w->minimumWidth(), 640);
        QCOMPARE(w->maximumWidth(), 640);
        QCOMPARE(w->minimumHeight(), 420);
        QVERIFY(w->maximumHeight() > 420);
        QVERIFY(w->height() >= 420);
        QQuickItem* panes = find(w, "settingsPanes");
        QVERIFY(panes);
        QCOMPARE(find(w, "settingsTabs")->property("currentIndex").toInt(), 0);
        QList<int> order;
        // Goes up through tabs 0 to 8 and then down from 7 to 0, so the tabs before the last are
        // also visited a second time, when their pane has already been loaded.
        for (int i = 0; i < 9; ++i)
            order << i;
        for (int i = 7; i >= 0; --i)
            order << i;
        for (int i : order) {
            click(w, find(w, QString("settingsTab%1").arg(i)));
            QTRY_COMPARE(panes->property("currentIndex").toInt(), i);
            // Relies on the panes standing in the same order as the tabs. An index past the end
            // gives null here, which the check below catches. The pane inside the loader may be
            // made later, so it is waited for.
            QQuickItem* loader = panes->childItems().value(i);
            QVERIFY(loader);
            QTRY_VERIFY(loader->property("item").value<QQuickItem*>());
            QCOMPARE(loader->width(), 640.0);
            QCOMPARE(w->width(), 640);
        }
        QTest::qWait(100);
        // Gathers the names of the changed keys and not just their number, so that a failure says
        // which setting was written.
        QStringList keys;
        for (const auto& call : written)
            keys << call.at(0).toString();
        QCOMPARE(keys, QStringList());
        // Compared as text, because a stored value may come back in another type than it went in,
        // while false reads "false" either way.
        for (const auto& [key, value] : stored)
            QCOMPARE(h->defaults->value(key).toString(), value.toString());
        QCOMPARE(h->model->sendDelay(), delay);
        QCOMPARE(h->model->snoozeSync(), snooze);
        for (const char* change : {"mail_set_send_delay", "mail_set_snooze_sync", "mail_set_signin_pref"})
            QCOMPARE(count(change), 0);
    }

    // The help links look as they are: live in the accent colour where the help menu offers them,
    // greyed where it does not, by the one rule both ask.
    void theSupportTabsLinksLookAsTheHelpMenuOffersThem() {
        start(threeAccounts());
        for (const bool set : {false, true}) {
            // The variables are in place before the window is built, and each round builds a new
            // one, so the links start out in the state under test.
            qputenv("CORVELLA_HELP_URL", set ? "https://corvella.example/pt-BR/support" : "");
            qputenv("CORVELLA_SUPPORT_ADDRESS", set ? "ajuda@corvella.example" : "");
            QQuickWindow* w = show("SupportSettings { anchors.fill: parent }", 640, 560);
            QVERIFY(w);
            for (const char* name : {"contactLink", "helpLink"}) {
                QQuickItem* link = find(w, name);
                QVERIFY(link);
                QCOMPARE(link->isEnabled(), set);
                // Both enabled state and colour are checked, since a link could be disabled and
                // still be drawn in the accent colour.
                const QColor wanted = set ? Appearance::instance()->property("accent").value<QColor>()
                                          : Appearance::instance()->property("secondary").value<QColor>();
                QCOMPARE(paletteColour(link, "windowText"), wanted);
            }
            save(set ? "support-links-offered" : "support-links-not-offered");
        }
        // The environment belongs to the whole process, so the variables are removed to keep them
        // from the tests that follow.
        qunsetenv("CORVELLA_HELP_URL");
        qunsetenv("CORVELLA_SUPPORT_ADDRESS");
    }

    void everySettingsTabRenders() {
        start(threeAccounts());
        for (bool isDark : {false, true}) {
            dark(isDark);
            QQuickWindow* w =
                show("SettingsView { objectName: \"settingsView\"; anchors.fill: parent }", 640, 560);
            QQuickItem* tabs = find(w, "settingsTabs");
            QVERIFY(tabs);
            QCOMPARE(tabs->property("currentIndex").toInt(), 0);
            for (int i = 0; i < 9; ++i) {
                // In the dark only tabs 0 and 2 are drawn, which gives nine light pictures and two
                // dark ones. File names count from 1, so tab 2 is saved as tab-3-dark.
                if (isDark && i != 0 && i != 2)
                    continue;
                tabs->setProperty("currentIndex", i);
                QTest::qWait(100);
                save(QString("tab-%1-%2").arg(i + 1).arg(isDark ? "dark" : "light"));
                if (i != 2)
                    continue;
                // The controls draw with the appearance's colours, not the style's light ones.
                QQuickItem* picker = find(w, "sendDelay");
                QVERIFY(picker);
                // Compares the palette each control really has with the one the appearance
                // defines, role by role. One control is the tab bar and the other lies within a
                // pane, so both levels of the window are covered.
                for (QQuickItem* control : {tabs, picker})
                    for (const auto& [role, name] : {std::pair{QPalette::Button, "button"},
                                                     std::pair{QPalette::Window, "window"},
                                                     std::pair{QPalette::ButtonText, "buttonText"}})
                        QCOMPARE(paletteColour(control, name), Appearance::palette(isDark).color(role));
            }
        }
        // A change of the appearance while the window is open reaches its controls at once.
        QQuickItem* tabs = find(window.get(), "settingsTabs");
        // The last round left a dark window open. The change to light is compared without a wait,
        // so it has to reach the controls within the same call.
        dark(false);
        QCOMPARE(paletteColour(tabs, "button"), Appearance::palette(false).color(QPalette::Button));
    }
};

// The application object is created before the test object and so outlives it, which the windows
// and the QML engine need. The result of the run becomes the exit code, 0 when nothing failed.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SettingsViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SettingsViewsTest.moc"
