/*
 * Checks the finder of sign-in codes in mail text, both through detect, which takes a subject and
 * a body, and through the steps fold, mask_links, candidates, keyword_hits, excluded_phrases and
 * scored_candidates. A table of short mails runs through one parameterized test; the other tests
 * pin offsets, scores and the edges of the search windows. A low score wins: within the body it is
 * the distance from a number to a code word. Spans are half open and count characters of decoded
 * text, not UTF-8 bytes, so an accented letter moves an offset by one.
 */
#include "base/text/unicode.h"
#include "readers/signin/detect.h"

#include <gtest/gtest.h>

namespace signin_detect_test {
namespace {

using namespace corvella::readers::signin::detect;
using corvella::text::encode;

// The last word holds å, ñ and ø, which come out unchanged, while ç, ã and Ü lose their marks.
TEST(SignInFold, LowerCasesAndDropsPortugueseAccentsOnly) {
    EXPECT_EQ(encode(fold("CÓDIGO Ação ÊÍÜ åñø")), "codigo acao eiu åñø");
    // U+0130 lower-cases to two characters: i and a combining dot.
    EXPECT_EQ(fold("\u0130").size(), 2u);
    EXPECT_TRUE(fold("").empty());
}

// Blanking in place keeps offsets in the masked text valid for the body. The first link has 19
// characters and the second 9, and WWW in capitals counts as the start of a link.
TEST(SignInMaskLinks, BlanksLinksUpToWhiteSpaceAndKeepsLength) {
    std::string body = "see https://x.io/123456 now WWW.a.b/9 x";
    std::string expected = "see " + std::string(19, ' ') + " now " + std::string(9, ' ') + " x";
    // Guards the counts in the expected text; the body is ASCII, so its bytes equal its
    // characters.
    ASSERT_EQ(expected.size(), body.size());
    EXPECT_EQ(encode(mask_links(body)), expected);
}

// One mail and the code expected from it, where nullopt means that nothing may be found. The name
// also becomes part of the test's name, so two rows must not share one, even after the replacement
// of punctuation below.
struct CodeCase {
    const char* name;
    const char* subject;
    const char* body;
    std::optional<std::string> code;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CodeCase. Without it a failing parameter prints as raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.name;
}

class SignInDetect : public testing::TestWithParam<CodeCase> {};

TEST_P(SignInDetect, FindsTheLikeliestCode) {
    const CodeCase& c = GetParam();
    std::optional<SignInCode> found = detect(c.subject, c.body);
    if (c.code) {
        // Must be fatal, since the next lines read through the optional.
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->code, *c.code) << c.name;
        EXPECT_FALSE(found->copied);
    } else {
        // The streamed part runs only when the check fails, that is, when found holds a value to
        // read.
        EXPECT_FALSE(found) << c.name << " found " << found->code;
    }
}

// An empty subject leaves it to the body to supply the code word. In the last row 222222 starts 1
// character after code and 111111 ends 5 before it, so 222222 wins; in the row before it both gaps
// are 1 and the earlier number wins. A short letter prefix lifts the rule for years: 2024 alone is
// refused, but AB-2024 gives 2024.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInDetect,
    testing::Values(CodeCase{"empty body", "Seu código", "", std::nullopt},
                    CodeCase{"no token characters", "code", "!!! ... ???", std::nullopt},
                    CodeCase{"six digits after código", "", "Seu código: 482913", "482913"},
                    CodeCase{"unaccented codigo", "", "codigo 482913", "482913"},
                    CodeCase{"four digits after code and colon", "", "Your code: 4821", "4821"},
                    CodeCase{"year is never a code", "", "Your code: 2024", std::nullopt},
                    CodeCase{"nineteen-year", "", "code 1987", std::nullopt},
                    CodeCase{"plural s", "", "Your codes: 482913", "482913"},
                    CodeCase{"plural codigos", "", "codigos 482913", "482913"},
                    CodeCase{"word continues", "", "codex 482913", std::nullopt},
                    CodeCase{"inside excluding phrase", "", "codigo de rastreio AB12CD34EF", std::nullopt},
                    CodeCase{"tracking code excluded", "", "tracking code 482913", std::nullopt},
                    CodeCase{"code word between exclusion and candidate", "",
                             "error code 12. Your code 482913", "482913"},
                    CodeCase{"after pedido", "", "code pedido 482913", std::nullopt},
                    CodeCase{"after order with colon", "", "code order: 482913", std::nullopt},
                    CodeCase{"after quoted protocolo", "", "code protocolo '482913'", std::nullopt},
                    CodeCase{"word ending in id", "", "code user_id=482913", std::nullopt},
                    CodeCase{"number sign", "", "code #482913", std::nullopt},
                    CodeCase{"cep with colon", "", "code CEP: 12345678", std::nullopt},
                    CodeCase{"zip", "", "code zip 48291", std::nullopt},
                    CodeCase{"currency within four", "", "code R$ 4829", std::nullopt},
                    CodeCase{"percent after", "", "code 4829%", std::nullopt},
                    CodeCase{"slash after", "", "code 4829/10", std::nullopt},
                    CodeCase{"decimal number", "", "code 4829.50", std::nullopt},
                    CodeCase{"other digit in chunk", "", "code v2.482913", std::nullopt},
                    CodeCase{"state abbreviation", "", "code SP 482913", std::nullopt},
                    CodeCase{"at sign after", "", "code 482913@x.com", std::nullopt},
                    CodeCase{"at sign before still counts", "", "code @482913", "482913"},
                    CodeCase{"spaced pair", "", "code 482 913", "482913"},
                    CodeCase{"hyphen pair", "", "code 482-913", "482913"},
                    CodeCase{"letter prefix keeps digits", "", "code G-482913", "482913"},
                    CodeCase{"letter prefix skips year test", "", "code AB-2024", "2024"},
                    CodeCase{"four-letter prefix refused", "", "code ABCD-482913", std::nullopt},
                    CodeCase{"five and three digits refused", "", "code 48291-391", std::nullopt},
                    CodeCase{"prefix with nine digits refused", "", "code G-123456789", std::nullopt},
                    CodeCase{"upper letters and digits", "", "code A1B2C3", "A1B2C3"},
                    CodeCase{"lower case token refused", "", "code a1b2c3", std::nullopt},
                    CodeCase{"single digit refused", "", "code ABCDE1", std::nullopt},
                    CodeCase{"code inside a link", "", "code https://x.io/482913 here", std::nullopt},
                    CodeCase{"code inside www link", "", "code www.x.io/482913", std::nullopt},
                    CodeCase{"after unsubscribe", "", "hello\nunsubscribe code 482913", std::nullopt},
                    CodeCase{"after copyright sign", "", "\u00a9 2025 code 482913", std::nullopt},
                    CodeCase{"after promotion word", "", "cupom code 482913", std::nullopt},
                    CodeCase{"subject only: earliest wins", "Your code", "hi 111111 and 222222", "111111"},
                    CodeCase{"no code word anywhere", "Hello", "hi 111111", std::nullopt},
                    CodeCase{"code word only excluded", "", "zip code 12 and 482913", std::nullopt},
                    CodeCase{"invalid byte before CÓDIGO", "", "\xff C\u00d3DIGO: 482913", "482913"},
                    CodeCase{"equal distance: earlier wins", "", "123456 code 654321", "123456"},
                    CodeCase{"closest to the code word wins", "", "ref 111111 ... code 222222", "222222"}),
    [](const testing::TestParamInfo<CodeCase>& info) {
        // Parameter names may hold only ASCII letters, digits and underscores, so any other byte
        // becomes an underscore: the two bytes of ó in código give c__digo.
        std::string name;
        for (char ch : std::string(info.param.name)) {
            // The cast is needed because isalnum is undefined for a negative char, which a UTF-8
            // byte can be.
            name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
        }
        return name;
    });

