// The avatars, account marks, chips and photo actions under a virtual display, in both appearances,
// with a PNG of each state under the build folder's screens/photos/.

#include "components/Appearance.h"
#include "model/photos/PhotoRules.h"
#include "model/photos/PhotoSources.h"
#include "model/photos/PhotoStores.h"
#include "platform/PhotoFetch.h"
#include "platform/Pictures.h"
#include "shell/ModelTypes.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/RecordingOperations.h"
#include "tests/support/ViewTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvella::app;
using namespace corvella::app::test;

namespace photo_views {

namespace {

// For 120 × 80 the square covers columns 40 to 79 and rows 26 to 52, since the divisions drop the
// fraction.
QByteArray pngOf(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    // A darker square in the middle, so the crop shows.
    for (int y = h / 3; y < 2 * h / 3; ++y)
        for (int x = w / 3; x < 2 * w / 3; ++x)
            image.setPixelColor(x, y, color.darker(200));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

// A name for each of the six tints.
QStringList namesForEveryTint() {
    // The position in the list is the tint's number, and an empty string means that no name has
    // been found for it yet.
    QStringList names(6);
    const QStringList pool{"Ana",        "Bob",      "Caio Prado",   "Dora Lins", "Edu Melo",
                           "Fábio Reis", "Gil",      "Helena Souza", "Iara",      "João da Silva",
                           "Kátia",      "Lia Brás", "Marta",        "Nina Dias"};
    for (const QString& n : pool) {
        // The index is used directly on a list of six, so it has to lie between 0 and 5. The first
        // name of a tint is kept and later ones with the same index are passed over.
        const int i = avatarColorIndex(n);
        if (names[i].isEmpty())
            names[i] = n;
    }
    // A tint missing from the pool gets a made-up name: "Pessoa 0", "Pessoa 1" and so on are tried
    // until one falls on index i. Setting the name is also what ends the inner loop.
    for (int i = 0; i < 6; ++i)
        if (names[i].isEmpty())
            for (int k = 0; names[i].isEmpty(); ++k)
                if (avatarColorIndex(QString("Pessoa %1").arg(k)) == i)
                    names[i] = QString("Pessoa %1").arg(k);
    return names;
}

} // namespace

// Each test gets a fresh model and a fresh QML engine over it. The engine's views read the model,
// so the engine must be destroyed first; cleanup and the order of the members both see to that.
class PhotoViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    RecordingOperations ops;
    std::unique_ptr<QQmlEngine> engine;

    // Builds a window from QML text, with the properties set at creation so that the first
    // bindings already see them. It returns null, after printing the QML errors, when the text
    // does not compile or its root is not a window. The caller owns the window and deletes it
    // before the engine goes.
    QQuickWindow* show(const QByteArray& qml, QVariantMap properties = {}) {
        QQmlComponent component(engine.get());
        // The text comes from memory; the URL only gives it a base for relative names and a label
        // for error messages.
        component.setData(qml, QUrl("qrc:/photos-test/View.qml"));
        QObject* o = component.createWithInitialProperties(properties);
        if (!o)
            qWarning() << component.errorString();
        auto* w = qobject_cast<QQuickWindow*>(o);
        if (w) {
            w->show();
            // The callers check what the window shows, which fails on an unexposed window too.
            (void)QTest::qWaitForWindowExposed(w);
        }
        return w;
    }
    // The appearance is one object for the whole process, so a dark setting would carry over into
    // the next test if init did not put it back to light. A failed check here returns from this
    // helper alone, not from the test that called it.
    void setDark(bool dark) {
        Appearance::instance()->setChoice(dark ? "dark" : "light");
        QCOMPARE(Appearance::instance()->dark(), dark);
    }

private slots:
    // The scripted engine is cleared before the harness is made, and the harness exists before the
    // views are built over it.
    void init() {
        corvella::scripted::reset();
        h = std::make_unique<Harness>();
        engine = viewsOver(*h, &ops);
        setDark(false);
    }
    void cleanup() {
        // The engine goes first, because objects it holds may still read the model owned by the
        // harness.
        engine.reset();
        h.reset();
    }

