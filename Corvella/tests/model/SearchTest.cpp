// Local and server search and the threads fetched beside the snapshot.

#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// The key under which the model files messages it shows only as found. The tests both read with it
// and seed with it, so it has to compare equal to the key the model builds itself.
const ConversationFolder found{ConversationFolder::Kind::found, {}, {}, {}};

// Keeps the stored order, so callers can check positions as well as membership. A missing entry
// and an entry without messages both give an empty list.
QStringList foundIds(AppModel& model) {
    QStringList out;
    for (const auto& [key, messages] : model.folderMessages())
        if (key == found)
            for (const auto& m : messages)
                out.append(m.id);
    return out;
}

// The vector parameter keeps a single message a one-element array, and a thread reply is always an
// array. The parentheses matter: with braces, nlohmann::json may wrap the array in another one.
std::string threadJson(std::vector<nlohmann::json> messages) {
    return nlohmann::json(messages).dump();
}

// One bare object; the test adds the brackets. Its conversation id is built from account and
// thread, acc1:t9, not from the message id m9.
const char* hit = R"({"accountId":"acc1","threadId":"t9","messageId":"m9","at":"2025-03-01T12:00:00Z",
  "subject":"Fatura","sender":"Loja","snippet":"sua fatura","inInbox":false})";

} // namespace

