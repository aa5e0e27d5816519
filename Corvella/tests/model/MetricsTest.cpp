// Usage metrics: recording, the queue and its limits, the upload loop against a transport that
// answers when told, one upload to the scripted HTTPS peer on loopback, and the token in a real
// gnome-keyring (this program runs inside tests/peers/gnome-keyring.sh).

#include "model/metrics/UsageMetrics.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

using namespace corvella::app;
using Metrics = UsageMetrics;

namespace {

// The address a Rig uses unless told otherwise. It is paired with FakeUploads by default, so
// uploads to it are recorded in memory and don't reach a network.
const QUrl endpoint(QStringLiteral("https://metrics.example/api/metrics"));

// Gives the event names in queue order, oldest first, so one comparison checks the content, the
// order and the absence of extra items.
QStringList events(const Metrics& m) {
    QStringList out;
    for (const auto& item : m.state().queue)
        out << item.event;
    return out;
}

// A missing body or one that is not a JSON array gives an empty array, so the size checks fail
// rather than the parsing.
QJsonArray bodyOf(const Upload& upload) {
    return QJsonDocument::fromJson(upload.body.value_or(QByteArray())).array();
}

// Matches the name exactly, case included, and returns the first hit. An absent header gives an
// empty value, which can't equal an expected "Bearer ..." text.
QByteArray header(const Upload& upload, const QByteArray& name) {
    for (const auto& [n, v] : upload.headers)
        if (n == name)
            return v;
    return {};
}

// Everything a metrics object needs, with the clock in hand and the uploads answered by the test.
struct Rig {
    // Declared before the settings, because members are built in this order and the settings file
    // lies inside this directory. Both go away with the Rig, so tests share no stored state.
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    UserDefaults defaults{dir.path() + "/settings.ini"};
    FakeKeychain keychain;
    FakeUploads uploads;
    // What make() hands over. A test that wants the real keyring or the real network points these
    // elsewhere before calling make(); a later change doesn't reach an object already made.
    Keychain* keychainUsed = &keychain;
    Uploads* uploadsUsed = &uploads;

