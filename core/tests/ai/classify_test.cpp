// The classification pass against the scripted HTTPS server playing the hosted AI service, over a
// store seeded with received mail.
#include "ai/classify.h"
#include "ai/signin_questions.h"
#include "ai_fixture.h"
#include "base/clock.h"
#include "support/net_peers.h"

#include <fmt/core.h>
#include <future>

namespace corvella::ai {
namespace {

using namespace testing;
using corvella::testing::HttpsPeer;
using storage::ai::AiCandidate;
using namespace std::chrono_literals;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Only the body length varies. Name, subject and the two `previous` entries add a fixed 200 + 200
// + 300 + 300 = 1000 characters, so a body of 1200 makes 2200 in all and a body of 400 makes 1400.
AiCandidate sized(std::string id, std::size_t chars, std::string_view character) {
    AiCandidate c;
    c.id = std::move(id);
    c.sender_name = repeat(character, 200);
    c.sender_address = "x@example.org";
    c.subject = repeat(character, 200);
    c.body = repeat(character, chars);
    c.previous = {{false, repeat(character, 300)}, {true, repeat(character, 300)}};
    return c;
}

// Measures the serialised body of one request holding the whole batch, which lets the test check
// its own inputs against kRequestBytes before it checks how request_sizes splits them.
std::size_t body_bytes(const std::vector<AiCandidate>& batch) {
    return service::compact(service::request(batch).body).size();
}

TEST(ClassificationRequests, TenMessagesOrFortyEightThousandBytes) {
    std::vector<AiCandidate> short_ones;
    for (int i = 0; i < 25; ++i) {
        AiCandidate c;
        c.id = "s" + std::to_string(i);
        c.sender_address = "x@example.org";
        c.body = "Pode confirmar?";
        short_ones.push_back(std::move(c));
    }
    EXPECT_EQ(request_sizes(short_ones), (std::vector<std::size_t>{10, 10, 5}));
    EXPECT_TRUE(request_sizes({}).empty());

    // Two big messages are over the limit: the first goes alone, unmeasured.
    auto big = sized("b", 1200, "😀");
    auto small = sized("s", 20, "a");
    // These are preconditions of the next expectation. If the size of a request body changes, they
    // fail first and show that the samples, not the splitting, need new lengths.
    ASSERT_GT(body_bytes({big, big}), kRequestBytes);
    ASSERT_LE(body_bytes({big, small}), kRequestBytes);
    // The first big message cannot take the second along, so it goes alone; the second still has
    // room for the small one, which gives 1 and 2.
    EXPECT_EQ(request_sizes({big, big, small}), (std::vector<std::size_t>{1, 2}));
    ASSERT_GT(body_bytes({big}), kRequestBytes / 2);

    // Three over the limit, two under: requests of two and one.
    auto middle = sized("m", 400, "😀");
    ASSERT_GT(body_bytes({middle, middle, middle}), kRequestBytes);
    ASSERT_LE(body_bytes({middle, middle}), kRequestBytes);
    EXPECT_EQ(request_sizes({middle, middle, middle}), (std::vector<std::size_t>{2, 1}));
}

// A service answer for candidates m0 to m9, every one valid.
nlohmann::json all_answered(double reply = 0.8) {
    // The keys name a message by its position in the request, not by its stored id, so one answer
    // serves every request. A request of five messages uses m0 to m4, and the surplus answers do
    // no harm.
    nlohmann::json answers = nlohmann::json::object();
    for (int i = 0; i < 10; ++i) {
        answers[fmt::format("m{}_reply", i)] = {{"type", "noul"}, {"noul", reply}};
        answers[fmt::format("m{}_urgent", i)] = {{"type", "noul"}, {"noul", 0.1}};
        // The choice s0 picks the piece of the message that is kept as its evidence; with the
        // one-sentence body seeded for account A that is the whole body.
        answers[fmt::format("m{}_evidence", i)] = {{"type", "choice"}, {"choice", "s0"}, {"confidence", 0.9}};
    }
    return {{"model", "pelk-7"}, {"answers", answers}};
}

// Each test gets its own peer, store and two seeded accounts: 25 messages in A and three in B, 28
// in all. The network settings, the service access and the limits live outside the core, so the
// destructor resets them; otherwise they would reach the next test.
class Pass : public ::testing::Test {
protected:
    Pass() : peer_(dir_.path() / "https", dir_.path() / "certs"), core_(make_core()) {
        net::Settings settings;
        settings.ca_file = (dir_.path() / "certs" / "ca.pem").string();
        service::set_network(settings);
        service::set_server_access(service::Access{peer_.url(), "chave"});
        add_account(*core_, account("a"));
        add_account(*core_, account("b"));
        seed("a", 25, "Pode confirmar a reunião de amanhã?");
        seed("b", 3, "Conta B: você aprova o pedido?");
    }
    ~Pass() override {
        service::set_server_access(std::nullopt);
        service::set_network({});
        host::set_limits({});
    }
    void seed(const std::string& account_id, int count, const std::string& body) {
        std::vector<domain::MailRecord> messages;
        // Message i is dated 3600 * (i + 1) back, so m0 is the newest, and each message has a
        // thread of its own.
        for (int i = 0; i < count; ++i) {
            auto m = mail(account_id + "-m" + std::to_string(i), account_id + "-t" + std::to_string(i),
                          clock::iso_ago(3600 * (i + 1)), "Ana", "ana@example.org",
                          "Assunto " + std::to_string(i), body);
            messages.push_back(std::move(m));
        }
        store_mail(*core_, account_id, "INBOX", messages);
    }
    PassReport pass() { return on_runtime(classify_pass(core_)); }
    std::size_t verdicts(const std::string& account_id) {
        return core_->storage.ai_verdicts(account_id)->size();
    }
    std::vector<std::size_t> questions_per_request() {
        std::vector<std::size_t> counts;
        // Counts come in the order the peer lists its requests. A verdict request has three
        // questions per message (reply, urgent, evidence), so 30 means ten messages.
        for (const auto& r : peer_.requests())
            counts.push_back(r["json"]["questions"].size());
        return counts;
    }

