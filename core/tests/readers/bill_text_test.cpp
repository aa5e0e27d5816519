#include "readers/alert.h"

#include <gtest/gtest.h>

namespace bill_text_test {
namespace {

using namespace corvella::readers::alert;

constexpr const char* sent = "2025-03-10T12:00:00Z";

// An independent writer of boleto payable lines (FEBRABAN layout), used to make test lines.
// Modulus 10 weighs the digits 2, 1, 2, ... from the right and adds the digits of each product;
// modulus 11 weighs the bar code 2..9 from the right and maps 0, 10 and 11 to 1.
int mod10(const std::string& digits) {
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        std::size_t from_right = digits.size() - 1 - i;
        int product = (digits[i] - '0') * (from_right % 2 == 0 ? 2 : 1);
        sum += product > 9 ? product - 9 : product;
    }
    return sum % 10 == 0 ? 0 : 10 - sum % 10;
}

int mod11(const std::string& digits) {
    static const int weights[] = {2, 3, 4, 5, 6, 7, 8, 9};
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        std::size_t from_right = digits.size() - 1 - i;
        sum += (digits[i] - '0') * weights[from_right % 8];
    }
    int check = 11 - sum % 11;
    return check >= 10 ? 1 : check;
}

// The line as a bank prints it: "AAAAA.AAAAA BBBBB.BBBBBB CCCCC.CCCCCC D FFFFVVVVVVVVVV".
std::string boleto_line(const std::string& bank, const std::string& free_field, const std::string& factor,
                        const std::string& cents) {
    std::string amount = std::string(10 - cents.size(), '0') + cents;
    std::string general = std::to_string(mod11(bank + "9" + factor + amount + free_field));
    std::string f1 = bank + "9" + free_field.substr(0, 5);
    std::string f2 = free_field.substr(5, 10);
    std::string f3 = free_field.substr(15, 10);
    f1 += std::to_string(mod10(f1));
    f2 += std::to_string(mod10(f2));
    f3 += std::to_string(mod10(f3));
    return f1.substr(0, 5) + "." + f1.substr(5) + " " + f2.substr(0, 5) + "." + f2.substr(5) + " " +
           f3.substr(0, 5) + "." + f3.substr(5) + " " + general + " " + factor + amount;
}

std::string digits_only(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c >= '0' && c <= '9') {
            out.push_back(c);
        }
    }
    return out;
}

const std::string free_field = "1790010104351004791020150";
// Factor 1052 is 15 April 2025: factors restarted at 1000 on 22 February 2025.
const std::string line_a = boleto_line("341", free_field, "1052", "15000");
const std::string line_b = boleto_line("237", free_field, "1052", "123456");

// The test's own reading of a 47-digit line, to compare the engine's with.
bool independently_valid(const std::string& d) {
    std::string barcode = d.substr(0, 4) + d.substr(32, 1) + d.substr(33, 14) + d.substr(4, 5) +
                          d.substr(10, 10) + d.substr(21, 10);
    std::string without_check = barcode.substr(0, 4) + barcode.substr(5);
    return d[3] == '9' && mod10(d.substr(0, 9)) == d[9] - '0' && mod10(d.substr(10, 10)) == d[20] - '0' &&
           mod10(d.substr(21, 10)) == d[31] - '0' && mod11(without_check) == barcode[4] - '0';
}

TEST(BoletoLine, AgreesWithAnIndependentCheckOnEverySingleDigitChange) {
    for (const std::string& line : {line_a, line_b}) {
        std::string d = digits_only(line);
        ASSERT_EQ(d.size(), 47u);
        ASSERT_TRUE(independently_valid(d)) << line;
        EXPECT_TRUE(valid_boleto_line(d)) << line;
        int invalid = 0;
        for (std::size_t i = 0; i < d.size(); ++i) {
            for (char digit = '0'; digit <= '9'; ++digit) {
                std::string changed = d;
                changed[i] = digit;
                EXPECT_EQ(valid_boleto_line(changed), independently_valid(changed))
                    << "digit " << i + 1 << " = " << digit;
                invalid += independently_valid(changed) ? 0 : 1;
            }
        }
        EXPECT_GT(invalid, 350); // most changes are caught; mod 11 maps 0, 10 and 11 alike
    }
    EXPECT_FALSE(valid_boleto_line(digits_only(line_a).substr(1)));
}

