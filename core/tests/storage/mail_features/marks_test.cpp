// Turn marks, server settings and invitation answers.

#include "domain/server.h"
#include "support.h"

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::marks_cases {
namespace {

using mail_turns::TurnMark;
using mail_turns::TurnMarkRecord;

// Writes turn marks, server settings and invitation answers, then reads them back through the
// matching getter or plain SQL. A second account is there to show that a change in one leaves the
// other alone. Bad turn marks are refused with a named error, while bad answers, an unknown
// account and an unreadable port end as SQLite failures. Deleting an account must also take its
// turn marks and server settings along.
class Marks : public FeatureStore {
protected:
    Marks() {
        add_account("acc");
        add_account("other", "o@exemplo.com");
    }
};

TEST_F(Marks, TurnMarksAreValidatedReplacedAndCleared) {
    ASSERT_TRUE(storage_->set_turn("acc", "t1", TurnMark{"mine", "m1"}));
    // The turn must match exactly: case is not folded and spaces are not trimmed.
    for (auto turn : {"Mine", " mine", "mine ", "auto", ""}) {
        SCOPED_TRACE(turn);
        expect_refused(storage_->set_turn("acc", "t1", TurnMark{turn, "m2"}), mail_turns::kInvalidTurn);
    }
    // The turn itself is valid; the empty anchor alone leads to the same error.
    expect_refused(storage_->set_turn("acc", "t1", TurnMark{"theirs", ""}), mail_turns::kInvalidTurn);
    EXPECT_EQ(storage_->turn_marks("acc").value(), (std::vector<TurnMarkRecord>{{"t1", "mine", "m1"}}));

    // Backdating the row makes the new marked_at visible without waiting for the clock to advance.
    sql("UPDATE mail_turns SET marked_at = '2020-01-01T00:00:00Z'");
    ASSERT_TRUE(storage_->set_turn("acc", "t1", TurnMark{"none", "m9"}));
    EXPECT_EQ(storage_->turn_marks("acc").value(), (std::vector<TurnMarkRecord>{{"t1", "none", "m9"}}));
    EXPECT_NE(scalar("SELECT marked_at FROM mail_turns"), "2020-01-01T00:00:00Z");

    ASSERT_TRUE(storage_->set_turn("other", "t1", TurnMark{"theirs", "x"}));
    // Passing no mark deletes the one stored, and only for this account; clearing a thread that
    // was never marked also succeeds.
    ASSERT_TRUE(storage_->set_turn("acc", "t1", std::nullopt));
    ASSERT_TRUE(storage_->set_turn("acc", "never-marked", std::nullopt));
    EXPECT_EQ(storage_->turn_marks("acc").value(), std::vector<TurnMarkRecord>{});
    EXPECT_EQ(storage_->turn_marks("other")->size(), 1u);

    expect_sqlite_failure(storage_->set_turn("missing", "t1", TurnMark{"mine", "m"}));
    // The only mark left belongs to this account, so an empty table shows that it went with the
    // account.
    sql("DELETE FROM accounts WHERE id = 'other'");
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_turns"), 0);
}

TEST_F(Marks, ServerSettingsRoundTripAsTheTransportRecord) {
    namespace server = domain::server;
    // Having no settings is a success that holds an empty optional, not an error.
    EXPECT_EQ(storage_->mail_server("acc").value(), std::nullopt);
    // Ports 0 and 65535 are the two ends of the 16-bit range and must both survive storage.
    server::ServerRow first{"imap.exemplo.com", 0, "smtp.exemplo.com", 65535, "starttls", "eu"};
    ASSERT_TRUE(storage_->save_mail_server("acc", first));
    EXPECT_EQ(storage_->mail_server("acc").value(), first);

    auto second = server::server_record(*server::Server::preset("fastmail"), "eu@fastmail.com");
    ASSERT_TRUE(storage_->save_mail_server("acc", second));
    EXPECT_EQ(storage_->mail_server("acc").value(), second);
    // Saving again replaces the account's row instead of adding another.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_servers"), 1);

    // 70000 does not fit in 16 bits (the limit is 65535). Reading must fail rather than return a
    // wrapped port.
    sql("UPDATE mail_servers SET smtp_port = 70000");
    expect_sqlite_failure(storage_->mail_server("acc"));
    expect_sqlite_failure(storage_->save_mail_server("missing", first));
    sql("DELETE FROM accounts WHERE id = 'acc'");
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_servers"), 0);
}

TEST_F(Marks, InvitationAnswersLatestWinsPerAccount) {
    ASSERT_TRUE(storage_->set_invite_answer("acc", "uid-1", "accept", 0, "2025-01-01T10:00:00Z"));
    // 4294967295 is the largest unsigned 32-bit value; it must come back as it is and not as a
    // negative number.
    ASSERT_TRUE(storage_->set_invite_answer("acc", "uid-1", "decline", 4294967295u, "2025-01-02T10:00:00Z"));
    ASSERT_TRUE(storage_->set_invite_answer("other", "uid-2", "maybe", 1, "2025-01-02T10:00:00Z"));
    // Accepted answers are spelled "accept", "decline" or "maybe" in lower case; these three are
    // rejected by the database.
    for (auto answer : {"tentative", "Accept", ""}) {
        SCOPED_TRACE(answer);
        expect_sqlite_failure(storage_->set_invite_answer("acc", "uid-1", answer, 9, "2025-01-03T10:00:00Z"));
    }
    // The rejected calls carried sequence 9 and a later time, so this also shows that they changed
    // no part of the row.
    EXPECT_EQ(scalar("SELECT answer || '|' || sequence || '|' || answered_at FROM mail_invite_answers"
                     " WHERE account_id = 'acc'"),
              "decline|4294967295|2025-01-02T10:00:00Z");
    EXPECT_EQ(storage_->invite_answers("acc").value(),
              (std::map<std::string, std::string>{{"uid-1", "decline"}}));
    expect_sqlite_failure(storage_->set_invite_answer("missing", "u", "accept", 1, "t"));
}

} // namespace
} // namespace corvella::storage::testing::marks_cases
