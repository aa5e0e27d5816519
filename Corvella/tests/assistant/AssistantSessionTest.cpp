// The assistant's exchange against the scripted engine and a scripted text model: limits, routing,
// stops, late answers, the hit filter, accounts and scope, and the confirmation of a proposal.

#include "platform/Background.h"
#include "platform/WorkPool.h"
#include "tests/assistant/SessionHarness.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <thread>

using namespace corvella::app;
using namespace corvella::app::test;
using Q = AssistantQuery;
using Kind = AssistantSession::Confirmation::Kind;

namespace {

// Two conversations in acc1 and one in acc2. Later tests rely on the order of the messages: index
// 1 is m2, the sole message of t2.
nlohmann::json twoAccounts() {
    return snapshotJson({account("acc1"), account("acc2")},
                        {received("m1", "t1", "Convite: Feira Aurora"), received("m2", "t2", "Proposta"),
                         received("m3", "t3", "Convite Feira Aurora", "acc2")});
}

// The message id is part of the key, so a test can tell which of several hits in one conversation
// was kept.
QStringList hitKeys(const AssistantSession& s) {
    QStringList out;
    for (const auto& h : s.hits())
        out.append(h.id() + "/" + h.messageId);
    return out;
}

QStringList proposalIds(const AssistantSession& s) {
    QStringList out;
    for (const auto& p : s.proposals())
        out.append(p.id);
    return out;
}

} // namespace

class AssistantSessionTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function. The scripted engine is shared by the tests, so
    // replies and recorded calls left by one would reach the next. Tests that loop over rows reset
    // it again themselves.
    void init() { corvella::scripted::reset(); }

    void aQuestionIsTrimmedAndAtMost500Characters() {
        SessionHarness h;
        h.start(twoAccounts());
        // Created after the start, so the signals of loading the accounts are not counted.
        QSignalSpy changes(&h.session(), &AssistantSession::changed);
        // submit drops these before any routing, without a signal. That differs from the word
        // search on its own, which answers blank or overlong text with help.
        for (const QString& ignored : {QString(" \n\t "), QString("x").repeated(501), QString()}) {
            h.submit(ignored);
            QVERIFY(!h.session().busy());
        }
        QCOMPARE(changes.count(), 0);

        h.submit("\n  Meu dia \t");
        // submit only starts the work: busy is already true when it returns, and the routed query
        // is read after settling.
        QVERIFY(h.session().busy());
        QCOMPARE(h.session().question(), QStringLiteral("Meu dia"));
        QVERIFY(h.settle());
        QCOMPARE(h.session().query(), Q::today());
        // "Meu dia" is a fixed phrase, so the text model is not asked.
        QCOMPARE(h.textModel.questions().size(), 0);

        // The third argument asks for a plain word search. Exactly 500 characters still pass.
        h.submit(QString("é").repeated(500), {}, true);
        QVERIFY(h.settle());
        QCOMPARE(h.session().query(), Q::search(QString("é").repeated(500)));

        // A given query is set at once and leaves no question.
        h.submit("Sua vez", Q::mine());
        QCOMPARE(h.session().query(), Q::mine());
        QCOMPARE(h.session().question(), QString());
        QVERIFY(h.session().busy());
        QVERIFY(h.settle());
    }

    void routingAsksTheModelOnlyWhenItIsAvailable() {
        struct Row {
            const char* name;
            QString word;
            QString plan;
            bool literal;
            QString text;
            Q expected;
            qsizetype statusQuestions;
            qsizetype planQuestions;
        };
        // The columns of counts show how far each question gets. A word search and a fixed phrase
        // cost the model nothing, even when "Meu dia" would also be a phrase. Other text first
        // costs one availability question; a model that is not ready or not enabled ends there
        // with help, and an available one is asked for a plan.
        const Row rows[] = {
            {"a word search", "available", {}, true, "Meu dia", Q::search("Meu dia"), 0, 0},
            {"a fixed phrase", "available", {}, false, "vez deles?", Q::theirs(), 0, 0},
            {"not ready", "notReady", {}, false, "o que chegou da Bia", Q::help(), 1, 0},
            {"not enabled", "notEnabled", {}, false, "o que chegou da Bia", Q::help(), 1, 0},
            {"the plan", "available", R"({"intent":"proposeClearTurn","terms":"convite Feira Aurora"})",
             false, "marque como não pendente o convite da Feira Aurora",
             Q::proposeClearTurn("convite Feira Aurora"), 1, 1},
        };
        for (const Row& row : rows) {
            // init() ran once for the whole function, so each row clears the engine itself. The
            // fresh harness starts the model's counts at zero.
            corvella::scripted::reset();
            SessionHarness h;
            h.start(twoAccounts());
            corvella::scripted::always("gmail_search", corvella::scripted::answer("[]"));
            h.textModel.setWord(row.word);
            if (!row.plan.isEmpty())
                h.textModel.setText(row.plan);
            h.submit(row.text, {}, row.literal);
            QVERIFY2(h.settle(), row.name);
            QVERIFY2(h.session().query() == row.expected, row.name);
            // Help for want of a model is a normal result, not a failure.
            QVERIFY2(!h.session().failed(), row.name);
            QVERIFY2(h.textModel.count("status") == row.statusQuestions, row.name);
            QVERIFY2(h.textModel.count("plan") == row.planQuestions, row.name);
        }
    }

    void aRoutingFailureKeepsTheOldQuery() {
        SessionHarness h;
        h.start(twoAccounts());
        // A query other than the starting one, today, so that keeping it can be told from falling
        // back.
        h.submit("x", Q::theirs());
        QVERIFY(h.settle());
        h.hold();
        h.textModel.setText("not a plan");
        h.submit("o que chegou da Bia");
        // While the model thinks the old query shows, busy.
        QTest::qWait(30);
        QCOMPARE(h.session().query(), Q::theirs());
        QVERIFY(h.session().busy());
        // Lets both questions through: availability and then the plan.
        h.gate.release(2);
        QTRY_VERIFY(!h.session().busy());
        QVERIFY(h.session().failed());
        QCOMPARE(h.session().query(), Q::theirs());
        // After a failure the question and the query no longer belong together: the question is
        // the one that failed, the query the last one that worked.
        QCOMPARE(h.session().question(), QStringLiteral("o que chegou da Bia"));
        QVERIFY(!h.session().working());
    }

    void aStopDropsTheLateAnswer() {
        SessionHarness h;
        h.start(twoAccounts());
        // Nothing runs: a stop changes nothing.
        h.session().stop();
        // A stop counts only when there is a request to end, so an idle session does not become
        // stopped.
        QVERIFY(!h.session().stopped());

        h.hold();
        h.textModel.setText(R"({"intent":"mine","terms":""})");
        h.submit("o que chegou da Bia");
        // Gives the question time to reach the held model, so that the stop meets a request under
        // way.
        QTest::qWait(30);
        h.session().stop();
        // The stop shows at once, while the model is still held, and it is not reported as a
        // failure.
        QVERIFY(h.session().stopped());
        QVERIFY(!h.session().busy());
        QVERIFY(!h.session().failed());
        h.gate.release(2);
        // The worker goes on to the plan although the session has stopped; this makes sure that a
        // late answer really exists.
        QTRY_COMPARE(h.textModel.count("plan"), 1);
        modelPool().waitForDone();
        // The answer comes back through the event loop. Without a turn of the loop the checks
        // below would pass before it could arrive.
        QTest::qWait(30);
        // Still the starting query, not the "mine" of the late plan.
        QCOMPARE(h.session().query(), Q::today());
        QVERIFY(h.session().stopped());
    }

    void ofTwoSubmitsOnlyTheSecondIsStored() {
        SessionHarness h;
        h.start(twoAccounts());
        // Scripted replies are used up in order: the first search gets t1, the second t2, and both
        // stay held until released.
        corvella::scripted::script("gmail_search",
                                   corvella::scripted::held(corvella::scripted::answer(
                                       nlohmann::json::array({hit("acc1", "t1", "m1")}).dump())));
        corvella::scripted::script("gmail_search",
                                   corvella::scripted::held(corvella::scripted::answer(
                                       nlohmann::json::array({hit("acc1", "t2", "m2")}).dump())));
        h.submit("Feira", {}, true);
        // The first search must have reached the engine before the second is submitted, or the two
        // replies could go to the wrong searches.
        QTRY_COMPARE(corvella::scripted::heldCount("gmail_search"), 1);
        h.submit("Proposta", {}, true);
        QTRY_COMPARE(corvella::scripted::heldCount("gmail_search"), 2);
        QVERIFY(corvella::scripted::release("gmail_search"));
        // Nothing should change here, so there is no condition to poll for and a fixed wait has to
        // do. The first answer is out, but the session still waits for the second.
        QTest::qWait(50);
        QVERIFY(h.session().busy());
        QVERIFY(h.session().hits().empty());
        QVERIFY(corvella::scripted::release("gmail_search"));
        QVERIFY(h.settle());
        QCOMPARE(hitKeys(h.session()), QStringList{"acc1:t2/m2"});
        // The time comes from the harness's clock, so it can be compared exactly.
        QCOMPARE(h.session().searchedAt(), std::optional<QDateTime>(h.clock.now()));
    }

    void anAccountChangeDropsARunningSearch() {
        SessionHarness h;
        h.start(twoAccounts());
        corvella::scripted::script("gmail_search",
                                   corvella::scripted::held(corvella::scripted::answer(
                                       nlohmann::json::array({hit("acc1", "t1", "m1")}).dump())));
        h.submit("Feira", {}, true);
        QTRY_COMPARE(corvella::scripted::heldCount("gmail_search"), 1);
        // The same accounts again leave it alone.
        h.model->apply(snapshotOf(twoAccounts()));
        // Applying a snapshot is not enough to end a request; the set of accounts has to change.
        QVERIFY(h.session().busy());
        // acc2 disappears. The search is dropped although its hit belongs to acc1, which is still
        // connected.
        h.model->apply(snapshotOf(snapshotJson({account("acc1")}, {received("m1", "t1", "Feira")})));
        QVERIFY(!h.session().busy());
        // An exchange ended by an account change is reset, not stopped: the stopped state is for
        // the user's own stop.
        QVERIFY(!h.session().stopped());
        QVERIFY(corvella::scripted::release("gmail_search"));
        QTest::qWait(50);
        QVERIFY(h.session().hits().empty());
        QCOMPARE(h.session().query(), Q::today());
    }

    void theHitsKeepOnePerConversationOfTheScope() {
        SessionHarness h;
        h.start(twoAccounts());
        // Five hits become three. "gone" is not a connected account, and m1b is a second hit in
        // t1, where the first one stays. The engine's order is kept.
        const auto hits =
            nlohmann::json::array({hit("acc1", "t1", "m1"), hit("gone", "t9", "m9"), hit("acc1", "t1", "m1b"),
                                   hit("acc2", "t3", "m3"), hit("acc1", "t2", "m2")});
        corvella::scripted::always("gmail_search", corvella::scripted::answer(hits.dump()));
        h.submit("Feira", {}, true);
        QVERIFY(h.settle());
        QCOMPARE(hitKeys(h.session()), (QStringList{"acc1:t1/m1", "acc2:t3/m3", "acc1:t2/m2"}));
        // Without a scope the account is sent as an explicit null.
        QCOMPARE(lastArgs("gmail_search"),
                 (QJsonObject{{"query", "Feira"}, {"accountId", QJsonValue::Null}}));

        h.session().setAccountId(QString("acc2"));
        h.submit("Feira", {}, true);
        QVERIFY(h.settle());
        // The engine's script still returns all five hits, so the narrowing to acc2 is done by the
        // session and not just by the argument it sends.
        QCOMPARE(hitKeys(h.session()), QStringList{"acc2:t3/m3"});
        QCOMPARE(lastArgs("gmail_search").value("accountId").toString(), QStringLiteral("acc2"));

        // The failure follows a successful search, so the checks below also show that the old hits
        // and their time are cleared.
        corvella::scripted::always("gmail_search", corvella::scripted::commandFailure("storage_failed"));
        h.submit("Feira", {}, true);
        QVERIFY(h.settle());
        QVERIFY(h.session().failed());
        QVERIFY(h.session().hits().empty());
        QVERIFY(!h.session().searchedAt());
    }

    void withoutAnEngineASearchFindsNothing() {
        SessionHarness h;
        // The harness was not started. The search still completes and gets a time, so an empty
        // result can be told from a search that never ran or failed.
        h.submit("Feira", {}, true);
        QVERIFY(h.settle());
        QVERIFY(h.session().hits().empty());
        QVERIFY(h.session().searchedAt().has_value());
        QVERIFY(!h.session().failed());
    }

    void theScopeAndTheAccountsResetTheExchange() {
        SessionHarness h;
        h.start(twoAccounts());
        QCOMPARE(h.session().connected(), (QSet<QString>{"acc1", "acc2"}));
        h.submit("x", Q::mine());
        QVERIFY(h.settle());
        QSignalSpy changes(&h.session(), &AssistantSession::changed);
        h.session().setAccountId(QString("acc2"));
        QCOMPARE(h.session().query(), Q::today());
        // The new scope and the reset that comes with it are announced in one signal.
        QCOMPARE(changes.count(), 1);
        h.submit("x", Q::mine());
        QVERIFY(h.settle());
        // Sets the count back, so that the repeated scope below must show no signal of its own.
        changes.clear();
        h.session().setAccountId(QString("acc2"));
        // Setting the scope that already holds is no change, and the exchange survives it.
        QCOMPARE(h.session().query(), Q::mine());
        QCOMPARE(changes.count(), 0);

        // The scoped account goes away: all accounts, and the exchange starts over.
        h.model->apply(snapshotOf(snapshotJson({account("acc1")}, {received("m1", "t1", "Feira")})));
        // The scope named acc2, which is gone. It falls back to all accounts instead of pointing
        // at nothing.
        QCOMPARE(h.session().accountId(), std::nullopt);
        QCOMPARE(h.session().query(), Q::today());
        QCOMPARE(h.session().connected(), QSet<QString>{"acc1"});
    }

    void aProposalIsConfirmedOnce() {
        SessionHarness h;
        h.start(twoAccounts());
        corvella::scripted::always("mail_set_turn", corvella::scripted::answer(twoAccounts().dump()));
        h.submit("x", Q::proposeClearTurn("convite feira aurora"));
        QVERIFY(h.settle());
        // Without a scope the words match in both accounts.
        QCOMPARE(proposalIds(h.session()), (QStringList{"acc1:t1", "acc2:t3"}));
        const AssistantTurnProposal first = h.session().proposals()[0];
        AssistantTurnProposal stranger = first;
        // One field differs while the id stays the same. The session compares the whole proposal
        // with its own, so this one is ignored and the state stays ready.
        stranger.subject = "Outro";
        h.session().confirm(stranger, *h.model);
        QCOMPARE(h.session().confirmation().kind, Kind::ready);

        corvella::scripted::script(
            "mail_set_turn", corvella::scripted::held(corvella::scripted::answer(twoAccounts().dump())));
        h.session().confirm(first, *h.model);
        // The state changes before the engine has answered, and that is what makes the second
        // confirm below do nothing.
        QCOMPARE(h.session().confirmation().kind, Kind::saving);
        h.session().confirm(first, *h.model);
        QTRY_COMPARE(corvella::scripted::heldCount("mail_set_turn"), 1);
        QVERIFY(corvella::scripted::release("mail_set_turn"));
        QTRY_COMPARE(h.session().confirmation(), (AssistantSession::Confirmation{Kind::done, first}));
        // Two confirms, one call.
        QCOMPARE(callsOf("mail_set_turn").size(), size_t(1));
        // The anchor sent is m1, the message that the proposal was made from.
        QCOMPARE(
            lastArgs("mail_set_turn"),
            (QJsonObject{{"accountId", "acc1"}, {"threadId", "t1"}, {"turn", "none"}, {"anchor", "m1"}}));
        // One request allows one confirmation: after done, the other proposal is ignored as well.
        h.session().confirm(h.session().proposals()[1], *h.model);
        QCOMPARE(h.session().confirmation().kind, Kind::done);
    }

    void aFailedSaveMayBeTriedAgainAndAResetWinsOverALateSave() {
        SessionHarness h;
        h.start(twoAccounts());
        h.submit("x", Q::proposeClearTurn("proposta"));
        QVERIFY(h.settle());
        QCOMPARE(proposalIds(h.session()), QStringList{"acc1:t2"});
        const AssistantTurnProposal p = h.session().proposals()[0];
        corvella::scripted::script("mail_set_turn", corvella::scripted::commandFailure("storage_failed"));
        h.session().confirm(p, *h.model);
        QTRY_COMPARE(h.session().confirmation().kind, Kind::failed);
        // The proposal stays in the list after the failure, so the same one can be confirmed
        // again.
        QCOMPARE(h.session().proposals().size(), size_t(1));

        corvella::scripted::script(
            "mail_set_turn", corvella::scripted::held(corvella::scripted::answer(twoAccounts().dump())));
        h.session().confirm(p, *h.model);
        QCOMPARE(h.session().confirmation().kind, Kind::saving);
        QTRY_COMPARE(corvella::scripted::heldCount("mail_set_turn"), 1);
        // Resets while the save is with the engine. The call is not taken back, as the count of
        // two below shows; its answer just no longer touches the confirmation.
        h.session().reset();
        QVERIFY(corvella::scripted::release("mail_set_turn"));
        QTest::qWait(50);
        QCOMPARE(h.session().confirmation().kind, Kind::ready);
        QCOMPARE(callsOf("mail_set_turn").size(), size_t(2));
    }

    void aProposalThatNoLongerFitsIsChangedAndNothingIsSent() {
        auto answered = twoAccounts();
        // The new incoming message makes m2c the newest, so the proposal's anchor m2 is out of
        // date.
        answered["messages"].push_back(received("m2c", "t2", "Re: Proposta"));
        auto gone = twoAccounts();
        // Removes m2 and with it the whole of t2. The accounts stay the same, so the exchange is
        // not reset and the proposal can still be confirmed.
        gone["messages"].erase(1);
        auto cleared = twoAccounts();
        // The outermost braces are the list, the next pair the one object in it, the innermost its
        // keys and values.
        cleared["turns"] = nlohmann::json::array(
            {{{"accountId", "acc1"}, {"threadId", "t2"}, {"turn", "none"}, {"anchor", "m2"}}});
        struct Row {
            const char* name;
            nlohmann::json snapshot;
        };
        const Row rows[] = {
            {"a newer message", answered},
            {"the conversation is gone", gone},
            {"no longer anyone's turn", cleared},
        };
        for (const Row& row : rows) {
            corvella::scripted::reset();
            SessionHarness h;
            h.start(twoAccounts());
            h.submit("x", Q::proposeClearTurn("proposta"));
            QVERIFY(h.settle());
            // A copy from before the new snapshot, as a user would still have it on the screen.
            // confirm checks it against the model's present state.
            const AssistantTurnProposal p = h.session().proposals().at(0);
            h.model->apply(snapshotOf(row.snapshot));
            h.session().confirm(p, *h.model);
            QVERIFY2(h.session().confirmation().kind == Kind::changed, row.name);
            // Only a new request or a reset allows another try.
            h.session().confirm(p, *h.model);
            QVERIFY2(h.session().confirmation().kind == Kind::changed, row.name);
            QVERIFY2(callsOf("mail_set_turn").empty(), row.name);
        }
    }

    void aRunningOrStoppedRequestConfirmsNothing() {
        SessionHarness h;
        h.start(twoAccounts());
        h.submit("x", Q::proposeClearTurn("proposta"));
        QVERIFY(h.settle());
        const AssistantTurnProposal p = h.session().proposals().at(0);
        // Holds the text model, so the next request is still running when the confirm comes.
        h.hold();
        h.submit("o que chegou da Bia");
        h.session().confirm(p, *h.model);
        // The confirm is ignored, not refused: the state stays ready and does not become changed
        // or failed.
        QCOMPARE(h.session().confirmation().kind, Kind::ready);
        h.session().stop();
        // The stop does not bring the earlier proposals back into force.
        h.session().confirm(p, *h.model);
        QCOMPARE(h.session().confirmation().kind, Kind::ready);
        QVERIFY(callsOf("mail_set_turn").empty());
    }

    // Qt's shared pool is its software painter's, which splits a large fill across it and waits:
    // with that pool full (one thread, held, as on a one-core machine while the painter waits for
    // it), a plan and the program's background work still run and come back to the main thread.
    void nothingOfOursWaitsOnQtsSharedPool() {
        SessionHarness h;
        h.start(twoAccounts());
        // Let go before the harness ends, so that a plan queued behind the held thread may end.
        QThreadPool* shared = QThreadPool::globalInstance();
        // The pool belongs to the whole process, so its size is kept and put back for the tests
        // after this one.
        const int threads = shared->maxThreadCount();
        shared->setMaxThreadCount(1);
        QSemaphore held;
        // Fills the only thread. Anything else given to this pool would stay in the queue and
        // never finish within the timeouts below.
        shared->start([&held] { held.acquire(); });
        // Declared after the harness and the semaphore, so it runs before either is destroyed,
        // also when a check fails and returns early. The order inside matters: release first, or
        // waitForDone would not return; then wait, because the held job still uses the semaphore.
        const auto restore = qScopeGuard([&] {
            held.release();
            shared->waitForDone();
            shared->setMaxThreadCount(threads);
        });
        h.textModel.setWord("available");
        h.textModel.setText(R"({"intent":"mine","terms":""})");
        h.submit("o que chegou da Bia");
        QTRY_VERIFY_WITH_TIMEOUT(!h.session().busy(), 5000);
        QCOMPARE(h.session().query(), Q::mine());
        QCOMPARE(h.textModel.count("plan"), 1);
        QObject owner;
        // Empty until the result is in, so "not back yet" differs from "back with false".
        std::optional<bool> onOwnPool;
        // The work looks at the shared pool while it runs itself. One active thread there is the
        // held one, so the work must be on another pool.
        inBackground(
            &owner, [] { return QThreadPool::globalInstance()->activeThreadCount() == 1; },
            [&](bool alone) { onOwnPool = alone; });
        QTRY_VERIFY_WITH_TIMEOUT(onOwnPool.has_value(), 5000);
        QVERIFY(*onOwnPool);
    }

    void theModelGoesOnlyOnceARoutedQuestionIsOver() {
        // Quitting while the text model thinks: the session's end waits for its question, so that
        // the model's owner may let the model go right after.
        SessionHarness h;
        h.start(twoAccounts());
        h.hold();
        h.textModel.setText(R"({"intent":"mine","terms":""})");
        h.submit("o que chegou da Bia");
        // The worker has to be inside its question before the session is destroyed, or there would
        // be nothing to wait for.
        QTRY_COMPARE(h.textModel.count("status"), 1);
        std::atomic<bool> answered = false;
        // The main thread is about to block in the reset, so another thread has to let the model
        // answer.
        std::thread model([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Set before the gate opens, so a reset that waited for the answer is bound to see
            // true.
            answered = true;
            h.gate.release(2);
        });
        // The session goes with the model that owns it, and its end blocks here until the question
        // is over.
        h.model.reset();
        // Read before the join, which would wait for the helper and make the value true in any
        // case.
        const bool waited = answered;
        model.join();
        // Checked after the join, because a failed QVERIFY returns at once and destroying a thread
        // that is still joinable ends the program.
        QVERIFY(waited);
        // The whole question, availability and plan, was over before the session was gone.
        QCOMPARE(h.textModel.count("plan"), 1);
    }

    void theListsOfEachQuery() {
        SessionHarness h;
        auto waiting = received("m9", "t9", "Orçamento");
        // The user wrote the newest message, so t9 is the other side's turn.
        waiting["authorSelf"] = true;
        auto s = twoAccounts();
        s["messages"].push_back(waiting);
        h.start(s);
        const auto& all = h.model->conversationValues();
        // Sorted because this test is about which conversations belong to a query; their order is
        // tested with the selection.
        auto ids = [](const std::vector<const Conversation*>& list) {
            QStringList out;
            for (const auto* c : list)
                out.append(c->id);
            out.sort();
            return out;
        };
        const QDateTime now = h.clock.now();
        // Only mine and theirs have conversations here. Today is empty although three
        // conversations are the user's turn, and the search and the proposal keep their results in
        // lists of their own.
        const std::pair<Q, QStringList> rows[] = {
            {Q::mine(), {"acc1:t1", "acc1:t2", "acc2:t3"}},
            {Q::theirs(), {"acc1:t9"}},
            {Q::today(), {}},
            {Q::help(), {}},
            {Q::search("Feira"), {}},
            {Q::proposeClearTurn(""), {}},
        };
        for (const auto& [query, expected] : rows)
            QCOMPARE(ids(AssistantSession::conversations(all, query, std::nullopt, now)), expected);
        QCOMPARE(ids(AssistantSession::conversations(all, Q::mine(), QString("acc2"), now)),
                 QStringList{"acc2:t3"});
    }
};

#include "AssistantSessionTest.moc"

// The result of qExec is zero when no test failed, so the caller can use it as an exit code.
int runAssistantSessionTests(int argc, char** argv) {
    AssistantSessionTest test;
    return QTest::qExec(&test, argc, argv);
}
