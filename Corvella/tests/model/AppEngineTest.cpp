// The application model on the engine library itself (its test variant, for the probes).

#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "tests/support/EngineSession.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvella::app;
using corvella::app::test::EngineHostLayers;

namespace {

// The model on a fresh data folder of its own, the steps of its start-up recorded.
struct EngineModel {
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    std::unique_ptr<UserDefaults> defaults;
    FakeBadge badge;
    FakeWindowActivator windows;
    std::unique_ptr<AppModel> model;
    QStringList steps;

    EngineModel() {
        qputenv("CORVELLA_DATA_DIR", dataDir().toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        defaults = std::make_unique<UserDefaults>(dir.path() + "/settings.ini");
        EngineHostLayers& host = EngineHostLayers::get();
        model = std::make_unique<AppModel>(Platform{&clock, defaults.get(), &host.notifications, &badge,
                                                    &host.workspace, &host.textModel, &windows});
        model->stepObserver = [this](const QString& step) {
            steps.append(step);
        };
    }
    ~EngineModel() { qunsetenv("CORVELLA_DATA_DIR"); }
    QString dataDir() const { return dir.path() + "/data"; }

    bool startAndWait() {
        model->start();
        return QTest::qWaitFor([&] { return model->phase() != AppModel::Phase::Starting; }, 20000);
    }

    // The engine's answer to a command sent through the model's client, waited for; none when no
    // answer came in time.
    std::optional<CallResult> callAndWait(const QString& command, const QJsonObject& arguments = {}) {
        auto reply = std::make_shared<std::optional<CallResult>>();
        model->client()->call(command, arguments, model.get(),
                              [reply](CallResult r) { *reply = std::move(r); });
        static_cast<void>(QTest::qWaitFor([&] { return reply->has_value(); }, 20000));
        return *reply;
    }
};

} // namespace

class AppEngineTest : public QObject {
    Q_OBJECT

private slots:
    void startOnAnEmptyFolderAndAProbeEventReachesTheModel() {
        QTemporaryDir dir;
        qputenv("CORVELLA_DATA_DIR", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        ManualClock clock(QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC));
        UserDefaults defaults(dir.path() + "/settings.ini");
        EngineHostLayers& host = EngineHostLayers::get();
        FakeBadge badge;
        FakeWindowActivator windows;
        AppModel model(Platform{&clock, &defaults, &host.notifications, &badge, &host.workspace,
                                &host.textModel, &windows});
        model.start();
        QTRY_VERIFY_WITH_TIMEOUT(model.phase() != AppModel::Phase::Starting, 20000);
        QVERIFY(model.hasClient());
        QCOMPARE(model.startupNotice(), std::nullopt);
        QCOMPARE(model.phase(), AppModel::Phase::Ready);
        QVERIFY(model.hasSnapshot());
        QCOMPARE(model.conversationList()->rowCount(), model.conversationCount());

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

    // The real engine with its first snapshot: an empty data folder gives an empty, ready model.
    void readyOnAnEmptyDataFolder() {
        EngineModel m;
        QVERIFY(m.startAndWait());
        QCOMPARE(m.model->phase(), AppModel::Phase::Ready);
        // The engine's own "gmail_start" answered, and the start-up went on from there.
        const qsizetype started = m.steps.indexOf(QStringLiteral("gmailStart"));
        QVERIFY(started >= 0 && m.steps.indexOf(QStringLiteral("ready")) > started);
        QVERIFY(!m.steps.contains(QStringLiteral("failed")));
        QVERIFY(m.model->hasSnapshot());
        QCOMPARE(m.model->accountCount(), 0);
        QCOMPARE(m.model->conversationCount(), 0);
        QCOMPARE(m.model->conversationList()->rowCount(), 0);
    }

    // A data folder that a synchronisation filled: N messages in M threads are M conversations in
    // the model and M rows in its list, after the start-up and again after a refresh.
    void seededDataFolderHoldsItsThreads() {
        constexpr int messages = 30, threads = 7;
        EngineModel m;
        QVERIFY(m.startAndWait());
        // Filled through the engine itself (a probe of its test variant), which then announces the
        // change as a synchronisation would.
        auto seeded = m.callAndWait(QStringLiteral("engine_probe_seed_mail"),
                                    {{"messages", messages}, {"threads", threads}});
        QVERIFY(seeded.has_value());
        QVERIFY2(*seeded, *seeded ? "" : qPrintable(seeded->error().shortForm()));
        QTRY_VERIFY_WITH_TIMEOUT(m.model->conversationCount() == threads, 20000);
        QCOMPARE(m.model->phase(), AppModel::Phase::Ready);
        QCOMPARE(m.model->accountCount(), 1);
        QCOMPARE(int(m.model->snapshotValue()->messages.size()), messages);
        QCOMPARE(m.model->conversationCount(), threads);
        ConversationListModel* list = m.model->conversationList();
        QCOMPARE(list->rowCount(), threads);
        // Thread "tK" holds the messages whose number leaves K when divided by M.
        QMap<QString, int> counts;
        for (int row = 0; row < list->rowCount(); ++row)
            counts.insert(list->data(list->index(row), ConversationListModel::ThreadIdRole).toString(),
                          list->data(list->index(row), ConversationListModel::MessageCountRole).toInt());
        QMap<QString, int> expected;
        for (int k = 0; k < threads; ++k)
            expected.insert(QStringLiteral("t%1").arg(k),
                            messages / threads + (k < messages % threads ? 1 : 0));
        QCOMPARE(counts, expected);

        // A refresh ("gmail:sync", then "gmail_status") installs the same mailbox again: every
        // row stays where it is.
        auto status = m.callAndWait(QStringLiteral("gmail_status"));
        QVERIFY(status.has_value());
        QVERIFY2(*status, *status ? "" : qPrintable(status->error().shortForm()));
        QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(list, &QAbstractItemModel::modelReset);
        QSignalSpy installed(m.model.get(), &AppModel::snapshotChanged);
        auto emitted = m.callAndWait(QStringLiteral("engine_probe_emit"), {{"event", "gmail:sync"}});
        QVERIFY(emitted.has_value() && *emitted);
        QTRY_VERIFY_WITH_TIMEOUT(installed.count() >= 1, 20000);
        QCOMPARE(m.model->conversationCount(), threads);
        QCOMPARE(list->rowCount(), threads);
        QCOMPARE(inserted.count() + removed.count() + reset.count(), 0);
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    AppEngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AppEngineTest.moc"