    // The object gets plain pointers to the Rig's parts, so the Rig must outlive it. Calling
    // make() again on the same Rig imitates a restart, since the settings and the keychain stay.
    // Passing nullopt leaves metrics without an address.
    std::unique_ptr<Metrics> make(std::optional<QUrl> at = endpoint) {
        return std::make_unique<Metrics>(Metrics::Options{&defaults, &clock, keychainUsed, uploadsUsed, at,
                                                          "2.4(317)", "com.corvella.test.metrics",
                                                          "participation", "https://site.example/"});
    }
    // Reads the raw file instead of asking for a key, so a token is found wherever in the file it
    // was written.
    QString storedFile() {
        QFile file(dir.path() + "/settings.ini");
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    // Gives an empty object when the key is missing or doesn't hold a JSON object.
    QJsonObject stored() {
        return QJsonDocument::fromJson(defaults.value(Metrics::defaultsKey).toByteArray()).object();
    }
    // Fills the queue with `count` items of a participation (besides its first two events).
    void fill(Metrics& m, int count) {
        // One connection start adds one item, so with the two events of opting in fill(m, 98)
        // gives a queue of 100.
        for (int i = 0; i < count; ++i) {
            auto attempt = m.connectionStarted("gmail");
            QVERIFY(attempt);
        }
    }
};

} // namespace

// These tests follow a UsageMetrics object from opting in, through recording and storing, to the
// upload loop and opting out. Time stands still until a test advances the Rig's clock, and that
// also drives the loop, so 30-second and 5-minute waits cost nothing. Uploads stay open until the
// test answers them by index, which makes it possible to look at the state while one is out. State
// is checked in three places: in the object, in the settings and in the keychain. The last two
// tests replace the fakes with a real HTTPS connection and a real keyring.
class MetricsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Three hours behind UTC: a UTC day starts in this zone's evening.
        qputenv("TZ", "America/Sao_Paulo");
        // Makes the C library take up the zone just set. Without it, local times could still
        // follow the machine's own zone, and the UTC day test would depend on where it runs.
        tzset();
    }

    // An empty expected endpoint means that the base is refused. A base may carry a port and a
    // path, which are kept, and a trailing slash must not lead to a double one.
    void endpointOnlyUnderHttps_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("host") << "https://metrics.example"
                              << "https://metrics.example/api/metrics";
        QTest::newRow("slash") << "https://metrics.example/"
                               << "https://metrics.example/api/metrics";
        QTest::newRow("path") << "https://m.example:8443/v2"
                              << "https://m.example:8443/v2/api/metrics";
        QTest::newRow("http") << "http://metrics.example"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no host") << "https:///x"
                                 << "";
        QTest::newRow("not an address") << "metrics.example"
                                        << "";
    }
    void endpointOnlyUnderHttps() {
        QFETCH(QString, base);
        // Hides the file's constant of the same name; here it is the expected address of the row.
        QFETCH(QString, endpoint);
        const auto made = Metrics::endpointFor(base);
        QCOMPARE(made ? made->toString() : QString(), endpoint);
    }

    void aStartWithoutParticipationLeavesTheKeychainAlone() {
        Rig rig;
        auto m = rig.make();
        // These three calls run with nothing stored. They must not ask the keychain to remove
        // anything, which is why the fake counts removals and not just items.
        m->pruneQueue();
        m->save();
        m->startWorker();
        QCOMPARE(rig.keychain.removals, 0);
        QVERIFY(!rig.defaults.contains(Metrics::defaultsKey));
        // Once a token was made, opting out removes it.
        m->setEnabled(true, false);
        m->setEnabled(false, false);
        QCOMPARE(rig.keychain.removals, 1);
        QVERIFY(rig.keychain.items.isEmpty());
    }

    // Without an address, opting in is ignored altogether: no token is made, nothing is stored and
    // no upload loop runs.
    void unavailableRefusesOptingInAndRecordsNothing() {
        Rig rig;
        auto m = rig.make(std::nullopt);
        QVERIFY(!m->available());
        m->setEnabled(true, false);
        QVERIFY(!m->enabled());
        QVERIFY(!m->connectionStarted("gmail"));
        QVERIFY(!rig.defaults.contains(Metrics::defaultsKey));
        QVERIFY(rig.keychain.items.isEmpty());
        QVERIFY(!m->hasWorker());
    }

    void optingInQueuesItsFirstEventsWithTheAudience_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("audience");
        QTest::newRow("no account") << false << "new";
        QTest::newRow("an account") << true << "existing";
    }
    void optingInQueuesItsFirstEventsWithTheAudience() {
        QFETCH(bool, existing);
        QFETCH(QString, audience);
        Rig rig;
        auto m = rig.make();
        // The signal must fire on a real change; the same count is checked again after the
        // repeated call at the end.
        QSignalSpy changed(m.get(), &Metrics::enabledChanged);
        m->setEnabled(true, existing);
        QVERIFY(m->enabled());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(events(*m), (QStringList{"participation_started", "app_active"}));
        // A reference into the queue, so it is read before anything else is recorded.
        const auto& first = m->state().queue[0];
        QCOMPARE(first.audience, audience);
        QCOMPARE(first.provider, QString("none"));
        QCOMPARE(first.failure, QString("none"));
        QCOMPARE(first.version, QString("2.4(317)"));
        QCOMPARE(first.at, QString("2025-03-05T12:00:00Z"));
        // Events that don't belong to a connection carry neither a duration nor an attempt; both
        // stay unset rather than zero.
        QVERIFY(!first.durationMs && !first.attempt);
        QVERIFY(QUuid::fromString(first.id) != QUuid());
        // The token: 64 lower-case hex digits, in the keychain and nowhere in the stored state.
        const QString token = m->state().token;
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(token).hasMatch());
        QCOMPARE(rig.keychain.items.value("com.corvella.test.metrics/participation"), token);
        const QJsonObject stored = rig.stored();
        QCOMPARE(stored["enabled"].toBool(), true);
        QCOMPARE(stored["audience"].toString(), audience);
        QCOMPARE(stored["activeDay"].toString(), QString("2025-03-05"));
        QCOMPARE(stored["queue"].toArray().size(), 2);
        QVERIFY(!stored.contains("token"));
        QVERIFY(!rig.storedFile().contains(token));
        QVERIFY(m->hasWorker());
        // A second "on" changes nothing.
        m->setEnabled(true, !existing);
        QCOMPARE(m->state().token, token);
        QCOMPARE(changed.size(), 1);
    }

    void storedParticipationComesBackAndAnEarlierTokenMovesToTheKeychain() {
        Rig rig;
        {
            // The object is destroyed at the end of this block, so the next one has just the
            // settings and the keychain to start from.
            auto m = rig.make();
            m->setEnabled(true, true);
        }
        const QString token = rig.keychain.items.first();
        auto again = rig.make();
        QVERIFY(again->enabled());
        QCOMPARE(again->state().token, token);
        QCOMPARE(again->state().queue.size(), 2);

        // An earlier version kept the token in the stored JSON.
        QJsonObject legacy = rig.stored();
        legacy["token"] = QString(64, 'a');
        rig.defaults.setValue(Metrics::defaultsKey, QJsonDocument(legacy).toJson());
        rig.keychain.items.clear();
        auto migrated = rig.make();
        QCOMPARE(migrated->state().token, QString(64, 'a'));
        // The move happens while the object is being made, before any save. The save that follows
        // then rewrites the JSON without the token.
        QCOMPARE(rig.keychain.items.value("com.corvella.test.metrics/participation"), QString(64, 'a'));
        migrated->save();
        QVERIFY(!rig.stored().contains("token"));
        QVERIFY(!rig.storedFile().contains(QString(64, 'a')));
    }

    // One bad item voids the whole state, not just that item. The "off" row does decode, but a
    // stored state that is switched off counts as no participation too.
    void storedStateThatDoesNotDecodeIsNoParticipation_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not json") << QByteArray("{enabled");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("no queue") << QByteArray(R"({"enabled":true,"audience":"new"})");
        QTest::newRow("bad item") << QByteArray(R"({"enabled":true,"audience":"new","queue":[{"id":1}]})");
        QTest::newRow("off") << QByteArray(R"({"enabled":false,"audience":"new","queue":[]})");
    }
    void storedStateThatDoesNotDecodeIsNoParticipation() {
        QFETCH(QByteArray, stored);
        Rig rig;
        rig.defaults.setValue(Metrics::defaultsKey, stored);
        // A leftover token without a usable state. Saving must remove it, unlike a start with
        // nothing stored at all, where the keychain is left alone.
        rig.keychain.write("com.corvella.test.metrics", "participation", QString(64, 'b'));
        auto m = rig.make();
        QVERIFY(!m->enabled());
        QVERIFY(m->state().token.isEmpty());
        QVERIFY(m->state().queue.isEmpty());
        // Start-up saves: a participation that is not there leaves neither state nor token.
        m->pruneQueue();
        m->save();
        QVERIFY(!rig.defaults.contains(Metrics::defaultsKey));
        QVERIFY(rig.keychain.items.isEmpty());
    }

    void optingOutAndInMakesANewTokenAndALateAnswerTouchesNothing() {
        Rig rig;
        auto m = rig.make();
        m->setEnabled(true, false);
        const QString first = m->state().token;
        rig.clock.advance(30);
        // The first upload is now out and unanswered, which is what the opt-out below has to cope
        // with.
        QCOMPARE(rig.uploads.sent.size(), 1);
        QVERIFY(m->sending());

        m->setEnabled(false, false);
        QVERIFY(!m->enabled());
        QVERIFY(!m->hasWorker());
        QVERIFY(m->state().queue.isEmpty());
        QVERIFY(!rig.defaults.contains(Metrics::defaultsKey));
        QVERIFY(rig.keychain.items.isEmpty());

        m->setEnabled(true, true);
        // A new token means that the two participations don't share an identifier.
        QVERIFY(m->state().token != first);
        QCOMPARE(events(*m), (QStringList{"participation_started", "app_active"}));
        QCOMPARE(m->state().queue[0].audience, QString("existing"));
        // The old participation's upload is answered now: the new queue stays as it is.
        rig.uploads.answer(0, 200);
        QCOMPARE(m->state().queue.size(), 2);
        QVERIFY(!m->sending());
        // The new loop's first cycle sends the new items with the new token.
        rig.clock.advance(30);
        // Exactly one more upload: the loop of the old participation must not have gone on beside
        // the new one.
        QCOMPARE(rig.uploads.sent.size(), 2);
        QCOMPARE(header(rig.uploads.sent[1], "Authorization"), "Bearer " + m->state().token.toUtf8());
    }

    void appActiveOncePerUtcDay() {
        Rig rig;
        // 20:00 in São Paulo is 23:00 UTC.
        rig.clock.setNow(QDateTime(QDate(2025, 3, 5), QTime(20, 0), Qt::LocalTime));
        auto m = rig.make();
        m->setEnabled(true, true);
        QCOMPARE(rig.stored()["activeDay"].toString(), QString("2025-03-05"));
        m->appActive();
        // 23:30 UTC, still the same day, so the second call adds nothing.
        rig.clock.advance(30 * 60);
        m->appActive();
        QCOMPARE(events(*m).count("app_active"), 1);
        // 21:30 local, still the 5th there: the 6th in UTC, a new day of use.
        rig.clock.advance(60 * 60);
        m->appActive();
        m->appActive();
        QCOMPARE(events(*m).count("app_active"), 2);
        QCOMPARE(m->state().queue.last().at, QString("2025-03-06T00:30:00Z"));
        QCOMPARE(*m->state().activeDay, QString("2025-03-06"));
    }

    // Durations are held between 0 and one day, 86400000 ms. A clock set back by 4 seconds gives 0
    // instead of -4000, and 86407000 ms is cut to 86400000.
    void connectionEventsTheirDurationsProvidersAndFailures_data() {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("durationMs");
        QTest::newRow("at once") << qint64(0) << qint64(0);
        QTest::newRow("2.5 s") << qint64(2500) << qint64(2500);
        QTest::newRow("backwards") << qint64(-4000) << qint64(0);
        QTest::newRow("a day and more") << qint64(86400000 + 7000) << qint64(86400000);
    }
    void connectionEventsTheirDurationsProvidersAndFailures() {
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, durationMs);
        Rig rig;
        auto m = rig.make();
        m->setEnabled(true, false);
        auto attempt = m->connectionStarted("outlook");
        QVERIFY(attempt);
        // A reference to the last item, so its checks come before the success is recorded and the
        // queue grows.
        const auto& started = m->state().queue.last();
        QCOMPARE(started.event, QString("connection_started"));
        QVERIFY(!started.durationMs);
        QCOMPARE(*started.attempt, attempt->id);
        QCOMPARE(started.provider, QString("outlook"));
        // The clock is set rather than advanced, because one row moves it backwards.
        rig.clock.setNow(rig.clock.now().addMSecs(elapsedMs));
        m->connectionSucceeded(attempt, {"acc9"});
        QCOMPARE(m->state().queue.last().event, QString("connection_succeeded"));
        QCOMPARE(m->state().queue.last().durationMs, std::optional<qint64>(durationMs));
        QCOMPARE(m->state().queue.last().failure, QString("none"));
        // The encoded item carries the number, and "attempt".
        rig.clock.advance(30);
        const QJsonObject sent = bodyOf(rig.uploads.sent.last()).last().toObject();
        QCOMPARE(sent["durationMs"].toInteger(), durationMs);
        QCOMPARE(sent["attempt"].toString(), attempt->id);
        // An unset duration is left out of the JSON instead of being sent as null or 0.
        QVERIFY(!bodyOf(rig.uploads.sent.last()).first().toObject().contains("durationMs"));
    }

    void providersAndFailureClasses() {
        Rig rig;
        auto m = rig.make();
        m->setEnabled(true, false);
        // A provider outside the known names is reported as imap, so the name passed in doesn't
        // get into the queue.
        QCOMPARE(m->connectionStarted("aol")->provider, QString("imap"));
        for (const char* known :
             {"gmail_password", "gmail", "outlook", "icloud", "yahoo", "fastmail", "zoho", "imap"})
            QCOMPARE(m->connectionStarted(known)->provider, QString(known));
        // Error codes are reduced to a few classes before they are recorded. A code without a
        // class of its own, such as mailbox_full, becomes "other".
        const std::pair<const char*, const char*> classes[] = {
            {"session_expired", "credentials"}, {"gmail_api_disabled", "configuration"},
            {"network_failed", "network"},      {"scope_denied", "permission"},
            {"cancelled", "cancelled"},         {"mailbox_full", "other"}};
        for (const auto& [code, failure] : classes) {
            auto attempt = m->connectionStarted("gmail");
            m->connectionFailed(attempt, code);
            QCOMPARE(m->state().queue.last().event, QString("connection_failed"));
            QCOMPARE(m->state().queue.last().failure, QString(failure));
        }
    }

    void attemptOfAnEarlierParticipationRecordsNothing() {
        Rig rig;
        auto m = rig.make();
        m->setEnabled(true, false);
        auto attempt = m->connectionStarted("gmail");
        m->setEnabled(false, false);
        QVERIFY(!m->connectionStarted("gmail"));
        m->setEnabled(true, false);
        // The attempt was handed out before the opt-out. Participation is on again, so being
        // enabled is not enough: the attempt has to belong to the current participation.
        m->connectionSucceeded(attempt, {"acc1"});
        m->connectionFailed(attempt, "network_failed");
        m->inboxReady({"acc1"});
        QCOMPARE(events(*m), (QStringList{"participation_started", "app_active"}));
        // Nothing without an attempt either.
        m->connectionSucceeded(std::nullopt, {"acc1"});
        QCOMPARE(m->state().queue.size(), 2);
    }

    // The duration runs from the start of the attempt, not from its success: 2 seconds to connect
    // and 8 more to the inbox give 10000 ms. acc3 was not part of the attempt and acc1 counts
    // once, so the first two calls add one event; acc2 still has its own to give.
    void inboxReadyOncePerAccountOfAnAttempt() {
        Rig rig;
        auto m = rig.make();
        m->setEnabled(true, false);
        auto attempt = m->connectionStarted("gmail");
        rig.clock.advance(2);
        m->connectionSucceeded(attempt, {"acc1", "acc2"});
        rig.clock.advance(8);
        m->inboxReady({"acc1", "acc3"});
        m->inboxReady({"acc1"});
        QCOMPARE(events(*m).count("inbox_ready"), 1);
        QCOMPARE(m->state().queue.last().durationMs, std::optional<qint64>(10000));
        QCOMPARE(*m->state().queue.last().attempt, attempt->id);
        m->inboxReady({"acc2"});
        QCOMPARE(events(*m).count("inbox_ready"), 2);
    }

    void theQueueKeepsTheNewest100AndDropsOldOrUnreadableItems() {
        Rig rig;
        auto m = rig.make();
        m->setEnabled(true, false);
        // 98 items and the two of opting in fill the queue to its limit of 100, so the next item
        // pushes out the first.
        rig.fill(*m, 98);
        QCOMPARE(m->state().queue.size(), 100);
        const QString oldest = m->state().queue[0].id;
        const QString second = m->state().queue[1].id;
        m->connectionStarted("gmail");
        QCOMPARE(m->state().queue.size(), 100);
        QCOMPARE(m->state().queue[0].id, second);
        QVERIFY(m->state().queue[0].id != oldest);

        // Stored items with an unreadable or an old moment go at the next pruning.
        QJsonObject stored = rig.stored();
        QJsonArray queue;
        // The clock stands at 12:00 UTC on 5 March, so the limit of seven days falls at 12:00 on
        // 26 February. One second before it is dropped, one second after it is kept. A date
        // without a time is dropped, while 09:00 at -03:00 is a valid moment equal to 12:00 UTC.
        const char* moments[] = {"2025-03-05T12:00:00Z", "2025-03-05",           "yesterday",
                                 "2025-02-26T11:59:59Z", "2025-02-26T12:00:01Z", "2025-03-05T09:00:00-03:00"};
        for (const char* at : moments) {
            QJsonObject item = stored["queue"].toArray().first().toObject();
            item["at"] = at;
            queue.append(item);
        }
        stored["queue"] = queue;
        rig.defaults.setValue(Metrics::defaultsKey, QJsonDocument(stored).toJson());
        auto reread = rig.make();
        // Reading keeps the six items as they are; dropping them is left to pruneQueue().
        QCOMPARE(reread->state().queue.size(), 6);
        reread->pruneQueue();
        QStringList kept;
        for (const auto& item : reread->state().queue)
            kept << item.at;
        QCOMPARE(kept,
                 (QStringList{"2025-03-05T12:00:00Z", "2025-02-26T12:00:01Z", "2025-03-05T09:00:00-03:00"}));
    }

    void cyclesSendBatchesOf20Every30Seconds() {
        Rig rig;
        auto m = rig.make();
        m->setEnabled(true, false);
        rig.fill(*m, 43); // 45 in all
        rig.clock.advance(29);
        QCOMPARE(rig.uploads.sent.size(), 0);
        rig.clock.advance(1);
        QCOMPARE(rig.uploads.sent.size(), 1);
        // A reference to the recorded upload, used before the next one is added to the list.
        const Upload& first = rig.uploads.sent[0];
        QCOMPARE(first.url, endpoint);
        QCOMPARE(first.timeoutMs, 10000);
        QCOMPARE(header(first, "Content-Type"), QByteArray("application/json"));
        QCOMPARE(header(first, "Authorization"), "Bearer " + m->state().token.toUtf8());
        const QJsonArray batch = bodyOf(first);
        QCOMPARE(batch.size(), 20);
        QCOMPARE(batch[0].toObject()["event"].toString(), QString("participation_started"));
        QCOMPARE(batch[0].toObject()["id"].toString(), m->state().queue[0].id);
        QCOMPARE(batch[19].toObject()["id"].toString(), m->state().queue[19].id);
        // While it is out, the loop waits and an item recorded meanwhile stays.
        rig.clock.advance(60);
        QCOMPARE(rig.uploads.sent.size(), 1);
        m->connectionStarted("zoho");
        rig.uploads.answer(0, 200);
        // 45 items and the one recorded meanwhile make 46, and the answer removes just the 20 that
        // were sent. The settings are updated at once, so a restart doesn't send them again.
        QCOMPARE(m->state().queue.size(), 26);
        QCOMPARE(rig.stored()["queue"].toArray().size(), 26);
        // The 30 seconds count from the answer, not from the sending, which was over a minute ago.
        rig.clock.advance(29);
        QCOMPARE(rig.uploads.sent.size(), 1);
        rig.clock.advance(1);
        QCOMPARE(rig.uploads.sent.size(), 2);
        QCOMPARE(bodyOf(rig.uploads.sent[1])[0].toObject()["id"].toString(), m->state().queue[0].id);
    }

    // Two separate decisions: whether the batch leaves the queue, and how long the loop waits.
    // With 400 and 413 the items are dropped, as with 200, but the wait grows to 300 seconds; with
    // 500 or no answer they are kept for another try.
    void statusesDecideTheBatchAndTheNextCycle_data() {
        QTest::addColumn<int>("status"); // -1: no answer at all
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<int>("nextAfter");
        QTest::newRow("200") << 200 << true << 30;
        QTest::newRow("400") << 400 << true << 300;
        QTest::newRow("413") << 413 << true << 300;
        QTest::newRow("500") << 500 << false << 300;
        QTest::newRow("none") << -1 << false << 300;
    }
    void statusesDecideTheBatchAndTheNextCycle() {
        QFETCH(int, status);
        QFETCH(bool, dropped);
        QFETCH(int, nextAfter);
        Rig rig;
        auto m = rig.make();
        m->setEnabled(true, false);
        rig.fill(*m, 28); // 30 items
        const QString firstId = m->state().queue[0].id;
        rig.clock.advance(30);
        rig.uploads.answer(0, status < 0 ? std::nullopt : std::optional<int>(status));
        QVERIFY(!m->sending());
        // Of 30 items a batch takes 20, so 10 are left when it is dropped and 30 when it is kept.
        QCOMPARE(m->state().queue.size(), dropped ? 10 : 30);
        QCOMPARE(rig.stored()["queue"].toArray().size(), dropped ? 10 : 30);
        rig.clock.advance(nextAfter - 1);
        QCOMPARE(rig.uploads.sent.size(), 1);
        rig.clock.advance(1);
        QCOMPARE(rig.uploads.sent.size(), 2);
        // If the batch was kept, the next upload starts with the same item again; if it was
        // dropped, with a later one.
        QCOMPARE(bodyOf(rig.uploads.sent[1])[0].toObject()["id"].toString() == firstId, !dropped);
    }

    void anEmptyQueueSendsNothing() {
        Rig rig;
        auto m = rig.make();
        m->setEnabled(true, false);
        rig.clock.advance(30);
        rig.uploads.answer(0, 200);
        QVERIFY(m->state().queue.isEmpty());
        rig.clock.advance(30);
        QCOMPARE(rig.uploads.sent.size(), 1);
        bool reported = false;
        // With nothing to send the callback gets true, and before sendBatch() returns, as the
        // check below doesn't wait.
        m->sendBatch([&](bool ok) { reported = ok; });
        QVERIFY(reported);
    }

    // The scripted HTTPS server on loopback, trusted through the test CA; and the same server
    // refused where only the system's authorities are trusted.
    void oneUploadReachesTheLoopbackPeer() {
        QTemporaryDir peer;
        QFile script(peer.path() + "/script.json");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(R"({"routes": {"POST /base/api/metrics": {"status": 200, "json": {"ok": true}}}})");
        script.close();
        QProcess start;
        start.start(CORVELLA_PEERS "/https.sh", {"start", peer.path()});
        QVERIFY(start.waitForFinished(30000));
        QCOMPARE(start.exitCode(), 0);
        const QString port = QString::fromLatin1(start.readAllStandardOutput()).trimmed();
        // Stops the server however the test ends, also when a check returns early. It is declared
        // after the directory, so it runs while the directory still exists.
        auto stop = qScopeGuard([&] {
            QProcess::execute(CORVELLA_PEERS "/https.sh", {"stop", peer.path()});
        });

        const auto authorities = QSslCertificate::fromPath(peer.path() + "/certs/ca.pem");
        QCOMPARE(authorities.size(), 1);
        const auto at = Metrics::endpointFor("https://localhost:" + port + "/base");
        QVERIFY(at);

        {
            Rig rig;
            // Declared before the metrics object, so that it is destroyed after it.
            NetworkUploads system;
            rig.uploadsUsed = &system;
            auto m = rig.make(at);
            m->setEnabled(true, false);
            rig.clock.advance(30);
            QVERIFY(m->sending());
            // The loop's clock is the manual one, but this connection takes real time. The 15
            // seconds leave room for an upload's own limit of 10.
            QTRY_VERIFY_WITH_TIMEOUT(!m->sending(), 15000);
            QCOMPARE(m->state().queue.size(), 2); // no answer: the certificate is not trusted
        }

        Rig rig;
        NetworkUploads trusting(authorities);
        rig.uploadsUsed = &trusting;
        auto m = rig.make(at);
        m->setEnabled(true, true);
        rig.clock.advance(30);
        QTRY_VERIFY_WITH_TIMEOUT(!m->sending(), 15000);
        QVERIFY(m->state().queue.isEmpty());

        QFile log(peer.path() + "/requests.jsonl");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        // A single line for two attempts: the refused connection ended before any request was
        // sent.
        QCOMPARE(lines.size(), 1);
        const QJsonObject request = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(request["method"].toString(), QString("POST"));
        QCOMPARE(request["path"].toString(), QString("/base/api/metrics"));
        QString authorization, cookie;
        for (const QJsonValue& pair : request["headers"].toArray()) {
            const QString name = pair.toArray()[0].toString().toLower();
            if (name == "authorization")
                authorization = pair.toArray()[1].toString();
            if (name == "cookie")
                cookie = pair.toArray()[1].toString();
        }
        QCOMPARE(authorization, "Bearer " + m->state().token);
        QVERIFY(cookie.isEmpty());
        const QJsonArray items = request["json"].toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].toObject()["event"].toString(), QString("participation_started"));
        QCOMPARE(items[1].toObject()["event"].toString(), QString("app_active"));
        QCOMPARE(items[0].toObject()["audience"].toString(), QString("existing"));
    }

    // The real keyring of this session: the token is there, the settings file never has it, and
    // opting out removes both.
    void tokenInTheRealKeyringOnly() {
        if (qEnvironmentVariableIsEmpty("CORVELLA_PRIVATE_KEYRING"))
            QSKIP("not inside tests/peers/gnome-keyring.sh");
        Rig rig;
        SecretServiceKeychain keyring;
        // Set before make(), which passes the pointer on. The keyring is declared after the Rig
        // and outlives the metrics objects below.
        rig.keychainUsed = &keyring;
        QString token;
        {
            auto m = rig.make();
            m->setEnabled(true, false);
            token = m->state().token;
        }
        QCOMPARE(keyring.read("com.corvella.test.metrics", "participation"), std::optional<QString>(token));
        // A missing helper program fails here at once, by name, instead of as a time-out below.
        const QString secretTool = QStandardPaths::findExecutable("secret-tool");
        QVERIFY2(!secretTool.isEmpty(), "secret-tool is not installed (Debian: libsecret-tools)");
        QProcess lookup;
        // A separate program looks the token up by its service and account, so the check doesn't
        // rest on the keychain class reading back its own entry.
        lookup.start(secretTool,
                     {"lookup", "service", "com.corvella.test.metrics", "account", "participation"});
        QVERIFY2(lookup.waitForStarted(10000), qPrintable(lookup.errorString()));
        QVERIFY(lookup.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(lookup.readAllStandardOutput()), token);
        const QString file = rig.storedFile();
        // Finding the key shows that the state has reached the file; without that, the missing
        // token on the next line would prove nothing.
        QVERIFY(file.contains("metrics.optional.v1"));
        QVERIFY(!file.contains(token));

        auto again = rig.make();
        QVERIFY(again->enabled());
        // The file doesn't hold the token, so this new object can have it only from the keyring.
        QCOMPARE(again->state().token, token);
        again->setEnabled(false, false);
        QVERIFY(!keyring.read("com.corvella.test.metrics", "participation"));
        QVERIFY(!rig.storedFile().contains("metrics.optional.v1"));
    }
};

// Runs the tests with a QCoreApplication and no GUI, so no display is needed, while the network
// test still has an event loop.
QTEST_GUILESS_MAIN(MetricsTest)

#include "MetricsTest.moc"
