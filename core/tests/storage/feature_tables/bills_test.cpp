/*
 * Exercises how the store merges bill data from manual entry and PDF reading, and how dismissing,
 * restoring and paid marks act on it. Manual entry replaces the whole row, while a PDF reading
 * only adds or updates values and leaves dismissed rows alone. Each write passes its own time, so
 * updated_at shows which call last changed a row. Paid marks are kept apart from the bill rows and
 * have their own rules for which time wins.
 */
#include "support.h"

namespace corvella::storage {
namespace {

using bills::BillRecord;
using testing::FeatureStore;

// Three increasing times. Some tests pass them out of order on purpose, to show that the store
// keeps the time it was given and not the latest one.
constexpr const char* kT1 = "2025-03-01T10:00:00Z";
constexpr const char* kT2 = "2025-03-02T10:00:00Z";
constexpr const char* kT3 = "2025-03-03T10:00:00Z";

class BillStore : public FeatureStore {
protected:
    // Returns nullopt both for a missing row and for a failed read, but a failed read also fails
    // the test. It uses EXPECT because ASSERT returns without a value, which a function with a
    // result cannot do.
    std::optional<BillRecord> bill(const std::string& message) {
        auto records = store().bill_records("a1");
        EXPECT_TRUE(records) << records.error().message();
        if (!records || !records->contains(message))
            return std::nullopt;
        return records->at(message);
    }
    std::string updated_at(const std::string& message) {
        return scalar("SELECT updated_at FROM mail_bills WHERE message_id = " + testing::quoted(message));
    }
};

TEST(ValidDue, AcceptsOnlyRealPaddedDates) {
    for (const char* good : {"2025-02-28", "2024-02-29", "2000-02-29", "2025-12-31", "2025-01-01"})
        EXPECT_TRUE(bills::valid_due(good)) << good;
    // 1900 is divisible by 100 but not by 400, so it had no 29 February, unlike 2000. "20250-1-10"
    // has the right length but misplaced dashes, and the last entry uses full-width digits, so
    // neither length nor general digit tests are enough.
    for (const char* bad : {"2025-02-30", "2025-02-29", "1900-02-29", "2025-2-3", "", " 2025-02-03",
                            "2025-02-03 ", "2025-13-01", "2025-00-10", "2025-01-00", "2025/01/10",
                            "2025-04-31", "20250-1-10", "２０２５-01-10"})
        EXPECT_FALSE(bills::valid_due(bad)) << bad;
}

TEST_F(BillStore, ManualEntryTrimsAndValidatesBeforeWriting) {
    // The no-break space is trimmed like a plain one, which leaves no amount. The entry still
    // creates a row, marked as manual.
    ASSERT_TRUE(store().set_manual_bill("a1", "blank", std::string(" \u00a0 "), std::nullopt, kT1));
    EXPECT_EQ(bill("blank"), (BillRecord{std::nullopt, std::nullopt, true, false}));

    ASSERT_TRUE(
        store().set_manual_bill("a1", "m", std::string("  R$ 10,00 "), std::string("2025-03-10"), kT1));
    EXPECT_EQ(bill("m"), (BillRecord{"R$ 10,00", "2025-03-10", true, false}));

    // The amount is valid, but the bad date refuses the whole entry, so the row keeps its old
    // amount as well. A PDF reading with the same date would only lose the date.
    auto refused = store().set_manual_bill("a1", "m", std::string("R$ 1"), std::string("2025-02-30"), kT2);
    EXPECT_EQ(refused.error(), StorageError::invalid_state("vencimento inválido"));
    EXPECT_EQ(bill("m"), (BillRecord{"R$ 10,00", "2025-03-10", true, false}));

    // A later entry replaces both, even with nothing.
    ASSERT_TRUE(store().set_manual_bill("a1", "m", std::nullopt, std::nullopt, kT2));
    EXPECT_EQ(bill("m"), (BillRecord{std::nullopt, std::nullopt, true, false}));
    EXPECT_EQ(updated_at("m"), kT2);
}

TEST_F(BillStore, PdfReadingFillsGapsAndNeverTouchesADismissal) {
    // Nothing usable: no row at all.
    ASSERT_TRUE(store().set_pdf_bill("a1", "none", std::string("   "), std::string("2025-02-30"), kT1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_bills"), 0);

    // An invalid date is dropped; the amount is still stored.
    ASSERT_TRUE(store().set_pdf_bill("a1", "pdf", std::string(" 50,00 "), std::string("2025-02-30"), kT1));
    EXPECT_EQ(bill("pdf"), (BillRecord{"50,00", std::nullopt, false, false}));
    ASSERT_TRUE(store().set_pdf_bill("a1", "pdf", std::nullopt, std::string("2025-03-10"), kT2));
    // A later PDF amount replaces an earlier PDF one, and the missing date keeps the stored one.
    // So 50,00 becomes 60,00 while 2025-03-10 stays.
    ASSERT_TRUE(store().set_pdf_bill("a1", "pdf", std::string("60,00"), std::nullopt, kT3));
    EXPECT_EQ(bill("pdf"), (BillRecord{"60,00", "2025-03-10", false, false}));
    EXPECT_EQ(updated_at("pdf"), kT3);

    // By hand first: the PDF fills only what is missing and the row stays manual.
    ASSERT_TRUE(store().set_manual_bill("a1", "hand", std::string("10,00"), std::nullopt, kT1));
    ASSERT_TRUE(store().set_pdf_bill("a1", "hand", std::string("99,00"), std::string("2025-04-01"), kT2));
    EXPECT_EQ(bill("hand"), (BillRecord{"10,00", "2025-04-01", true, false}));

    // A dismissed bill is left as it is, time included.
    ASSERT_TRUE(store().dismiss_bill("a1", "pdf", true, kT1));
    ASSERT_TRUE(store().set_pdf_bill("a1", "pdf", std::string("70,00"), std::string("2025-05-01"), kT3));
    EXPECT_EQ(bill("pdf"), (BillRecord{"60,00", "2025-03-10", false, true}));
    EXPECT_EQ(updated_at("pdf"), kT1);

    // Entering it by hand restores it.
    ASSERT_TRUE(store().set_manual_bill("a1", "pdf", std::string("80,00"), std::nullopt, kT3));
    // Manual entry replaces instead of merging: the date 2025-03-10 from the PDF is gone, because
    // none was entered.
    EXPECT_EQ(bill("pdf"), (BillRecord{"80,00", std::nullopt, true, false}));
}

TEST_F(BillStore, DismissAndRestore) {
    struct Case {
        const char* name;
        std::optional<std::string> amount; // entered by hand first unless `none`
        std::optional<std::string> due;
        bool entered;
        // Whether the row survives a restore. It does only if it holds an amount or a date; an
        // empty manual row is deleted, even when the user had entered it.
        bool row_after_restore;
    };
    const Case cases[] = {
        {"never-entered", std::nullopt, std::nullopt, false, false},
        {"entered-empty", std::nullopt, std::nullopt, true, false},
        {"entered-amount", "5,00", std::nullopt, true, true},
        {"entered-due", std::nullopt, "2025-06-01", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.entered) {
            ASSERT_TRUE(store().set_manual_bill("a1", c.name, c.amount, c.due, kT1));
        }
        ASSERT_TRUE(store().dismiss_bill("a1", c.name, true, kT2));
        // Dismissing needs no earlier row: for "never-entered" it creates an empty one, marked
        // manual, to hold the dismissal.
        EXPECT_EQ(bill(c.name), (BillRecord{c.amount, c.due, true, true}));
        EXPECT_EQ(updated_at(c.name), kT2);
        ASSERT_TRUE(store().dismiss_bill("a1", c.name, false, kT3));
        if (c.row_after_restore) {
            EXPECT_EQ(bill(c.name), (BillRecord{c.amount, c.due, true, false}));
            // Restoring keeps the time of the dismissal; the kT3 passed to it is not stored.
            EXPECT_EQ(updated_at(c.name), kT2);
        } else {
            EXPECT_EQ(bill(c.name), std::nullopt);
        }
    }
    // A PDF row without amount and date cannot exist, but a restore never deletes a PDF row.
    ASSERT_TRUE(store().set_pdf_bill("a1", "pdf", std::string("1,00"), std::nullopt, kT1));
    ASSERT_TRUE(store().dismiss_bill("a1", "pdf", true, kT2));
    ASSERT_TRUE(store().dismiss_bill("a1", "pdf", false, kT3));
    EXPECT_EQ(bill("pdf"), (BillRecord{"1,00", std::nullopt, false, false}));
    // Restoring a bill that has no row changes nothing.
    ASSERT_TRUE(store().dismiss_bill("a1", "ghost", false, kT3));
    EXPECT_EQ(bill("ghost"), std::nullopt);
}

TEST_F(BillStore, PaidMarksOfTheUserAndOfTheAiPass) {
    ASSERT_TRUE(store().set_bill_paid("a1", "user", true, kT2));
    ASSERT_TRUE(store().set_bill_paid("a1", "user", true, kT3)); // a later mark replaces the time
    ASSERT_TRUE(store().note_bill_paid("a1", "user", kT1));      // a note never does
    ASSERT_TRUE(store().note_bill_paid("a1", "noted", kT2));
    ASSERT_TRUE(store().set_bill_paid("a1", "noted", true, kT1)); // the user's mark replaces a note
    ASSERT_TRUE(store().note_bill_paid("a1", "again", kT1));
    ASSERT_TRUE(store().set_bill_paid("a1", "again", false, kT1));
    ASSERT_TRUE(store().note_bill_paid("a1", "again", kT2)); // a note after an unmark marks again
    ASSERT_TRUE(store().set_bill_paid("a1", "never", false, kT1));

    // Sorted by time, oldest first. "noted" ends at kT1 because the user's mark replaces the
    // note's kT2 even with an earlier time. "never" is absent, since unmarking a bill without a
    // mark adds nothing.
    EXPECT_EQ(store().paid_bills("a1").value(),
              (std::vector<bills::PaidBill>{{"noted", kT1}, {"again", kT2}, {"user", kT3}}));
    // Paid marks and bill rows are independent.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_bills"), 0);

    // A paid mark needs an existing account, but not an existing bill row.
    auto orphan = store().set_bill_paid("ghost", "m", true, kT1);
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().kind, StorageErrorKind::sqlite);
}

} // namespace
} // namespace corvella::storage
