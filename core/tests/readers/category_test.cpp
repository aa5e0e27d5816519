/*
 * Checks how a message is sorted into "promotions", "updates" or "primary" from its sender,
 * subject, body, mailing-list data and alert flag. A table of cases runs through one parameterised
 * check that compares the returned category name. Neighbouring rows often differ in a single
 * input, so a failing row points at the rule that moved. A separate test covers the body limit
 * with accented text, where bytes and characters differ.
 */
#include "readers/category.h"

#include <gtest/gtest.h>

namespace category_test {
namespace {

using corvella::domain::MailList;
using corvella::readers::category::classify;

// Sets the id alone, which is already enough for the message to count as list mail.
MailList list_with_id() {
    MailList list;
    list.id = "<news.loja.example>";
    return list;
}

MailList list_with_unsubscribe() {
    MailList list;
    list.unsubscribe = {"mailto:sair@loja.example"};
    return list;
}

// The body is a std::string because some rows build it at run time; the const char* fields point
// at literals, which outlive the test run.
struct CategoryCase {
    const char* name;
    const char* sender;
    const char* subject;
    std::string body;
    std::optional<MailList> list;
    bool alert;
    const char* expected;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// CategoryCase. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const CategoryCase& c, std::ostream* os) {
    *os << c.name;
}

class Classify : public testing::TestWithParam<CategoryCase> {};

TEST_P(Classify, FirstDecidingRuleWins) {
    const CategoryCase& c = GetParam();
    EXPECT_EQ(classify(c.sender, c.subject, c.body, c.list, c.alert), c.expected);
}

// Keywords match inside words and need real list data: an empty MailList counts as no list. The
// two 600-character rows mark the limit: 593 fillers plus " cupom" make 599 characters and still
// match, while 600 fillers push the word out of reach.
INSTANTIATE_TEST_SUITE_P(
    Rules, Classify,
    testing::Values(
        CategoryCase{"list with keyword in any case", "ana@loja.example", "BLACK FRIDAY chegou", "",
                     list_with_id(), false, "promotions"},
        CategoryCase{"same subject without list", "ana@loja.example", "BLACK FRIDAY chegou", "", std::nullopt,
                     false, "primary"},
        CategoryCase{"accented keyword", "ana@loja.example", "Só hoje: PROMOÇÃO", "", list_with_unsubscribe(),
                     false, "promotions"},
        CategoryCase{"keyword inside a longer word", "ana@loja.example", "Wholesale prices", "",
                     list_with_id(), false, "promotions"},
        CategoryCase{"list sender named news", "news@loja.example", "Novidades", "", list_with_id(), false,
                     "promotions"},
        CategoryCase{"list with neutral sender", "contato@loja.example", "Novidades", "", list_with_id(),
                     true, "updates"},
        CategoryCase{"list data without id or unsubscribe", "ana@x.example", "Oi", "", MailList{}, false,
                     "primary"},
        CategoryCase{"keyword after 600 characters", "ana@loja.example", "Novidades",
                     std::string(600, 'x') + " cupom", list_with_id(), false, "updates"},
        CategoryCase{"keyword within 600 characters", "ana@loja.example", "Novidades",
                     std::string(593, 'x') + " cupom", list_with_id(), false, "promotions"},
        CategoryCase{"noreply sender", "NoReply@banco.example", "Olá", "", std::nullopt, false, "updates"},
        CategoryCase{"subject word", "ana@x.example", "Sua FATURA de março", "", std::nullopt, false,
                     "updates"},
        CategoryCase{"subject word only in body", "ana@x.example", "Oi", "segue a fatura", std::nullopt,
                     false, "primary"},
        CategoryCase{"accented subject word", "ana@x.example", "Seu CÓDIGO", "", std::nullopt, false,
                     "updates"},
        CategoryCase{"alert flag", "ana@x.example", "Oi", "", std::nullopt, true, "updates"},
        CategoryCase{"address without at sign", "mailer-daemon", "Oi", "", std::nullopt, false, "updates"},
        CategoryCase{"person", "ana@x.example", "Almoço amanhã?", "Vamos?", std::nullopt, false, "primary"}),
    [](const testing::TestParamInfo<CategoryCase>& info) {
        std::string name;
        for (char ch : std::string(info.param.name)) {
            // GoogleTest accepts only letters, digits and underscores in these names, and they
            // must be unique, so two rows may not differ by punctuation alone. The cast matters
            // because isalnum is undefined for negative char values.
            name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
        }
        return name;
    });

// 590 accented letters take 1180 bytes, but with " cupom" they are 596 characters. A limit counted
// in bytes would cut the keyword off and give "updates".
TEST(Classify, BodyLimitCountsCharactersNotBytes) {
    std::string accented;
    for (int i = 0; i < 590; ++i) {
        accented += "\u00e9"; // two bytes each
    }
    EXPECT_EQ(classify("a@x.example", "Novidades", accented + " cupom", list_with_id(), false), "promotions");
}

} // namespace
} // namespace category_test