    void initialsAndPicturesInBothAppearances() {
        // The picture is registered with the shared image store, and the number it returns is
        // turned into the source string that an Avatar takes.
        const quint64 picture = PhotoImages::shared().add(pngOf(120, 80, QColor("#3a8ee6")));
        // The avatars are named by position, and namesForEveryTint puts a name of tint i at
        // position i, so "tint0" really shows tint 0.
        const QByteArray qml = R"(
            import QtQuick
            import Corvella
            Window {
                width: 420; height: 120
                color: Appearance.background
                property var names: []
                property string picture
                Row {
                    x: 12; y: 12; spacing: 10
                    Repeater {
                        model: names
                        Avatar { objectName: "tint" + index; name: modelData; size: 48 }
                    }
                    Avatar { objectName: "withPicture"; name: "Ana Souza"; size: 48; image: picture }
                }
                Row {
                    x: 12; y: 70; spacing: 10
                    Avatar { objectName: "coloured"; name: "Ana"; color: "#1C764E"; size: 38 }
                    Avatar { objectName: "small"; name: "bia@cliente.example"; size: 20 }
                    Avatar { objectName: "empty"; name: ""; size: 38 }
                }
            })";
        QQuickWindow* w =
            show(qml, {{"names", namesForEveryTint()}, {"picture", PhotoImages::source(picture)}});
        QVERIFY(w);
        QQuickItem* first = findItem(w, "tint0");
        QVERIFY(first);
        const QColor light = first->property("tint").value<QColor>();
        QCOMPARE(light, QColor("#B6336B"));
        // The picture loads after the window is up, so this is waited for. The avatar without an
        // image must not claim to show one.
        QTRY_VERIFY(findItem(w, "withPicture")->property("showsPicture").toBool());
        QVERIFY(!findItem(w, "tint0")->property("showsPicture").toBool());
        // An explicit color replaces the tint that the name would give.
        QCOMPARE(findItem(w, "coloured")->property("tint").value<QColor>(), QColor("#1C764E"));
        QCOMPARE(qobject_cast<QQuickItem*>(findIn(findItem(w, "empty"), "avatarInitials"))
                     ->property("text")
                     .toString(),
                 QString("?"));
        saveScreen(w, "avatars-light");
        // The same objects follow the switch.
        setDark(true);
        // The item was found before the switch, and its tint is compared with no wait after it.
        // Existing avatars must therefore follow the appearance through their bindings, without
        // being rebuilt.
        QCOMPARE(first->property("tint").value<QColor>(), QColor("#F07BAE"));
        QCOMPARE(findItem(w, "tint2")->property("tint").value<QColor>(), QColor("#E3B341"));
        saveScreen(w, "avatars-dark");
        // The window belongs to the test, not to the engine, and has to go before cleanup destroys
        // the engine.
        delete w;
    }

