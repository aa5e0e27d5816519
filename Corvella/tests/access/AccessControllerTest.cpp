// The MCP controller and its read handler against the scripted engine: the bridge's states as the
// switches move, the sharing choices kept across attach, and every tool's answer and refusal, also
// through the native reader called from a bridge thread as the engine calls it.
#include "model/access/MCPAnswers.h"
#include "model/access/MCPController.h"
#include "tests/model/OperationsTestSupport.h"

#include <QJsonArray>
#include <QThread>
#include <future>

namespace corvella::app::test {

namespace scripted = corvella::scripted;

namespace {

nlohmann::json accountNamed(const std::string& id, const std::string& name) {
    auto a = account(id);
    a["name"] = name;
    a["address"] = id + "@exemplo.com.br";
    return a;
}

// Two accounts; acc1 has stored coverage, acc2 none.
nlohmann::json twoAccounts(std::vector<nlohmann::json> messages = {}) {
    auto s =
        snapshotJson({accountNamed("acc1", "Trabalho"), accountNamed("acc2", "Casa")}, std::move(messages));
    s["coverage"] = nlohmann::json::array({{{"accountId", "acc1"},
                                            {"messages", 120},
                                            {"conversations", 80},
                                            {"inboxSince", "2024-01-01T00:00:00Z"}}});
    return s;
}

// The read handler's answer, waited for on this (the main) thread.
QString ask(MCPController& controller, const QByteArray& request) {
    std::optional<QString> answer;
    // The wait runs the event loop, which lets answers that arrive through queued calls on this
    // thread come in. An answer given during read() itself ends the wait at once.
    controller.read(request, [&](QString text) { answer = std::move(text); });
    // No answer in time is the "<no answer>" below, which the caller compares.
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 5000);
    return answer.value_or(QStringLiteral("<no answer>"));
}

// Text that isn't JSON gives an empty object, so later lookups compare unequal instead of
// crashing.
QJsonObject resultOf(const QString& answer) {
    return QJsonDocument::fromJson(answer.toUtf8()).object();
}
QString textOf(const QString& answer) {
    return resultOf(answer)["content"].toArray().at(0).toObject()["text"].toString();
}
// The payload is JSON carried as a string inside the JSON result, hence the second parse. A
// refusal's plain text gives an empty object here, which is why refusals are compared through
// textOf().
QJsonObject payloadOf(const QString& answer) {
    return QJsonDocument::fromJson(textOf(answer).toUtf8()).object();
}

// The number sets both thread and message id, so hits of one account stay distinct. The control
// characters in the snippet enclose the matched word.
nlohmann::json hit(const std::string& account, int n) {
    return {{"accountId", account},
            {"threadId", "t" + std::to_string(n)},
            {"messageId", "m" + std::to_string(n)},
            {"at", "2025-03-01T12:00:00Z"},
            {"subject", "Fatura"},
            {"sender", "Loja"},
            {"snippet", "sua \u0002fatura\u0003"},
            {"inInbox", true}};
}

const QByteArray searchAcc1 =
    R"({"name":"corvella_search","arguments":{"accountId":"acc1","query":"fatura"}})";
const QByteArray accountsRequest = R"({"name":"corvella_accounts","arguments":{}})";

} // namespace

class AccessControllerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Harness> h;

    // Fetched anew on each call, because storeChoices() replaces the model; a reference kept from
    // before would dangle.
    MCPController& mcp() { return h->model->mcp(); }

    // The choices are read once, when the model makes its controller: store them, then make the
    // model again over the same platform.
    void storeChoices(bool enabled, const QStringList& shared) {
        h->defaults->setValue("mcp.enabled", enabled);
        h->defaults->setValue("mcp.accounts", shared);
        // The old model goes first, so two models never live over the same platform objects.
        // Assigning straight away would build the new one while the old still listens.
        h->model.reset();
        h->model = std::make_unique<AppModel>(Platform{&h->clock, h->defaults.get(), &h->notifications,
                                                       &h->badge, &h->workspace, &h->textModel, &h->windows,
                                                       nullptr, nullptr, &h->clipboard, &h->activity});
    }

    // The order matters: choices are read when the model is made, and the engine's answers must be
    // scripted before it starts. The model from init() is thrown away here, so anything a test did
    // to it is lost.
    void startShared(const nlohmann::json& snapshot, QStringList shared = {"acc1"}) {
        storeChoices(true, shared);
        h->scriptStart(snapshot);
        h->startAndWait();
        QCOMPARE(h->model->phase(), AppModel::Phase::Ready);
    }