// Qt Test finds the private slots through the meta-object, which is why the moc output is included
// at the end of this source file.
class SearchTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, so scripted answers and recorded calls do not carry over
    // into the next test's counts.
    void init() { scripted::reset(); }

    void theLocalSearchAnswersTheEnginesHitsOrItsFailure() {
        Harness h;
        std::optional<std::expected<std::vector<SearchHit>, OperationFailure>> result;
        h.model->search("fatura", std::nullopt, [&](auto r) { result = r; });
        QVERIFY(result && *result && (*result)->empty()); // no engine: empty, no failure
        startWith(h, twoConversations());
        scripted::script("gmail_search", scripted::answer(std::string("[") + hit + "]"));
        // Without the reset, the wait below would succeed at once on the previous answer.
        result.reset();
        h.model->search("fatura", std::nullopt, [&](auto r) { result = r; });
        QTRY_VERIFY(result);
        QCOMPARE((*result)->size(), size_t(1));
        QCOMPARE((*result)->front().id(), QString("acc1:t9"));
        // A search over all accounts sends accountId as an explicit null; leaving the key out
        // would fail this comparison of the whole object.
        QCOMPARE(lastArgs("gmail_search"),
                 (QJsonObject{{"query", "fatura"}, {"accountId", QJsonValue::Null}}));
        // A hit with only an accountId fails the whole reply as a decode error instead of arriving
        // as a hit with blank fields.
        scripted::script("gmail_search", scripted::answer(R"([{"accountId":"acc1"}])"));
        result.reset();
        h.model->search("x", QString("acc1"), [&](auto r) { result = r; });
        QTRY_VERIFY(result);
        QVERIFY(!*result && result->error().decode);
        QCOMPARE(lastArgs("gmail_search")["accountId"].toString(), QString("acc1"));
    }

    void aServerSearchReplacesTheFoundList() {
        Harness h;
        std::optional<std::expected<ServerSearchReply, OperationFailure>> result;
        // Unlike the local search, which answers an empty list without an engine, the server
        // search reports not_connected.
        h.model->serverSearch("x", std::nullopt, [&](auto r) { result = r; });
        QVERIFY(result && !*result);
        QCOMPARE(result->error().commandCode(), std::optional<QString>("not_connected"));
        startWith(h, twoConversations());
        auto reply = [](std::vector<nlohmann::json> messages, std::vector<std::string> failed) {
            return nlohmann::json{{"messages", messages}, {"failed", failed}}.dump();
        };
        // The answers are used in order, one per search: s1 is found, then s2 while acc2 fails,
        // then the whole command fails.
        scripted::script("mail_server_search", scripted::answer(reply({message("s1", "ts1")}, {})));
        scripted::script("mail_server_search", scripted::answer(reply({message("s2", "ts2")}, {"acc2"})));
        scripted::script("mail_server_search", scripted::commandFailure("network_failed"));
        for (int i = 0; i < 3; ++i) {
            result.reset();
            h.model->serverSearch("contrato", std::nullopt, [&](auto r) { result = r; });
            QTRY_VERIFY(result);
        }
        QVERIFY(!*result);
        // The second reply replaces s1 by s2 even though one account failed, and the third search,
        // a complete failure, leaves s2 in place.
        QCOMPARE(foundIds(*h.model), QStringList{"s2"});
        QVERIFY(conversationById(*h.model, "acc1:ts2"));
        QCOMPARE(conversationById(*h.model, "acc1:ts2")->location().kind, ConversationLocation::Kind::found);
        QVERIFY(!conversationById(*h.model, "acc1:ts1"));
    }

    void fetchingAThreadPutsItOnOneOfTwoRoads() {
        Harness h;
        startWith(h, twoConversations());
        // Already listed: nothing sent.
        Done listed;
        // The callback has already run when loadThread returns, so no wait is needed here.
        h.model->loadThread("acc1", "t1", false, listed.callback());
        QVERIFY(listed.called);
        QVERIFY(callsOf("gmail_thread").empty());
        // As found: older copies go, the fetched ones come last.
        h.model->folderMessages().emplace_back(found, std::vector<MailMessage>{mailMessage("f1", "tf"),
                                                                               mailMessage("x1", "tx"),
                                                                               mailMessage("f2", "tf")});
        scripted::script("gmail_thread",
                         scripted::answer(threadJson({message("f1", "tf"), message("f2", "tf")})));
        Done asFound;
        h.model->loadThread("acc1", "tf", true, asFound.callback());
        QTRY_VERIFY(asFound.called);
        // The seed was f1, x1, f2. Both messages of tf are removed, x1 stays, and the fetched f1
        // and f2 are appended. Without the removal there would be five entries.
        QCOMPARE(foundIds(*h.model), (QStringList{"x1", "f1", "f2"}));
        // Not as found: an extra thread; empty and failed fetches change nothing.
        scripted::script("gmail_thread", scripted::answer(threadJson({message("e1", "te", false)})));
        scripted::script("gmail_thread", scripted::answer("[]"));
        scripted::script("gmail_thread", scripted::commandFailure("network_failed"));
        // In script order, te gets one message, tn an empty list and tq a failure. Waiting inside
        // the loop keeps each answer paired with its id, and the callback must come in all three
        // cases.
        for (const char* id : {"te", "tn", "tq"}) {
            Done d;
            h.model->loadThread("acc1", id, false, d.callback());
            QTRY_VERIFY(d.called);
        }
        QCOMPARE(h.model->extraThreads().size(), size_t(1));
        QCOMPARE(h.model->extraThreads().front().first, QString("acc1:te"));
        QVERIFY(conversationById(*h.model, "acc1:te"));
    }

    void theRefreshDropsWhatTheSnapshotCarriesAndWhatTheEngineLost() {
        Harness h;
        startWith(h, twoConversations());
        // A reference, so the entries below land in the model's own list without any fetch.
        auto& extra = h.model->extraThreads();
        extra.emplace_back("acc1:ta", std::vector<MailMessage>{mailMessage("a1", "ta")});
        extra.emplace_back("acc1:tb", std::vector<MailMessage>{mailMessage("b1", "tb")});
        extra.emplace_back("acc1:tc", std::vector<MailMessage>{mailMessage("c1", "tc")});
        extra.emplace_back("acc1:td", std::vector<MailMessage>{mailMessage("d1", "td")});
        extra.emplace_back("acc1:t1", std::vector<MailMessage>{mailMessage("m1", "t1")});
        scripted::script("gmail_thread", scripted::answer("[]"));                              // ta gone
        scripted::script("gmail_thread", scripted::commandFailure("network_failed"));          // tb stays
        // An empty list means the thread is gone, while null is not a list at all and counts as a
        // failed fetch, so tc is kept.
        scripted::script("gmail_thread", scripted::answer("null"));                            // tc stays
        scripted::script("gmail_thread", scripted::answer(threadJson({message("d2", "td")}))); // td replaced
        // Created after the seeding, so it counts only what the refresh emits: one rebuild for the
        // whole pass, not one per thread.
        QSignalSpy rebuilt(h.model.get(), &AppModel::conversationsChanged);
        Done done;
        h.model->refreshExtraThreads(done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(callsOf("gmail_thread").size(), size_t(4)); // t1 is in the snapshot: dropped unasked
        QStringList keys;
        for (const auto& [key, messages] : h.model->extraThreads())
            keys.append(key);
        // The survivors keep their order, so td is last and the next check can read its new
        // message through back().
        QCOMPARE(keys, (QStringList{"acc1:tb", "acc1:tc", "acc1:td"}));
        QCOMPARE(h.model->extraThreads().back().second.front().id, QString("d2"));
        QCOMPARE(rebuilt.count(), 1);
        int shown = 0;
        // The comparison adds 1 per match, so a t1 listed from both the snapshot and the extra
        // threads would give 2.
        for (const auto& c : h.model->conversationValues())
            shown += c.id == "acc1:t1";
        QCOMPARE(shown, 1);
    }
};

// Returns the result of qExec, which is zero when all tests passed.
int runSearchTests(int argc, char** argv) {
    SearchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SearchTest.moc"
