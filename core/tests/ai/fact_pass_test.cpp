// Which fact questions a pass asks for one account, over a seeded store.
#include "ai/facts.h"
#include "ai_fixture.h"
#include "base/clock.h"

#include <fmt/core.h>

namespace corvella::ai::facts {
namespace {

using namespace ai::testing;
using readers::alert::AlertKind;

// Builds a core with a seeded mail store and checks which fact questions one pass yields for an
// account. A test first stores the account, queues messages with add(), writes them in one go with
// store(), fills readings_ by message id and may save facts as if an earlier pass had answered.
// asked() then runs questions() to its end and returns only message id and kind, in the order
// produced. The full questions stay in last_ until the next successful asked(), so a test can also
// look into request texts and options.
class FactPass : public ::testing::Test {
protected:
    FactPass() : core_(make_core()) {}

    // Age is given in hours and becomes seconds for the clock, so the order of messages depends on
    // hours_ago and not on the order of the calls. The message is only queued here; nothing
    // reaches the storage before store().
    domain::MailRecord add(const std::string& account_id, std::string id, std::string thread,
                           std::uint64_t hours_ago, bool mine, std::string body = "Olá, tudo bem?") {
        auto m =
            mail(std::move(id), std::move(thread), clock::iso_ago(hours_ago * 3600), mine ? "Dono" : "Loja",
                 mine ? "dono@example.org" : "loja@example.org", "Assunto", std::move(body));
        m.author_self = mine;
        pending_[account_id].push_back(m);
        return m;
    }
    void store(const std::string& account_id) {
        store_mail(*core_, account_id, "INBOX", pending_[account_id]);
    }
    std::vector<std::pair<std::string, AiFactKind>> asked(const domain::AccountRecord& a,
                                                          std::vector<std::string> folders = {}) {
        // The callback uses operator[], so a message without an entry in readings_ gets a default
        // MessageReadings, which stands for "nothing found".
        auto list = on_runtime(questions(
            core_, a, [this](const domain::MailRecord& m) { return readings_[m.id]; }, std::move(folders)));
        // An error becomes an exception because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        if (!list)
            throw std::runtime_error(list.error());
        std::vector<std::pair<std::string, AiFactKind>> out;
        for (const auto& q : *list)
            out.emplace_back(q.message_id, q.kind);
        // The move comes after the loop, which still reads the questions through list.
        last_ = std::move(*list);
        return out;
    }