private slots:
    void init() {
        scripted::reset();
        h = std::make_unique<Harness>();
    }
    void cleanup() {
        // The model is taken down before the scripted engine it talks to is cleared.
        h.reset();
        scripted::reset();
    }

    void attachCopiesPrunesAndStartsTheBridge() {
        // Set before the start, because attaching already tries to start the bridge when the
        // stored switch is on.
        scripted::setBridgeStarts(true);
        // "gone" is in the stored choices but not in the snapshot, so attaching drops it.
        startShared(twoAccounts(), {"acc1", "gone"});
        QVERIFY(mcp().enabled());
        QCOMPARE(mcp().selected(), QSet<QString>{"acc1"});
        // The shortened list is written at once.
        QCOMPARE(h->defaults->value("mcp.accounts").toStringList(), QStringList{"acc1"});
        QVERIFY(mcp().running());
        QVERIFY(!mcp().failed());
        QCOMPARE(QString::fromStdString(scripted::bridgeFolders().back()),
                 h->dir.path() + "/data/com.corvella.app/mcp");
        QCOMPARE(mcp().socketPath(), h->dir.path() + "/data/com.corvella.app/mcp/bridge.sock");
        QVERIFY(mcp().serverPath().endsWith("/corvella-mcp"));
    }

    // The generation stands for one state of the sharing choices. A snapshot that still has both
    // accounts must leave it alone, or reads under way would be refused for nothing; one without
    // acc2 shortens the choices and so brings a new generation.
    void aSnapshotThatStillListsEveryAccountWritesNothing() {
        startShared(twoAccounts(), {"acc1", "acc2"});
        const QUuid generation = mcp().access().generation();
        h->model->apply(snapshotOf(twoAccounts()));
        QCOMPARE(mcp().access().generation(), generation);
        h->model->apply(snapshotOf(snapshotJson({accountNamed("acc1", "Trabalho")}, {})));
        QCOMPARE(mcp().selected(), QSet<QString>{"acc1"});
        QVERIFY(mcp().access().generation() != generation);
    }

    void theSwitchesRestartOrKeepTheBridge() {
        startShared(twoAccounts());
        // The scripted bridge cannot start: a failed state while the switch is on.
        QVERIFY(mcp().enabled());
        QVERIFY(mcp().failed());
        QVERIFY(!mcp().running());
        // Switching off also clears the failed state, as a bridge that isn't wanted can't have
        // failed.
        mcp().setEnabled(false);
        QVERIFY(!mcp().failed());
        QVERIFY(!mcp().running());
        QCOMPARE(h->defaults->value("mcp.accounts").toStringList(), QStringList{"acc1"}); // kept while off
        scripted::setBridgeStarts(true);
        // Switching on again is a fresh attempt, which now succeeds.
        mcp().setEnabled(true);
        QVERIFY(mcp().running());
        QVERIFY(scripted::bridgeLive());
        // One account's switch keeps the same bridge.
        const int stops = scripted::bridgeStops();
        const auto starts = scripted::bridgeFolders().size();
        mcp().setSharing("acc2", true);
        QCOMPARE(scripted::bridgeStops(), stops);
        QCOMPARE(scripted::bridgeFolders().size(), starts);
        // The parentheses keep the preprocessor from splitting the macro's arguments at the comma
        // inside the braces.
        QCOMPARE(mcp().selected(), (QSet<QString>{"acc1", "acc2"}));
        mcp().setEnabled(false);
        QVERIFY(!scripted::bridgeLive());
        QVERIFY(!mcp().running());
    }

    // With no snapshot yet there is no account list to check against. The change must start from
    // the stored choices: from an empty set, taking acc2 out would also lose acc1.
    void switchesUsedBeforeAttachKeepTheStoredChoices() {
        storeChoices(true, {"acc1", "acc2"});
        // The model exists, the engine has not started yet.
        mcp().setSharing("acc2", false);
        QCOMPARE(mcp().selected(), QSet<QString>{"acc1"});
        QVERIFY(mcp().enabled());
        QCOMPARE(h->defaults->value("mcp.accounts").toStringList(), QStringList{"acc1"});
        QVERIFY(h->defaults->value("mcp.enabled").toBool());
        // Attaching afterwards must keep the change, not bring acc2 back.
        h->scriptStart(twoAccounts());
        h->startAndWait();
        QCOMPARE(mcp().selected(), QSet<QString>{"acc1"});
        QVERIFY(mcp().enabled());
    }

    void readsBeforeTheEngineOrWithAccessOffAreRefused() {
        // Uses the model that init() made, which was never started.
        mcp().setEnabled(true); // on, but the engine has not started
        QCOMPARE(textOf(ask(mcp(), accountsRequest)), mcp::notReadyText);
        // A new, started model, so now the switch alone is the reason for the same refusal.
        startShared(twoAccounts());
        mcp().setEnabled(false);
        QCOMPARE(textOf(ask(mcp(), accountsRequest)), mcp::notReadyText);
    }

    void theAccountsToolListsSharedAccountsOfTheSnapshot() {
        startShared(twoAccounts(), {"acc1", "acc2"});
        // One-digit minute parts and seconds show that the time is written with leading zeros, in
        // UTC and without fractions.
        const QDateTime pinned(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC);
        // The manual clock moves by a distance, so the way from its present time to the wanted one
        // is worked out first.
        h->clock.advance(h->clock.now().secsTo(pinned));
        QVERIFY(!mcp().lastReadAt());
        const QString answer = ask(mcp(), accountsRequest);
        QCOMPARE(resultOf(answer)["isError"], false);
        const QJsonObject payload = payloadOf(answer);
        QCOMPARE(payload["readAt"].toString(), "2026-03-01T14:05:09Z");
        QCOMPARE(payload["contentTrust"].toString(), mcp::contentTrust);
        QVERIFY(!payload.contains("coverage"));
        const QJsonArray accounts = payload["accounts"].toArray();
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts[0].toObject()["accountId"], "acc1");
        // acc1's figures come from its coverage record in the snapshot. acc2 has none, which reads
        // as 0 messages and a null date, with the keys still present.
        QCOMPARE(accounts[0].toObject()["storedMessages"], 120);
        QCOMPARE(accounts[0].toObject()["inboxSince"], "2024-01-01T00:00:00Z");
        QCOMPARE(accounts[1].toObject()["storedMessages"], 0);
        QVERIFY(accounts[1].toObject()["inboxSince"].isNull());
        // The payload text's keys are sorted.
        const QString text = textOf(answer);
        QVERIFY(text.indexOf("\"accounts\"") < text.indexOf("\"contentTrust\""));
        QVERIFY(text.indexOf("\"contentTrust\"") < text.indexOf("\"readAt\""));
        QCOMPARE(mcp().lastReadAt(), std::optional<QDateTime>(pinned));

        // Unshared: not listed, and other tools refuse it. An error leaves the last read alone.
        mcp().setSharing("acc2", false);
        // Changing the sharing choices forgets the last read, until the next successful one sets
        // it again.
        QVERIFY(!mcp().lastReadAt());
        QCOMPARE(payloadOf(ask(mcp(), accountsRequest))["accounts"].toArray().size(), 1);
        const auto readAt = mcp().lastReadAt();
        QCOMPARE(textOf(ask(mcp(), R"({"name":"corvella_tasks","arguments":{"accountId":"acc2"}})")),
                 mcp::deniedText);
        QCOMPARE(mcp().lastReadAt(), readAt);
        mcp().setSharing("acc1", false);
        // With access on but nothing shared, the accounts tool still answers, while a tool that
        // names an account is refused.
        QCOMPARE(resultOf(ask(mcp(), accountsRequest))["isError"], false); // empty list, not an error
        QCOMPARE(payloadOf(ask(mcp(), accountsRequest))["accounts"].toArray().size(), 0);
    }

    // Three texts are told apart. Unparseable JSON and an offset given as a string are failures; a
    // non-object, a null account, an unknown tool and an oversized request are invalid; an unknown
    // account is denied with the same text as an unshared one. The 20000 spaces aren't JSON
    // either, yet answer as invalid, so the size is checked before parsing.
    void badRequestsGetTheirErrorTexts() {
        startShared(twoAccounts());
        const struct {
            QByteArray request;
            QString text;
        } rows[] = {
            {"not json\n", mcp::failedText},
            {"[1]", mcp::invalidText},
            {R"({"name":"corvella_tasks","arguments":{"accountId":"acc1","offset":"10"}})", mcp::failedText},
            {R"({"name":"corvella_tasks","arguments":{"accountId":null}})", mcp::invalidText},
            {R"({"name":"corvella_delete","arguments":{}})", mcp::invalidText},
            {R"({"name":"corvella_search","arguments":{"accountId":"nobody","query":"x"}})", mcp::deniedText},
            {QByteArray(20000, ' '), mcp::invalidText},
        };
        for (const auto& row : rows) {
            const QString answer = ask(mcp(), row.request);
            QCOMPARE(resultOf(answer)["isError"], true);
            QCOMPARE(textOf(answer), row.text);
        }
        // None of the refusals above counts as a read.
        QVERIFY(!mcp().lastReadAt());
    }

    void searchKeepsTheAccountsHitsAndTellsWhenCapped() {
        startShared(twoAccounts());
        // The cap is judged on what the engine returned, before hits of other accounts are
        // dropped. Of 30 hits 29 are acc1's, and the answer is flagged; of 29 hits 28 remain, and
        // it isn't. Counting after the filter would leave the first case unflagged.
        for (int size : {30, 29}) {
            auto hits = nlohmann::json::array();
            for (int i = 0; i < size - 1; ++i)
                hits.push_back(hit("acc1", i));
            hits.push_back(hit("acc2", 99)); // another account's: counted, not answered
            scripted::script("gmail_search", scripted::answer(hits.dump()));
            const QJsonObject payload = payloadOf(ask(mcp(), searchAcc1));
            QCOMPARE(payload["possiblyCapped"].toBool(), size == 30);
            QCOMPARE(payload["results"].toArray().size(), size - 1);
            QCOMPARE(payload["coverage"].toString(), mcp::searchCoverage);
        }
        // The engine gets just the account and the query.
        QCOMPARE(lastArgs("gmail_search"), (QJsonObject{{"accountId", "acc1"}, {"query", "fatura"}}));
        // No hits is a proper answer with an empty list, not an error.
        scripted::script("gmail_search", scripted::answer("[]"));
        const QJsonObject empty = payloadOf(ask(mcp(), searchAcc1));
        QCOMPARE(empty["results"].toArray().size(), 0);
        QCOMPARE(empty["possiblyCapped"].toBool(), false);
        // The engine's error code isn't passed on: a failed command and an answer of the wrong
        // shape end in the same text.
        scripted::script("gmail_search", scripted::commandFailure("not_connected"));
        QCOMPARE(textOf(ask(mcp(), searchAcc1)), mcp::failedText);
        scripted::script("gmail_search", scripted::answer(R"({"not":"a list"})"));
        QCOMPARE(textOf(ask(mcp(), searchAcc1)), mcp::failedText);
    }

    // Off and on again leaves the choices exactly as they were, so a check of the shared accounts
    // alone would let the held answer through. It is denied because the choices have changed since
    // the read began.
    void aSearchWaitingWhileTheAccountIsUnsharedAndResharedIsDenied() {
        startShared(twoAccounts());
        scripted::script("gmail_search",
                         scripted::held(scripted::answer(nlohmann::json::array({hit("acc1", 1)}).dump())));
        std::optional<QString> answer;
        mcp().read(searchAcc1, [&](QString text) { answer = std::move(text); });
        // The search must have reached the engine before the switches move; otherwise the read
        // could begin after them and be allowed.
        QTRY_COMPARE(scripted::heldCount("gmail_search"), 1);
        mcp().setSharing("acc1", false);
        mcp().setSharing("acc1", true);
        QVERIFY(scripted::release("gmail_search"));
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(textOf(*answer), mcp::deniedText);
        QVERIFY(!mcp().lastReadAt());
    }

    void conversationPagesTwentyMessagesOfTheThread() {
        startShared(twoAccounts());
        auto thread = nlohmann::json::array();
        for (int i = 1; i <= 45; ++i) {
            auto m = message("m" + std::to_string(i), "t1");
            m["accountId"] = "acc1";
            thread.push_back(m);
        }
        // A message of another thread in the same answer must not be counted. If it were, the page
        // at offset 45 would hold one item instead of none.
        auto stray = message("x", "other");
        stray["accountId"] = "acc1";
        thread.push_back(stray);
        scripted::always("gmail_thread", scripted::answer(thread.dump()));
        const struct {
            int offset;
            int count;
            QJsonValue next;
            QString first;
        } rows[] = {{0, 20, 20, "m1"}, {40, 5, QJsonValue::Null, "m41"}, {45, 0, QJsonValue::Null, {}}};
        for (const auto& row : rows) {
            const QByteArray request =
                R"({"name":"corvella_conversation","arguments":{"accountId":"acc1","threadId":"t1","offset":)" +
                QByteArray::number(row.offset) + "}}";
            const QJsonObject payload = payloadOf(ask(mcp(), request));
            const QJsonArray items = payload["items"].toArray();
            QCOMPARE(items.size(), row.count);
            QCOMPARE(payload["nextOffset"], row.next);
            QCOMPARE(payload["coverage"].toString(), mcp::pageCoverage);
            if (row.count)
                QCOMPARE(items[0].toObject()["messageId"].toString(), row.first);
        }
        // No offset goes to the engine: it answers with the whole thread and the page is cut on
        // this side.
        QCOMPARE(lastArgs("gmail_thread"), (QJsonObject{{"accountId", "acc1"}, {"threadId", "t1"}}));
    }

    void turnsFollowTheInboxRuleSortedAndPaged() {
        auto messages = std::vector<nlohmann::json>();
        for (int i = 0; i < 120; ++i) {
            char id[8];
            // Zero-padded numbers make the order by text the same as the order by number, "002"
            // before "010".
            std::snprintf(id, sizeof id, "%03d", i);
            messages.push_back(message(std::string("m") + id, std::string("t") + id));
        }
        // Shared too, but of another account, so it must stay out of acc1's turns.
        auto elsewhere = message("o1", "o1");
        elsewhere["accountId"] = "acc2";
        messages.push_back(elsewhere);
        startShared(twoAccounts(messages), {"acc1", "acc2"});
        // Which conversations the inbox's own rule puts under "Sua vez" for acc1.
        QStringList expected;
        // The expected list comes from the conversations' own rule at the model's time, so the
        // tool is held to what the inbox shows and not to a fixed count.
        const QDateTime now = h->clock.now();
        for (const auto& c : h->model->conversationValues())
            if (c.accountId == "acc1" && c.isInInbox(now) && c.currentTurn(now) == Turn::mine)
                expected.append(c.id);
        expected.sort();
        // Makes sure that the answer needs more than one page of 50; without it the paging below
        // might go untested.
        QVERIFY(expected.size() > 50);
        QStringList listed;
        QJsonValue next = 0;
        int pages = 0;
        // Up to 120 turns fit in three pages. The limit of five ends the loop even if nextOffset
        // never became null.
        while (!next.isNull() && pages++ < 5) {
            const QJsonObject payload = payloadOf(ask(
                mcp(), R"({"name":"corvella_turns","arguments":{"accountId":"acc1","turn":"mine","offset":)" +
                           QByteArray::number(next.toInteger()) + "}}"));
            QCOMPARE(payload["coverage"].toString(), mcp::turnsCoverage);
            for (const auto& item : payload["items"].toArray()) {
                const auto o = item.toObject();
                // Puts the conversation id together again from its two parts, in the form the
                // expected list uses.
                listed.append(o["accountId"].toString() + ":" + o["threadId"].toString());
                QCOMPARE(o["turn"], "mine");
            }
            QVERIFY(payload["items"].toArray().size() <= 50);
            next = payload["nextOffset"];
        }
        // Comparing whole lists covers order, gaps between pages and items given twice in one go.
        QCOMPARE(listed, expected);
    }

    // One conversation gains a stronger source at each step, and the earlier ones stay in place:
    // the basic rule gives way to AI scores, those to a due reminder, and that to a turn set by
    // hand.
    void turnSourcesAndEvidence() {
        const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
        Conversation c;
        c.id = "acc1:t";
        c.accountId = "acc1";
        c.threadId = "t";
        // Longer than the 512 characters kept of a subject; the evidence below is 1200 long
        // against a limit of 1000.
        c.subject = QString(600, 's');
        QCOMPARE(mcp::turnSourceWord(c, now), "basic_rule");
        auto item = mcp::turnItem(c, now);
        QVERIFY(item["evidence"].isNull());
        QVERIFY(item["lastMessageAt"].isNull());
        QCOMPARE(item["turn"], "none");
        QCOMPARE(item["subject"].toString().size(), 512);
        ConversationMessage m;
        m.date = now.addSecs(-3600);
        m.ai = AiScores{0.9, 0.1};
        m.aiEvidence = QString(1200, 'e');
        c.messages.push_back(m);
        QCOMPARE(mcp::turnSourceWord(c, now), "ai");
        item = mcp::turnItem(c, now);
        QCOMPARE(item["evidence"].toString().size(), 1000);
        QCOMPARE(item["lastMessageAt"], "2025-03-05T11:00:00Z");
        // Due exactly now already counts as due, and makes it the user's turn.
        c.followupDue = now;
        QCOMPARE(mcp::turnSourceWord(c, now), "reminder");
        QCOMPARE(mcp::turnItem(c, now)["turn"], "mine");
        c.turn = Turn::theirs;
        QCOMPARE(mcp::turnSourceWord(c, now), "manual");
    }

    void tasksListOnlyThoseMadeFromTheAccountsMail() {
        startShared(twoAccounts());
        // Whole task records, as the engine writes them.
        auto task = [](const std::string& id, nlohmann::json source, nlohmann::json action,
                       const char* state) {
            return nlohmann::json{{"id", id},
                                  {"title", "T " + id},
                                  {"notes", ""},
                                  {"state", state},
                                  {"dueDate", nullptr},
                                  {"dueTime", nullptr},
                                  {"timeZone", "UTC"},
                                  {"remindAt", nullptr},
                                  {"remindedAt", nullptr},
                                  {"source", source},
                                  {"createdAt", "2025-03-01T12:00:00Z"},
                                  {"updatedAt", "2025-03-01T12:00:00Z"},
                                  {"completedAt", nullptr},
                                  {"repeat", nullptr},
                                  {"occurrences", 0},
                                  {"action", action},
                                  {"actionAt", nullptr},
                                  {"preparedId", nullptr},
                                  {"runs", nlohmann::json::array()},
                                  {"events", nlohmann::json::array()}};
        };
        auto from = [](const char* account) {
            return nlohmann::json{{"accountId", account}, {"threadId", "th"}, {"messageId", nullptr},
                                  {"title", "t"},         {"excerpt", ""},    {"at", nullptr}};
        };
        auto sendsFrom = [](const char* account) {
            return nlohmann::json{
                {"accountId", account}, {"to", {"x@y.org"}}, {"cc", nlohmann::json::array()},
                {"subject", "s"},       {"body", "b"},       {"locale", "pt-BR"},
                {"onReply", nullptr}};
        };
        // A task is listed when its source is acc1's mail and its action, if it has one, sends
        // from acc1 too. That drops "hand" (no source), "other" (acc2's mail) and
        // "routine-elsewhere" (sends from acc2). State doesn't matter: done and canceled tasks
        // stay.
        const auto list = nlohmann::json::array({
            task("c", from("acc1"), nullptr, "canceled"),
            task("a", from("acc1"), nullptr, "open"),
            task("hand", nullptr, nullptr, "open"),
            task("other", from("acc2"), nullptr, "open"),
            task("routine-elsewhere", from("acc1"), sendsFrom("acc2"), "open"),
            task("b", from("acc1"), sendsFrom("acc1"), "done"),
        });
        scripted::always("task_list", scripted::answer(list.dump()));
        const QJsonObject payload =
            payloadOf(ask(mcp(), R"({"name":"corvella_tasks","arguments":{"accountId":"acc1"}})"));
        QStringList ids;
        for (const auto& item : payload["items"].toArray())
            ids.append(item.toObject()["id"].toString() + "/" + item.toObject()["state"].toString());
        // The engine gave c, a, b; the answer is ordered, which keeps pages stable between
        // requests.
        QCOMPARE(ids, (QStringList{"a/open", "b/done", "c/canceled"}));
        QCOMPARE(payload["coverage"].toString(), mcp::tasksCoverage);
        QVERIFY(payload["nextOffset"].isNull());
    }

    void theNativeReaderAnswersFromABridgeThreadOrTimesOut() {
        scripted::setBridgeStarts(true);
        startShared(twoAccounts());
        QVERIFY(scripted::bridgeLive());
        auto pending = scripted::bridgeRead(accountsRequest.toStdString() + "\n");
        // Polled, not waited on with get(): the read is answered on this thread, so blocking here
        // would hold up the very answer it waits for.
        QTRY_VERIFY(pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        const auto answer = pending.get();
        QVERIFY(answer.has_value());
        QCOMPARE(payloadOf(QString::fromStdString(*answer))["accounts"].toArray().size(), 1);

        // The main thread answers too late: the bridge thread gets the fixed answer.
        auto reader = [&] {
            // The short wait is set before the reader is made, so that this reader works with it.
            mcp().setReaderWait(200);
            return mcp().makeReader();
        }();
        // The held search keeps the handler from answering, so the reader has to give up by
        // itself.
        scripted::script("gmail_search", scripted::held(scripted::answer("[]")));
        auto late =
            std::async(std::launch::async, [reader] { return reader->read(searchAcc1.toStdString()); });
        QTRY_VERIFY(late.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(QString::fromStdString(late.get()), mcp::timedOutAnswer);
        // Lets the held call finish, now that its reader has already returned.
        scripted::release("gmail_search");
    }

    // The bridge may keep its shared reader longer than the controller lives. A read then has to
    // answer by itself, without reaching for the controller that is gone.
    void aReaderWhoseControllerIsGoneAnswersUnavailable() {
        std::shared_ptr<ffi::McpReader> reader;
        {
            MCPController gone(h->defaults.get(), &h->clock);
            reader = gone.makeReader();
        }
        auto answer = std::async(std::launch::async, [reader] { return reader->read("{}\n"); });
        QTRY_VERIFY(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(textOf(QString::fromStdString(answer.get())), mcp::unavailableText);
    }
};

} // namespace corvella::app::test

int runAccessControllerTests(int argc, char** argv) {
    // Set before anything reads the local zone. With a zone away from UTC, a time written in local
    // hours would differ from the expected "Z" texts.
    qputenv("TZ", "America/Sao_Paulo");
    QCoreApplication app(argc, argv);
    corvella::app::test::AccessControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessControllerTest.moc"
