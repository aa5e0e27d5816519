// Sender and account pictures through the real engine: Dovecot holds mail from an organisation with
// a touch icon, from a person the avatar service knows and from a webmail address; the engine syncs
// it, a view binds avatars to the model's conversations, and the pictures come from the loopback
// HTTPS fake (the avatar service and the organisation's site), then from the disk caches alone after
// a restart. The people the engine has seen come back from "mail_contacts".

#include "model/photos/PhotoRules.h"
#include "model/session/Contacts.h"
#include "platform/PhotoFetch.h"
#include "shell/ModelTypes.h"
#include "tests/support/EngineSession.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

QByteArray mailFrom(const QString& from, const QString& messageId, const QString& subject) {
    return QStringLiteral("From: %1\r\n"
                          "To: Alice <alice@example.org>\r\n"
                          "Subject: %2\r\n"
                          "Date: Wed, 05 Mar 2025 09:00:00 +0000\r\n"
                          "Message-ID: %3\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n"
                          "\r\n"
                          "Olá, Alice.\r\n")
        .arg(from, subject, messageId)
        .toUtf8();
}

QString iconOf(QColor colour, int size) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = size / 4; y < 3 * size / 4; ++y)
        for (int x = size / 4; x < 3 * size / 4; ++x)
            image.setPixelColor(x, y, Qt::white);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return QString::fromLatin1(out.toBase64());
}

// The scripted HTTPS fake: the organisation's touch icon on its bare host, the avatar service's
// picture of one person; everything else answers 404.
struct PictureServer {
    QTemporaryDir dir;
    QString port;
    bool start() {
        QProcess p;
        p.start(CORVELLA_PEERS "/https.sh", {"start", dir.path()});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return false;
        port = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        const QJsonObject routes{
            {"/apple-touch-icon.png",
             QJsonArray{
                 QJsonObject{{"match", QJsonObject{{"headers", QJsonObject{{"Host", "marca.example"}}}}},
                             {"base64", iconOf(QColor("#B83040"), 180)}}}},
            {"/avatar/" + sha256Hex("bia@pessoal.example"),
             QJsonObject{{"base64", iconOf(QColor("#7551BE"), 200)}}}};
        QFile script(dir.path() + "/script.json");
        if (!script.open(QIODevice::WriteOnly))
            return false;
        script.write(QJsonDocument(QJsonObject{{"routes", routes}}).toJson());
        return !port.isEmpty();
    }
    ~PictureServer() { QProcess::execute(CORVELLA_PEERS "/https.sh", {"stop", dir.path()}); }
    QList<QByteArray> authorities() const {
        QFile f(dir.path() + "/certs/ca.pem");
        f.open(QIODevice::ReadOnly);
        return {f.readAll()};
    }
    // "host/path" of every request so far.
    QStringList requests() const {
        QStringList out;
        QFile f(dir.path() + "/requests.jsonl");
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject r = QJsonDocument::fromJson(line).object();
            QString host;
            for (const QJsonValue& pair : r["headers"].toArray())
                if (pair.toArray()[0].toString().compare("Host", Qt::CaseInsensitive) == 0)
                    host = pair.toArray()[1].toString().section(':', 0, 0);
            out << host + r["path"].toString();
        }
        return out;
    }
};

// The engine session with a network layer for pictures that sends the organisations' hosts to the
// fake, and the avatar service's address pointing at it.
struct PhotoSession {
    MailPeers peers;
    PictureServer pictures;
    EngineSession session;
    std::unique_ptr<NetworkPhotoFetch> fetch;
    QString failure;

