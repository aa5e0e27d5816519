// The status snapshot's reads against the whole-account statements they replaced, on a seeded store
// of 20,000 messages: the shown conversations, their marks, the coverage counts and the written
// domains must be the same, before and after the rows behind the kept results change.

#include "storage/mail.h"
#include "storage/mail_trust.h"
#include "storage/send.h"
#include "support.h"

#include <algorithm>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sqlite3.h>

namespace corvella::storage::testing {
namespace {

// The grouping statement conversation_mail ran before it walked the mail newest first, with each
// row's conversation and its newest date beside it.
std::string grouped_conversation_ids() {
    // ?1 is the account and ?2 limits conversations, not messages. A conversation shows if it has
    // inbox mail, or if its scoped mail is wholly the user's own and matches a send of the last 30
    // days. The inserted condition relies on the aliases `m` and `s`. The columns come out as id,
    // conversation and newest date, the order `grouped_rows` reads them in.
    return fmt::format(R"sql(
WITH scoped AS (SELECT account_id, id, conversation_id, sent_at, scope, author_self, rfc_message_id
                FROM messages WHERE account_id = ?1 AND scope IS NOT NULL),
visible AS (
  SELECT conversation_id, MAX(sent_at) AS newest FROM scoped
  GROUP BY conversation_id
  HAVING SUM(scope = 'INBOX') > 0
      OR (SUM(author_self <> 1) = 0 AND EXISTS (
            SELECT 1 FROM scoped m
            JOIN send_operations s ON s.account_id = m.account_id
            WHERE m.conversation_id = scoped.conversation_id
              AND s.state = 'sent'
              AND s.created_at >= strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-30 days')
              AND {}))
  ORDER BY newest DESC LIMIT ?2)
SELECT m.id, m.conversation_id, v.newest FROM messages m JOIN conversations c ON c.account_id = m.account_id AND c.id = m.conversation_id
JOIN visible v ON v.conversation_id = m.conversation_id
WHERE m.account_id = ?1 AND m.scope IS NOT NULL ORDER BY m.sent_at, m.id
)sql",
                       send::kSentCopyCondition);
}

// `seed` deals conversations to these by index, so they must match the accounts added in SetUp.
constexpr const char* kAccounts[] = {"a1", "g1", "i1"};
// The largest limit must exceed the number of conversations in an account, because `grouped_rows`
// runs at it and derives the smaller answers from its rows.
constexpr std::uint32_t kLimits[] = {1, 30, 100, 20'000};
// Drawn evenly, so half the mail is in the inbox and a sixth has a NULL scope, which keeps it out
// of the compared reads of conversations and coverage.
constexpr const char* kScopes[] = {"INBOX", "INBOX", "INBOX", "CONTEXT", "INDEX:all", nullptr};
constexpr const char* kDomains[] = {"exemplo.com.br", "gmail.com", "Loja.COM", "x.org", "banco.com.br"};

class SnapshotReads : public MailStore {
protected:
    void SetUp() override {
        add_account("a1", "gmail_password");
        add_account("g1", "gmail");
        add_account("i1", "imap");
        seed(20'000);
    }

    // Conversations of one to six messages at scattered dates, each date used once: between equal
    // newest dates the old statement left the order to SQLite's sorter (the walk takes the lower
    // conversation id; a case of mail_reads_test.cpp holds that). Three statements prepared once and
    // run for every row: compiled per row, with the tables' triggers, they took most of each case.
    void seed(int messages) {
        // The standard fixes this generator's output, and plain remainders are used in place of
        // library distributions, so the same store is built on every platform.
        std::mt19937 random(38);
        auto done = store().with_connection([&](Connection& db) -> StorageResult<void> {
            sqlite3* raw = db.raw();
            // Reads the connection's latest error, so it has to be called before another SQLite
            // call succeeds and replaces it.
            const auto fault = [&] {
                return std::unexpected(last_error(raw));
            };
            // Finalizes on every return path, including an early one; finalizing a statement that
            // was never prepared does nothing.
            struct Prepared {
                sqlite3_stmt* stmt = nullptr;
                ~Prepared() { sqlite3_finalize(stmt); }
            } conversation_row, message_row, send_row;
            const auto prepare = [&](Prepared& p, const char* text) {
                return sqlite3_prepare_v2(raw, text, -1, &p.stmt, nullptr) == SQLITE_OK;
            };
            // The chain stops at the first statement that fails to compile, which leaves its error
            // for `fault`. In the message row ?3 serves as both id and external id. The send's
            // date is written in the format of the 30-day cutoff, so the two compare as text.
            if (!prepare(conversation_row,
                         "INSERT INTO conversations (account_id, id, external_id, kind, title,"
                         " participants_json) VALUES (?1, ?2, ?3, 'email', 't', '[]')") ||
                !prepare(message_row,
                         "INSERT INTO messages (account_id, conversation_id, id, external_id, author_self,"
                         " sent_at, body, to_json, cc_json, attachments_json, scope, remote_uid, subject,"
                         " sender_name, sender_address, segments_json, unread, flagged, rfc_message_id)"
                         " VALUES (?1, ?2, ?3, ?3, ?4, ?5, 'b', ?6, ?7, '[]', ?8, ?9, 's', 'n', ?10, '[]',"
                         " ?11, ?12, ?13)") ||
                !prepare(send_row,
                         "INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode,"
                         " to_json, cc_json, subject, state, created_at, updated_at, message_id) VALUES (?1,"
                         " ?2, ?3, 'b', 'reply', '[\"z@novo.com\"]', '[]', 's', 'sent',"
                         " strftime('%Y-%m-%dT%H:%M:%SZ', 'now', ?4), 'u', ?5)"))
                return fault();
            // SQLite has to copy the bytes: most values are temporaries from `fmt::format` that
            // are gone before the statement runs.
            const auto text = [](sqlite3_stmt* stmt, int index, const std::string& value) {
                sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()),
                                  SQLITE_TRANSIENT);
            };
            // A reset alone keeps the old bindings. Clearing them is what makes a skipped scope
            // NULL instead of the scope of the message before. After a failed step the reset
            // reports the same error again, so `fault` still finds it.
            const auto run = [&](sqlite3_stmt* stmt) {
                const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                return ok;
            };
            // One transaction for the whole seed; otherwise each insert would commit on its own.
            if (auto begun = db.exec("BEGIN"); !begun)
                return begun;
            int conversation = 0;
            // `i` counts messages and advances in the inner loop only, so this loop ends when the
            // messages run out, not after a set number of conversations.
            for (int i = 0; i < messages; ++conversation) {
                // Round robin: c0 goes to a1, c1 to g1, c2 to i1, c3 to a1 again. The changes
                // tested further down rely on this when they name a thread.
                const std::string account = kAccounts[conversation % 3];
                const std::string thread = fmt::format("thread:c{}", conversation);
                const int size = 1 + static_cast<int>(random() % 6);
                text(conversation_row.stmt, 1, account);
                text(conversation_row.stmt, 2, thread);
                text(conversation_row.stmt, 3, fmt::format("c{}", conversation));
                if (!run(conversation_row.stmt))
                    return fault();
                // The second condition cuts the last conversation short, so the total is exactly
                // `messages`.
                for (int k = 0; k < size && i < messages; ++k, ++i) {
                    const char* scope = kScopes[random() % 6];
                    const bool own = random() % 4 == 0;
                    // Message 1 gets second 7919, or 02:11:59, and message 3 gets 23757 - 20000 =
                    // 3757, or 01:02:37. This holds while `messages` is no multiple of 7919, and
                    // the hour stays valid up to 86,400 messages.
                    const int second = (i * 7919) % messages; // 7919 is prime: each second once
                    const char* to = kDomains[random() % 5];
                    const char* cc = kDomains[random() % 5];
                    const bool unread = random() % 3 == 0;
                    const bool flagged = random() % 20 == 0;
                    sqlite3_stmt* m = message_row.stmt;
                    text(m, 1, account);
                    text(m, 2, thread);
                    text(m, 3, fmt::format("m{}", i));
                    sqlite3_bind_int(m, 4, own ? 1 : 0);
                    text(m, 5,
                         fmt::format("2025-01-01T{:02}:{:02}:{:02}Z", second / 3600, second / 60 % 60,
                                     second % 60));
                    // Recipients here are objects with a name and an address, while the cc list
                    // below holds plain strings, so both shapes of list are read.
                    text(m, 6, fmt::format("[{{\"name\":\"P\",\"address\":\"p{}@{}\"}}]", i % 7, to));
                    text(m, 7, fmt::format("[\"q@{}\"]", cc));
                    // Left unbound, the scope is stored as NULL.
                    if (scope)
                        text(m, 8, scope);
                    sqlite3_bind_int(m, 9, i);
                    text(m, 10, fmt::format("r@{}", to));
                    sqlite3_bind_int(m, 11, unread ? 1 : 0);
                    sqlite3_bind_int(m, 12, flagged ? 1 : 0);
                    text(m, 13, fmt::format("<m{}@x>", i));
                    if (!run(m))
                        return fault();
                }
                // Some own-only conversations are the sent copies of recent sends.
                if (conversation % 11 == 0) {
                    // The send is added to every eleventh conversation, whoever wrote its mail. It
                    // decides visibility only where there is no inbox mail and the scoped messages
                    // are all own.
                    text(send_row.stmt, 1, fmt::format("op{}", conversation));
                    text(send_row.stmt, 2, account);
                    text(send_row.stmt, 3, thread);
                    // Ages run from 0 to 39 days, on both sides of the 30-day cutoff: conversation
                    // 11 is 11 days old and counts, conversation 33 is 33 days old and does not.
                    text(send_row.stmt, 4, fmt::format("-{} days", conversation % 40));
                    // The inner loop has already moved `i` on, so `i - 1` is this conversation's
                    // last message: after m0 to m3, `i` is 4 and the send points at <m3@x>.
                    text(send_row.stmt, 5, fmt::format("<m{}@x>", i - 1));
                    if (!run(send_row.stmt))
                        return fault();
                }
            }
            return db.exec("COMMIT");
        });
        ASSERT_TRUE(done) << done.error().message();
    }

    // One message of a visible conversation. `newest` repeats on each message of the same
    // conversation, and `grouped_ids` picks conversations by it.
    struct GroupedRow {
        std::string id;
        std::string conversation;
        std::string newest; // the conversation's
    };

    // The grouping statement run once, at the largest limit: a smaller limit's answer is the rows
    // whose conversation is among its `limit` newest, in the same order, which is what the
    // statement's LIMIT kept. Run again for each limit, it took a fifth of every comparison.
    std::vector<GroupedRow> grouped_rows(const std::string& account) {
        auto read = store().transaction([&](Connection& db) {
            return db.query_rows(
                grouped_conversation_ids(),
                [](const Row& row) -> StorageResult<GroupedRow> {
                    return GroupedRow{row.text(0).value(), row.text(1).value(), row.text(2).value()};
                },
                account, std::ranges::max(kLimits));
        });
        EXPECT_TRUE(read);
        // A failed read is reported above and then counts as no rows, so the comparison can go on.
        return read ? *read : std::vector<GroupedRow>{};
    }

    // Works in two passes: the first picks the newest conversations, the second filters the rows
    // without reordering them. With limit 1, a conversation with mail at 01:00 and 05:00 beats one
    // that ends at 04:00, and both its messages are returned, so there can be more ids than
    // `limit`.
    static std::vector<std::string> grouped_ids(const std::vector<GroupedRow>& rows, std::uint32_t limit) {
        // The dates are text of fixed width, so descending text order is newest first.
        std::map<std::string, std::set<std::string>, std::greater<>> by_newest;
        for (const auto& row : rows)
            by_newest[row.newest].insert(row.conversation);
        std::set<std::string> kept;
        for (const auto& [newest, conversations] : by_newest) {
            // Between equal newest dates the LIMIT's choice was the sorter's; the seed makes none.
            EXPECT_EQ(conversations.size(), 1u) << newest;
            // Each step adds a single conversation, so the size meets the limit exactly. Fewer
            // conversations than the limit simply means that all are kept.
            if (kept.size() == limit)
                break;
            kept.insert(conversations.begin(), conversations.end());
        }
        std::vector<std::string> ids;
        for (const auto& row : rows)
            if (kept.contains(row.conversation))
                ids.push_back(row.id);
        return ids;
    }

    // The ids stay in the order the store returned them, so the comparison covers order as well as
    // content.
    std::vector<std::string> walked_ids(const std::string& account, std::uint32_t limit) {
        auto read = store().conversation_mail(account, limit);
        EXPECT_TRUE(read) << read.error().message();
        std::vector<std::string> ids;
        if (read)
            for (const auto& record : *read)
                ids.push_back(record.id);
        return ids;
    }

    MailCoverage counted_coverage(const std::string& account) {
        auto read = store().transaction([&](Connection& db) {
            // NOT INDEXED forces a plain table scan, so the count does not lean on an index that
            // could be at fault itself. The CASE is NULL outside the inbox and MIN skips NULL, so
            // the third column is the oldest inbox date, or NULL without inbox mail. An account
            // with no rows still yields one row, with zero counts.
            return db.query_row(
                "SELECT COUNT(*), COUNT(DISTINCT conversation_id), MIN(CASE WHEN scope = 'INBOX' THEN sent_at"
                " END) FROM messages NOT INDEXED WHERE account_id = ?1 AND scope IS NOT NULL",
                [](const Row& row) -> StorageResult<MailCoverage> {
                    return MailCoverage{row.integer<std::uint32_t>(0).value(),
                                        row.integer<std::uint32_t>(1).value(), row.optional_text(2).value()};
                },
                account);
        });
        EXPECT_TRUE(read);
        // Two layers to open: the read may have failed, and the row is optional.
        return read && *read ? **read : MailCoverage{};
    }

    // Reads the recipient lists and parses them again on each call, which gives `written_domains`
    // something to be measured against.
    std::set<std::string> parsed_domains(const std::string& account) {
        auto lists = store().transaction(
            [&](Connection& db) { return mail_trust::read_recipient_lists(db, account); });
        EXPECT_TRUE(lists);
        return mail_trust::recipient_domains(lists.value()).value();
    }

    // Compares each account at each limit, also one that was removed earlier, for which both sides
    // must come out empty.
    void expect_same(const std::string& when) {
        for (const char* account : kAccounts) {
            SCOPED_TRACE(when + " " + account);
            const auto grouped = grouped_rows(account);
            for (std::uint32_t limit : kLimits)
                EXPECT_EQ(walked_ids(account, limit), grouped_ids(grouped, limit)) << "limit " << limit;
            EXPECT_EQ(store().mail_coverage(account).value(), counted_coverage(account));
            EXPECT_EQ(store().written_domains(account).value(), parsed_domains(account));

            // Marks are asked for the mail of the 100 newest conversations only, while the older
            // reads cover the whole account and are cut down to the same ids below.
            const auto shown = walked_ids(account, 100);
            const std::set<std::string> shown_set(shown.begin(), shown.end());
            auto marks = store().mail_marks(account, shown);
            // On failure this leaves `expect_same` at once, since `marks` is dereferenced below;
            // the accounts after this one then go unchecked.
            ASSERT_TRUE(marks);
            std::set<std::string> unread, flagged;
            const auto all_unread = store().unread_mail_ids(account).value();
            const auto all_flagged = store().flagged_mail_ids(account).value();
            for (const auto& id : all_unread)
                if (shown_set.contains(id))
                    unread.insert(id);
            for (const auto& id : all_flagged)
                if (shown_set.contains(id))
                    flagged.insert(id);
            EXPECT_EQ(marks->unread, unread);
            EXPECT_EQ(marks->flagged, flagged);
        }
    }
};

TEST_F(SnapshotReads, AnswerAsTheWholeAccountStatementsDid) {
    // Without this, a seed that wrote nothing would pass, as empty results agree.
    ASSERT_EQ(count("SELECT count(*) FROM messages"), 20'000);
    expect_same("seeded");
}

TEST_F(SnapshotReads, KeptResultsFollowEveryChangeOfTheirRows) {
    expect_same("before"); // fills the kept results
    // The changes add up, so their order matters: the account goes last because nothing of i1 is
    // left to compare afterwards. The new inbox mail is dated after all seeded mail and moves
    // thread:c0 to the front. The send to a new domain is only queued, so it can add a domain but
    // cannot make a conversation visible.
    const std::vector<std::pair<const char*, const char*>> changes = {
        {"new inbox mail",
         "INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json,"
         " cc_json, attachments_json, scope, remote_uid, subject, sender_name, sender_address,"
         " segments_json) VALUES ('a1', 'thread:c0', 'new', 0, '2025-03-01T00:00:00Z', 'b', '[]', '[]',"
         " '[]', 'INBOX', 99999, 's', 'n', 'r@x.org', '[]')"},
        {"mail leaves the inbox",
         "UPDATE messages SET scope = 'CONTEXT' WHERE account_id = 'a1' AND scope = "
         "'INBOX' AND id IN (SELECT id FROM messages WHERE account_id = 'a1' LIMIT 50)"},
        {"mail loses its scope", "UPDATE messages SET scope = NULL WHERE account_id = 'g1' AND id IN"
                                 " (SELECT id FROM messages WHERE account_id = 'g1' LIMIT 40)"},
        {"mail removed", "DELETE FROM messages WHERE account_id = 'i1' AND rowid % 9 = 0"},
        {"own mail written to a new domain",
         "UPDATE messages SET cc_json = '[\"ze@dominio-novo.pt\"]'"
         " WHERE author_self = 1 AND account_id = 'a1' AND rowid % 5 = 0"},
        {"mail becomes own", "UPDATE messages SET author_self = 1, to_json = '[\"x@virou.com\"]'"
                             " WHERE author_self = 0 AND account_id = 'g1' AND rowid % 13 = 0"},
        {"a send to a new domain", "INSERT INTO send_operations (id, account_id, conversation_id, body,"
                                   " reply_mode, to_json, cc_json, subject, state, created_at, updated_at)"
                                   " VALUES ('late', 'i1', 'thread:c2', 'b', 'reply', '[\"a@fila.net\"]',"
                                   " '[]', 's', 'queued', 'c', 'u')"},
        {"a send removed", "DELETE FROM send_operations WHERE account_id = 'a1'"},
        {"a conversation removed with its mail",
         "DELETE FROM conversations WHERE account_id = 'g1' AND id IN"
         " (SELECT id FROM conversations WHERE account_id = 'g1' LIMIT 30)"},
        {"an account removed", "DELETE FROM accounts WHERE id = 'i1'"},
    };
    for (const auto& [what, change] : changes) {
        sql(change);
        // Each comparison also refills the kept results, so the next change always meets results
        // from just before it.
        expect_same(what);
    }
}

TEST_F(SnapshotReads, ChangesOutsideTheirRowsLeaveTheCountersAlone) {
    // Folds the counter rows into one string, so a step in a single generation shows up as a
    // difference.
    const std::string counters =
        "SELECT group_concat(account_id || kind || generation) FROM mail_generations";
    const std::string before = scalar(counters);
    // Subtracting from 1 flips both marks on each row of the account, so no row is updated to the
    // values it already had.
    sql("UPDATE messages SET unread = 1 - unread, flagged = 1 - flagged, body = 'novo' WHERE account_id = "
        "'a1'");
    // Send states and bodies change in all three accounts, still without moving a counter. A
    // result that depends on them, or on the marks, therefore cannot learn of the change from
    // `mail_generations`.
    sql("UPDATE send_operations SET state = 'failed', body = 'x'");
    EXPECT_EQ(scalar(counters), before);
}

} // namespace
} // namespace corvella::storage::testing
