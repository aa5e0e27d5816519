/*
 * Checks how a due date is read from a short piece of text and the calendar arithmetic beneath it.
 * Three tables share one parameterised check with a fixed reference date, covering relative words,
 * month names and numeric dates. The remaining tests call the lower-level pieces directly:
 * choosing the year, reading a day number, and converting between dates and day counts. The fixed
 * reference keeps the results independent of the day the tests run.
 */
#include "readers/alert/dates.h"

#include <gtest/gtest.h>

namespace dates_test {
namespace {

using namespace corvella::readers::alert::dates;

// Pieces are written in lower case and without accents ("amanha", "marco"). An empty expected
// value means that no date may be read.
struct DueCase {
    const char* piece;
    bool portuguese;
    std::optional<std::string> expected;
};

void PrintTo(const DueCase& c, std::ostream* os) {
    *os << '"' << c.piece << '"';
}

class DueDate : public testing::TestWithParam<DueCase> {};

// Every case reads with the reference date 10 March 2025.
TEST_P(DueDate, ReadsTheFirstDateOfThePiece) {
    const DueCase& c = GetParam();
    EXPECT_EQ(due_date(c.piece, Date{2025, 3, 10}, c.portuguese), c.expected);
}

// The 90-day row crosses three month ends: 21 days reach 31 March, 51 reach 30 April, 82 reach 31
// May, and 8 more give 8 June. 120 days is refused, and a bare "5 dias" without a leading word is
// no deadline.
INSTANTIATE_TEST_SUITE_P(
    RelativeWords, DueDate,
    testing::Values(DueCase{"vence hoje", true, "2025-03-10"}, DueCase{"vence amanha", true, "2025-03-11"},
                    DueCase{"vence em 5 dias", true, "2025-03-15"},
                    DueCase{"in 10 days", false, "2025-03-20"}, DueCase{"within 3 days", false, "2025-03-13"},
                    DueCase{"dentro de 7 dias", true, "2025-03-17"},
                    DueCase{"em 90 dias", true, "2025-06-08"}, DueCase{"in 120 days", false, std::nullopt},
                    DueCase{"5 dias", true, std::nullopt}));

// A year such as 1999 is ignored and the date resolved as if none were given. Without a year, 8
// February lies 30 days before the reference and stays in 2025, while 5 February lies 33 days
// before it and moves to 2026.
INSTANTIATE_TEST_SUITE_P(MonthNames, DueDate,
                         testing::Values(DueCase{"vencimento 15 de abril", true, "2025-04-15"},
                                         DueCase{"due april 15th, 2026", false, "2026-04-15"},
                                         DueCase{"due april 15, 1999", false, "2025-04-15"},
                                         DueCase{"15 de marco de 2026", true, "2026-03-15"},
                                         DueCase{"15 march", false, "2025-03-15"},
                                         DueCase{"vencimento 5 de fevereiro", true, "2026-02-05"},
                                         DueCase{"vencimento 8 de fevereiro", true, "2025-02-08"},
                                         DueCase{"29 de fevereiro", true, std::nullopt},
                                         // A month and day pair ends the month pass even when it is no date.
                                         DueCase{"february 30 ou 15/04", true, "2025-04-15"},
                                         // Short Portuguese forms that are ordinary words are not months.
                                         DueCase{"5 set", true, std::nullopt}));

// Brackets and closing punctuation around a date are dropped, but a date glued to the word before
// it is not found. 31/04 is refused because April has 30 days.
INSTANTIATE_TEST_SUITE_P(
    NumericDates, DueDate,
    testing::Values(DueCase{"vencimento: 15/04", true, "2025-04-15"},
                    DueCase{"vencimento: 15/04", false, std::nullopt},
                    DueCase{"15/04/2026", true, "2026-04-15"}, DueCase{"15/04/26", true, "0026-04-15"},
                    DueCase{"due 2025-04-01.", false, "2025-04-01"},
                    DueCase{"vencimento:15/04", true, std::nullopt}, DueCase{"31/04", true, std::nullopt},
                    DueCase{"(15/04)", true, "2025-04-15"}, DueCase{"15/4/2025;", true, "2025-04-15"}));

// Even a complete date such as 2025-04-01 gives nothing here, so callers need a reference date for
// every form.
TEST(DueDate, NothingWithoutAReferenceDate) {
    for (const char* piece : {"vence hoje", "15 de abril", "2025-04-01", "15/04"}) {
        EXPECT_EQ(due_date(piece, std::nullopt, true), std::nullopt) << piece;
    }
}

TEST(DueDate, DateMoreThanAMonthPastMovesToNextYear) {
    EXPECT_EQ(due_date("20 de dezembro", Date{2025, 1, 10}, true), "2025-12-20");
    // The arguments are month, day, optional year and reference. 7 February is exactly 31 days
    // before 10 March and keeps its year; 6 February, at 32 days, is the first to move. The
    // parentheses around Date{...} keep the macro from splitting at its commas.
    EXPECT_EQ(resolve(2, 7, std::nullopt, Date{2025, 3, 10}), (Date{2025, 2, 7}));
    EXPECT_EQ(resolve(2, 6, std::nullopt, Date{2025, 3, 10}), (Date{2026, 2, 6}));
    EXPECT_EQ(resolve(2, 29, std::nullopt, Date{2024, 1, 10}), (Date{2024, 2, 29}));
    EXPECT_EQ(resolve(2, 29, std::nullopt, Date{2024, 12, 10}), std::nullopt); // 2025 has none
}

TEST(DayNumber, DigitsWithOptionalEnglishOrdinal) {
    EXPECT_EQ(day_number("15th"), 15u);
    EXPECT_EQ(day_number("1st"), 1u);
    // Zero is returned as a number, not refused, so a result from here is not yet a valid day of a
    // month.
    EXPECT_EQ(day_number("0"), 0u);
    for (const char* word : {"123", "15\u00ba", "1a", "st", ""}) {
        EXPECT_EQ(day_number(word), std::nullopt) << word;
    }
}

TEST(DateArithmetic, CivilDaysRoundTrip) {
    EXPECT_EQ(Date::from_days(0), (Date{1970, 1, 1}));
    EXPECT_EQ((Date{2025, 3, 12}).weekday(), 3u);
    // Weekdays count from Sunday as 0. This day is number -4, so it also checks that the remainder
    // comes out right before 1970.
    EXPECT_EQ((Date{1969, 12, 28}).weekday(), 0u);
    EXPECT_EQ((Date{2024, 2, 28}).plus_days(1), (Date{2024, 2, 29}));
    EXPECT_EQ((Date{25, 4, 15}).text(), "0025-04-15");
    EXPECT_EQ(iso_date("2024-02-29T10:00:00Z"), (Date{2024, 2, 29}));
    EXPECT_EQ(iso_date("2025-02-29T10:00:00Z"), std::nullopt);
}

} // namespace
} // namespace dates_test