TEST(SignInDetect, PromotionWindowIsSixtyCharacters) {
    // The candidate starts exactly 60 and then 61 characters after the start of "promo".
    std::string at60 = "promo" + std::string(55, ' ') + "482913 code";
    // 5 letters and 56 spaces put the number at offset 61, one past the window. The code word
    // follows one space after the number in both texts, so the promotion word alone decides.
    std::string at61 = "promo" + std::string(56, ' ') + "482913 code";
    EXPECT_FALSE(detect("", at60));
    ASSERT_TRUE(detect("", at61));
    EXPECT_EQ(detect("", at61)->code, "482913");
}

// The body's only code word stands in an excluded phrase, far enough from the candidate that the
// phrase does not exclude it: the subject's code word still scores it.
TEST(SignInDetect, SubjectCodeWordWhenTheBodysIsExcluded) {
    const std::string body = "zip code" + std::string(150, ' ') + "482913";
    ASSERT_TRUE(detect("Your code", body));
    EXPECT_EQ(detect("Your code", body)->code, "482913");
    // Same body, but no code word in the subject: the excluded zip code cannot score the number,
    // which shows that the subject did so above.
    EXPECT_FALSE(detect("Hello", body));
}

TEST(SignInScores, DistanceToTheNearestCodeWord) {
    auto scored = scored_candidates("", "código: 482913");
    ASSERT_EQ(scored.size(), 1u);
    // The code word ends at 6 and the number starts at 8, which gives 2.
    EXPECT_EQ(scored[0].score, 2u);
    // Counted in UTF-8 bytes the span would be 9 to 15, as ó takes two.
    EXPECT_EQ(scored[0].candidate, (Candidate{"482913", 8, 14}));

    // A code word after the candidate counts within 40 characters.
    scored = scored_candidates("", "482913 is your code");
    ASSERT_EQ(scored.size(), 1u);
    // The number ends at 6 and code starts at 15, so the gap is 9.
    EXPECT_EQ(scored[0].score, 9u);
    // 41 spaces are one more than the reach, so no candidate is left at all, rather than one with
    // a poor score.
    EXPECT_TRUE(scored_candidates("", "482913" + std::string(41, ' ') + "code").empty());

    // Only the subject has a code word: the offset plus 140.
    scored = scored_candidates("Seu código", "olá 482913");
    ASSERT_EQ(scored.size(), 1u);
    // The number stands after olá and a space, at offset 4, hence 4 + 140.
    EXPECT_EQ(scored[0].score, 144u);
}

