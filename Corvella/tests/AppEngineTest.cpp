// The application model on the engine library itself (its test variant, for the probes).

#include "AppModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvella::app;

class AppEngineTest : public QObject {
    Q_OBJECT

private slots:
    void startOnAnEmptyFolderAndAProbeEventReachesTheModel() {
        QTemporaryDir dir;
        qputenv("CORVELLA_DATA_DIR", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        ManualClock clock(QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC));
        UserDefaults defaults(dir.path() + "/settings.ini");
        FakeNotifications notifications;
        FakeBadge badge;
        FakeWorkspace workspace;
        UnavailableTextModel textModel;
        FakeWindowActivator windows;
        AppModel model(Platform{&clock, &defaults, &notifications, &badge, &workspace, &textModel, &windows});
        model.start();
        QTRY_VERIFY_WITH_TIMEOUT(model.phase() != AppModel::Phase::Starting, 20000);
        QVERIFY(model.hasClient());
        QCOMPARE(model.startupNotice(), std::nullopt);
        if (model.phase() == AppModel::Phase::Failed) {
            // Until the engine answers "gmail_start", the start-up ends here, as a failed first
            // snapshot does.
            QCOMPARE(model.problemKind(), QString("other"));
            QCOMPARE(model.problemText(), QString("Command(code: \"unsupported\")"));
        } else {
            QVERIFY(model.hasSnapshot());
            QCOMPARE(model.conversationList()->rowCount(), model.conversationCount());
        }

        // An engine event crosses the host and reaches the model's dispatch on the main thread.
        clock.advance(3600);
        QSignalSpy now(&model.tasks(), &TaskStore::nowChanged);
        std::optional<CallResult> reply;
        model.client()->call("engine_probe_emit", {{"event", "tasks:due"}}, &model,
                             [&](CallResult r) { reply = std::move(r); });
        QTRY_VERIFY(reply.has_value());
        QVERIFY(*reply);
        QTRY_COMPARE(now.count(), 1);
        QCOMPARE(model.tasks().now(), clock.now());
        // The text status went through the host's text model.
        QTRY_COMPARE(model.textModel(), QString("unavailable"));
        qunsetenv("CORVELLA_DATA_DIR");
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    AppEngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AppEngineTest.moc"