    PhotoSession() {
        if (!pictures.start()) {
            failure = QStringLiteral("the HTTPS fake did not start");
            return;
        }
        qputenv("CORVELLA_GRAVATAR_BASE_URL", ("https://localhost:" + pictures.port + "/avatar/").toUtf8());
        qputenv("CORVELLA_GRAVATAR_DOMAIN", "localhost");
        fetch = std::make_unique<NetworkPhotoFetch>(pictures.authorities());
        QHash<QString, int> map;
        for (const char* host :
             {"marca.example", "www.marca.example", "pessoal.example", "www.pessoal.example", "gmail.com",
              "www.gmail.com", "example.org", "www.example.org", "localhost"})
            map.insert(host, pictures.port.toInt());
        fetch->setHostMapForTests(map);
        reopen();
        if (!peers.start()) {
            failure = peers.error();
            return;
        }
    }
    ~PhotoSession() {
        AppModelType::setInstance(nullptr);
        session.model.reset();
        qunsetenv("CORVELLA_GRAVATAR_BASE_URL");
        qunsetenv("CORVELLA_GRAVATAR_DOMAIN");
    }
    // A new model on the session's data folder, with the picture layer (not started).
    void reopen() {
        AppModelType::setInstance(nullptr);
        session.model.reset();
        qputenv("CORVELLA_DATA_DIR", (session.dir.path() + "/data").toUtf8());
        auto& host = EngineHostLayers::get();
        Platform platform{&session.clock,  session.defaults.get(), &host.notifications, &session.badge,
                          &host.workspace, &host.textModel,        &session.windows};
        platform.photoFetch = fetch.get();
        session.model = std::make_unique<AppModel>(platform);
        AppModelType::setInstance(session.model.get());
    }
    // A new model started on the same data folder. The closed engine's threads may hold the folder
    // for a moment after its model is gone: the start is tried again while the folder is busy.
    QString restart() {
        QString failed;
        QElapsedTimer waited;
        waited.start();
        do {
            reopen();
            failed = session.start(peers.caFile());
            if (failed.isEmpty())
                return failed;
            if (session.model->problemKind() != u"busy")
                return failed + u' ' + session.model->problemKind() + u' ' + session.model->problemText();
            QTest::qWait(200);
        } while (waited.elapsed() < 30000);
        return failed + QStringLiteral(" (the data folder stayed busy)");
    }
    QString cache() const { return session.dir.path() + "/cache/com.corvella.app"; }
};