    // Declaration order matters: peer_ is built from paths in dir_, so dir_ must come first, and
    // it is then also destroyed after the peer.
    corvella::testing::TempDir dir_;
    HttpsPeer peer_;
    std::shared_ptr<host::Core> core_;
};

TEST_F(Pass, ClassifiesEveryAccountInRequestsOfTen) {
    peer_.script({{"POST /api/ai/pelk", {{"json", all_answered()}}}});
    auto report = pass();
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_FALSE(report.busy);
    EXPECT_EQ(report.processed, 28u);
    // Accounts do not share a request: A's 25 messages go as 10, 10 and 5, then B's three follow
    // alone.
    EXPECT_EQ(questions_per_request(), (std::vector<std::size_t>{30, 30, 15, 9}));
    auto first = peer_.requests().at(0)["json"];
    EXPECT_EQ(first["state"]["task"]["text"], service::kClassificationTask);
    EXPECT_TRUE(first["questions"].contains("m9_evidence"));
    EXPECT_EQ(verdicts("a"), 25u);
    EXPECT_EQ(verdicts("b"), 3u);
    auto evidence = core_->storage.ai_evidence("a").value();
    EXPECT_EQ(evidence.at("a-m0"), "Pode confirmar a reunião de amanhã?");

    // Classified messages are no candidates again.
    auto again = pass();
    EXPECT_EQ(again.processed, 0u);
    EXPECT_EQ(again.error, std::nullopt);
    EXPECT_EQ(peer_.requests().size(), 4u);
}

TEST_F(Pass, AQuotaRefusalKeepsWhatEarlierRequestsStored) {
    // A request holding B's text meets the refusal; the others fall through to the valid answer.
    peer_.script(
        {{"POST /api/ai/pelk",
          {{{"match", {{"body_contains", "Conta B"}}}, {"status", 429}, {"json", {{"error", "ai_quota"}}}},
           {{"json", all_answered()}}}}});
    auto report = pass();
    EXPECT_EQ(report.error, "ai_quota");
    EXPECT_EQ(report.processed, 25u);
    EXPECT_EQ(verdicts("a"), 25u);
    EXPECT_EQ(verdicts("b"), 0u);
}

TEST_F(Pass, ABrokenAnswerStoresNothingOfItsRequest) {
    auto broken = all_answered();
    broken["answers"]["m4_reply"]["noul"] = 1.2;
    peer_.script({{"POST /api/ai/pelk", {{{"times", 1}, {"json", all_answered()}}, {{"json", broken}}}}});
    auto report = pass();
    EXPECT_EQ(report.error, "ai_failed");
    // The first ten are stored, the second ten are dropped as a whole, and the pass stops there:
    // A's last five and B's three are never sent.
    EXPECT_EQ(report.processed, 10u);
    EXPECT_EQ(verdicts("a"), 10u);
    EXPECT_EQ(peer_.requests().size(), 2u);
}

TEST_F(Pass, WithoutAnHttpsAccessNothingIsAsked) {
    peer_.script({{"POST /api/ai/pelk", {{"json", all_answered()}}}});
    for (auto access : {std::optional<service::Access>(),
                        std::optional<service::Access>(service::Access{"http://127.0.0.1:1", "chave"})}) {
        service::set_server_access(access);
        auto report = pass();
        EXPECT_EQ(report.error, "ai_unavailable");
        EXPECT_EQ(report.processed, 0u);
    }
    EXPECT_TRUE(peer_.requests().empty());
    EXPECT_EQ(verdicts("a"), 0u);
}

TEST_F(Pass, OnlyOnePassRunsAtATime) {
    peer_.script({{"POST /api/ai/pelk", {{"delay", 0.4}, {"json", all_answered()}}}});
    // pass() would block until its run ended, so the two are spawned directly.
    auto one = asio::co_spawn(host::task_executor(), classify_pass(core_), asio::use_future);
    auto two = asio::co_spawn(host::task_executor(), classify_pass(core_), asio::use_future);
    auto first = one.get();
    auto second = two.get();
    // Either coroutine may take the guard first, so the test asks only that exactly one was busy,
    // and that the busy one reports no work and no error.
    EXPECT_NE(first.busy, second.busy);
    const auto& idle = first.busy ? first : second;
    EXPECT_EQ(idle.processed, 0u);
    EXPECT_EQ(idle.error, std::nullopt);
    EXPECT_EQ(first.processed + second.processed, 28u);
    EXPECT_FALSE(pass().busy); // the guard is released
}

TEST_F(Pass, TheTimeLimitEndsThePassAndKeepsWhatWasStored) {
    // The first request is answered at once and the second after five seconds, well past 1500 ms,
    // so the limit falls while the pass waits for the second batch.
    host::set_limits({.classification_pass = 1500ms});
    peer_.script({{"POST /api/ai/pelk",
                   {{{"times", 1}, {"json", all_answered()}}, {{"delay", 5}, {"json", all_answered()}}}}});
    auto report = pass();
    EXPECT_EQ(report.error, "ai_unreachable");
    EXPECT_EQ(report.processed, 10u);
    EXPECT_EQ(verdicts("a"), 10u);
}

// Answers for the fact questions q0 to q39: "primary" for a tab question, or "paid" for a bill question q0.
nlohmann::json with_facts(nlohmann::json answer, std::optional<double> bill_score) {
    for (int i = 0; i < 40; ++i)
        answer["answers"][fmt::format("q{}", i)] = {
            {"type", "choice"}, {"choice", "primary"}, {"confidence", 0.9}};
    if (bill_score)
        answer["answers"]["q0"] = {{"type", "choice"}, {"choice", "paid"}, {"confidence", *bill_score}};
    return answer;
}

TEST_F(Pass, FactQuestionsFollowOnceEveryAccountIsClassified) {
    // The two scores lie on either side of the bar for a paid bill: 0.6 for A passes, 0.59 for B
    // does not.
    peer_.script({{"POST /api/ai/pelk",
                   {{{"match", {{"body_contains", "Conta B"}}}, {"json", with_facts(all_answered(), 0.59)}},
                    {{"json", with_facts(all_answered(), 0.6)}}}}});
    facts::ReadMessage readings = [](const domain::MailRecord& m) {
        facts::MessageReadings r;
        r.bill_candidate = m.id == "a-m0" || m.id == "b-m0";
        return r;
    };
    auto report = on_runtime(classify_pass(core_, every_account(readings)));
    EXPECT_EQ(report.error, std::nullopt);
    // 28 verdicts; then a bill question and 25 tab questions for A, one and three for B.
    EXPECT_EQ(report.processed, 28u + 26u + 4u);
    auto kinds = questions_per_request();
    // The four verdict requests for both accounts come before any fact request; then A sends 1 +
    // 25 questions and B 1 + 3.
    EXPECT_EQ(kinds, (std::vector<std::size_t>{30, 30, 15, 9, 26, 4}));
    EXPECT_EQ(peer_.requests().at(4)["json"]["state"]["task"]["text"], facts::kFactTask);

    auto paid = core_->storage.paid_bills("a").value();
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].message_id, "a-m0");
    EXPECT_TRUE(core_->storage.paid_bills("b").value().empty()); // 0.59 is only a fact
    EXPECT_EQ(core_->storage.ai_fact_ids("b", storage::ai_facts::AiFactKind::bill).value(),
              (std::set<std::string>{"b-m0"}));
}

