/*
 * Checks that merging the mail search index changes its layout but not its answers. The fixture
 * fills a temporary store in many small transactions, so the index starts out in several segments,
 * and its helpers count the segments and run ordinary searches. The answers must be taken before
 * the merge, or there is nothing to compare with. A second run then covers an index that is
 * already merged.
 */
#include "host/core.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/search_merge.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

// A segment can have several rows in this FTS5 shadow table, so only distinct ids give the number
// of segments.
const char* const kSegments = "SELECT count(DISTINCT segid) FROM mail_search_idx";

class SearchMerge : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = std::make_shared<host::Core>(storage::LockFile(-1),
                                             storage::testing::open_store(dir_.path() / "store.db"),
                                             dir_.path(), "", "", nullptr);
        exec("INSERT INTO accounts VALUES ('a', 'email', 'imap', 'a', 'Conta', 'eu@corvella.com.br', 'blue',"
             " 'connected');"
             "INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)"
             " VALUES ('a', 'thread:1', 't1', 'email', 'Título', '[]')");
        // A message a transaction, as mail that arrives one at a time is stored: a segment each,
        // which the automerge gathers only in fours.
        for (int i = 0; i < 30; ++i)
            exec(
                fmt::format("INSERT INTO messages (account_id, conversation_id, id, external_id, author_self,"
                            " sent_at, body, to_json, cc_json, attachments_json, scope, subject)"
                            " VALUES ('a', 'thread:1', 'm{0}', 'm{0}', 0, '2024-01-{1:02}T10:00:00Z',"
                            " 'fatura {0} pagamento{2} reunião', '[]', '[]', '[]', 'INBOX', 'Assunto {0}')",
                            i, 1 + i % 28, i % 3 == 0 ? "s" : ""));
    }

    // The assertion leaves only this helper, so after a failed statement the caller goes on with
    // the test already marked as failed.
    void exec(const std::string& statements) {
        auto done =
            core_->storage.transaction([&](storage::Connection& db) { return db.exec(statements.c_str()); });
        ASSERT_TRUE(done) << done.error().message();
    }
    std::int64_t segments() {
        auto counted = core_->storage.transaction([](storage::Connection& db) {
            return db.query_row(kSegments,
                                [](const storage::Row& row) { return row.integer<std::int64_t>(0); });
        });
        EXPECT_TRUE(counted && *counted);
        // A failure gives -1, which satisfies neither the "more than one" nor the "exactly one"
        // check of the test.
        return counted && *counted ? **counted : -1;
    }
    std::vector<std::string> found(const char* query) {
        // The limit equals the 30 stored messages, so no hit is cut off and a changed order or
        // snippet shows up in the comparison.
        auto hits = core_->storage.search_mail(query, std::nullopt, 30);
        EXPECT_TRUE(hits) << query;
        std::vector<std::string> ids;
        if (hits)
            for (const auto& hit : *hits)
                ids.push_back(hit.message_id + " " + hit.snippet);
        return ids;
    }

    // Declared before the core, so it is destroyed after it and the directory outlives the open
    // store.
    corvella::testing::TempDir dir_;
    std::shared_ptr<host::Core> core_;
    asio::io_context io_;
};

TEST_F(SearchMerge, RunLeavesOneSegmentAndTheSameAnswers) {
    // With a single segment at the start, the merge would have nothing to do and the test would
    // prove nothing.
    ASSERT_GT(segments(), 1);
    const char* const queries[] = {"fatura", "pagamentos", "reuniao fatura", "assunto 7", "pag"};
    std::vector<std::vector<std::string>> before;
    for (const char* query : queries)
        before.push_back(found(query));
    // Guards against comparing empty with empty: "fatura" is in each of the stored bodies.
    ASSERT_FALSE(before[0].empty());

    auto first = corvella::testing::run(io_, search_merge::run(core_, std::chrono::milliseconds(0)));
    EXPECT_TRUE(first.wanted);
    EXPECT_TRUE(first.done);
    EXPECT_GE(first.steps, 1);
    EXPECT_EQ(segments(), 1);
    for (std::size_t i = 0; i < std::size(queries); ++i)
        EXPECT_EQ(found(queries[i]), before[i]) << queries[i];

    // An index already merged: the run ends at once, having written nothing.
    auto second = corvella::testing::run(io_, search_merge::run(core_, std::chrono::milliseconds(0)));
    EXPECT_FALSE(second.wanted);
    EXPECT_EQ(second.steps, 0);
    EXPECT_EQ(segments(), 1);
}

} // namespace
} // namespace corvella::sync
