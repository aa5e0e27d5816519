// The connection views under a virtual display, over the scripted engine: the welcome view and its
// grid, the sheet's routing and heights, the bar's Escape, the waiting line following the engine's
// phases, the swatches, the metrics choice and the failures the engine answers. Each state is also
// grabbed to a PNG under the build folder's screens/ for a look.

#include "accounts/ConnectOperations.h"
#include "accounts/ConnectStates.h"
#include "components/Appearance.h"
#include "shell/ModelTypes.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace account_views {

namespace {

// Stands in for the model's connect operations: records each call and answers with `answer`.
class RecordingConnect : public ConnectOperations {
public:
    // One string per call, in order: "connect" or the command name, then the compact JSON, with "
    // new" at the end for a new connection. A cancel is just "cancel".
    QStringList calls;
    // Given to each `done` callback. A string ends up as the form's error line, so a test sets it
    // before it connects.
    std::optional<QString> answer;
    void connect(const PasswordRequest& request, ConnectDone done) override {
        calls << "connect " +
                     QString::fromUtf8(QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact));
        // The answer arrives before `connect` returns, so no waiting state lasts with this class.
        // Tests of the waiting line use held replies of the scripted engine instead.
        done(answer);
    }
    void runConnect(const QString& command, const QJsonObject& arguments, std::optional<Provider>,
                    bool newConnection, ConnectDone done) override {
        calls << command + " " + QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)) +
                     (newConnection ? " new" : "");
        done(answer);
    }
    void cancelConnect() override { calls << "cancel"; }
};

// Depth-first search that returns the first match. An item's visibility in Qt Quick includes its
// parents', so null means "not shown", and tests use `!find(...)` to check that something is
// hidden.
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

// Gathers names in the order of the item tree with the prefix cut off: "tile_zoho" gives "zoho"
// for the prefix "tile_". A hidden item ends the descent into its branch.
void collect(QQuickItem* item, const QString& prefix, QStringList& names) {
    if (!item || !item->isVisible())
        return;
    if (item->objectName().startsWith(prefix))
        names << item->objectName().mid(prefix.size());
    for (QQuickItem* child : item->childItems())
        collect(child, prefix, names);
}

void click(QQuickWindow* w, QQuickItem* item) {
    // On a null item QVERIFY records the failure and returns from this helper, not from the test
    // that called it.
    QVERIFY(item);
    // The mouse event takes window coordinates while the item knows its own, so the centre is
    // mapped through the scene. An item scrolled out of the window would not be hit.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w, Qt::LeftButton, {}, centre.toPoint());
}

// Key presses into whichever item has the focus.
void keys(QQuickWindow* w, const QString& text) {
    // A character outside Latin-1 becomes 0 here, so the text passed in has to stay plain;
    // accented text is set through properties instead.
    for (QChar c : text)
        QTest::keyClick(w, c.toLatin1());
}

// Adds to what the field holds instead of replacing it, since it gives the field the focus and
// presses keys at the cursor.
void type(QQuickWindow* w, QQuickItem* field, const QString& text) {
    QVERIFY(field);
    field->forceActiveFocus();
    keys(w, text);
}

// Answers for the first call of that command; later ones are not looked at. An empty object means
// it was not called, so a compare against a nonempty value then fails.
QJsonObject argumentsOf(const std::string& command) {
    for (const auto& c : scripted::calls())
        if (c.command == command)
            return QJsonDocument::fromJson(QByteArray::fromStdString(c.args)).object();
    return {};
}

int count(const std::string& command) {
    int n = 0;
    for (const auto& c : scripted::commands())
        n += c == command;
    return n;
}

// A status reply is a full snapshot with the phase set on top. With the default list it carries no
// accounts, which suits polls made during a first connection.
std::string statusWithPhase(const char* phase, std::vector<nlohmann::json> accounts = {}) {
    auto s = snapshotJson(std::move(accounts), {});
    s["phase"] = phase;
    return s.dump();
}

} // namespace

class ViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    std::unique_ptr<QQmlEngine> engine;
    // Declared after `engine` so that it is destroyed first: QML objects must not outlive the
    // engine that created them.
    std::unique_ptr<QQuickWindow> window;
    // Shared by the test functions, and nothing clears its calls. A second test that installs it
    // would have to empty the list before counting.
    RecordingConnect recording;

    // The order matters: the script is emptied before the harness exists, the model is published
    // before any QML can ask for it, and the start replies are queued before the model starts. The
    // light appearance is pinned so that colours and pictures do not depend on the machine.
    void start(nlohmann::json snapshot = snapshotJson({}, {})) {
        scripted::reset();
        ConnectOperations::setOverride(nullptr);
        h = std::make_unique<Harness>();
        AppModelType::setInstance(h->model.get());
        Appearance::setDefaults(h->defaults.get());
        Appearance::setSystemDark(false);
        Appearance::instance()->setChoice("light");
        h->scriptStart(snapshot);
        h->startAndWait();
        // QML singletons belong to an engine, so a fresh one for each start keeps them from
        // holding on to the previous harness's model.
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

    // Wraps the body in a 900 by 820 window. The URL given with the source is just the name used
    // in error messages and the base for relative paths.
    QQuickWindow* show(const QByteArray& body) {
        QQmlComponent component(engine.get());
        component.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
            "ApplicationWindow { width: 900; height: 820; visible: true; color: Appearance.background\n" +
                body + "\n}",
            QUrl(QStringLiteral("qrc:/tests/Host.qml")));
        // The new window is created before the old one is deleted. Pointers to items of an earlier
        // window, and to the window itself, are dead after this line.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            qWarning() << component.errorString();
        // QVERIFY expands to a bare `return;`, which does not compile in a function that returns a
        // pointer. The lambda gives it a void function to leave; `show` itself goes on.
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }();
        // Shortcuts (Return, Escape) answer only in the window that has the focus.
        window->requestActivate();
        [&] {
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
        }();
        return window.get();
    }

    // A sheet opened on a target.
    QQuickWindow* sheet(const QString& target) {
        // The target is pasted into QML source as a string literal, so it must not contain quotes
        // or backslashes.
        QQuickWindow* w = show("ConnectSheet { objectName: \"testSheet\"; target: \"" + target.toUtf8() +
                               "\"; visible: true }");
        // The callers find the sheet's page and fail on its absence.
        (void)QTest::qWaitFor([&] { return find(w, "sheetPage") != nullptr; });
        // Runs the event loop a little longer after the page appears, before callers click or read
        // sizes.
        QTest::qWait(50);
        return w;
    }

    // Looks through the object tree, not the visible items, so the sheet is still found after it
    // closes and its `visible` can be checked.
    QObject* sheetObject() { return window->findChild<QObject*>("testSheet"); }
    int sheetHeight() { return sheetObject()->property("height").toInt(); }
    // Null until the sheet has loaded that form, which is why tests wait on it with QTRY_VERIFY
    // after a click. Unlike `find`, it does not ask whether the form is visible.
    QObject* form(const char* name = "passwordForm") { return window->findChild<QObject*>(name); }
    // The label tells the two actions apart: "Voltar" returns to the chooser, "Cancelar" leaves
    // the sheet. The bar has to be showing, as the result of `find` is used directly.
    QString leading() { return find(window.get(), "barLeading")->property("text").toString(); }

    void save(const QString& name) {
        QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
        // The pause gives running transitions time to finish, so the picture shows the settled
        // state. Tests that hold engine replies stay in their phase meanwhile.
        QTest::qWait(250);
        QVERIFY(window->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/") + name + ".png"));
    }

private slots:
    // QtTest runs this after each test function and each data row, failed or not. The window goes
    // first, then its engine, then the harness whose model the QML was using.
    void cleanup() {
        ConnectOperations::setOverride(nullptr);
        window.reset();
        engine.reset();
        h.reset();
    }

    void welcomeOffersTheGridAndOpensTheImapForm() {
        start();
        QQuickWindow* w = show("WelcomeView { anchors.fill: parent }");
        QStringList tiles;
        collect(w->contentItem(), "tile_", tiles);
        QCOMPARE(tiles,
                 QStringList({"gmail_password", "outlook", "icloud", "yahoo", "fastmail", "zoho", "imap"}));
        // `y` is relative to the parent, so it can be compared just between tiles of one parent.
        // The second half accepts an IMAP tile laid out in a container of its own.
        QVERIFY(find(w, "tile_imap")->y() > find(w, "tile_gmail_password")->y() ||
                find(w, "tile_imap")->parentItem() != find(w, "tile_gmail_password")->parentItem());
        save("welcome-light");
        // Controls take the palette of the appearance their window opened in.
        Appearance::instance()->setChoice("dark");
        show("WelcomeView { anchors.fill: parent }");
        save("welcome-dark");
        Appearance::instance()->setChoice("light");
        w = show("WelcomeView { anchors.fill: parent }");

        click(w, find(w, "tile_imap"));
        QTRY_VERIFY(form());
        // A tile on the welcome view leads straight to the form. With no chooser behind it there
        // is nothing to go back to, so the bar offers "Cancelar".
        QVERIFY(!find(w, "providerChooser"));
        QCOMPARE(form()->property("provider").toString(), QString("imap"));
        QCOMPARE(leading(), QString("Cancelar"));
        QCOMPARE(w->findChild<QObject*>("sheetState")->property("sheetHeight").toInt(), 680);
        save("welcome-imap-form");
    }

    void gridReportsEveryClick() {
        start();
        QQuickWindow* w = show("ProviderGrid { id: g; objectName: \"grid\"; property var chosen: []\n"
                               "onChoose: p => chosen = chosen.concat([p]) }");
        // The same tile is clicked twice and both clicks have to arrive: a grid that reported just
        // changes of choice would give a list of one.
        click(w, find(w, "tile_zoho"));
        click(w, find(w, "tile_zoho"));
        QTRY_COMPARE(w->findChild<QObject*>("grid")->property("chosen").toStringList(),
                     QStringList({"zoho", "zoho"}));
    }

    void chooserRoutesToTheFormAndBack() {
        start();
        QQuickWindow* w = sheet("choose");
        QVERIFY(find(w, "providerChooser"));
        save("sheet-chooser");
        // The chooser's height is measured, not fixed here. It is what the sheet has to return to
        // after having grown to 680 for the form.
        const int chooserHeight = sheetHeight();
        click(w, find(w, "tile_zoho"));
        QTRY_VERIFY(form());
        QCOMPARE(form()->property("provider").toString(), QString("zoho"));
        QTRY_COMPARE(sheetHeight(), 680);
        QCOMPARE(leading(), QString("Voltar"));
        type(w, find(w, "addressField"), "ana@zohomail.eu");
        // The region follows the domain being typed: "zohomail.eu" selects "zoho.eu" without a
        // touch on the list.
        QCOMPARE(find(w, "zohoRegion")->property("currentText").toString(), QString("zoho.eu"));
        QCOMPARE(find(w, "zohoType")->property("currentIndex").toInt(), 0);
        save("form-zoho");
        click(w, find(w, "barLeading"));
        QTRY_VERIFY(find(w, "providerChooser"));
        QTRY_COMPARE(sheetHeight(), chooserHeight);
    }

    void targetsChooseTheirForms_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("page"); // the form object, or the chooser
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("height");
        QTest::newRow("outlook") << "outlook"
                                 << "browserForm"
                                 << "outlook" << 460;
        QTest::newRow("gmail password") << "gmail_password"
                                        << "passwordForm"
                                        << "gmail_password" << 700;
        QTest::newRow("icloud") << "icloud"
                                << "passwordForm"
                                << "icloud" << 580;
        QTest::newRow("reconnect found") << "reconnect:acc1"
                                         << "passwordForm"
                                         << "gmail_password" << 700;
        // The stored account has the provider "exchange", which has no form of its own, so it
        // falls to the IMAP form and that form's height, 680.
        QTest::newRow("reconnect unknown provider") << "reconnect:odd"
                                                    << "passwordForm"
                                                    << "imap" << 680;
        // An account id that is not in the snapshot leads to the chooser. The 0 is a filler: the
        // test returns before heights are compared.
        QTest::newRow("reconnect missing") << "reconnect:gone"
                                           << "providerChooser"
                                           << "" << 0;
    }
    void targetsChooseTheirForms() {
        QFETCH(QString, target);
        QFETCH(QString, page);
        QFETCH(QString, provider);
        QFETCH(int, height);
        // Both accounts are in the snapshot for each row, so a reconnect has to pick the right one
        // by its id.
        auto odd = account("odd");
        odd["provider"] = "exchange";
        odd["name"] = "Antiga";
        odd["address"] = "velha@exemplo.org";
        start(snapshotJson({account("acc1"), odd}, {}));
        QQuickWindow* w = sheet(target);
        if (page == "providerChooser") {
            QVERIFY(find(w, "providerChooser"));
            return;
        }
        QObject* f = form(page.toUtf8().constData());
        QVERIFY(f);
        QCOMPARE(f->property("provider").toString(), provider);
        QTRY_COMPARE(sheetHeight(), height);
        QCOMPARE(leading(), QString("Cancelar")); // no back action but for choose
        // A reconnect is tied to one account: the address is locked and the button says "Entrar de
        // novo". "reconnect:gone" does not get here, having returned at the chooser.
        if (target.startsWith("reconnect")) {
            QVERIFY(f->property("reconnecting").toBool());
            QVERIFY(!find(w, "addressField")->isEnabled());
            QCOMPARE(find(w, "connectButton")->property("text").toString(), QString("Entrar de novo"));
        }
        // The row's tag names the picture, with spaces turned into hyphens: "gmail password" is
        // saved as "sheet-gmail-password.png".
        save("sheet-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    }

    void imapReconnectPrefillsTheServers() {
        // Just the provider and the name are set here; the servers, port, protection and user
        // expected below come from the `account` helper's data. Changing that helper changes what
        // this test has to expect.
        auto stored = account("acc1");
        stored["provider"] = "imap";
        stored["name"] = "Casa";
        start(snapshotJson({stored}, {}));
        QQuickWindow* w = sheet("reconnect:acc1");
        QCOMPARE(find(w, "imapHost")->property("text").toString(), QString("imap.exemplo.com.br"));
        QCOMPARE(find(w, "smtpPort")->property("text").toString(), QString("587"));
        QCOMPARE(find(w, "smtpSecurity")->property("currentText").toString(), QString("STARTTLS"));
        QCOMPARE(find(w, "usernameField")->property("text").toString(), QString("eu"));
        QCOMPARE(find(w, "heroTitle")->property("text").toString(), QString("Entrar de novo em Casa"));
        save("form-imap-reconnect");
    }

    // The account goes (removed from the settings window) while its reconnect sheet is open: the
    // form still reconnects that account, so the engine can refuse it, instead of turning into a
    // new connection of the same address.
    void aReconnectKeepsItsAccountWhenTheAccountGoes() {
        auto stored = account("acc1");
        stored["provider"] = "imap";
        stored["name"] = "Casa";
        start(snapshotJson({stored}, {}));
        QQuickWindow* w = sheet("reconnect:acc1");
        QTRY_VERIFY(find(w, "passwordField"));
        scripted::script("gmail_disconnect", scripted::answer(snapshotJson({}, {}).dump()));
        bool removed = false;
        // The removal goes through the model while the sheet stays open. The callback writes to a
        // local by reference, so the test has to wait for it before going on.
        h->model->runConnect("gmail_disconnect", {{"accountId", "acc1"}}, std::nullopt, false,
                             [&](std::optional<QString>) { removed = true; });
        QTRY_VERIFY(removed);
        QCOMPARE(h->model->accountCount(), 0);

        // The model has no accounts left at this point, so the form must be working from what it
        // took when it opened, not from a fresh lookup.
        QVERIFY(form()->property("reconnecting").toBool());
        QVERIFY(!find(w, "addressField")->isEnabled());
        QCOMPARE(find(w, "connectButton")->property("text").toString(), QString("Entrar de novo"));
        scripted::script("mail_connect_password", scripted::commandFailure("wrong_account"));
        type(w, find(w, "passwordField"), "nova");
        click(w, find(w, "connectButton"));
        QTRY_VERIFY(find(w, "connectError"));
        QCOMPARE(find(w, "connectError")->property("text").toString(),
                 QString("A conta escolhida no navegador não corresponde à conta selecionada para "
                         "reconexão."));
        // The id travels inside `request`. Without it the engine would see an ordinary new
        // connection to the same address.
        QCOMPARE(argumentsOf("mail_connect_password")["request"].toObject()["expectedAccountId"].toString(),
                 QString("acc1"));
        // A refusal keeps the typed password, so the user can try again without entering it a
        // second time.
        QCOMPARE(find(w, "passwordField")->property("text").toString(), QString("nova"));
    }

    void passwordFormFillsSendsAndShowsItsStates() {
        start();
        recording.answer =
            QString("O servidor recusou o e-mail ou a senha. Confira os dois; em Gmail, iCloud, "
                    "Yahoo, Fastmail e Zoho, use uma senha de app, não a senha da conta.");
        ConnectOperations::setOverride(&recording);
        QQuickWindow* w = sheet("imap");
        save("form-imap-empty");
        // With address and password empty there is nothing to send, so the button is off; it is
        // checked again as enabled once the form is filled.
        QVERIFY(!find(w, "connectButton")->isEnabled());
        type(w, find(w, "addressField"), "alice@example.org");
        // The spaces around the password are deliberate. They have to reach the request as typed,
        // since they may be part of the password.
        type(w, find(w, "passwordField"), " s3cret ");
        type(w, find(w, "usernameField"), "alice");
        QCOMPARE(find(w, "imapHost")->property("text").toString(), QString("imap.example.org"));
        // Letters and a port past 65535 leave the port as it was.
        QQuickItem* imapPort = find(w, "imapPort");
        imapPort->forceActiveFocus();
        QTest::keyClick(w, Qt::Key_End);
        // Three backspaces from the end empty the three-digit port the form proposes, so the next
        // keys start from nothing.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(w, Qt::Key_Backspace);
        keys(w, "1143");
        QCOMPARE(form()->property("imapPort").toInt(), 1143);
        // The letter is dropped but the 9 after it is taken: 1143 becomes 11439.
        keys(w, "x9");
        QCOMPARE(form()->property("imapPort").toInt(), 11439);
        // Another 9 would make 114399, above 65535, so the key has no effect.
        keys(w, "9");
        QCOMPARE(form()->property("imapPort").toInt(), 11439);
        // Goes the other way, from property to field: the text has to follow even after the user
        // has typed in it.
        form()->setProperty("imapPort", 1143);
        QCOMPARE(imapPort->property("text").toString(), QString("1143"));
        // Choosing the protection sets its port; a typed port lasts until then.
        QMetaObject::invokeMethod(form(), "chooseSecurity", Q_ARG(QString, "starttls"));
        QCOMPARE(form()->property("smtpPort").toInt(), 587);
        form()->setProperty("smtpPort", 2525);
        QCOMPARE(find(w, "smtpPort")->property("text").toString(), QString("2525"));
        // The typed 2525 gives way to 465 here, and 465 is the port the request below must carry.
        QMetaObject::invokeMethod(form(), "chooseSecurity", Q_ARG(QString, "tls"));
        QCOMPARE(form()->property("smtpPort").toInt(), 465);
        QVERIFY(find(w, "connectButton")->isEnabled());
        save("form-imap-filled");

        // No button is clicked: Return is pressed while the focus is still in the IMAP port field,
        // so sending must work from any field the user stopped in.
        QTest::keyClick(w, Qt::Key_Return);
        QTRY_COMPARE(recording.calls.size(), 1);
        // QJsonObject writes its keys in sorted order, so the whole request can be compared as one
        // string. The label "Example" was not typed; it is proposed from the address. A new
        // connection carries no `expectedAccountId`.
        QCOMPARE(
            recording.calls[0],
            QString("connect {\"address\":\"alice@example.org\",\"color\":\"mata\",\"label\":\"Example\","
                    "\"password\":\" s3cret "
                    "\",\"provider\":\"imap\",\"server\":{\"imapHost\":\"imap.example.org\","
                    "\"imapPort\":1143,\"smtpHost\":\"smtp.example.org\",\"smtpPort\":465,\"smtpSecurity\":"
                    "\"tls\"},"
                    "\"username\":\"alice\"}"));
        QTRY_VERIFY(find(w, "connectError"));
        QCOMPARE(find(w, "connectError")->property("text").toString(), *recording.answer);
        QCOMPARE(find(w, "passwordField")->property("text").toString(), QString(" s3cret "));
        save("form-imap-error");
        // Only an address or a password edit clears the message: it may be about either. A name,
        // colour, user or server edit keeps it.
        struct Edit {
            const char* what;
            std::function<void()> apply;
            // True when the edit has to remove the message, false when the message has to stay.
            bool clears;
        };
        // The edits run in this order on one form and add up. The two that clear come last, so the
        // earlier ones all work on the message from the first refusal.
        const std::vector<Edit> edits{
            {"name", [&] { type(w, find(w, "labelField"), "x"); }, false},
            {"colour", [&] { click(w, find(w, "swatch_jambo")); }, false},
            {"user", [&] { type(w, find(w, "usernameField"), "x"); }, false},
            {"IMAP host", [&] { type(w, find(w, "imapHost"), "x"); }, false},
            {"SMTP port",
             [&] {
                 find(w, "smtpPort")->forceActiveFocus();
                 QTest::keyClick(w, Qt::Key_End);
                 keys(w, "1");
             },
             false},
            {"protection",
             [&] { QMetaObject::invokeMethod(form(), "chooseSecurity", Q_ARG(QString, "starttls")); }, false},
            {"password", [&] { type(w, find(w, "passwordField"), "x"); }, true},
            {"address", [&] { type(w, find(w, "addressField"), "x"); }, true},
        };
        for (const Edit& edit : edits) {
            // Needed for the address edit, as the password edit before it cleared the message.
            // Connecting again brings the same recorded refusal back.
            if (!find(w, "connectError")) {
                click(w, find(w, "connectButton"));
                QTRY_VERIFY2(find(w, "connectError"), edit.what);
            }
            // Counted after the possible reconnect above, so the compare below shows that the edit
            // itself sent nothing.
            const qsizetype sent = recording.calls.size();
            edit.apply();
            if (edit.clears)
                QTRY_VERIFY2(!find(w, "connectError"), edit.what);
            else
                QVERIFY2(find(w, "connectError"), edit.what);
            QCOMPARE(recording.calls.size(), sent);
        }
        // The request sent earlier was labelled "Example", yet after one key the field holds "x"
        // and not "Examplex": the proposed name gives way to a typed one.
        QCOMPARE(find(w, "labelField")->property("text").toString(), QString("x"));
        // The "1" typed after 465 had made the port 4651; choosing STARTTLS later in the list
        // replaced it with 587.
        QCOMPARE(form()->property("smtpPort").toInt(), 587);
    }

    void waitingLineFollowsTheEnginePhases() {
        start();
        QQuickWindow* w = sheet("icloud");
        save("form-icloud");
        // Holding the connect reply keeps the model busy until the test releases it, which leaves
        // room for the status polls below.
        scripted::script("mail_connect_password",
                         scripted::held(scripted::commandFailure("smtp_unreachable")));
        // Each later phase is held until the line showed the one before: a loaded machine may
        // otherwise poll past a phase before the line is looked at.
        scripted::script("gmail_status", scripted::answer(statusWithPhase("checking_imap")));
        scripted::script("gmail_status", scripted::held(scripted::answer(statusWithPhase("checking_smtp"))));
        scripted::script("gmail_status", scripted::held(scripted::answer(statusWithPhase("reading"))));
        // Answers any poll made after the three queued replies are used up, so the phase stays at
        // "reading" while the connect is still held.
        scripted::always("gmail_status", scripted::answer(statusWithPhase("reading")));
        type(w, find(w, "addressField"), "ana@icloud.com");
        type(w, find(w, "passwordField"), "abcd-efgh");
        click(w, find(w, "connectButton"));
        QTRY_VERIFY(h->model->accountBusy());
        QVERIFY(!find(w, "addressField")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(find(w, "connectWaiting")->property("text").toString(),
                                  QString("Conferindo o acesso para receber e-mails…"), 10000);
        save("form-waiting-imap");
        // A reply can be released just once a poll is waiting on it, so the test first waits for
        // the next poll to be held. Releasing it then moves the line on by one phase.
        QTRY_COMPARE(scripted::heldCount("gmail_status"), 1);
        QVERIFY(scripted::release("gmail_status"));
        QTRY_COMPARE_WITH_TIMEOUT(find(w, "connectWaiting")->property("text").toString(),
                                  QString("Recebimento confirmado. Conferindo o envio…"), 10000);
        save("form-waiting-smtp");
        QTRY_COMPARE(scripted::heldCount("gmail_status"), 1);
        QVERIFY(scripted::release("gmail_status"));
        QTRY_COMPARE_WITH_TIMEOUT(find(w, "connectWaiting")->property("text").toString(),
                                  QString("Acesso confirmado. Buscando suas mensagens…"), 10000);
        save("form-waiting-reading");
        // Escape while busy leaves the sheet open.
        QTest::keyClick(w, Qt::Key_Escape);
        // There is no login to cancel in this phase, so the sheet has to stay with its operation;
        // compare the browser form, where Escape cancels the login.
        QVERIFY(sheetObject()->property("visible").toBool());
        QVERIFY(scripted::release("mail_connect_password"));
        QTRY_VERIFY(find(w, "connectError"));
        QCOMPARE(
            find(w, "connectError")->property("text").toString(),
            QString("Não foi possível falar com o servidor de envio (SMTP). Confira o endereço, a porta e a "
                    "proteção (TLS ou STARTTLS)."));
        // After the failure the form is usable again and still holds the address, though it was
        // disabled during the wait.
        QVERIFY(!h->model->accountBusy());
        QCOMPARE(find(w, "addressField")->property("text").toString(), QString("ana@icloud.com"));
    }

    void failuresShowTheirSentenceAndKeepTheFields_data() {
        QTest::addColumn<QString>("code"); // "-": a reply that is no snapshot
        QTest::addColumn<QString>("sentence");
        QTest::newRow("busy") << "busy"
                              << "Aguarde a operação atual terminar.";
        QTest::newRow("unsupported") << "unsupported_provider"
                                     << "Este provedor ainda não conecta pelo Corvella.";
        QTest::newRow("label") << "invalid_label"
                               << "Informe um nome de até 80 caracteres e escolha uma cor.";
        QTest::newRow("storage") << "storage_failed"
                                 << "Não foi possível acessar o armazenamento local. Tente novamente.";
        QTest::newRow("no snapshot")
            << "-"
            << "Não foi possível falar com o servidor de e-mail. Verifique a internet e tente de novo.";
        // The "@gmail" ending is not part of the engine's code. It tells the test to open the
        // Gmail form, whose sentence speaks of Google and its app password.
        QTest::newRow("gmail wording")
            << "password_rejected@gmail"
            << "O Google recusou a senha de app. Confira se ela foi criada na mesma Conta "
               "Google do e-mail informado. Se precisar, crie outra e cole os 16 caracteres aqui.";
    }
    void failuresShowTheirSentenceAndKeepTheFields() {
        QFETCH(QString, code);
        QFETCH(QString, sentence);
        start();
        // The ending is read before it is removed, so "password_rejected@gmail" opens the Gmail
        // form and scripts the plain code "password_rejected".
        const bool gmail = code.endsWith("@gmail");
        code.remove("@gmail");
        // "[1]" is valid JSON but no snapshot, so the call succeeds and its content is what fails.
        // The form then shows the sentence for a server it could not reach.
        scripted::script("mail_connect_password", code == "-" ? scripted::answer("[1]")
                                                              : scripted::commandFailure(code.toStdString()));
        QQuickWindow* w = sheet(gmail ? "gmail_password" : "fastmail");
        type(w, find(w, "addressField"), "ana@exemplo.com");
        type(w, find(w, "passwordField"), "abcd efgh ijkl mnop");
        form()->setProperty("label", "Casa");
        click(w, find(w, "connectButton"));
        QTRY_VERIFY(find(w, "connectError"));
        QCOMPARE(find(w, "connectError")->property("text").toString(), sentence);
        QCOMPARE(find(w, "addressField")->property("text").toString(), QString("ana@exemplo.com"));
        QCOMPARE(find(w, "passwordField")->property("text").toString(), QString("abcd efgh ijkl mnop"));
        QCOMPARE(form()->property("label").toString(), QString("Casa"));
        QCOMPARE(h->model->accountCount(), 0);
        QVERIFY(sheetObject()->property("visible").toBool());
        // The spaces within the password are sent as typed, not taken out by the form.
        QCOMPARE(argumentsOf("mail_connect_password")["request"].toObject()["password"].toString(),
                 QString("abcd efgh ijkl mnop"));
    }

    void withoutAnEngineTheStorageSentenceShows() {
        // Repeats the setup of `start` without scripting or starting the engine, so the model
        // exists but has nothing behind it. The form still opens and accepts input; the failure
        // shows when connecting.
        scripted::reset();
        h = std::make_unique<Harness>();
        AppModelType::setInstance(h->model.get());
        Appearance::setDefaults(h->defaults.get());
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQuickWindow* w = sheet("yahoo");
        type(w, find(w, "addressField"), "ana@yahoo.com");
        type(w, find(w, "passwordField"), "x");
        click(w, find(w, "connectButton"));
        QTRY_VERIFY(find(w, "connectError"));
        QCOMPARE(find(w, "connectError")->property("text").toString(),
                 QString("Não foi possível acessar o armazenamento local. Tente novamente."));
    }

    void successClosesTheSheet() {
        start();
        auto added = account("new1");
        added["provider"] = "imap";
        // The reply to a connect is the new snapshot itself. The model takes its account list from
        // it, so the count goes from 0 to 1 with no further status call in the script.
        scripted::script("mail_connect_password", scripted::answer(snapshotJson({added}, {}).dump()));
        QQuickWindow* w = sheet("imap");
        type(w, find(w, "addressField"), "alice@example.org");
        type(w, find(w, "passwordField"), "x");
        QTest::keyClick(w, Qt::Key_Return);
        // Closing means `visible` turns false; the sheet object stays in the window and can still
        // be asked.
        QTRY_VERIFY(!sheetObject()->property("visible").toBool());
        QCOMPARE(h->model->accountCount(), 1);
    }

    void browserFormSignsInAndCancelsWhileAuthorizing() {
        start(); // Google configured, Microsoft not
        QQuickWindow* w = sheet("gmail");
        QVERIFY(!find(w, "notConfigured"));
        QVERIFY(find(w, "signInButton")->isEnabled());
        save("form-gmail-configured");

        // The login is held open so that Escape arrives while it is running. The "cancelled"
        // failure is delivered when the test releases it, as the end of the same call.
        scripted::script("gmail_connect", scripted::held(scripted::commandFailure("cancelled")));
        scripted::always("gmail_status", scripted::answer(statusWithPhase("authorizing")));
        scripted::always("gmail_cancel", scripted::answer("null"));
        click(w, find(w, "signInButton"));
        QTRY_COMPARE_WITH_TIMEOUT(
            find(w, "connectWaiting")->property("text").toString(),
            QString("Conclua o login no navegador. Estamos aguardando sua autorização…"), 3000);
        QTRY_COMPARE(leading(), QString("Cancelar"));
        // While the browser login is pending, the bar's button has to stay usable, as it is the
        // way to give the login up.
        QVERIFY(find(w, "barLeading")->isEnabled());
        save("form-gmail-authorizing");
        const QJsonObject args = argumentsOf("gmail_connect");
        QCOMPARE(args["label"].toString(), QString("Gmail"));
        // QJsonValue tells a null from a missing key, and `isNull()` is false for the latter. The
        // key therefore has to be in the arguments with the value null.
        QVERIFY(args["expectedAccountId"].isNull());
        QTest::keyClick(w, Qt::Key_Escape);
        // Escape sends the cancel but does not close the sheet: the form stays to show how the
        // login ended.
        QTRY_COMPARE(count("gmail_cancel"), 1);
        QVERIFY(sheetObject()->property("visible").toBool());
        // The status is set to idle before the login is released, so a poll that comes late does
        // not report "authorizing" again.
        scripted::always("gmail_status", scripted::answer(statusWithPhase("idle")));
        QVERIFY(scripted::release("gmail_connect"));
        QTRY_VERIFY(find(w, "connectError"));
        QCOMPARE(find(w, "connectError")->property("text").toString(),
                 QString("Login cancelado. Nenhuma nova conta foi conectada."));
        QTRY_VERIFY(find(w, "signInButton")->isEnabled());
        // Counted again at the end: the failure that follows must not send a second cancel.
        QCOMPARE(count("gmail_cancel"), 1);
    }

    void outlookUnconfiguredWarnsAndDisables() {
        start();
        QQuickWindow* w = sheet("outlook");
        QVERIFY(find(w, "notConfigured"));
        QCOMPARE(find(w, "notConfigured")->property("text").toString(),
                 QString("O login da Microsoft ainda não foi configurado nesta versão do Corvella."));
        QVERIFY(!find(w, "signInButton")->isEnabled());
        save("form-outlook-unconfigured");
    }

    void swatchesShowTheChosenColour() {
        start(snapshotJson({account("acc1")}, {})); // "mata" in use: "anil" proposed
        QQuickWindow* w = sheet("yahoo");
        // Lists the swatches marked as chosen, in the order of `accountColorNames()`. Comparing
        // whole lists shows both that the right one is marked and that the former one no longer
        // is.
        auto rings = [&] {
            QStringList on;
            for (const QString& name : accountColorNames())
                if (find(w, "swatch_" + name)->property("chosen").toBool())
                    on << name;
            return on;
        };
        QCOMPARE(rings(), QStringList({"anil"}));
        click(w, find(w, "swatch_ambar"));
        QCOMPARE(rings(), QStringList({"ambar"}));
        // No swatch matches "roxo", so none is marked; the form does not fall back to another
        // colour.
        form()->setProperty("color", "roxo");
        QCOMPARE(rings(), QStringList());
        auto face = [&](const char* name) {
            QQuickItem* s = find(w, QString("swatch_") + name);
            return qobject_cast<QQuickItem*>(findIn(s, "face"))->property("color").value<QColor>().name();
        };
        QCOMPARE(face("mata"), QString("#1c764e"));
        Appearance::instance()->setChoice("dark");
        // The open window follows the change of appearance: "mata" goes from #1c764e to #4cc08a
        // without being reopened.
        QTRY_COMPARE(face("mata"), QString("#4cc08a"));
        QCOMPARE(face("oliva"), QString("#a9c24a"));
        // This replaces the window, so `rings` and `face`, which look in the old `w`, must not be
        // called from here on.
        sheet("imap");
        form()->setProperty("color", "mare");
        save("form-imap-swatches-dark");
        Appearance::instance()->setChoice("light");
    }

    void labelKeepsEightyCharactersOnceShown() {
        start();
        QQuickWindow* w = sheet("fastmail");
        find(w, "labelField")->forceActiveFocus();
        // Of 85 keys the first 80 are kept and the last five have no effect, in the form's
        // property as well as in the field.
        keys(w, QString(85, 'a'));
        QCOMPARE(form()->property("label").toString(), QString(80, 'a'));
        QCOMPARE(find(w, "labelField")->property("text").toString(), QString(80, 'a'));
    }

    void aStoredNameLongerThanTheCapIsShownWhole() {
        auto stored = account("acc1");
        stored["provider"] = "fastmail";
        stored["name"] = std::string(85, 'n');
        start(snapshotJson({stored}, {}));
        sheet("reconnect:acc1");
        // The cap of 80 does not apply to the name the form opens with, so reconnecting does not
        // shorten a stored name of 85 by itself.
        QCOMPARE(form()->property("label").toString(), QString(85, 'n'));
        // 86 characters make this a real change; setting the same 85 again would change nothing
        // and so not show the cut to 80.
        form()->setProperty("label", QString(86, 'n'));
        QCOMPARE(form()->property("label").toString(), QString(80, 'n'));
    }

    void gmailStepsFollowTheAddress() {
        start();
        QQuickWindow* w = sheet("gmail_password");
        QCOMPARE(find(w, "gmailHint")->property("text").toString(),
                 QString("No Google, escolha a mesma conta do e-mail informado acima."));
        // The space before the address is typed on purpose: the hint has to name the account
        // without it.
        type(w, find(w, "addressField"), " ana@gmail.com");
        QCOMPARE(find(w, "gmailHint")->property("text").toString(),
                 QString("No Google, escolha a conta ana@gmail.com."));
        click(w, find(w, "createAppPassword"));
        // The link goes to the harness's workspace, which records it as "url " and the address, so
        // no browser opens during the test.
        QTRY_COMPARE(h->workspace.requests().size(), 1);
        QVERIFY(h->workspace.requests()[0].startsWith("url https://"));
        // Both disclosure groups open for the picture.
        for (QQuickItem* d : window->contentItem()->findChildren<QQuickItem*>("disclosure"))
            if (d->isVisible())
                click(w, d);
        QTest::qWait(100);
        save("form-gmail-password");
    }

    void metricsChoiceShowsUnderTheFirstFormOnly() {
        // Set before `start` because the harness builds the model there, and removed right after
        // so that later tests build theirs without it.
        qputenv("CORVELLA_METRICS_BASE_URL", "https://metrics.example.org/");
        start();
        qunsetenv("CORVELLA_METRICS_BASE_URL");
        if (!h->model->metrics().available())
            QSKIP("this harness builds its metrics without a service");
        QQuickWindow* w = sheet("choose");
        // The choice belongs to the form, not to the chooser: it is absent here and appears once a
        // tile has opened the form.
        QVERIFY(!find(w, "sheetMetricsChoice"));
        click(w, find(w, "tile_imap"));
        QTRY_VERIFY(find(w, "sheetMetricsChoice"));
        save("form-imap-metrics");
    }
};

} // namespace account_views

int runViewsTests(int argc, char** argv) {
    // The application object the program has: Quick Controls take its palette, light or dark.
    QApplication app(argc, argv);
    // Declared after the application object, so the test and any window it still holds are
    // destroyed before it. The result is the count of failed tests, 0 when all pass.
    account_views::ViewsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ViewsTest.moc"