    std::shared_ptr<host::Core> core_;
    std::map<std::string, std::vector<domain::MailRecord>> pending_;
    std::map<std::string, MessageReadings> readings_;
    std::vector<FactQuestion> last_;
};

using Asked = std::vector<std::pair<std::string, AiFactKind>>;

TEST_F(FactPass, EachThreadGetsTheQuestionsItsMessagesCallFor) {
    auto a = account("a");
    add_account(*core_, a);
    add("a", "own1", "T1", 50, true, "Primeira.");
    add("a", "own2", "T1", 40, true, "Pode me mandar o contrato? Obrigado.");
    add("a", "code", "T2", 30, false);
    add("a", "bill", "T3", 20, false, "Total a pagar R$ 10,00. Juros de R$ 2,00 após o vencimento.");
    // Fifteen days old and alone in its thread: no question about it is expected, while the
    // messages up to 50 hours old are in the window.
    add("a", "old", "T4", 24 * 15, false);
    add("a", "news", "T5", 10, false);
    store("a");
    readings_["code"] = {.has_code = true};
    readings_["bill"] = {.alert = AlertKind::invoiceDue, .pdf_attached = true};
    readings_["news"] = {.alert = AlertKind::usage};
    // A stored "due" with score 0.9 settles the bill question, so the pass goes on to ask for the
    // total.
    ASSERT_TRUE(core_->storage.save_ai_facts("a", {{"bill", AiFactKind::bill, "due", 0.9, "m", 1}}));

    EXPECT_EQ(asked(a, {"Contas"}), (Asked{{"news", AiFactKind::notice},
                                           {"news", AiFactKind::tab},
                                           {"news", AiFactKind::folder},
                                           {"bill", AiFactKind::bill_total},
                                           {"bill", AiFactKind::tab},
                                           {"bill", AiFactKind::folder},
                                           {"code", AiFactKind::tab},
                                           {"code", AiFactKind::folder},
                                           {"own2", AiFactKind::awaits}}));
    // A reference into last_: it must not be used after the next asked(), which replaces the
    // vector.
    const auto& awaits = last_.back();
    EXPECT_EQ(awaits.request["instructions"]["candidate"]["previous_messages"],
              service::Json::parse(R"([{"author":"mailbox owner","text":"Primeira."}])"));
    EXPECT_EQ(last_[3].values.size(), 3u); // two amounts and "none"

    // Stored facts are not asked again; without folders there is no folder question.
    std::vector<storage::ai_facts::AiFactRecord> answered;
    // A fact without an answer is stored for each question, which is enough to keep it from being
    // asked again.
    for (const auto& q : last_)
        answered.push_back({q.message_id, q.kind, std::nullopt, 0.5, "m", 1});
    ASSERT_TRUE(core_->storage.save_ai_facts("a", answered));
    EXPECT_EQ(asked(a), Asked{});
}

TEST_F(FactPass, BillsGmailAndTheLimitOfThirty) {
    auto g = account("g", "gmail_password");
    add_account(*core_, g);
    // n00 is 100 hours old and n30 is 70, so n00 is the oldest of 31 notices and the one that the
    // limit of thirty leaves out.
    for (int i = 0; i < 31; ++i)
        add("g", fmt::format("n{:02}", i), fmt::format("T{:02}", i), 100 - i, false);
    add("g", "cand", "TC", 1, false);
    add("g", "paid", "TP", 2, false, "Total R$ 10,00 e taxa R$ 1,00.");
    add("g", "weak", "TW", 3, false, "Total R$ 10,00 e taxa R$ 1,00.");
    store("g");
    for (int i = 0; i < 31; ++i)
        readings_[fmt::format("n{:02}", i)] = {.alert = AlertKind::expiring};
    readings_["cand"] = {.bill_candidate = true};
    // The two scores sit on either side of the threshold: 0.6 leads to the question for the total,
    // 0.59 does not.
    ASSERT_TRUE(core_->storage.save_ai_facts("g", {{"paid", AiFactKind::bill, "paid", 0.6, "m", 1},
                                                   {"weak", AiFactKind::bill, "due", 0.59, "m", 1}}));

    auto list = asked(g);
    std::size_t notices = 0;
    for (const auto& [id, kind] : list) {
        EXPECT_NE(kind, AiFactKind::tab) << id; // no tab question on Gmail accounts
        notices += kind == AiFactKind::notice;
    }
    EXPECT_EQ(notices, 30u);
    EXPECT_EQ(std::ranges::count(list, std::pair<std::string, AiFactKind>{"n00", AiFactKind::notice}), 0);
    // Newest first: cand is one hour old and paid two, so their questions precede the notices.
    EXPECT_EQ(list.at(0), (std::pair<std::string, AiFactKind>{"cand", AiFactKind::bill}));
    EXPECT_EQ(list.at(1), (std::pair<std::string, AiFactKind>{"paid", AiFactKind::bill_total}));
    EXPECT_EQ(std::ranges::count(list, std::pair<std::string, AiFactKind>{"weak", AiFactKind::bill_total}),
              0);
}

TEST_F(FactPass, SixtyFolderOptionsOfSeventy) {
    auto a = account("a");
    add_account(*core_, a);
    add("a", "m", "T", 1, false);
    store("a");
    std::vector<std::string> seventy;
    for (int i = 0; i < 70; ++i)
        seventy.push_back(fmt::format("P{:02}", i));
    asked(a, seventy);
    // One tab question and one folder question; the check also guards the index below.
    ASSERT_EQ(last_.size(), 2u);
    const auto& criteria = last_[1].request["criteria"];
    // Sixty folders, f0 to f59, and the "none" option.
    EXPECT_EQ(criteria.size(), 61u);
    EXPECT_TRUE(criteria.contains("f59"));
    EXPECT_FALSE(criteria.contains("f60"));
}

TEST_F(FactPass, AFailingReadEndsWithStorageFailed) {
    auto a = account("a");
    add_account(*core_, a);
    // Without its table the read of stored facts fails, and the pass must report that instead of
    // returning an empty list. questions() is called directly because asked() would throw.
    exec(*core_, "DROP TABLE mail_ai_facts;");
    auto list =
        on_runtime(questions(core_, a, [](const domain::MailRecord&) { return MessageReadings{}; }, {}));
    EXPECT_EQ(list, std::unexpected(std::string("storage_failed")));
}

} // namespace
} // namespace corvella::ai::facts
