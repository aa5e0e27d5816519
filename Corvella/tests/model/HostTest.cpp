// The engine host's callbacks: notifications through a stand-in notification server on the private
// session bus, and the refusals of addresses and files.

#include "model/session/EngineHost.h"
#include "platform/Clipboard.h"
#include "platform/DBusNotifications.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>
#include <atomic>
#include <thread>

using namespace corvella::app;
using namespace corvella::app::test;

// The class keeps no fields: each slot builds its own EngineHost and passes null for the
// collaborators that its callback does not use. QTest runs the private slots one after another,
// and the slot ending in _data supplies rows to the slot of the same name.
class HostTest : public QObject {
    Q_OBJECT

private slots:
    // Both rows stand for the same body sent by the test. A server that does not list body-markup
    // must get it unchanged; one that does must get "<", ">" and "&" as entities, so "<b>" arrives
    // as "&lt;b&gt;".
    void notifyReachesTheServerAndItsBodyIsEscapedWhenItTakesMarkup_data() {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain text server") << "actions"
                                           << "<b>oi</b> & <img src=x>";
        QTest::newRow("markup server") << "actions,body-markup"
                                       << "&lt;b&gt;oi&lt;/b&gt; &amp; &lt;img src=x&gt;";
    }
    void notifyReachesTheServerAndItsBodyIsEscapedWhenItTakesMarkup() {
        QFETCH(QString, capabilities);
        QFETCH(QString, body);
        QTemporaryDir dir;
        const QString log = dir.path() + "/calls.jsonl";
        // The fake server logs the calls it gets to a file in dir, one JSON object a line, and the
        // capabilities string comes from the row. dir is declared first, so it outlives the
        // server.
        FakeServer server(log, capabilities);
        QVERIFY(server.ready());
        // Clock, notifications and host are declared in this order so that each outlives the one
        // that is given its address.
        ManualClock clock(QDateTime::currentDateTimeUtc());
        DBusNotifications notifications(&clock);
        EngineHost host({}, &notifications, nullptr, nullptr);
        // The engine calls from its own threads.
        bool answer = false;
        // The join blocks the main thread at once, so notify has to get the server's answer
        // without help from the main event loop. The join also makes the plain bool answer
        // readable here without a race.
        std::thread([&] { answer = host.notify("Lembrete", "<b>oi</b> & <img src=x>"); }).join();
        QVERIFY(answer);
        const auto calls = lines(log);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0]["summary"].toString(), QString("Lembrete"));
        QCOMPARE(calls[0]["body"].toString(), body);
    }

    void notifyAnswersFalseWithoutAServer() {
        ManualClock clock(QDateTime::currentDateTimeUtc());
        DBusNotifications notifications(&clock);
        EngineHost host({}, &notifications, nullptr, nullptr);
        // Starts as true so that the false checked below can only come from notify.
        bool answer = true;
        std::thread([&] { answer = host.notify("t", "b"); }).join();
        QVERIFY(!answer);
    }

    void keptRequestsFireAtTheirTimeAndCanBeWithdrawn() {
        QTemporaryDir dir;
        const QString log = dir.path() + "/calls.jsonl";
        FakeServer server(log, "actions");
        QVERIFY(server.ready());
        // A fixed start at 12:00 UTC; with the delay of 3600 seconds the request falls due at
        // 13:00.
        ManualClock clock(QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC));
        DBusNotifications notifications(&clock);
        // The request names the category only by its identifier; the button's key and label come
        // from this table and show up in the actions compared below.
        notifications.setCategories({{"signin-code", {{"copy", "Copiar código"}}}});
        NotificationRequest later{"later.snooze.1", "Adiada", "Sub", "Corpo", "signin-code", {},
                                  {{"k", "v"}},     3600,     {}};
        notifications.add(later);
        // A copy that differs only in its identifier, so the removal has to pick by identifier:
        // two pending become one, and the later single call to the server shows that the withdrawn
        // request did not fire.
        NotificationRequest gone = later;
        gone.identifier = "later.snooze.2";
        notifications.add(gone);
        QCOMPARE(notifications.pending().size(), 2);
        notifications.removePending({"later.snooze.2"});
        QCOMPARE(notifications.pending().size(), 1);
        clock.advance(3599);
        // The clock stands at 12:59:59, one second early. The wait runs the event loop, so a
        // notification sent too soon would have the chance to reach the log before it is checked.
        QTest::qWait(50);
        QVERIFY(lines(log).isEmpty());
        clock.advance(1); // a resume past the due time
        // The request goes out through the event loop, so the check is retried while events run
        // instead of being made once.
        QTRY_COMPARE(lines(log).size(), 1);
        const auto call = lines(log)[0];
        // Subtitle and body travel as one body text, joined by a line break.
        QCOMPARE(call["body"].toString(), QString("Sub\nCorpo"));
        // The notification protocol takes actions as a flat list of key and label pairs: first
        // "default" with an empty label, then the category's "copy" with its label.
        QCOMPARE(call["actions"].toArray().toVariantList(),
                 (QVariantList{"default", "", "copy", "Copiar código"}));
        QVERIFY(notifications.pending().isEmpty());

        // The server's ActionInvoked for that notification comes back with its user info, once the
        // layer has read the server's answer to the call and so knows the notification's id.
        QTRY_VERIFY(notifications.delivered("later.snooze.1").has_value());
        // The spy has to exist before the signal is sent, or the emission would go uncounted.
        QSignalSpy invoked(&notifications, &Notifications::actionInvoked);
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        // ActionInvoked carries an unsigned 32-bit id and the action's key. The cast matters
        // because D-Bus arguments are typed and a plain int would give the signal another
        // signature. The id is the one that the server logged for this call.
        signal << uint(call["id"].toInt()) << QString("copy");
        QDBusConnection::sessionBus().send(signal);
        QTRY_COMPARE(invoked.count(), 1);
        QCOMPARE(invoked[0][0].toString(), QString("later.snooze.1"));
        QCOMPARE(invoked[0][1].toString(), QString("copy"));
        QCOMPARE(invoked[0][2].toMap()["k"].toString(), QString("v"));
    }

    // Refused addresses must answer false and also leave the workspace without a request: text
    // without a scheme, a file address, a javascript address and the empty string. The accepted
    // https address must arrive with its query intact.
    void openUrlOpensOnlyWebAddresses() {
        FakeWorkspace workspace;
        EngineHost host({}, nullptr, &workspace, nullptr);
        QVERIFY(!host.openUrl("não é um endereço"));
        QVERIFY(!host.openUrl("file:///etc/passwd"));
        QVERIFY(!host.openUrl("javascript:alert(1)"));
        QVERIFY(!host.openUrl(""));
        QVERIFY(workspace.requests().isEmpty());
        QVERIFY(host.openUrl("https://accounts.example.com/o/oauth2?x=1"));
        QCOMPARE(workspace.requests(), QStringList{"url https://accounts.example.com/o/oauth2?x=1"});
    }

    void openPathRefusesWhatTheDesktopWouldRun() {
        QTemporaryDir dir;
        FakeWorkspace workspace;
        EngineHost host({}, nullptr, &workspace, nullptr);
        // Makes a file in dir and returns its full path. The file is closed before its permissions
        // change, and the owner's execute bit is added to the bits it already has.
        auto write = [&](const QString& name, const QByteArray& content, bool executable) {
            QFile file(dir.path() + "/" + name);
            file.open(QIODevice::WriteOnly);
            file.write(content);
            file.close();
            if (executable)
                file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
            return file.fileName().toStdString();
        };
        // Each refusal has its own cause: "tool" has the execute bit and no telling name, the next
        // two are refused by kind although they are not executable, and the last path does not
        // exist.
        QVERIFY(!host.openPath(write("tool", "data", true)));
        QVERIFY(!host.openPath(write("app.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", false)));
        QVERIFY(!host.openPath(write("run.sh", "#!/bin/sh\n", false)));
        QVERIFY(!host.openPath((dir.path() + "/missing.pdf").toStdString()));
        QVERIFY(workspace.requests().isEmpty());
        const auto pdf = write("fatura.pdf", "%PDF-1.4\n", false);
        QVERIFY(host.openPath(pdf));
        QCOMPARE(workspace.requests(), QStringList{"file " + QString::fromStdString(pdf)});
        // Comes after the comparison of requests, so only the answer of revealPath is checked
        // here.
        QVERIFY(host.revealPath(pdf));
    }

    // With a model that cannot generate, the reply still comes back as a value: availability and
    // error both say "unavailable" and the text is unset.
    void textCallbacksAnswerUnavailable() {
        UnavailableTextModel model;
        EngineHost host({}, nullptr, nullptr, &model);
        QCOMPARE(host.textAvailability(), std::string("unavailable"));
        const auto reply = host.textGenerate("i", "p");
        QCOMPARE(reply.availability, std::string("unavailable"));
        QCOMPARE(reply.error, std::optional<std::string>("unavailable"));
        QVERIFY(!reply.text);
    }

    // Under Xvfb the application's clipboard is the X server's CLIPBOARD selection.
    void copyTextPutsTheCodeOnTheClipboardFromAnyThread() {
        GuiClipboard clipboard;
        EngineHost host({}, nullptr, nullptr, nullptr, &clipboard);
        QVERIFY(host.copyText("482913"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("482913"));

        // -1 means no answer yet, 1 a copy that succeeded and 0 one that failed. It is atomic
        // because the main thread polls it while the other thread writes.
        std::atomic<int> answer{-1};
        std::thread engineThread([&] { answer = host.copyText("735102") ? 1 : 0; });
        // The retry loop runs events on the main thread, which lets the copy asked for by the
        // other thread take place. Joining first would block that, as the case below does on
        // purpose.
        QTRY_COMPARE(answer.load(), 1);
        engineThread.join();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("735102"));

        // A main thread that does not come back in time (here: blocked in join) answers false.
        std::thread stuck([&] { answer = host.copyText("000111") ? 1 : 0; });
        stuck.join();
        // The value was 1 after the previous copy, so 0 must come from this call.
        QCOMPARE(answer.load(), 0);
        QCoreApplication::processEvents(); // the late copy runs and harms nothing
    }
};

#include "HostTest.moc"

// Returns the result of qExec, which is 0 when all cases pass. No application object is made here,
// so the caller needs a QGuiApplication in place first: the clipboard and the event loop depend on
// it.
int runHostTests(int argc, char** argv) {
    HostTest test;
    return QTest::qExec(&test, argc, argv);
}
