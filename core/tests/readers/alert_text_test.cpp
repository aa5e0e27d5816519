#include "readers/alert.h"

#include <gtest/gtest.h>

namespace alert_text_test {
namespace {

using namespace corvella::readers::alert;

TEST(PrepareAlertText, JoinsFoldsAndReadsLanguage) {
    PreparedText p = prepare("Sua fatura chegou", "", "");
    EXPECT_EQ(p.text, "sua fatura chegou\n");
    EXPECT_TRUE(p.portuguese);
    EXPECT_EQ(p.reference_date, std::nullopt);

    EXPECT_EQ(prepare("I\u2019ll PAGAR", "Atenção", "").text, "i'll pagar\natencao");
    EXPECT_FALSE(prepare("umami", "", "").portuguese);
    EXPECT_TRUE(prepare("pago em", "", "").portuguese);
}

TEST(PrepareAlertText, KeepsTheFirst4000CharactersOfTheBody) {
    std::string body;
    for (int i = 0; i < 4000; ++i) {
        body += "\u00f1"; // two bytes, unchanged by folding
    }
    std::string tail(1000, 'x');
    PreparedText p = prepare("s", body + tail, "");
    EXPECT_EQ(p.text, "s\n" + body);
}

TEST(PrepareAlertText, CutsAtTheFirstFooterMarkerFrom201On) {
    std::string head = "Unsubscribe here" + std::string(334 - 16, '.');
    std::string body = head + "unsubscribe now";
    PreparedText p = prepare("Oi", body, "");
    // "oi\n" is three bytes, so the second marker starts at byte 3 + 334.
    EXPECT_EQ(p.text.size(), 3u + 334u);
    EXPECT_TRUE(p.text.starts_with("oi\nunsubscribe here"));

    // A marker starting at byte 200 does not cut; one at 201 does.
    EXPECT_EQ(prepare("", std::string(199, 'a') + "\u00a9x", "").text.size(), 1u + 199u + 3u);
    EXPECT_EQ(prepare("", std::string(200, 'a') + "\u00a9x", "").text.size(), 201u);
}

TEST(PrepareAlertText, ReferenceDateIsTheCalendarDayOfTheSentTime) {
    EXPECT_EQ(prepare("", "", "2024-02-29T10:00:00Z").reference_date, (dates::Date{2024, 2, 29}));
    EXPECT_EQ(prepare("", "", "2025-02-29T10:00:00Z").reference_date, std::nullopt);
    EXPECT_EQ(prepare("", "", "2025-03-1").reference_date, std::nullopt);
    EXPECT_EQ(prepare("", "", "2025-13-01T00:00:00Z").reference_date, std::nullopt);
}

TEST(PhraseMatching, FindAllSortsEveryOccurrence) {
    constexpr std::array<std::string_view, 3> phrases = {"ab", "a", "ab"};
    EXPECT_EQ(find_all("xabab", phrases),
              (std::vector<Range>{{1, 2}, {1, 3}, {1, 3}, {3, 4}, {3, 5}, {3, 5}}));
    constexpr std::array<std::string_view, 1> aa = {"aa"};
    EXPECT_EQ(find_all("aaaa a", aa), (std::vector<Range>{{0, 2}, {2, 4}}));
}

TEST(PhraseMatching, PromotionWordsMustEndAWord) {
    EXPECT_TRUE(is_promotional("20% de desconto!"));
    EXPECT_FALSE(is_promotional("descontos"));
    EXPECT_TRUE(is_promotional("wholesale."));
    EXPECT_FALSE(is_promotional("coffee"));
    EXPECT_FALSE(is_promotional("ofertas\u00e7")); // a Unicode letter continues the word
    constexpr std::array<std::string_view, 1> desconto = {"desconto"};
    EXPECT_TRUE(mentions("descontos", desconto));
}

TEST(PhraseMatching, WindowStaysOnCharacterBoundaries) {
    std::string text = "\u00e9\u00e9abc\u00e9\u00e9"; // é é a b c é é: bytes 0-3, 4-6, 7-10
    EXPECT_EQ(window(text, {4, 7}, 1, 1), (Range{2, 7}));
    EXPECT_EQ(window(text, {4, 7}, 100, 100), (Range{0, text.size()}));
    EXPECT_EQ(window(text, {4, 7}, 3, 2), (Range{0, 9}));
}

TEST(DateAfter, ReadsSeventyBytesAfterThePosition) {
    PreparedText p = prepare("Sua conta", "vence em 15/04 ok", "2025-03-10T12:00:00Z");
    EXPECT_EQ(date_after(p, p.text.find("vence")), "2025-04-15");
    PreparedText far = prepare("Sua conta", "vence" + std::string(70, ' ') + "15/04", "2025-03-10T12:00:00Z");
    EXPECT_EQ(date_after(far, far.text.find("vence")), std::nullopt);
}

} // namespace
} // namespace alert_text_test