TEST(SignInCandidates, SpacedPairEndsAfterTheSecondGroup) {
    std::u32string masked = mask_links("x 482 913 y");
    auto found = candidates(masked);
    ASSERT_EQ(found.size(), 1u);
    // Seven characters for a six-digit code: the span takes in the space that the code leaves out.
    EXPECT_EQ(found[0], (Candidate{"482913", 2, 9}));
}

TEST(SignInDetect, LongChunksOfShortTokensAreReadOnce) {
    // One white-space-free chunk of 40,000 one-letter tokens: each token's neighbours are read
    // from running cursors, not by walking back over the whole chunk.
    std::string chunk = "\u00e9";
    // The é ends a token but is no white space, so the letters stay single tokens inside one
    // chunk.
    for (int i = 0; i < 40000; ++i) {
        chunk += "a\u00e9";
    }
    auto found = detect("", chunk + " code 482913");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->code, "482913");
    // A digit anywhere in the chunk still rejects a token at its far end.
    EXPECT_FALSE(detect("", "7" + chunk + "A1B2C3 code"));
    // The same text without the leading 7 gives the code, so that digit was the cause.
    ASSERT_TRUE(detect("", chunk + "A1B2C3 code"));
    EXPECT_EQ(detect("", chunk + "A1B2C3 code")->code, "A1B2C3");
}

TEST(SignInDetect, LongWordBeforeTheTokenCountsByItsEnd) {
    // Here id is matched as the ending of a longer word, unlike protocolo below, which must be the
    // whole word.
    EXPECT_FALSE(detect("", "code customer_session_id=482913"));
    // Only the whole word equals a reference word: a long word that ends in one is no reference.
    EXPECT_EQ(detect("", "code numero_do_protocolo 482913")->code, "482913");
    EXPECT_FALSE(detect("", "code protocolo 482913"));
}

TEST(SignInKeywords, ExcludedPhrasesHideTheirCodeWord) {
    std::u32string folded = fold("codigo de rastreio e codigo");
    // The phrase codigo de rastreio fills 0 to 18, so the codigo inside it must not show among the
    // hits; the second one, at 21 to 27, stays.
    EXPECT_EQ(excluded_phrases(folded), (std::vector<Span>{{0, 18}}));
    EXPECT_EQ(keyword_hits(folded), (std::vector<Span>{{21, 27}}));
}

} // namespace
} // namespace signin_detect_test