TEST_F(Pass, AFailedFactSweepCountsNoneOfItsFacts) {
    // The match text occurs in the fact requests, so verdict requests pass on to the last rule.
    // A's fact request uses up the single good answer, and B's then meets the 503.
    peer_.script({{"POST /api/ai/pelk",
                   {{{"match", {{"body_contains", "Help organize"}}},
                     {"times", 1},
                     {"json", with_facts(all_answered(), std::nullopt)}},
                    {{"match", {{"body_contains", "Help organize"}}},
                     {"status", 503},
                     {"json", {{"error", "ai_unavailable"}}}},
                    {{"json", with_facts(all_answered(), std::nullopt)}}}}});
    auto report = on_runtime(classify_pass(
        core_, every_account([](const domain::MailRecord&) { return facts::MessageReadings{}; })));
    EXPECT_EQ(report.error, "ai_unavailable");
    EXPECT_EQ(report.processed, 28u); // the facts of account A stay stored but are not counted
    EXPECT_EQ(core_->storage.ai_facts("a").value().size(), 25u);
}

TEST_F(Pass, SignInCodesAreConfirmedBeforeEachAccountIsClassified) {
    add_account(*core_, account("c"));
    seed("c", 2, "Use o código 482913 para entrar. Ele expira em 10 minutos.");
    nlohmann::json codes = nlohmann::json::object();
    for (int i = 0; i < 6; ++i)
        codes["answers"][fmt::format("q{}", i)] = {
            {"type", "choice"}, {"choice", "code"}, {"confidence", 0.95}};
    peer_.script({{"POST /api/ai/pelk",
                   {{{"match", {{"body_contains", "Identify authentication codes"}}}, {"json", codes}},
                    {{"json", all_answered()}}}}});
    auto report = pass();
    EXPECT_EQ(report.error, std::nullopt);
    // Account c counts twice per message: two confirmed codes and two verdicts, 32 in all.
    EXPECT_EQ(report.processed, 28u + 2u + 2u);
    auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 6u);
    // Indexes 0 to 3 belong to A and B. The code questions for c go out just before its own
    // verdict request, not ahead of the other accounts.
    EXPECT_EQ(requests[4]["json"]["state"]["task"]["text"], signin::kSignInTask);
    EXPECT_EQ(requests[4]["json"]["questions"].size(), 2u);
    EXPECT_EQ(requests[5]["json"]["questions"].size(), 6u);
    EXPECT_EQ(core_->storage.ai_fact_ids("c", storage::ai_facts::AiFactKind::signin).value(),
              (std::set<std::string>{"c-m0", "c-m1"}));
}

