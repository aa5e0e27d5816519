/*
 * Checks that a Gmail report is kept per account exactly as saved, that a later save replaces it,
 * and that an unknown account is refused.
 */
#include "fixture.h"

namespace corvella::storage::testing {
namespace {

using ProofTest = MailStoreTest;

TEST_F(ProofTest, ReportsRoundTripByteForByte) {
    add_account("b");
    EXPECT_EQ(value_of(store().load_gmail_proof("a")), std::nullopt);

    // Accents and a symbol outside ASCII would show any re-encoding.
    const std::string report = R"({"ok":true,"note":"ação ✓"})";
    ASSERT_TRUE(store().save_gmail_proof("a", "{\"ok\":false}").has_value());
    ASSERT_TRUE(store().save_gmail_proof("a", report).has_value());
    ASSERT_TRUE(store().save_gmail_proof("b", "").has_value());
    EXPECT_EQ(value_of(store().load_gmail_proof("a")), report);
    EXPECT_EQ(value_of(store().load_gmail_proof("b")), "");
    // Three saves leave two rows, because the second save for "a" replaced the first.
    EXPECT_EQ(count("SELECT COUNT(*) FROM connector_proofs"), 2);

    // The report goes with its account, so loading finds none again.
    sql("DELETE FROM accounts WHERE id = 'b'");
    EXPECT_EQ(value_of(store().load_gmail_proof("b")), std::nullopt);
}

TEST_F(ProofTest, SavingForAnUnknownAccountFails) {
    auto saved = store().save_gmail_proof("ghost", "{}");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, StorageErrorKind::sqlite);
}

} // namespace
} // namespace corvella::storage::testing
