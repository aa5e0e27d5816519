/*
 * Checks how accounts are stored, looked up, renamed and removed through the store. The first two
 * tests write records built by account() and compare what the lookups return, with a chat account
 * alongside to show which calls are limited to mail. The last test fills the dependent tables by
 * SQL, removes the account and checks which rows go, which stay and which are only detached.
 */
#include "support.h"

#include <gtest/gtest.h>

namespace corvella::storage::testing {
namespace {

using domain::AccountRecord;

AccountRecord account(const std::string& id, const std::string& provider = "gmail",
                      const std::string& identity = "") {
    return AccountRecord{id,
                         "email",
                         provider,
                         identity.empty() ? id + "-ext" : identity,
                         "Conta " + id,
                         id + "@example.com",
                         "blue",
                         "connected"};
}

using Accounts = MailStore;

TEST_F(Accounts, ListFindAndUpsert) {
    EXPECT_TRUE(store().mail_accounts().value().empty());
    ASSERT_TRUE(store().upsert_account(account("a")));
    ASSERT_TRUE(store().upsert_account(account("B", "gmail_password", "same")));
    // Shares the table with the mail accounts but has another service, so the mail lookups must
    // pass over it.
    AccountRecord chat = account("chat", "slack");
    chat.service = "chat";
    ASSERT_TRUE(store().upsert_account(chat));

    auto listed = store().mail_accounts().value();
    // Three rows are stored; the chat account is not listed.
    ASSERT_EQ(listed.size(), 2u);
    // "B" is 0x42 and "a" is 0x61, so the capital sorts first; an order that ignored case would
    // swap them.
    EXPECT_EQ(listed[0].id, "B"); // byte order
    EXPECT_EQ(listed[1], account("a"));
    EXPECT_EQ(store().mail_account_by_id("chat").value(), std::nullopt);
    EXPECT_EQ(store().mail_account_by_id("a").value(), account("a"));
    // Identity is matched together with the provider: "same" is found under gmail_password and not
    // under gmail.
    EXPECT_EQ(store().mail_account_by_identity("gmail_password", "same").value()->id, "B");
    EXPECT_EQ(store().mail_account_by_identity("gmail", "same").value(), std::nullopt);

    // An existing id takes every other column, provider and identity included.
    AccountRecord changed = account("a", "outlook", "new-ext");
    changed.name = "Novo";
    changed.connection_state = "reconnect";
    ASSERT_TRUE(store().upsert_account(changed));
    // The whole record is compared, so a column that the update left out would show up here.
    EXPECT_EQ(store().mail_account_by_id("a").value(), changed);

    // Another id with an identity already taken fails and changes neither row.
    auto clash = store().upsert_account(account("c", "gmail_password", "same"));
    ASSERT_FALSE(clash);
    // The error kind shows that the database refuses the duplicate pair of provider and identity
    // while the row is being written.
    EXPECT_EQ(clash.error().kind, StorageErrorKind::sqlite);
    EXPECT_EQ(store().mail_accounts().value().size(), 2u);
}

TEST_F(Accounts, RenameStateAndRemovalByService) {
    ASSERT_TRUE(store().upsert_account(account("a")));
    AccountRecord chat = account("chat", "slack");
    chat.service = "chat";
    ASSERT_TRUE(store().upsert_account(chat));

    EXPECT_TRUE(store().rename_account("a", "Conta a").value()); // same name still counts
    EXPECT_FALSE(store().rename_account("missing", "x").value());
    // Renaming works for an account of any service, unlike the mail lookups, and its result tells
    // whether a row matched.
    EXPECT_TRUE(store().rename_account("chat", "Outro").value());
    ASSERT_TRUE(store().set_connection_state("a", "reconnect"));
    // An unknown id counts as success here and gives no sign that nothing matched.
    ASSERT_TRUE(store().set_connection_state("missing", "reconnect"));
    EXPECT_EQ(store().mail_account_by_id("a").value()->connection_state, "reconnect");

    // Both removals succeed without deleting anything: one id belongs to another service, the
    // other does not exist. The chat row is then read by SQL because mail_account_by_id does not
    // return it.
    ASSERT_TRUE(store().remove_mail_account("chat"));
    ASSERT_TRUE(store().remove_mail_account("missing"));
    EXPECT_EQ(scalar("SELECT name FROM accounts WHERE id = 'chat'"), "Outro");
}

TEST(AccountRecord, ProviderTests) {
    // The columns are the provider, uses_gmail_api() and is_gmail(). An account with a password is
    // Gmail without the API, and the match respects case.
    const std::tuple<const char*, bool, bool> cases[] = {{"gmail", true, true},
                                                         {"gmail_password", false, true},
                                                         {"Gmail", false, false},
                                                         {"outlook", false, false}};
    for (const auto& [provider, api, gmail] : cases) {
        AccountRecord record;
        record.provider = provider;
        EXPECT_EQ(record.uses_gmail_api(), api) << provider;
        EXPECT_EQ(record.is_gmail(), gmail) << provider;
    }
}

TEST_F(Accounts, RemovalCascadesToMailAndFeaturesButKeepsTasks) {
    add_account("a1");
    // The second account shows that the removal stays within the first.
    add_account("a2");
    begin("INBOX");
    ASSERT_TRUE(store().apply_mail_batch("a1", "INBOX", "7", {message("m1", "t1", 1)}, 3, "1"));
    // Each dependent table gets a row, or has one from the batch above, so that a count of zero
    // after the removal means deletion and not a table that was empty all along. The conversation
    // of a2 has the same id as the one in a1, which tells a delete by account and id from a delete
    // by id alone.
    sql(R"sql(
INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)
  VALUES ('a2', 'thread:t1', 't1', 'email', 'x', '[]');
INSERT INTO drafts VALUES ('a1', 'thread:t1', 'b', 'reply', '[]', '[]', '[]', 's', 1, 'u', 'mirror', 1);
INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, cc_json, subject, state,
  created_at, updated_at) VALUES ('s1', 'a1', 'thread:t1', 'b', 'reply', '[]', '[]', 's', 'queued', 'c', 'u');
INSERT INTO send_attachments (operation_id, position, name, mime, size, path)
  VALUES ('s1', 0, 'f', 'text/plain', 1, '/tmp/f');
INSERT INTO mail_seen_pending VALUES ('a1', 1, '7', 'c');
INSERT INTO gmail_api_state VALUES ('a1', 'h');
INSERT INTO gmail_api_ids (account_id, message_id) VALUES ('a1', 'm1');
INSERT INTO mail_archive (account_id, thread_id, anchor, archived_at) VALUES ('a1', 't1', 'x', 'c');
INSERT INTO mail_people (account_id, address) VALUES ('a1', 'p@x');
INSERT INTO tasks (id, title, state, time_zone, created_at, updated_at, source_account_id)
  VALUES ('task', 'T', 'open', 'UTC', 'c', 'u', 'a1');
INSERT INTO mail_draft_removals (account_id, mirror_id, created_at) VALUES ('a1', 'old', 'c');
)sql");
    ASSERT_TRUE(store().remove_mail_account("a1"));
    // send_attachments is tied to an operation rather than to an account, so all its rows are
    // counted with WHERE 1; its only row must go along with operation s1.
    for (const char* table :
         {"sync_state", "messages", "drafts", "send_operations", "send_attachments", "mail_seen_pending",
          "gmail_api_state", "gmail_api_ids", "mail_archive", "mail_people"})
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE " +
                        (std::string(table) == "send_attachments" ? "1" : "account_id = 'a1'")),
                  0)
            << table;
    EXPECT_EQ(count("SELECT count(*) FROM conversations WHERE account_id = 'a2'"), 1);
    // The task survives and only its link to the account is cleared; quote() turns the null into
    // the text NULL.
    EXPECT_EQ(scalar("SELECT quote(source_account_id) FROM tasks"), "NULL");
    // The draft's server copy is queued for removal; those rows are not the account's to delete.
    EXPECT_EQ(count("SELECT count(*) FROM mail_draft_removals WHERE account_id = 'a1'"), 2);
}

} // namespace
} // namespace corvella::storage::testing