TEST(BillFromText, BoletoLineGivesAmountAndDue) {
    EXPECT_EQ(bill_from_text("Linha digitável: " + line_a + "\nTotal a pagar: R$ 99,00", sent),
              (BillReading{"R$ 150,00", "2025-04-15"}));
    EXPECT_EQ(bill_from_text(line_b, sent), (BillReading{"R$ 1234,56", "2025-04-15"}));
    // Digits written without separators, and the same line twice, read the same.
    EXPECT_EQ(bill_from_text(digits_only(line_a) + " e de novo " + line_a, sent),
              (BillReading{"R$ 150,00", "2025-04-15"}));
}

TEST(BillFromText, TwoDifferentLinesGiveAnEmptyReading) {
    EXPECT_EQ(bill_from_text(line_a + "\n" + line_b + "\nTotal a pagar: R$ 99,00", sent), BillReading{});
}

TEST(BillFromText, BoletoFieldsThatGiveNothing) {
    // Factor 0 and amount 0.
    EXPECT_EQ(bill_from_text(boleto_line("341", free_field, "0000", "0"), sent), BillReading{});
    // No sent time: no due date.
    EXPECT_EQ(bill_from_text(line_a, ""), (BillReading{"R$ 150,00", std::nullopt}));
    // A due date more than 366 days from the sent day.
    EXPECT_EQ(bill_from_text(boleto_line("341", free_field, "2500", "100"), sent),
              (BillReading{"R$ 1,00", std::nullopt}));
    // An early factor read against an early sent day picks the first candidate.
    EXPECT_EQ(bill_from_text(boleto_line("341", free_field, "1052", "100"), "2000-08-01T00:00:00Z"),
              (BillReading{"R$ 1,00", "2000-08-24"}));
}

TEST(BillFromText, InvalidLineFallsBackToLabels) {
    std::string broken = digits_only(line_a);
    broken[9] = broken[9] == '9' ? '0' : static_cast<char>(broken[9] + 1);
    EXPECT_EQ(bill_from_text(broken + "\nTotal a pagar: R$ 99,00", sent),
              (BillReading{"R$ 99,00", std::nullopt}));
}

TEST(BillFromText, ManyDueLabelsOnOneLongLine) {
    // Each label reads only the 40 bytes after it, however far away the line feed is.
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "vencimento a definir ";
    }
    text += "vencimento: 15/04/2025 " + std::string(1000, 'x') + "\n";
    EXPECT_EQ(bill_from_text(text, sent), (BillReading{std::nullopt, "2025-04-15"}));
}

TEST(BillFromText, Labels) {
    struct Case {
        const char* text;
        BillReading expected;
    };
    const Case cases[] = {
        {"Total a pagar: 1.234,56", {"R$ 1.234,56", std::nullopt}},
        {"Valor do documento 150,00;", {"R$ 150,00", std::nullopt}},
        {"Amount due: 1,234.56", {std::nullopt, std::nullopt}},
        {"Amount due: $1,234.56", {"$1,234.56", std::nullopt}},
        {"Total a pagar: 1.23,56", {std::nullopt, std::nullopt}},
        {"Vencimento:\n15/04/2025", {std::nullopt, "2025-04-15"}},
        {"Data de vencimento: 20/03\r\nValor cobrado: R$ 45,90", {"R$ 45,90", "2025-03-20"}},
        {"Pague até 5 de abril", {std::nullopt, "2025-04-05"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bill_from_text(c.text, sent), c.expected) << c.text;
    }
}

} // namespace
} // namespace bill_text_test
