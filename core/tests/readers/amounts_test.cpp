#include "readers/alert.h"
#include "readers/alert/amounts.h"

#include <gtest/gtest.h>

namespace amounts_test {
namespace {

using namespace corvella::readers::alert;
using amounts::Amount;

TEST(ParseNumber, BrazilianAndEnglishSeparators) {
    struct Case {
        const char* run;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1234", 1234},          {"1.234", 1234},
        {"1,234", 1234},         {"1.234.567", 1234567},
        {"1.234,56", 1234.56},   {"1,234.56", 1234.56},
        {"12,5", 12.5},          {"12.50", 12.5},
        {"1.000,000", 1000},     {"1,234,567.89", 1234567.89},
        {"0,99", 0.99},          {"12.", std::nullopt},
        {",5", std::nullopt},    {"", std::nullopt},
        {"1 234", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(amounts::parse_number(c.run), c.value) << c.run;
    }
}

TEST(ScanAmounts, SignsPrefixesAndRuns) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, double>> amounts;
    };
    const Case cases[] = {
        {"us$ 1,234.56", {{"US$ 1,234.56", 1234.56}}},
        {"$1,234", {{"$1,234", 1234}}},
        {"\u20ac 12,5", {{"\u20ac12,5", 12.5}}},
        {"\u00a35 e r$10", {{"\u00a35", 5}, {"R$ 10", 10}}},
        {"r$ ,50", {}},
        {"r$ 100,.", {{"R$ 100", 100}}},
        {"1.234,56", {}},
        {"bus$5", {{"US$ 5", 5}}},
    };
    for (const Case& c : cases) {
        std::vector<Amount> found = amounts::scan(c.text);
        ASSERT_EQ(found.size(), c.amounts.size()) << c.text;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].text, c.amounts[i].first) << c.text;
            EXPECT_DOUBLE_EQ(found[i].value, c.amounts[i].second) << c.text;
        }
    }
}

TEST(ScanAmounts, OffsetsCoverSignAndDigits) {
    std::vector<Amount> found = amounts::scan("pague r$1.234,56 ate sexta");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (Amount{"R$ 1.234,56", 1234.56, 6, 16}));
}

TEST(LabelledAmount, EarlierLabelWinsAndAmountMustFollowDirectly) {
    auto found = labelled_amount("valor a pagar: r$ 80,00 ... total a pagar r$ 100,00", total_labels);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text, "R$ 100,00");
    EXPECT_EQ(found->start, 42u);
    EXPECT_FALSE(labelled_amount("total a pagar ate 10/05: r$ 99,90", total_labels));
}

TEST(AmountOptions, DistinctAmountsWithTheirWords) {
    auto options =
        amount_options("Fatura", "Valor R$ 10,00. De novo R$ 10,00 e R$ 10,00.\nTaxa US$ 5.00 hoje", "");
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].amount, "R$ 10,00");
    EXPECT_EQ(options[0].context, "fatura valor r$ 10,00. de novo r$ 10,00 e r$ 10,00.");
    EXPECT_EQ(options[1].amount, "US$ 5.00");

    std::string body;
    for (int i = 1; i <= 20; ++i) {
        body += "item r$ " + std::to_string(i) + ",00\n";
    }
    options = amount_options("", body, "");
    ASSERT_EQ(options.size(), 12u);
    EXPECT_EQ(options.back().amount, "R$ 12,00");
}

} // namespace
} // namespace amounts_test