TEST_F(Pass, TheTimeLimitAlsoEndsTheWaitForTheSignInGate) {
    host::set_limits({.classification_pass = 300ms});
    peer_.script({{"POST /api/ai/pelk", {{"json", all_answered()}}}});
    // With the gate held by the test, the pass cannot reach its first request. The script would
    // answer, so an empty request list shows that the pass was still waiting when the 300 ms ran
    // out.
    auto held = service::exchange_gate().try_lock();
    ASSERT_TRUE(held);
    auto report = pass();
    EXPECT_EQ(report.error, "ai_unreachable");
    EXPECT_TRUE(peer_.requests().empty());
}

TEST(Guard, OneHolderAtATimeAndAMovedGuardReleasesOnce) {
    ASSERT_FALSE(ClassificationGuard::held());
    {
        auto first = ClassificationGuard::take();
        ASSERT_TRUE(first);
        EXPECT_FALSE(ClassificationGuard::take());
        // Moving from *first leaves the optional engaged, so reset() below really destroys a
        // moved-from guard. If that released the slot, held() would turn false while `moved` still
        // owns it.
        auto moved = std::move(*first);
        first.reset(); // the moved-from guard releases nothing
        EXPECT_TRUE(ClassificationGuard::held());
    }
    EXPECT_FALSE(ClassificationGuard::held());
    EXPECT_TRUE(ClassificationGuard::take());
}