    void providerAvatarsForEveryProvider() {
        const QByteArray qml = R"(
            import QtQuick
            import Corvella
            Window {
                width: 460; height: 130
                color: Appearance.background
                property var accounts: []
                Row {
                    x: 12; y: 12; spacing: 14
                    Repeater {
                        model: accounts
                        AccountProviderAvatar { objectName: "provider_" + modelData.provider; account: modelData; size: 40 }
                    }
                }
                Row {
                    x: 12; y: 70; spacing: 14
                    AccountProviderAvatar { objectName: "small"; size: 20
                        account: ({name: "Casa", provider: "imap", color: "oliva"}) }
                    AccountProviderAvatar { objectName: "unknown"; size: 40
                        account: ({name: "Outra Conta", provider: "aol", color: "mare"}) }
                }
            })";
        QVariantList accounts;
        // The providers and the colours are read by the same index, so the two lists must stay
        // equally long; both have eight entries.
        const QStringList providers{"gmail_password", "gmail",    "outlook", "icloud",
                                    "yahoo",          "fastmail", "zoho",    "imap"};
        const QStringList colours{"mata", "anil", "jambo", "mare", "ambar", "oliva", "mata", "jambo"};
        for (int i = 0; i < providers.size(); ++i)
            accounts << QVariantMap{
                {"name", "Conta " + providers[i]}, {"provider", providers[i]}, {"color", colours[i]}};
        QQuickWindow* w = show(qml, {{"accounts", accounts}});
        QVERIFY(w);
        QQuickItem* imap = findItem(w, "provider_imap");
        QVERIFY(imap);
        // "imap" stands for no particular service, so the avatar falls back to initials. The
        // account's colour still shows, as the dot.
        QVERIFY(!imap->property("hasLogo").toBool());
        QVERIFY(qobject_cast<QQuickItem*>(findIn(imap, "providerInitials"))->isVisible());
        QVERIFY(qobject_cast<QQuickItem*>(findIn(imap, "accountDot"))->isVisible());
        QVERIFY(findItem(w, "provider_gmail")->property("hasLogo").toBool());
        // A provider that the views do not know takes the same path as "imap" instead of leaving
        // an empty logo.
        QVERIFY(!findItem(w, "unknown")->property("hasLogo").toBool());
        // The dot does not simply scale with the avatar. At size 40 it is 12.8, which is 0.32 of
        // the size; the same share of 20 would be 6.4, but the small avatar must have 8 so that
        // the colour stays visible.
        QCOMPARE(qobject_cast<QQuickItem*>(findIn(findItem(w, "small"), "accountDot"))->width(), 8.0);
        QCOMPARE(qobject_cast<QQuickItem*>(findIn(imap, "accountDot"))->width(), 12.8);
        saveScreen(w, "provider-avatars-light");
        setDark(true);
        saveScreen(w, "provider-avatars-dark");
        delete w;
    }

    void accountAvatarFollowsTheSettingLive() {
        // The address is empty, so no automatic picture can be found and the photo avatar has to
        // show initials.
        const QByteArray qml = R"(
            import QtQuick
            import Corvella
            Window {
                width: 120; height: 70
                color: Appearance.background
                AccountAvatar { objectName: "avatar"; x: 12; y: 12; size: 40
                    account: ({id: "acc1", name: "Pessoal", provider: "gmail", address: "", color: "jambo"}) }
            })";
        QQuickWindow* w = show(qml);
        QVERIFY(w);
        QQuickItem* a = findItem(w, "avatar");
        // No setting has been stored yet, so this is the default: the provider's mark and not the
        // photo.
        QVERIFY(a->property("useProvider").toBool());
        QVERIFY(qobject_cast<QQuickItem*>(findIn(a, "accountProviderAvatar"))->isVisible());
        saveScreen(w, "account-avatar-provider");
        // The window stays open while the setting changes, so the avatar has to swap its content
        // by itself.
        h->defaults->setValue("accounts.avatars.provider", false);
        QTRY_VERIFY(!a->property("useProvider").toBool());
        auto* photo = qobject_cast<QQuickItem*>(findIn(a, "accountPhotoAvatar"));
        QVERIFY(photo->isVisible());
        // The colour comes from the account's "jambo" and not from its name.
        QCOMPARE(photo->property("tint").value<QColor>(), QColor("#B6336B"));
        // A name of one word gives its first two letters in capitals: "Pessoal" becomes "PE".
        QCOMPARE(qobject_cast<QQuickItem*>(findIn(photo, "avatarInitials"))->property("text").toString(),
                 QString("PE"));
        QCOMPARE(a->property("ToolTip.text").toString(), QString());
        saveScreen(w, "account-avatar-initials");
        delete w;
    }

    void marksAndChips() {
        // "compat" passes a name and a colour on their own, where the other marks pass an account.
        // Both ways of filling the mark have to keep loading without errors.
        const QByteArray qml = R"(
            import QtQuick
            import Corvella
            Window {
                width: 520; height: 90
                color: Appearance.background
                Row {
                    x: 12; y: 12; spacing: 10
                    AccountMark { objectName: "mark"; account: ({name: "Trabalho", color: "mare"}) }
                    Rectangle {
                        width: selected.implicitWidth + 12; height: 24; color: Appearance.accent; radius: 4
                        AccountMark { id: selected; objectName: "selectedMark"; anchors.centerIn: parent
                            account: ({name: "Pessoal", color: "jambo"}); isSelected: true }
                    }
                    AccountMark { objectName: "compat"; name: "Antigo"; accountColor: "#925700" }
                }
                Row {
                    x: 12; y: 50; spacing: 8
                    Chip { objectName: "plain"; text: "Rascunho"; tone: "plain" }
                    Chip { objectName: "danger"; text: "Golpe?"; symbol: "exclamationmark.triangle"; tone: "danger" }
                    Chip { objectName: "warning"; text: "Vence hoje"; tone: "warning" }
                    Chip { objectName: "attention"; text: "Lembrete"; symbol: "bell"; tone: "attention" }
                    Chip { objectName: "accent"; text: "Agendado"; tone: "accent" }
                }
            })";
        QQuickWindow* w = show(qml);
        QVERIFY(w);
        QQuickItem* selected = findItem(w, "selectedMark");
        // A selected mark sits on the accent colour. Its own fill must vanish completely, with
        // alpha 0, while its dot keeps the account's colour.
        QCOMPARE(selected->property("color").value<QColor>().alpha(), 0);
        QCOMPARE(
            qobject_cast<QQuickItem*>(findIn(selected, "accountMarkName"))->property("color").value<QColor>(),
            Appearance::instance()->text());
        QCOMPARE(
            qobject_cast<QQuickItem*>(findIn(selected, "accountMarkDot"))->property("color").value<QColor>(),
            QColor("#B6336B"));
        // The tolerance allows for alpha rounded to eight bits: 0.08 × 255 = 20.4 becomes 20, and
        // 20 / 255 is about 0.0784, which is 0.0016 away and within 0.002.
        QVERIFY(qAbs(findItem(w, "mark")->property("color").value<QColor>().alphaF() - 0.08) < 0.002);
        QCOMPARE(findItem(w, "plain")->property("foreground").value<QColor>(), QColor("#4B5366"));
        // Reads the opacity of the chip's background item, which is separate from the text colour
        // in foreground. For "danger", 0.1 in eight bits is 25 or 26 of 255, either of them just
        // within the tolerance.
        auto fill = [&](const char* chip) {
            return qobject_cast<QQuickItem*>(findIn(findItem(w, chip), "chipFill"))
                ->property("color")
                .value<QColor>()
                .alphaF();
        };
        QVERIFY(qAbs(fill("plain") - 0.07) < 0.002);
        QVERIFY(qAbs(fill("danger") - 0.1) < 0.002);
        QCOMPARE(findItem(w, "attention")->property("foreground").value<QColor>(), QColor("#8A5B00"));
        saveScreen(w, "marks-chips-light");
        // The chip is looked up before the switch, so the dark colour is checked on the very item
        // that was drawn light.
        QQuickItem* accent = findItem(w, "accent");
        setDark(true);
        QCOMPARE(accent->property("foreground").value<QColor>(), QColor("#8CB6FF"));
        // The account's colour is stored as a name, "mare", so it can resolve to another shade in
        // the dark. A mark given a literal colour carries no such name.
        QCOMPARE(findItem(w, "mark")->property("accountColor").value<QColor>(), QColor("#4FC3D2"));
        saveScreen(w, "marks-chips-dark");
        delete w;
    }

    void choosingAPhotoThroughTheFileDialog() {
        QTemporaryDir files;
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor("#E3B341"));
        QVERIFY(image.save(files.path() + "/foto.jpg", "JPEG"));
        QFile big(files.path() + "/grande.png");
        QVERIFY(big.open(QIODevice::WriteOnly));
        // A valid picture is padded with zeros to one byte above the store's limit. Using the
        // store's own constant keeps the file too large even if the limit changes.
        QByteArray bytes = pngOf(50, 50, Qt::green);
        bytes.append(QByteArray(AccountPhotos::largestChosenFile + 1 - bytes.size(), '\0'));
        big.write(bytes);
        big.close();
        // The folder is changed before any view exists, so the first read already looks there.
        h->model->accountPhotos().setDirectory(files.path() + "/account-photos");
        // With provider marks on, the avatar would show the logo and the photo could not be seen.
        h->defaults->setValue("accounts.avatars.provider", false);
        // The account has no address, so a picture in this avatar can only be the chosen one. The
        // two buttons show the actions' state; the test triggers the actions themselves.
        const QByteArray qml = R"(
            import QtQuick
            import QtQuick.Controls
            import Corvella
            ApplicationWindow {
                width: 900; height: 640
                visible: true
                property var account: ({id: "acc1", name: "Pessoal", provider: "gmail", address: "", color: "mata"})
                Row {
                    x: 12; y: 12; spacing: 12
                    AccountAvatar { objectName: "avatar"; size: 48; account: window.account }
                    Button { objectName: "choose"; action: actions.chooseAction }
                    Button { objectName: "automatic"; action: actions.automaticAction; visible: actions.hasChosenPhoto }
                }
                AccountPhotoActions { id: actions; account: window.account }
                id: window
            })";
        QQuickWindow* w = show(qml);
        QVERIFY(w);
        QQuickItem* avatar = findItem(w, "avatar");
        auto* photo = qobject_cast<QQuickItem*>(findIn(avatar, "accountPhotoAvatar"));
        QVERIFY(!photo->property("showsPicture").toBool());
        QVERIFY(!findItem(w, "automatic")->isVisible());
        // The dialogs are found through the object tree, because they are not items of the
        // window's scene as the avatar and the buttons are.
        QObject* dialog = w->findChild<QObject*>("photoFileDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QString("Escolher foto da conta"));
        QCOMPARE(dialog->property("acceptLabel").toString(), QString("Usar foto"));
        // Triggering the action takes the same path as the button, without depending on where the
        // button is drawn.
        QMetaObject::invokeMethod(w->findChild<QObject*>("choosePhotoAction"), "trigger");
        QTRY_VERIFY(dialog->property("visible").toBool());
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(files.path()));
        saveScreen(w, "file-dialog");
        QTest::qWait(300); // the folder listing arrives
        dialog->setProperty("currentFile", QUrl::fromLocalFile(files.path() + "/foto.jpg"));
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(files.path() + "/foto.jpg"));
        // The spy is created before the dialog is accepted, so the message of the next check can
        // tell a refused file from one that was never handed over.
        QSignalSpy failures(&h->model->accountPhotos(), &AccountPhotos::failed);
        // The picked file, as the dialog reports it when the user presses "Usar foto".
        QMetaObject::invokeMethod(dialog, "accepted");
        // Emitting accepted by hand runs the handlers but does not shut the dialog, so it is
        // closed as a separate step. It has to be closed for the second round to open it again.
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY2(h->model->accountPhotos().hasChosenPhoto("acc1"),
                     qPrintable(dialog->property("selectedFile").toString() + " failures " +
                                QString::number(failures.count())));
        // The file is stored first and the avatar follows through its bindings, so the two are
        // waited for one after the other. The message prints the avatar's image, which tells a
        // missing source from one that fails to load.
        QTRY_VERIFY2(photo->property("showsPicture").toBool(),
                     qPrintable(photo->property("image").toString()));
        // The second button is visible only while a chosen photo exists, so its appearance shows
        // that the actions noticed the new file.
        QTRY_VERIFY(findItem(w, "automatic")->isVisible());
        saveScreen(w, "chosen-photo");
        // A file over 20 MB: the alert, and the photo stays.
        QMetaObject::invokeMethod(w->findChild<QObject*>("choosePhotoAction"), "trigger");
        QTRY_VERIFY(dialog->property("visible").toBool());
        dialog->setProperty("currentFile", QUrl::fromLocalFile(big.fileName()));
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(big.fileName()));
        // The picked file, as the dialog reports it when the user presses "Usar foto".
        QMetaObject::invokeMethod(dialog, "accepted");
        QMetaObject::invokeMethod(dialog, "close");
        QObject* alert = w->findChild<QObject*>("photoAlert");
        QVERIFY(alert);
        // The alert's texts are the two arguments of the store's failed signal, so this also
        // checks the way from the signal to the view.
        QTRY_VERIFY(alert->property("visible").toBool());
        QCOMPARE(alert->property("title").toString(), QString("Não foi possível alterar a foto"));
        QCOMPARE(
            alert->property("text").toString(),
            QString("Escolha uma imagem válida de até 20 MB. Confira também se há espaço disponível neste "
                    "computador."));
        // The refused file must not touch the stored one: the avatar still shows the photo from
        // the first round.
        QVERIFY(photo->property("showsPicture").toBool());
        saveScreen(w, "photo-alert");
        // The alert is shut before the next action, so that nothing lies over the window when the
        // last state is checked.
        QMetaObject::invokeMethod(alert, "close");
        // Back to the automatic photo: the file goes, the second command hides.
        QMetaObject::invokeMethod(w->findChild<QObject*>("automaticPhotoAction"), "trigger");
        // With no file and no address, nothing is left to show and the avatar goes back to
        // initials.
        QTRY_VERIFY(!photo->property("showsPicture").toBool());
        QVERIFY(!h->model->accountPhotos().hasChosenPhoto("acc1"));
        QTRY_VERIFY(!findItem(w, "automatic")->isVisible());
        delete w;
    }

    // The inbox's rows and the reading header show the sender's picture once the store has it, and
    // the title's initials for a sender without one.
    void rowsAndTheReadingHeaderShowSenderPictures() {
        // Init has already built a harness and an engine. They are taken down again, engine first,
        // and rebuilt so that this test scripts its own start-up from a clean state.
        engine.reset();
        h.reset();
        corvella::scripted::reset();
        h = std::make_unique<Harness>();
        engine = viewsOver(*h, &ops);
        auto brand = message("m1", "t1");
        brand["sender"] = "Marca Atendimento";
        brand["senderAddress"] = "Contato@Marca.example";
        brand["subject"] = "Pedido confirmado";
        // This message is later than the other, 11:40 against 10:00, so its row comes first and
        // its sender is the first one asked for.
        brand["at"] = "2025-03-05T11:40:00Z";
        auto webmail = message("m2", "t2", false);
        webmail["sender"] = "Caio Prado";
        webmail["senderAddress"] = "caio@gmail.com";
        webmail["subject"] = "Almoço de sexta";
        webmail["at"] = "2025-03-05T10:00:00Z";
        h->scriptStart(snapshotJson({account("acc1")}, {brand, webmail}));
        QStringList asked;
        // The resolver is in place before the window and the model start, so the first row drawn
        // already uses it and no sender is looked up elsewhere.
        h->model->photos().setResolve(
            [&](const QString& key, const PhotoOptions&, std::shared_ptr<PhotoTask>, PhotoReply done) {
                asked << key;
                // The answer comes 50 ms later, as a slow source would give it, so the rows are
                // first drawn without a picture. The key and the reply are copied into the timer's
                // lambda, because the resolver has returned by the time it runs.
                QTimer::singleShot(50, [key, done] {
                    done(key == "contato@marca.example" ? std::optional(pngOf(120, 120, QColor("#B83040")))
                                                        : std::nullopt);
                });
            });
        std::unique_ptr<QQuickWindow> w(createMainWindow(engine.get()));
        QVERIFY(w);
        w->resize(1280, 800);
        w->show();
        h->startAndWait();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Finds a row's avatar by conversation. Invisible children are skipped, because a list
        // view may keep unused rows that still carry an old id. The inner picture item always
        // exists, and its parent is the Avatar that has showsPicture.
        auto avatarOfRow = [&](const QString& id) -> QQuickItem* {
            auto* view = findItem(w.get(), "conversationRows");
            for (QQuickItem* row : view->property("contentItem").value<QQuickItem*>()->childItems())
                if (row->isVisible() && row->property("conversationId").toString() == id)
                    return qobject_cast<QQuickItem*>(findIn(row, "avatarPicture"))->parentItem();
            return nullptr;
        };
        // The rows appear some time after start-up. Until then the helper returns null, so they
        // must be waited for before anything is read from them.
        QTRY_VERIFY(avatarOfRow("acc1:t1") && avatarOfRow("acc1:t2"));
        QTRY_VERIFY(avatarOfRow("acc1:t1")->property("showsPicture").toBool());
        // To show that something does not happen, the test has to give it time: 200 ms is well
        // over the 50 ms of the answer.
        QTest::qWait(200);
        QVERIFY(!avatarOfRow("acc1:t2")->property("showsPicture").toBool());
        // The order and the number both count: each sender once, the newest row first, with the
        // address in lower case.
        QCOMPARE(asked, (QStringList{"contato@marca.example", "caio@gmail.com"}));
        saveScreen(w.get(), "inbox-rows-with-pictures");

        auto* state = w->property("windowState").value<MainWindowState*>();
        // Conversations are named by account and thread, so the message in thread "t1" of "acc1"
        // is "acc1:t1".
        state->inbox()->select("acc1:t1");
        QTRY_VERIFY(findItem(w.get(), "headerAvatar"));
        QTRY_VERIFY(findItem(w.get(), "headerAvatar")->property("showsPicture").toBool());
        saveScreen(w.get(), "header-with-picture");
        state->inbox()->select("acc1:t2");
        // The header may still show the first sender right after the selection. Waiting for the
        // new name makes sure that the picture is checked on the second sender.
        QTRY_COMPARE(findItem(w.get(), "headerAvatar")->property("name").toString(), QString("Caio Prado"));
        QTest::qWait(200);
        QVERIFY(!findItem(w.get(), "headerAvatar")->property("showsPicture").toBool());
        // Each key was resolved once, however many views read it.
        QCOMPARE(asked.size(), 2);
        // The window goes first, since its views could still ask for pictures. The resolver is
        // then cleared, because it refers to the local list asked, while the model lives on until
        // cleanup.
        w.reset();
        h->model->photos().setResolve({});
    }

    // Sender avatars bound to the store, which fetches through the loopback HTTPS fake: brand icons
    // for two organisations, the avatar service's picture for one person, initials for a webmail
    // sender and for an organisation without an icon.
    void aListOfSendersWithBrandIconsAndAvatarPictures() {
        // The folder is shared with the server process, which leaves its certificates there and is
        // given its answers there.
        QTemporaryDir peer;
        QProcess start;
        start.start(CORVELLA_PEERS "/https.sh", {"start", peer.path()});
        QVERIFY(start.waitForFinished(30000));
        QCOMPARE(start.exitCode(), 0);
        // The script prints the port it listens on, with a line end that has to be trimmed before
        // the number goes into a URL.
        const QString port = QString::fromLatin1(start.readAllStandardOutput()).trimmed();
        // The guard stops the server even when a failed check returns early. It is declared after
        // the folder and so runs before the folder is removed.
        auto stop = qScopeGuard([&] {
            QProcess::execute(CORVELLA_PEERS "/https.sh", {"stop", peer.path()});
        });
        // Draws a coloured square with a white centre and returns it as base64, since the picture
        // has to travel inside a JSON text. For size 180 the white part covers pixels 45 to 134.
        auto icon = [](QColor c, int size) {
            QImage image(size, size, QImage::Format_RGB32);
            image.fill(c);
            for (int y = size / 4; y < 3 * size / 4; ++y)
                for (int x = size / 4; x < 3 * size / 4; ++x)
                    image.setPixelColor(x, y, Qt::white);
            QByteArray out;
            QBuffer b(&out);
            b.open(QIODevice::WriteOnly);
            image.save(&b, "PNG");
            return QString::fromLatin1(out.toBase64());
        };
        // All the host names lead to one server, so the Host header is what tells the
        // organisations apart when they ask for the same path.
        auto host = [](const char* name) {
            return QJsonObject{{"headers", QJsonObject{{"Host", name}}}};
        };
        const QJsonObject routes{
            {"/apple-touch-icon.png",
             QJsonArray{
                 QJsonObject{{"match", host("marca.example")}, {"base64", icon(QColor("#B83040"), 180)}},
                 QJsonObject{{"match", host("www.loja.example")}, {"base64", icon(QColor("#27774E"), 120)}}}},
            {"/avatar/" + sha256Hex("bia@pessoal.example"),
             QJsonObject{{"base64", icon(QColor("#7551BE"), 200)}}}};
        QFile script(peer.path() + "/script.json");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QJsonDocument(QJsonObject{{"routes", routes}}).toJson());
        script.close();
        // The server's certificates are signed by its own authority, which no system knows.
        // Handing that authority to the fetch lets the HTTPS connection be verified normally.
        QFile ca(peer.path() + "/certs/ca.pem");
        QVERIFY(ca.open(QIODevice::ReadOnly));
        NetworkPhotoFetch fetch({ca.readAll()});
        QHash<QString, int> map;
        for (const char* name :
             {"marca.example", "www.marca.example", "loja.example", "www.loja.example", "nada.example",
              "www.nada.example", "pessoal.example", "www.pessoal.example", "localhost"})
            map.insert(name, port.toInt());
        fetch.setHostMapForTests(map);
        QTemporaryDir cache;
        // No address book is given, so pictures can come only from the network or the cache. The
        // fetch and the cache folder are declared earlier and therefore outlive the sources that
        // use them.
        PhotoSources sources({nullptr,
                              &fetch,
                              &ImagePictures::shared(),
                              cache.path(),
                              "https://localhost:" + port + "/avatar/",
                              "localhost",
                              {}});
        SenderPhotos& photos = h->model->photos();
        photos.setResolve(sources.resolver());
        // The avatar service is off for senders by default. Without this setting the person in the
        // list would keep initials.
        h->defaults->setValue("photos.senders.gravatar", true);
        // In the image binding, the comma expression reads revision and then yields the source.
        // Reading it makes the binding run again when the store reports a change; calling source()
        // alone would give the binding nothing to watch.
        const QByteArray qml = R"(
            import QtQuick
            import Corvella
            Window {
                width: 360; height: 280
                color: Appearance.background
                property var senders: []
                ListView {
                    anchors.fill: parent; anchors.margins: 8
                    model: senders
                    delegate: Row {
                        required property var modelData
                        required property int index
                        spacing: 10; height: 52
                        Avatar {
                            objectName: "sender" + index
                            anchors.verticalCenter: parent.verticalCenter
                            size: 38; name: modelData.name
                            image: (AppModel.senderPhotos.revision, AppModel.senderPhotos.source(modelData.address))
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Text { text: modelData.name; font.bold: true; color: Appearance.text }
                            Text { text: modelData.address; color: Appearance.secondary }
                        }
                    }
                }
            })";
        // The order matters below: the first three senders must get a picture, the webmail sender
        // and the organisation without an icon must not.
        const QVariantList senders{
            QVariantMap{{"name", "Marca Atendimento"}, {"address", "contato@mail.marca.example"}},
            QVariantMap{{"name", "Bia Lima"}, {"address", "bia@pessoal.example"}},
            QVariantMap{{"name", "Loja Verde"}, {"address", "pedidos@loja.example"}},
            QVariantMap{{"name", "Caio Prado"}, {"address", "caio@gmail.com"}},
            QVariantMap{{"name", "Nada Sem Ícone"}, {"address", "oi@nada.example"}}};
        QQuickWindow* w = show(qml, {{"senders", senders}});
        QVERIFY(w);
        // Each picture takes a TLS connection, perhaps a second host name, and decoding, so the
        // limit is far above the default of QTRY_VERIFY. A good run ends the wait as soon as the
        // picture shows.
        for (const char* name : {"sender0", "sender1", "sender2"})
            QTRY_VERIFY_WITH_TIMEOUT(findItem(w, name)->property("showsPicture").toBool(), 20000);
        QVERIFY(!findItem(w, "sender3")->property("showsPicture").toBool());
        QTest::qWait(500);
        QVERIFY(!findItem(w, "sender4")->property("showsPicture").toBool());
        // The cache is kept by organisation: the address at mail.marca.example ends up as
        // "marca.example.png".
        QVERIFY(QFile::exists(cache.path() + "/brand-icons/marca.example.png"));
        // A failed search is written down as well, as a file ending in ".none". It also proves
        // that the lookup for the last sender had finished, so its missing picture is a result and
        // not a delay.
        QVERIFY(QFile::exists(cache.path() + "/brand-icons/nada.example.none"));
        saveScreen(w, "sender-list");
        delete w;
        // The resolver uses the local sources, while the store belongs to the harness and lives
        // until cleanup. It is cleared so that no later read reaches objects that are gone.
        photos.setResolve({});
    }
};

} // namespace photo_views

int runPhotoViewsTests(int argc, char** argv) {
    // The application object must exist before any window or QML engine. The test object is
    // declared after it and is therefore destroyed first.
    QApplication app(argc, argv);
    photo_views::PhotoViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PhotoViewsTest.moc"
