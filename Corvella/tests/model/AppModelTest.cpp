// The application model against the scripted engine, with the injected clock and fake platform
// layers (the D-Bus backends against a private session bus).

#include "model/session/EngineDates.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <set>
#include <thread>
#include <vector>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace {

// A slot for a bus signal the test listens to. Kept here, its one user: a class that needs moc in
// the shared harness header would have every program including it compile the whole application
// model once more for its moc file.
class Receiver : public QObject {
    Q_OBJECT
public slots:
    // Keeps messages in order of arrival. The test connects this slot by its text signature, so a
    // changed name or parameter type still compiles and only shows when connect returns false at
    // run time.
    void take(const QDBusMessage& message) { messages.append(message); }

public:
    // Filled while the event loop runs, so a test has to poll its size and cannot read it straight
    // after a signal was sent.
    QList<QDBusMessage> messages;
};

// Compared whole with the steps the model records, so a step that is added, lost, doubled or moved
// fails the start-up test. The apply and rebuild entries come from the first snapshot and must be
// finished before "ready"; "mcp" and "loads" follow it. A later apply has a list of its own, in
// applyAndTheRebuildCallTheirStepsInOrder.
const QStringList startupSteps = {"metrics",
                                  "folders",
                                  "engine",
                                  "client",
                                  "startupNotice",
                                  "aiAccess",
                                  "tasks",
                                  "textStatus",
                                  "locale",
                                  "gmailStart",
                                  "apply.assistant",
                                  "apply.store",
                                  "apply.onboarding",
                                  "apply.metrics",
                                  "rebuild.assemble",
                                  "rebuild.list",
                                  "rebuild.bills",
                                  "rebuild.badge",
                                  "rebuild.laterNotices",
                                  "rebuild.pruneReminders",
                                  "rebuild.turnAlerts",
                                  "rebuild.wake",
                                  "rebuild.mcp",
                                  "rebuild.notifier",
                                  "apply.failedActions",
                                  "apply.classification",
                                  "ready",
                                  "mcp",
                                  "loads"};

// Counts exact matches and returns an int, so that QCOMPARE takes it beside plain literals without
// a cast.
int count(const std::vector<std::string>& list, const std::string& item) {
    return int(std::count(list.begin(), list.end(), item));
}

} // namespace