// The commands through the dispatcher answer the snapshot built after the pass.
TEST_F(Pass, TheCommandsAnswerTheReportOrTheSnapshotOrThePassCode) {
    // Fact requests get an empty set of answers while verdict requests succeed, so the pass stores
    // 28 verdicts and still ends with ai_failed.
    peer_.script({{"POST /api/ai/pelk",
                   {{{"match", {{"body_contains", "Help organize"}}},
                     {"json", {{"answers", nlohmann::json::object()}}}},
                    {{"json", all_answered()}}}}});
    auto pass = dispatch(core_, "mail_ai_classify_pass");
    ASSERT_TRUE(pass) << pass.error().field;
    auto report = nlohmann::json::parse(*pass);
    EXPECT_EQ(report["processed"], 28);
    EXPECT_EQ(report["busy"], false);
    // The tab questions of the fact sweep were left unanswered.
    EXPECT_EQ(report["error"], "ai_failed");
    EXPECT_EQ(report["snapshot"]["ai"].size(), 28u);
    // The verdicts are stored by now, so it is the fact sweep that fails again. This command turns
    // the pass's code into its own error, where mail_ai_classify_pass succeeds and carries the
    // code inside the report.
    auto classify = dispatch(core_, "mail_ai_classify");
    ASSERT_FALSE(classify);
    EXPECT_EQ(classify.error(), commands::EngineError::command("ai_failed"));

    service::set_server_access(std::nullopt);
    classify = dispatch(core_, "mail_ai_classify");
    ASSERT_FALSE(classify);
    EXPECT_EQ(classify.error(), commands::EngineError::command("ai_unavailable"));

    // While a pass runs, both commands answer at once: busy, and the snapshot alone.
    auto held = ClassificationGuard::take();
    ASSERT_TRUE(held);
    auto busy = nlohmann::json::parse(*dispatch(core_, "mail_ai_classify_pass"));
    EXPECT_EQ(busy["busy"], true);
    EXPECT_EQ(busy["processed"], 0);
    EXPECT_EQ(busy["error"], nullptr);
    auto snapshot = dispatch(core_, "mail_ai_classify");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(nlohmann::json::parse(*snapshot), busy["snapshot"]);
}

TEST_F(Pass, ADismissedFolderSuggestionIsNoLongerOfferedAndItsFactStays) {
    ASSERT_TRUE(core_->storage.save_folder_names("a", {"Projetos", "Contas"}, clock::iso_ago(0)));
    // The answer names one of the folders just saved; gmail_status offers it with "folder:" plus
    // that name as the target.
    storage::ai_facts::AiFactRecord fact;
    fact.message_id = "a-m0";
    fact.model = "pelk-7";
    fact.answer = "Projetos";
    fact.score = 0.8;
    fact.kind = storage::ai_facts::AiFactKind::folder;
    ASSERT_TRUE(core_->storage.save_ai_facts("a", {fact}));
    // The string "missing" sets an absent message apart from one whose aiFolder is null, the value
    // expected after the dismissal.
    auto folder_of = [](const nlohmann::json& snapshot) {
        for (const auto& m : snapshot["messages"])
            if (m["id"] == "a-m0")
                return m["aiFolder"];
        return nlohmann::json("missing");
    };
    auto before = nlohmann::json::parse(*dispatch(core_, "gmail_status"));
    EXPECT_EQ(folder_of(before), (nlohmann::json{{"target", "folder:Projetos"}, {"title", "Projetos"}}));

    auto once = dispatch(core_, "mail_ai_folder_dismiss", {{"accountId", "a"}, {"messageId", "a-m0"}});
    auto twice = dispatch(core_, "mail_ai_folder_dismiss", {{"accountId", "a"}, {"messageId", "a-m0"}});
    ASSERT_TRUE(once);
    EXPECT_EQ(once, twice);
    EXPECT_EQ(folder_of(nlohmann::json::parse(*once)), nullptr);
    EXPECT_EQ(core_->storage.ai_fact_ids("a", storage::ai_facts::AiFactKind::folder).value(),
              std::set<std::string>{"a-m0"});
    // A message without a folder fact changes nothing and still answers.
    EXPECT_TRUE(dispatch(core_, "mail_ai_folder_dismiss", {{"accountId", "a"}, {"messageId", "none"}}));
}

} // namespace
} // namespace corvella::ai