// Avatars bound to the store for the model's conversations, and the account's avatar.
const QByteArray senderList = R"(
    import QtQuick
    import Corvella
    Window {
        id: root
        width: 380; height: 300
        color: Appearance.background
        property var senders: []
        property var account: null
        Column {
            x: 8; y: 8; spacing: 6
            Repeater {
                model: senders
                delegate: Row {
                    required property var modelData
                    required property int index
                    spacing: 10; height: 46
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
            Row {
                spacing: 10
                AccountAvatar { objectName: "account"; account: root.account; size: 38 }
                Text { text: "Conta"; color: Appearance.text; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    })";

const QStringList subjects{"Pedido confirmado", "Fotos da viagem", "Almoço de sexta"};

} // namespace

class PhotoEndToEndTest : public QObject {
    Q_OBJECT

    // The senders of the three seeded conversations, in the order of `subjects`.
    static QVariantList sendersOf(AppModel& model) {
        QVariantList out;
        for (const QString& subject : subjects)
            for (const auto& c : model.conversationValues())
                if (c.subject == subject)
                    out << QVariantMap{{"name", c.title},
                                       {"address", c.counterpartAddress().value_or(QString())}};
        return out;
    }

    static QQuickWindow* show(QQmlEngine& engine, const QVariantMap& properties) {
        QQmlComponent component(&engine);
        component.setData(senderList, QUrl("qrc:/photos-e2e/View.qml"));
        auto* w = qobject_cast<QQuickWindow*>(component.createWithInitialProperties(properties));
        if (!w) {
            qWarning() << component.errorString();
            return nullptr;
        }
        w->show();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }

    // Items a Repeater makes have no QObject parent: the search walks the item tree.
    static QQuickItem* itemNamed(QQuickItem* item, const QString& name) {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = itemNamed(child, name))
                return found;
        return nullptr;
    }
    static bool pictured(QQuickWindow* w, const char* name) {
        QQuickItem* item = itemNamed(w->contentItem(), QString::fromLatin1(name));
        return item && item->property("showsPicture").toBool();
    }

private slots:
    void sendersGetPicturesOnceAndFromDiskAfterARestart() {
        PhotoSession s;
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        s.session.defaults->setValue(photoKeys::sendersGravatar, true);
        QVERIFY(s.peers.append("INBOX", mailFrom("Marca Atendimento <contato@mail.marca.example>",
                                                 "<e2e-pedido@marca.example>", subjects[0])));
        QVERIFY(s.peers.append(
            "INBOX", mailFrom("Bia Lima <bia@pessoal.example>", "<e2e-fotos@pessoal.example>", subjects[1])));
        QVERIFY(s.peers.append(
            "INBOX", mailFrom("Caio Prado <caio.prado@gmail.com>", "<e2e-almoco@gmail.com>", subjects[2])));
        const QString failed = s.session.connect(s.peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        for (const QString& subject : subjects)
            QVERIFY2(s.session.waitForSubject(subject), qPrintable(subject));

        QQmlEngine engine;
        engine.addImportPath("qrc:/");
        const QVariantList senders = sendersOf(*s.session.model);
        QCOMPARE(senders.size(), 3);
        QQuickWindow* w = show(engine, {{"senders", senders}});
        QVERIFY(w);
        QTRY_VERIFY2_WITH_TIMEOUT(pictured(w, "sender0"), qPrintable(s.pictures.requests().join(", ")),
                                  20000);
        QTRY_VERIFY2_WITH_TIMEOUT(pictured(w, "sender1"), qPrintable(s.pictures.requests().join(", ")),
                                  20000);
        // The webmail sender's chain ends once the avatar service said it has nothing.
        const QString caio = s.cache() + "/gravatar/" + sha256Hex("caio.prado@gmail.com") + ".none";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(caio), 20000);
        QTest::qWait(300);
        QVERIFY(!pictured(w, "sender2"));
        QDir().mkpath(CORVELLA_SCREENS);
        QVERIFY(w->grabWindow().save(CORVELLA_SCREENS "/e2e-senders.png"));
        delete w;

        QVERIFY(QFile::exists(s.cache() + "/brand-icons/marca.example.png"));
        QVERIFY(QFile::exists(s.cache() + "/gravatar/" + sha256Hex("bia@pessoal.example") + ".png"));
        const QStringList asked = s.pictures.requests();
        // One sequence for the organisation (its bare host had the icon), one avatar request per
        // person, and nothing for the webmail domain.
        QCOMPARE(asked.filter(QRegularExpression("^(www\\.)?marca\\.example/")),
                 QStringList{"marca.example/apple-touch-icon.png"});
        QCOMPARE(asked.filter("/avatar/").size(), 3);
        QVERIFY2(asked.filter("gmail.com/").isEmpty(), qPrintable(asked.join(", ")));
        QVERIFY2(asked.filter("pessoal.example/").isEmpty(), qPrintable(asked.join(", ")));

        // The people the engine has seen, and the completion ranking a prefix first.
        std::vector<Contact> contacts;
        bool answered = false;
        s.session.model->contacts([&](std::vector<Contact> list) {
            contacts = std::move(list);
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        QStringList addresses;
        for (const Contact& c : contacts)
            addresses << c.address;
        for (const char* address :
             {"contato@mail.marca.example", "bia@pessoal.example", "caio.prado@gmail.com"})
            QVERIFY2(addresses.contains(address), qPrintable(addresses.join(", ")));
        const auto ranked = searchContacts(contacts, "ma", {}, 10);
        QVERIFY(ranked.size() >= 2);
        QCOMPARE(ranked.front().address, QString("contato@mail.marca.example"));
        QVERIFY(std::any_of(ranked.begin(), ranked.end(),
                            [](const Contact& c) { return c.address == "bia@pessoal.example"; }));

        // A restart: every picture comes from the disk caches, nothing is asked.
        const QString restarted = s.restart();
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        for (const QString& subject : subjects)
            QVERIFY2(s.session.waitForSubject(subject), qPrintable(subject));
        // A new engine: QML's model singleton belongs to the engine that first asked for it.
        QQmlEngine again;
        again.addImportPath("qrc:/");
        w = show(again, {{"senders", sendersOf(*s.session.model)}});
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(pictured(w, "sender0"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(pictured(w, "sender1"), 20000);
        QTest::qWait(300);
        QVERIFY(!pictured(w, "sender2"));
        QCOMPARE(s.pictures.requests(), asked);
        delete w;
    }

    // The account's avatar in photo mode asks the avatar service for the account's address; with
    // automatic photos off nothing is asked.
    void theAccountPhotoAsksTheServiceForItsAddress() {
        PhotoSession s;
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        s.session.defaults->setValue(photoKeys::avatarsProvider, false);
        const QString failed = s.session.connect(s.peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QVariantMap account{{"id", s.session.accountId()},
                                  {"name", "Alice"},
                                  {"provider", "imap"},
                                  {"address", MailPeers::address()},
                                  {"color", "anil"}};
        QQmlEngine engine;
        engine.addImportPath("qrc:/");
        QQuickWindow* w = show(engine, {{"account", account}});
        QVERIFY(w);
        const QString request = "localhost/avatar/" + sha256Hex(MailPeers::address().toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(s.pictures.requests().contains(request), 20000);
        // Its miss ends with the organisation's domain, which the fake does not know either.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(s.cache() + "/brand-icons/example.org.none"), 20000);
        const QStringList before = s.pictures.requests();

        // With the caches emptied, any source asked would reach the fake.
        QFile::remove(s.cache() + "/brand-icons/example.org.none");
        QDir(s.cache() + "/gravatar").removeRecursively();
        s.session.defaults->setValue(photoKeys::accountsAutomatic, false);
        s.session.model->accountPhotos().resetAutomatic();
        QTest::qWait(1000);
        QCOMPARE(s.pictures.requests(), before);
        delete w;
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PhotoEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PhotoEndToEndTest.moc"