// QTest finds the private slots through moc and runs them as tests, apart from init and the slots
// ending in _data, which fill the table for the slot they are named after. The scripted engine is
// reached through free functions, so its scripts and records are shared by the whole process,
// while the model and its fakes belong to the Harness a test builds.
class AppModelTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this by its name before every test and every data row. Without it, the command
    // counts below, which assume a fresh engine, would include what an earlier test sent.
    void init() { scripted::reset(); }

    // Two orders are checked with different strictness: the model's own steps as an exact list,
    // the engine's commands only group by group, since any order within a group is accepted.
    void startupKeepsItsOrder() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        QCOMPARE(h.model->phase(), AppModel::Phase::Ready);
        QCOMPARE(h.steps, startupSteps);
        // These loads go out after the model is ready, so they are waited for before the commands
        // are copied; a copy taken earlier could lack some of them.
        QTRY_COMPARE(count(scripted::commands(), "mail_templates"), 1);
        QTRY_COMPARE(count(scripted::commands(), "mail_snooze_sync"), 1);
        QTRY_COMPARE(count(scripted::commands(), "mail_send_delay"), 1);
        QTRY_COMPARE(count(scripted::commands(), "mail_folders"), 1);
        const auto commands = scripted::commands();
        QCOMPARE(commands.front(), std::string("app_set_ai_access"));
        // Positions 1 to 4, as the end iterator is exclusive. A set drops repeats, so if one of
        // the four commands were sent twice here, only three names would remain and the comparison
        // would fail.
        const std::set<std::string> middle(commands.begin() + 1, commands.begin() + 5);
        QCOMPARE(middle, (std::set<std::string>{"task_list", "mail_ai_text_status", "task_set_locale",
                                                "gmail_start"}));
        // Everything from position 5 on. A repeat would not show in this set; for four of the
        // names the counts waited for above ask for exactly one.
        const std::set<std::string> loads(commands.begin() + 5, commands.end());
        // The identities, the move targets, the two settings the engine keeps, and the dismissal of
        // the fixture's failed action.
        QCOMPARE(loads,
                 (std::set<std::string>{"mail_signatures", "mail_aliases", "mail_templates", "mail_folders",
                                        "mail_send_delay", "mail_snooze_sync", "mail_action_dismiss"}));
        // The arguments are compared as text, so the order of the keys and the spacing count as
        // well as the values.
        QCOMPARE(scripted::calls()[0].args, std::string("{\"server\":\"\",\"token\":\"\"}"));
        // The loop would pass if it met no such call; that there is one is already proved by the
        // set of the middle commands.
        for (const auto& call : scripted::calls())
            if (call.command == "task_set_locale")
                QCOMPARE(call.args, std::string("{\"locale\":\"pt-BR\"}"));
        QCOMPARE(h.model->conversationCount(), int(h.model->conversationValues().size()));
        // Keeps the equalities around it from holding merely because the fixture gave no
        // conversations at all.
        QVERIFY(h.model->conversationCount() > 0);
        QCOMPARE(h.model->conversationList()->rowCount(), h.model->conversationCount());
        QCOMPARE(h.model->signatureCount(), 1);
    }

    // A start tag of 0 lets the engine start, and the "gmail_start" reply then decides the
    // outcome. Any other tag makes the engine's own start fail, with startField as the detail
    // handed to that failure.
    void startupProblemsHaveTheirTexts_data() {
        QTest::addColumn<int>("startTag");
        QTest::addColumn<QString>("startField");
        QTest::addColumn<QString>("gmailStart"); // "" scripts a failure "unsupported"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("busy") << 1 << ""
                              << ""
                              << "busy"
                              << "";
        QTest::newRow("future data") << 2 << ""
                                     << ""
                                     << "futureData"
                                     << "";
        // The detail given with this tag comes back inside the problem's text, so the row pins
        // both the kind and the exact wording.
        QTest::newRow("data unavailable") << 3 << "Not a directory (os error 20)"
                                          << ""
                                          << "other"
                                          << "DataUnavailable(message: \"Not a directory (os error 20)\")";
        // The detail holds two quotes, a backslash and a line break. Each must appear in the text
        // as two characters, a backslash followed by a quote, a backslash or the letter n, so the
        // message stays on one line whatever the detail contains.
        QTest::newRow("quotes escaped") << 3 << "disco \"cheio\"\\\n"
                                        << ""
                                        << "other"
                                        << "DataUnavailable(message: \"disco \\\"cheio\\\"\\\\\\n\")";
        QTest::newRow("gmail_start unwired") << 0 << ""
                                             << ""
                                             << "other"
                                             << "Command(code: \"unsupported\")";
        // This is well-formed JSON, but "accounts" is a number, so it gets past the parser and
        // fails in decoding. The decoder's wording is not pinned.
        QTest::newRow("snapshot that does not decode") << 0 << ""
                                                       << "{\"accounts\":3}"
                                                       << "other"
                                                       << "";
    }
    void startupProblemsHaveTheirTexts() {
        QFETCH(int, startTag);
        QFETCH(QString, startField);
        QFETCH(QString, gmailStart);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        Harness h;
        h.scriptStart();
        if (startTag)
            scripted::setStartFailure(startTag, startField.toStdString());
        // In the rows with a start tag this reply plays no part: the start fails first and leaves
        // no client to send the command.
        scripted::script("gmail_start", gmailStart.isEmpty() ? scripted::commandFailure("unsupported")
                                                             : scripted::answer(gmailStart.toStdString()));
        h.startAndWait();
        QCOMPARE(h.model->phase(), AppModel::Phase::Failed);
        QCOMPARE(h.model->problemKind(), kind);
        // An empty expected text loosens the check: a problem of kind "other" must still say
        // something, while "busy" and "futureData" may come without words, as their kind tells
        // enough.
        if (!text.isEmpty())
            QCOMPARE(h.model->problemText(), text);
        else
            QVERIFY(kind != "other" || !h.model->problemText().isEmpty());
        QVERIFY(!h.model->hasSnapshot());
        QCOMPARE(h.model->hasClient(), startTag == 0); // a failed "gmail_start" keeps client and engine
    }

    void aCacheFolderThatCannotBeMadeFailsBeforeAnyEngine() {
        Harness h;
        QFile file(h.dir.path() + "/plain");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A plain file stands where a parent folder is needed, so making a folder beneath it fails
        // with ENOTDIR. That holds for every user, root included, which a test built on permission
        // bits could not promise.
        qputenv("XDG_CACHE_HOME", (h.dir.path() + "/plain").toUtf8());
        h.startAndWait();
        QCOMPARE(h.model->problemKind(), QString("other"));
        // The expected words come from strerror in this same process, so the check does not depend
        // on the language the system reports its errors in.
        QCOMPARE(h.model->problemText(), QString::fromLocal8Bit(strerror(ENOTDIR)));
        // No recorded start arguments means the engine was never asked to start, in keeping with
        // "folders" coming before "engine" in the start-up steps.
        QVERIFY(scripted::startArguments().empty());
    }

    // Calls start at two different moments: twice in a row, so that the second call meets a
    // start-up still under way, and once more when the model is ready. All three together must
    // give one engine and one "gmail_start".
    void aSecondStartChangesNothing() {
        Harness h;
        h.scriptStart();
        h.model->start();
        h.model->start();
        QTRY_COMPARE(h.model->phase(), AppModel::Phase::Ready);
        h.model->start();
        // The absence of a second request cannot be polled for, so the test allows time for one to
        // arrive before it counts.
        QTest::qWait(50);
        QCOMPARE(count(scripted::commands(), "gmail_start"), 1);
        QCOMPARE(h.steps.count("engine"), 1);
    }

    void theDataFolderFollowsTheEnvironment() {
        {
            Harness h;
            // An empty variable counts as one that is not set: the data folder is then the
            // application's own folder below the default place, not an empty path.
            qputenv("CORVELLA_DATA_DIR", "");
            h.scriptStart();
            h.startAndWait();
            QCOMPARE(QString::fromStdString(scripted::startArguments().at(0)),
                     h.dir.path() + "/data/com.corvella.app");
            QCOMPARE(QString::fromStdString(scripted::startArguments().at(1)),
                     h.dir.path() + "/cache/com.corvella.app");
        }
        // Both halves read start arguments 0 and 1 or 0 alone from the beginning of the record, so
        // the first start must be cleared away. The block above has ended by now, and its model is
        // gone before the engine is reset.
        scripted::reset();
        {
            Harness h;
            qputenv("CORVELLA_DATA_DIR", (h.dir.path() + "/chosen").toUtf8());
            h.scriptStart();
            h.startAndWait();
            // A folder named by the variable is used exactly as given, without the application's
            // identifier added below it, and the model reports the same path.
            QCOMPARE(QString::fromStdString(scripted::startArguments().at(0)), h.dir.path() + "/chosen");
            QCOMPARE(h.model->dataFolder(), h.dir.path() + "/chosen");
        }
        // The environment belongs to the whole process; left set, the variable would still name
        // this test's temporary folder for the code that runs later.
        qunsetenv("CORVELLA_DATA_DIR");
    }

    // Four events make two requests. The first event sends one, which is held; the three that
    // arrive meanwhile are merged into a single follow-up, sent once the held request has been
    // answered.
    void syncEventsDuringARefreshCauseOneMoreRequest() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        // The single scripted reply keeps the first request open until it is released, and the
        // standing reply set next answers the follow-up at once.
        scripted::script("gmail_status", scripted::held(scripted::answer("null")));
        scripted::always("gmail_status", scripted::answer("null"));
        h.hostEvent("gmail:sync");
        QTRY_COMPARE(scripted::heldCount("gmail_status"), 1);
        for (int i = 0; i < 3; ++i)
            h.hostEvent("gmail:sync");
        QTest::qWait(100); // the three events reach the model while the first request is held
        QCOMPARE(count(scripted::commands(), "gmail_status"), 1);
        QVERIFY(scripted::release("gmail_status"));
        QTRY_COMPARE(count(scripted::commands(), "gmail_status"), 2);
        // Had the three events been queued one by one, a third and a fourth request would turn up
        // during this wait.
        QTest::qWait(100);
        QCOMPARE(count(scripted::commands(), "gmail_status"), 2);
    }

    // The first snapshot is the request in flight during the start-up: sync events meanwhile are
    // answered by one status request after it has been applied, never by one beside it.
    void syncEventsDuringTheStartCauseOneRequestAfterReady() {
        Harness h;
        h.scriptStart();
        scripted::script("gmail_start",
                         scripted::held(scripted::answer(wireExample("snapshot.json").dump())));
        scripted::always("gmail_status", scripted::answer("null"));
        // Called directly, since a wait for the start-up to end could not succeed while its
        // snapshot is held back.
        h.model->start();
        QTRY_COMPARE(scripted::heldCount("gmail_start"), 1);
        for (int i = 0; i < 3; ++i)
            h.hostEvent("gmail:sync");
        QTest::qWait(100); // the events reach the model while the first snapshot is held
        QCOMPARE(count(scripted::commands(), "gmail_status"), 0);
        // Shows that the count of zero was taken while the start-up was still under way, which is
        // the case being tested.
        QCOMPARE(h.model->phase(), AppModel::Phase::Starting);
        QVERIFY(scripted::release("gmail_start"));
        QTRY_COMPARE(h.model->phase(), AppModel::Phase::Ready);
        QTRY_COMPARE(count(scripted::commands(), "gmail_status"), 1);
        QTest::qWait(100);
        QCOMPARE(count(scripted::commands(), "gmail_status"), 1);
    }

    // Without an event during the start-up, reaching ready asks for nothing more.
    void aQuietStartAsksNoStatus() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        QTest::qWait(100);
        QCOMPARE(count(scripted::commands(), "gmail_status"), 0);
    }

    void aNullOrFailedRefreshChangesNothing() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        // Both spies are made after the start-up, so they count only what the refreshes cause, not
        // the first snapshot.
        QSignalSpy snapshots(h.model.get(), &AppModel::snapshotChanged);
        QSignalSpy notices(h.model.get(), &AppModel::noticeChanged);
        // The replies are used up in this order, one for each refresh: an answer with no snapshot
        // in it, a failure reported by the engine, and JSON that breaks off after its first brace.
        scripted::script("gmail_status", scripted::answer("null"));
        scripted::script("gmail_status", scripted::commandFailure("storage_failed"));
        scripted::script("gmail_status", scripted::answer("{"));
        // The refreshes go one at a time. Each round waits until its own request has been sent and
        // then leaves a moment for the answer to be handled, so that every reply is met by a
        // refresh of its own.
        for (int i = 0; i < 3; ++i) {
            h.model->refresh();
            QTRY_COMPARE(count(scripted::commands(), "gmail_status"), i + 1);
            QTest::qWait(20);
        }
        QCOMPARE(snapshots.count(), 0);
        QCOMPARE(notices.count(), 0);
        QVERIFY(h.model->hasSnapshot());
    }

    void onboardingIsSetByTheFirstSnapshotWithAnAccountAndNeverCleared() {
        Harness h;
        h.scriptStart(snapshotJson({}, {}));
        h.startAndWait();
        // Asks whether the key exists, because reading the flag with a default of false could not
        // tell a missing key from a stored false.
        QVERIFY(!h.defaults->contains("onboarding.hasConnectedMail"));
        h.model->apply(snapshotOf(snapshotJson({account("acc1")}, {})));
        QCOMPARE(h.defaults->flag("onboarding.hasConnectedMail", false), true);
        // The account disappears again. The flag records that mail was once connected, so it has
        // to survive a snapshot with no accounts.
        h.model->apply(snapshotOf(snapshotJson({}, {})));
        QCOMPARE(h.defaults->flag("onboarding.hasConnectedMail", false), true);
    }

    void aDisappearingArchiveMarkReloadsAnOpenArchiveListOnce() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        // Builds a snapshot with the given number of marks for each destination. Thread names are
        // numbered from zero, so a smaller number takes away the last ones: going from two archive
        // marks to one keeps "a0" and drops "a1".
        auto withMarks = [](int archive, int trash) {
            auto json = snapshotJson({account("acc1")}, {});
            for (int i = 0; i < archive; ++i)
                json["archived"].push_back({{"accountId", "acc1"},
                                            {"threadId", "a" + std::to_string(i)},
                                            {"anchor", "m"},
                                            {"destination", "archive"}});
            for (int i = 0; i < trash; ++i)
                json["archived"].push_back({{"accountId", "acc1"},
                                            {"threadId", "t" + std::to_string(i)},
                                            {"anchor", "m"},
                                            {"destination", "trash"}});
            return snapshotOf(json);
        };
        h.model->apply(withMarks(2, 2));
        // Clears the start-up's steps and those of the first apply, so that the counts below
        // belong to the changes in the marks.
        h.steps.clear();
        h.model->apply(withMarks(1, 1));
        QCOMPARE(h.steps.count("apply.reloadArchive"), 0); // never opened: nothing is reloaded
        // An entry for the folder, even one without messages, is what makes the archive list count
        // as opened. The trash gets no entry, so losing its last mark below must reload nothing.
        h.model->folderMessages().push_back(
            {ConversationFolder{ConversationFolder::Kind::archive, {}, {}, {}}, {}});
        h.model->apply(withMarks(3, 1));
        h.model->apply(withMarks(3, 0));
        QCOMPARE(h.steps.count("apply.reloadArchive"), 0); // new marks, or marks of another folder
        // Archive marks go from three to two, so "a2" disappears while the archive list is open.
        // This is the one change in the test that meets both conditions.
        h.model->apply(withMarks(2, 0));
        QCOMPARE(h.steps.count("apply.reloadArchive"), 1);
        QCOMPARE(h.steps.count("apply.reloadTrash"), 0);
    }

    void applyAndTheRebuildCallTheirStepsInOrder() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        // The start-up's own rebuild posted the bill queue; let it run so that this apply starts it again.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // A fetched thread, even one with no messages, is enough to bring in
        // "apply.refetchThreads", a step the start-up's list does not have.
        h.model->extraThreads().push_back({"acc1:x", {}});
        h.steps.clear();
        h.model->apply(snapshotOf(snapshotJson({account("acc1")}, {message("m1", "t1")})));
        // Against the start-up's list, "apply.onboarding" is missing as well, since the onboarding
        // flag is set once and then stays.
        QCOMPARE(h.steps,
                 (QStringList{"apply.assistant", "apply.store", "apply.metrics", "rebuild.assemble",
                              "rebuild.list", "rebuild.bills", "rebuild.badge", "rebuild.laterNotices",
                              "rebuild.pruneReminders", "rebuild.turnAlerts", "rebuild.wake", "rebuild.mcp",
                              "rebuild.notifier", "apply.failedActions", "apply.refetchThreads",
                              "apply.classification"})); // acc1's folders were asked for at the start
    }

    // A snapshot's conversations assembled on the pool are taken only while what they were
    // assembled from holds: the fetched threads, the opened folders, and no snooze end or follow-up
    // due crossed by the clock. The prepared list is marked (one conversation dropped) so that
    // taking it shows; when it is not taken, the list is the one the plain snapshot gives.
    void aPreparedSnapshotIsTakenOnlyWhileItsInputsHold_data() {
        // The change is a small code read by the test: "clock" followed by a signed number of
        // seconds, "folder", "thread", or nothing. The second column says whether the prepared
        // conversations may still be used afterwards.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("taken");
        QTest::newRow("nothing changed") << "" << true;
        QTest::newRow("the clock moved, no mark's time reached") << "clock+60" << true;
        // The snooze ends exactly 3600 seconds after the snapshot was prepared, so this row sits
        // on the boundary: reaching the end is enough to discard the prepared work, without
        // passing it.
        QTest::newRow("the clock reached the snooze's end") << "clock+3600" << false;
        QTest::newRow("the clock went back") << "clock-60" << false;
        QTest::newRow("a folder list came in") << "folder" << false;
        QTest::newRow("a thread was fetched") << "thread" << false;
    }
    void aPreparedSnapshotIsTakenOnlyWhileItsInputsHold() {
        QFETCH(QString, change);
        QFETCH(bool, taken);
        Harness h;
        h.scriptStart();
        h.startAndWait();
        auto json = snapshotJson({account("acc1")}, {message("m1", "t1"), message("m2", "t2")});
        // The manual clock stands still until the test moves it, so this instant can be compared
        // exactly with the one the preparation works out.
        const QDateTime wakes = h.clock.now().addSecs(3600);
        json["snoozes"].push_back({{"accountId", "acc1"},
                                   {"threadId", "t2"},
                                   {"anchor", "m2"},
                                   {"until", isoInstantText(wakes).toStdString()}});
        // Two messages in threads that the snapshot under test does not contain, so adding either
        // one really alters what the conversations would be built from. The first serves the
        // "thread" change, the second the "folder" change.
        const auto others =
            snapshotOf(snapshotJson({account("acc1")}, {message("m8", "t8"), message("m9", "t9")}));

        // Prepared here by a direct call and not on the pool, so the change below is certain to
        // fall between the assembly and the apply.
        PreparedSnapshot prepared = prepareSnapshot(snapshotOf(json), *h.model->assemblyBasis());
        QVERIFY(prepared.assembled);
        // The assembly carries the time up to which it holds. The only timed mark in this snapshot
        // is the snooze, so that time is the snooze's end.
        QCOMPARE(prepared.assembled->until, wakes);
        QCOMPARE(prepared.assembled->conversations.size(), size_t(2));
        prepared.assembled->conversations.pop_back();
        prepared.assembled->listPlan.reset(); // planned from the list before the mark

        // The number starts after the five letters of "clock" and keeps its sign: "clock+60" gives
        // 60 and "clock-60" gives -60.
        if (change.startsWith(u"clock"))
            h.clock.advance(change.mid(5).toLongLong());
        else if (change == u"folder")
            h.model->folderMessages().push_back(
                {ConversationFolder{ConversationFolder::Kind::archive, {}, {}, {}}, {others.messages[1]}});
        else if (change == u"thread")
            h.model->extraThreads().push_back({"acc1:t8", {others.messages[0]}});
        h.model->apply(std::move(prepared));
        // This has to be a copy and not a reference, because the second apply below replaces the
        // model's values and the two lists are then compared.
        const std::vector<Conversation> shown = h.model->conversationValues();
        // Two conversations were assembled and one was dropped as the mark, so a single one left
        // means the prepared list was used.
        if (taken) {
            QCOMPARE(shown.size(), size_t(1));
            return;
        }
        // Applies the same snapshot unprepared, with the clock, folders and threads as they now
        // stand, which gives the list that a discarded preparation must match.
        h.model->apply(snapshotOf(json));
        QVERIFY(shown == h.model->conversationValues());
        // Rules out that both lists are equal only because the marked list of one conversation was
        // kept.
        QVERIFY(shown.size() >= 2);
    }

    // Thread "t1" is in both places with different messages, "t2" only among the fetched threads.
    // The result must be two conversations: "t1" with "m1" from the snapshot, not "mX", and "t2"
    // with "mY".
    void aThreadInTheSnapshotAndInExtraThreadsIsBuiltOnceFromTheSnapshot() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        auto extra =
            snapshotOf(snapshotJson({account("acc1")}, {message("mX", "t1"), message("mY", "t2")})).messages;
        h.model->extraThreads().push_back({"acc1:t1", {extra[0]}});
        h.model->extraThreads().push_back({"acc1:t2", {extra[1]}});
        h.model->apply(snapshotOf(snapshotJson({account("acc1")}, {message("m1", "t1")})));
        const auto& conversations = h.model->conversationValues();
        QCOMPARE(conversations.size(), size_t(2));
        // Goes by thread and not by position, so the test does not depend on the order of the
        // conversations.
        for (const auto& c : conversations) {
            QCOMPARE(c.messages.size(), size_t(1));
            QCOMPARE(c.messages[0].id, c.threadId == "t1" ? QString("m1") : QString("mY"));
        }
    }

    // The model is not started, as notices need no engine. The spy's count goes 1, 1, 2, 3, 3: an
    // equal notice and the clearing of an empty one do not notify.
    void anEqualNoticeNotifiesNobody() {
        Harness h;
        QSignalSpy spy(h.model.get(), &AppModel::noticeChanged);
        h.model->setNotice(Notice{"Arquivada.", false});
        h.model->setNotice(Notice{"Arquivada.", false});
        QCOMPARE(spy.count(), 1);
        // The text is the same, but a notice that becomes an error is a different notice and must
        // reach its listeners.
        h.model->setNotice(Notice{"Arquivada.", true});
        QCOMPARE(spy.count(), 2);
        h.model->clearNotice();
        h.model->clearNotice();
        QCOMPARE(spy.count(), 3);
    }

    void badgeLabelsFollowTheCountAndThePreference() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        struct Row {
            int unread;
            QString label;
        };
        // The rows sit on both sides of the limit: 999 is still written out, and from 1000 on the
        // label is "999+".
        for (const Row& row : {Row{0, ""}, Row{3, "3"}, Row{999, "999"}, Row{1000, "999+"}}) {
            std::vector<nlohmann::json> messages;
            for (int i = 0; i < row.unread; ++i)
                messages.push_back(message("m" + std::to_string(i), "t" + std::to_string(i)));
            // A read message keeps the snapshot from being empty, so the missing badge comes from
            // nothing being unread and not from there being no mail.
            if (row.unread == 0)
                messages.push_back(message("read", "tr", false));
            h.model->apply(snapshotOf(snapshotJson({account("acc1")}, messages)));
            QCOMPARE(h.badge.labels.last(), row.label);
        }
        // No snapshot is applied from here on: the change of the setting alone must update the
        // badge. The model still holds the 1000 unread messages of the last row, so "999+" is what
        // comes back.
        h.defaults->setValue("dock.badge", false);
        QCOMPARE(h.badge.labels.last(), QString()); // switched off: no badge, at once
        h.defaults->setValue("dock.badge", true);
        QCOMPARE(h.badge.labels.last(), QString("999+")); // switched on again: at once
    }

    // The badge counts the inbox the snapshot leaves out (its older conversations' unread messages),
    // with the unread messages it holds.
    void badgeCountsTheOlderInboxBesideTheConversationsHeld() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        struct Row {
            int held;
            int older;
            QString label;
        };
        // Held and older unread messages are added before the limit applies: 3 + 5 gives "8", and
        // 100 + 9900 gives 10000, shown as "999+". The rows with a zero check each side alone.
        for (const Row& row : {Row{3, 5, "8"}, Row{0, 7, "7"}, Row{100, 9'900, "999+"}, Row{2, 0, "2"}}) {
            std::vector<nlohmann::json> messages;
            for (int i = 0; i < row.held; ++i)
                messages.push_back(message("m" + std::to_string(i), "t" + std::to_string(i)));
            auto json = snapshotJson({account("acc1")}, messages);
            // The account's totals already include the held messages, so only the unread number
            // under "olderInbox" may be added. Adding the total in the first row would give 3 + 8
            // = 11 where 8 is right.
            json["coverage"] = nlohmann::json::array(
                {{{"accountId", "acc1"},
                  {"messages", row.held + row.older},
                  {"conversations", row.held + row.older},
                  {"inboxSince", nullptr},
                  {"olderInbox",
                   {{"conversations", row.older},
                    {"unread", row.older},
                    {"unreadByCategory", {{"primary", row.older}, {"updates", 0}, {"promotions", 0}}}}}}});
            h.model->apply(snapshotOf(json));
            QCOMPARE(h.badge.labels.last(), row.label);
        }
    }

    void launcherEntrySignalIsSeenOnTheBus() {
        // A second, named connection listens, so the signal is seen as another program on the bus
        // would see it.
        auto observer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "observer");
        QVERIFY(observer.isConnected());
        QVariantList seen;
        Receiver receiver;
        // The empty service name accepts the signal from any sender, which is needed because the
        // badge's own connection name is not known here. The match is made before the badge
        // exists, so its first signal cannot be missed.
        QVERIFY(observer.connect(QString(), LauncherEntryBadge::objectPath,
                                 "com.canonical.Unity.LauncherEntry", "Update", &receiver,
                                 SLOT(take(QDBusMessage))));
        LauncherEntryBadge badge;
        badge.setLabel("999+");
        QTRY_COMPARE(receiver.messages.size(), 1);
        const auto args = receiver.messages[0].arguments();
        QCOMPARE(args[0].toString(), QString("application://corvella.desktop"));
        // A nested map arrives from the bus as a QDBusArgument, so it has to be unpacked with
        // qdbus_cast before its keys can be read.
        const QVariantMap properties = qdbus_cast<QVariantMap>(args[1]);
        // The entry carries a number and not a text, so the label "999+" is sent as 1000.
        QCOMPARE(properties["count"].toLongLong(), 1000);
        QCOMPARE(properties["count-visible"].toBool(), true);
        // An empty label still sends a signal, one that hides the count; without it the launcher
        // would go on showing the old number.
        badge.setLabel("");
        QTRY_COMPARE(receiver.messages.size(), 2);
        QCOMPARE(qdbus_cast<QVariantMap>(receiver.messages[1].arguments()[1])["count-visible"].toBool(),
                 false);
        QDBusConnection::disconnectFromBus("observer");
    }

    void activationsNudgeAtMostEveryThirtySeconds() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        QTRY_COMPARE(count(scripted::commands(), "mail_ai_text_status"), 1);
        struct Row {
            int after;
            int nudges;
        };
        // Starts at 1 for the request of the start-up. Each activation then sends one more, and
        // its arrival tells the test that the activation has gone through before the nudges are
        // counted.
        int statuses = 1;
        // The steps add up to activations at 0, 10, 30, 60, 90 and 121 seconds, with nudges at 0,
        // 60 and 121. The time runs from the last nudge and must be more than thirty seconds: at
        // 30 and at 90 exactly thirty have passed, and nothing is sent.
        for (const Row& row : {Row{0, 1}, Row{10, 1}, Row{20, 1}, Row{30, 2}, Row{30, 2}, Row{31, 3}}) {
            // The first activation always nudges; then "after" seconds since the previous activation.
            h.clock.advance(row.after);
            h.model->didBecomeActive();
            ++statuses;
            QTRY_COMPARE(count(scripted::commands(), "mail_ai_text_status"), statuses);
            QTest::qWait(20);
            QCOMPARE(count(scripted::commands(), "gmail_nudge"), row.nudges);
        }
    }

    void aFailedCodeCopyShowsItsNotice() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        scripted::setCopyCode(false);
        h.model->copyCode(h.model->engine(), "{\"a\":\"x\"}");
        QTRY_VERIFY(h.model->notice().has_value());
        QCOMPARE(h.model->notice()->text,
                 QString("Não foi possível copiar o código. Abra a mensagem e tente novamente."));
        QVERIFY(h.model->notice()->isError);
        // Removes the first notice, so that the last check can only find one caused by the second
        // copy.
        h.model->clearNotice();
        scripted::setCopyCode(true);
        h.model->copyCode(h.model->engine(), "{\"a\":\"y\"}");
        // The scripted engine records the failed copy too, so the successful one brings the number
        // to two. Only then is the absence of a notice worth checking.
        QTRY_COMPARE(scripted::copiedNotices().size(), size_t(2));
        QTest::qWait(20);
        QVERIFY(!h.model->notice().has_value());
    }

    // Before start-up has made an engine client, blocking, unblocking and loading the blocked list
    // send nothing, show nothing and change nothing, and each still hands control back.
    void blockingWithoutAClientDoesNothing() {
        Harness h; // never started: no client
        QVERIFY(!h.model->hasClient());
        ConversationMessage from;
        from.id = QStringLiteral("m1");
        from.accountId = QStringLiteral("acc1");
        from.authorAddress = QStringLiteral("ana@cliente.com");
        Conversation c;
        c.id = QStringLiteral("acc1:t1");
        c.accountId = QStringLiteral("acc1");
        c.messages = {from};
        // Makes sure the conversation has an address to block. Otherwise blockSender could return
        // early for lack of one, and the test would say nothing about the missing client.
        QCOMPARE(c.counterpartAddress(), std::optional<QString>(QStringLiteral("ana@cliente.com")));
        QSignalSpy notices(h.model.get(), &AppModel::noticeChanged);
        QSignalSpy undos(h.model.get(), &AppModel::undoChanged);
        QSignalSpy blocked(h.model.get(), &AppModel::blockedSendersChanged);
        QSignalSpy conversations(h.model.get(), &AppModel::conversationsChanged);
        int ended = 0;
        h.model->blockSender(c, [&] { ++ended; });
        h.model->unblockSender(QStringLiteral("ana@cliente.com"), [&] { ++ended; });
        h.model->loadBlockedSenders([&] { ++ended; });
        // Checked before any event loop runs, so each callback must have been called by the time
        // its method returned.
        QCOMPARE(ended, 3);
        QTest::qWait(20);
        QVERIFY(scripted::commands().empty());
        QVERIFY(!h.model->notice());
        QVERIFY(!h.model->undo());
        QVERIFY(h.model->blockedSenders().isEmpty());
        // Counts are never negative, so the sum is zero only if none of the four signals was sent.
        QCOMPARE(notices.count() + undos.count() + blocked.count() + conversations.count(), 0);
    }

    void eventsActAsTheTableSays() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        // Waits for the start-up's own request first, so that the event below accounts for the
        // second.
        QTRY_COMPARE(count(scripted::commands(), "task_list"), 1);
        h.hostEvent("tasks:changed");
        QTRY_COMPARE(count(scripted::commands(), "task_list"), 2);
        scripted::always("gmail_status", scripted::answer("null"));
        h.hostEvent("gmail:sync");
        QTRY_COMPARE(count(scripted::commands(), "gmail_status"), 1);
        // The time moves before the event is sent, because the task store announces its "now" as
        // changed, and without a move there would be nothing new to compare.
        h.clock.advance(3600);
        QSignalSpy now(&h.model->tasks(), &TaskStore::nowChanged);
        h.hostEvent("tasks:due");
        QTRY_COMPARE(now.count(), 1);
        QCOMPARE(h.model->tasks().now(), h.clock.now());
        // The hour also let the turn analysis run its first classification pass.
        QTRY_COMPARE(count(scripted::commands(), "mail_ai_classify_pass"), 1);
        // Taken only after the classification pass has arrived; a late one would otherwise look
        // like a reaction to the two events below, which must cause no command and no new
        // snapshot.
        const auto before = scripted::commands().size();
        QSignalSpy anything(h.model.get(), &AppModel::snapshotChanged);
        h.hostEvent("mail:signin");
        h.hostEvent("unknown:event");
        QTest::qWait(50);
        QCOMPARE(scripted::commands().size(), before);
        QCOMPARE(anything.count(), 0);
    }

    void theClientEncodesArgumentsAndPassesFailuresOn() {
        QCOMPARE(EngineClient::encodeArguments({}), QByteArray("{}"));
        // A missing value is sent as an explicit null and its key is kept.
        QCOMPARE(EngineClient::encodeArguments({{"sendAt", optionalArgument(std::nullopt)}}),
                 QByteArray("{\"sendAt\":null}"));
        // QJsonObject keeps its keys sorted, in nested objects too, so the text below has "locale"
        // before "request" and "held" before "operationId", whatever order they are written in
        // here.
        const QJsonObject record{
            {"operationId", "op"}, {"to", QJsonArray{"a@b.c"}}, {"size", 3}, {"held", true}};
        QCOMPARE(EngineClient::encodeArguments({{"request", record}, {"locale", "pt-BR"}}),
                 QByteArray("{\"locale\":\"pt-BR\",\"request\":{\"held\":true,\"operationId\":\"op\","
                            "\"size\":3,\"to\":[\"a@b.c\"]}}"));

        Harness h;
        h.scriptStart();
        h.startAndWait();
        scripted::script("gmail_send_undo", scripted::commandFailure("too_late"));
        std::optional<CallResult> result;
        h.model->client()->call("gmail_send_undo", {{"operationId", "op"}}, h.model.get(),
                                [&](CallResult r) { result = std::move(r); });
        QTRY_VERIFY(result.has_value());
        // Two levels are read here: the outer optional says that an answer came, and the
        // CallResult inside it says whether the call succeeded.
        QVERIFY(!*result);
        QCOMPARE(result->error().commandCode(), std::optional<QString>("too_late"));
        QCOMPARE(result->error().shortForm(), QString("Command(code: \"too_late\")"));
    }

    void identitiesSignaturesAndDraftsLoadOrStayAsTheyWere() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        QTRY_COMPARE(h.model->aliasCount(), 1);
        QTRY_COMPARE(h.model->templateCount(), 1);
        QCOMPARE(h.model->signatures().at("acc1").text, QString("Abraço"));
        // The answer carries a different text, so a list that was accepted in part would show as
        // "x" in place of the signature loaded before.
        scripted::script("mail_signatures", scripted::answer("[{\"accountId\":\"acc1\",\"text\":\"x\"}]"));
        h.model->loadSignatures();
        QTRY_COMPARE(count(scripted::commands(), "mail_signatures"), 2);
        QTest::qWait(20);
        QCOMPARE(h.model->signatures().at("acc1").text,
                 QString("Abraço")); // a record without a key fails the list

        const char* drafts = R"({"drafts":[{"accountId":"acc1","messageId":"d1","threadId":"t1","reply":false,
            "subject":"","to":["a@b.c"],"cc":[],"body":"oi","at":"2025-01-01T00:00:00Z"}],"failed":[]})";
        scripted::always("mail_remote_drafts", scripted::answer(drafts));
        // Becoming active sends the first request for drafts and starts the 120 seconds. The
        // refresh after 60 seconds is dropped, the one after 60 + 61 = 121 is sent, which makes
        // the two requests counted below.
        h.model->didBecomeActive();
        QTRY_COMPARE(h.model->remoteDraftCount(), 1);
        h.clock.advance(60);
        h.model->refreshRemoteDrafts();
        h.clock.advance(61);
        h.model->refreshRemoteDrafts();
        QTest::qWait(20);
        QCOMPARE(count(scripted::commands(), "mail_remote_drafts"), 2); // one request per 120 s
        QCOMPARE(h.model->offeredRemoteDrafts().size(), size_t(1));
        // A used draft must no longer be offered, which leaves the offered list empty as this was
        // its only entry.
        h.model->markDraftUsed(h.model->remoteDrafts()[0]);
        QCOMPARE(h.model->offeredRemoteDrafts().size(), size_t(0));
    }

    void theTextStatusTakesOnlyKnownWords() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        QTRY_COMPARE(count(scripted::commands(), "mail_ai_text_status"), 1);
        struct Row {
            scripted::Reply reply;
            QString word;
        };
        // Only "notReady", "available" and "notEnabled" come through as sent; null, an unknown
        // word and a failure all become "unavailable". No two neighbouring rows expect the same
        // word, so a row cannot pass on the value the one before it left behind.
        const Row rows[] = {{scripted::answer("\"notReady\""), "notReady"},
                            {scripted::answer("null"), "unavailable"},
                            {scripted::answer("\"available\""), "available"},
                            {scripted::answer("\"maybe\""), "unavailable"},
                            {scripted::answer("\"notEnabled\""), "notEnabled"},
                            {scripted::commandFailure("x"), "unavailable"}};
        int sent = 1;
        for (const Row& row : rows) {
            scripted::script("mail_ai_text_status", row.reply);
            h.model->refreshTextStatus();
            ++sent;
            QTRY_COMPARE(count(scripted::commands(), "mail_ai_text_status"), sent);
            QTRY_COMPARE(h.model->textModel(), row.word);
        }
    }

    // The engine's threads are never joined: as the program quits they still call the host, after
    // the model and then the platform's objects are destroyed. Once the model is gone, no call may
    // reach those objects (here they stay alive, so that a call that does reach them shows).
    void theEngineReachesNothingOfTheApplicationOnceTheModelIsGone() {
        Harness h;
        h.scriptStart();
        h.startAndWait();
        // The handle is fetched while the model lives and kept apart from it, as the engine's
        // threads keep theirs, so it can still be called with after the model is destroyed.
        const auto handle = scripted::hostHandle();
        QVERIFY(handle != 0);
        QFile file(h.dir.path() + "/nota.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("olá");
        file.close();
        const std::string path = file.fileName().toStdString();
        // Each call, and its answer once nothing of the application is there (a reveal always
        // answers that it was asked).
        struct Call {
            const char* name;
            // The flag expected once the model is gone; while it lives, every call in the table
            // has to answer 1.
            std::int8_t without;
            std::function<scripted::HostAnswer()> call;
        };
        // The functions refer to the handle and the path declared above and do not copy them, so
        // the table must not outlive this test's scope.
        const std::vector<Call> calls = {
            {"notify", 0,
             [&] {
                 return scripted::hostNotify(handle, "Lembrete às 9h", "Reunião de ação");
             }},
            {"open url", 0,
             [&] {
                 return scripted::hostOpenUrl(handle, "https://example.com/entrar");
             }},
            {"open path", 0,
             [&] {
                 return scripted::hostOpenPath(handle, path);
             }},
            {"reveal path", 1,
             [&] {
                 // The answer is 1 with and without the model, so the flag cannot show whether the
                 // reveal got through; the comparison of the workspace's requests at the end does
                 // that.
                 return scripted::hostRevealPath(handle, path);
             }},
            {"copy text", 0,
             [&] {
                 return scripted::hostCopyText(handle, "482913");
             }},
        };
        // While the model lives, each reaches the platform.
        for (const auto& c : calls)
            QVERIFY2(c.call().flag == 1, c.name);
        // The fakes' records are copied here as the reference for the end of the test: one
        // notification, three workspace requests (the link, the path and the reveal) and one
        // copied text.
        const QStringList posted = h.notifications.posted;
        const QStringList requests = h.workspace.requests();
        const QStringList copied = h.clipboard.copied();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(requests.size(), 3);
        QCOMPARE(copied.size(), 1);

        // Destroys the model alone. The fakes belong to the harness and stay, so their records can
        // still be read afterwards.
        h.model.reset();
        // From an engine thread, as the engine calls.
        std::vector<std::int8_t> flags;
        // The thread is joined at once, so the flags are complete when they are read below and the
        // vector needs no lock.
        std::thread([&] {
            for (const auto& c : calls)
                flags.push_back(c.call().flag);
            // No answer of these three calls is examined; a notification or a copied text that
            // still got through would show in the records compared below.
            scripted::hostEmit(handle, "gmail:sync", "{}");
            scripted::hostNotifyCode(handle, "pt-BR", "Código", "482913", "{}");
            scripted::hostFocus(handle);
        }).join();
        for (std::size_t i = 0; i < calls.size(); ++i)
            QVERIFY2(flags[i] == calls[i].without, calls[i].name);
        QCOMPARE(h.notifications.posted, posted);
        QCOMPARE(h.workspace.requests(), requests);
        QCOMPARE(h.clipboard.copied(), copied);
        // Asking for the text model's state must still give a usable word when there is no model
        // behind it. The answer comes as bytes, so the string is built from both ends of the
        // range.
        const auto availability = scripted::hostTextAvailability(handle);
        QCOMPARE(std::string(availability.bytes.begin(), availability.bytes.end()),
                 std::string("unavailable"));
    }
};

#include "AppModelTest.moc"

// Creates no application object, so the caller must have one before calling this. The result is
// QTest's number of failed tests, which the program's main adds to that of the host tests to form
// the exit code.
int runAppModelTests(int argc, char** argv) {
    AppModelTest test;
    return QTest::qExec(&test, argc, argv);
}
