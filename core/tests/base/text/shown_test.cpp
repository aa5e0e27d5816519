#include "base/text/shown.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>
#include <vector>

namespace text = corvella::text;

// A name is shown on one line, and nothing in it hides: a line break decoded from an encoded word
// would start a second header line, an escape would colour the terminal of whoever reads the log,
// and what draws nothing would leave the name blank.
TEST(ShownText, OnOneLineWithNothingHidden) {
    const struct {
        const char* name;
        std::string in;
        std::string shown;
    } cases[] = {
        {"plain Portuguese", "Conceição Ávila", "Conceição Ávila"},
        {"CR LF", "Banco\r\nBcc: x@y", "Banco  Bcc: x@y"},
        {"tab", "Banco\tSeguro", "Banco Seguro"},
        {"NUL", std::string("Ban\0co", 6), "Ban\uFFFDco"},
        {"ANSI colour", "\x1b[31mBanco\x1b[0m", "\uFFFD[31mBanco\uFFFD[0m"},
        {"next line U+0085", "Banco\u0085Seguro", "Banco Seguro"},
        {"C1 U+009B", "Banco\u009B31m", "Banco\uFFFD31m"},
        {"line separator", "Banco\u2028Seguro", "Banco Seguro"},
        {"paragraph separator", "Banco\u2029Seguro", "Banco Seguro"},
        {"vertical tab and form feed", "a\vb\fc", "a b c"},
        {"DEL",
         "a\x7f"
         "b",
         "a\uFFFDb"},
        {"zero-width space", "Ana\u200BLima", "AnaLima"},
        {"zero-width no-break space", "\uFEFFAna", "Ana"},
        {"soft hyphen", "Ban\u00ADco", "Banco"},
        {"word joiner", "Ban\u2060co", "Banco"},
        {"tag characters", "Ana\U000E0041\U000E007F", "Ana"},
        {"Hangul fillers", "\u3164\u115F\u1160\uFFA0", ""},
        {"braille blank", "Ana\u2800Lima", "Ana Lima"},
        {"bidirectional override", "fatura\u202Efdp.exe", "faturafdp.exe"},
        {"emoji joined", "Família \U0001F468\u200D\U0001F469", "Família \U0001F468\u200D\U0001F469"},
        {"emoji style", "Amor \u2764\uFE0F", "Amor \u2764\uFE0F"},
        {"ill-formed bytes", "Ana\xC3", "Ana\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::shown_on_one_line(c.in), c.shown) << c.name;
}

// Compared as they are seen: dot look-alikes are dots, fullwidth letters and digits plain ones, and
// nothing that draws nothing counts.
TEST(ShownText, AsSeenFoldsDotsWidthsAndWhatDrawsNothing) {
    const struct {
        const char* name;
        std::string in;
        std::string seen;
    } cases[] = {
        {"one dot leader", "bancoseguro\u2024com", "bancoseguro.com"},
        {"fullwidth full stop", "paypal\uFF0Ecom", "paypal.com"},
        {"ideographic full stop", "paypal\u3002com", "paypal.com"},
        {"small full stop", "paypal\uFE52com", "paypal.com"},
        {"halfwidth ideographic full stop", "paypal\uFF61com", "paypal.com"},
        {"vertical ideographic full stop", "paypal\uFE12com", "paypal.com"},
        {"Arabic full stop", "paypal\u06D4com", "paypal.com"},
        {"Lisu tone mark", "paypal\uA4F8com", "paypal.com"},
        {"fullwidth letters and at sign",
         "\uFF53\uFF45\uFF52\uFF56\uFF49\uFF43\uFF45\uFF20\uFF50\uFF41\uFF59"
         "\uFF50\uFF41\uFF4C\uFF0E\uFF43\uFF4F\uFF4D",
         "service@paypal.com"},
        {"fullwidth digits", "banco\uFF13\uFF10.com", "banco30.com"},
        {"small commercial at", "a\uFE6Bpaypal.com", "a@paypal.com"},
        {"ideographic space", "Banco\u3000paypal.com", "Banco paypal.com"},
        {"zero-width space at the end", "paypal.com\u200B", "paypal.com"},
        {"zero-width joiner inside", "pay\u200Dpal.com", "paypal.com"},
        {"tag characters", "paypal.com\U000E0020\U000E0041", "paypal.com"},
        {"Hangul filler", "paypal\u3164.com", "paypal.com"},
        {"variation selector", "paypal.com\uFE0F", "paypal.com"},
        {"line break", "Banco\r\npaypal.com", "Banco  paypal.com"},
        {"accents kept", "Conceição", "Conceição"},
        {"middle dot stays", "Paral\u00B7lel", "Paral\u00B7lel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::as_seen(c.in), c.seen) << c.name;
    for (char32_t dot : {U'\u2024', U'\uFF0E', U'\u3002', U'\uFE52', U'\uFF61'})
        EXPECT_TRUE(text::reads_as_dot(dot)) << std::hex << unsigned(dot);
    EXPECT_FALSE(text::reads_as_dot(U'\u00B7'));
    EXPECT_FALSE(text::reads_as_dot(U','));
}

namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

// Every character that Unicode's confusables data folds to "." or "·", asked of ICU as the
// program asks it, one code point at a time over the whole range.
std::vector<char32_t> dot_class() {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* checker = uspoof_open(&status);
    std::vector<char32_t> found;
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        UChar in[2];
        std::int32_t length = 0;
        [[maybe_unused]] UBool failed = false;
        U16_APPEND(in, length, 2, c, failed);
        UChar out[8];
        UErrorCode one = U_ZERO_ERROR;
        const std::int32_t written = uspoof_getSkeleton(checker, 0, in, length, out, 8, &one);
        if (U_SUCCESS(one) && written == 1 && (out[0] == u'.' || out[0] == u'\u00B7'))
            found.push_back(static_cast<char32_t>(c));
    }
    uspoof_close(checker);
    return found;
}

} // namespace

// The class, not its known members: each character of it reads as a dot, in a name and in a
// domain, except the middle dot of Catalan names; in a domain the middle dot is a dot unless it
// stands between two "l", as IDNA allows it there.
TEST(ShownText, EveryDotLookAlikeOfTheConfusablesReadsAsADot) {
    const std::vector<char32_t> members = dot_class();
    for (char32_t named : {U'\u2027', U'\u30FB', U'\uFF65', U'\u2022', U'\u0387', U'\u00B7'})
        EXPECT_NE(std::find(members.begin(), members.end(), named), members.end())
            << std::hex << unsigned(named);
    for (char32_t c : members) {
        const std::string written = "paypal" + utf8(c) + "com";
        EXPECT_EQ(text::domain_as_seen(written), "paypal.com") << std::hex << unsigned(c);
        EXPECT_EQ(text::as_seen(written), c == U'\u00B7' ? written : "paypal.com") << std::hex << unsigned(c);
        EXPECT_EQ(text::reads_as_dot(c), c != U'\u00B7') << std::hex << unsigned(c);
    }
    const struct {
        const char* name;
        std::string in;
        std::string name_seen;
        std::string domain_seen;
    } cases[] = {
        {"Catalan name", "Jordi Pal\u00B7la", "Jordi Pal\u00B7la", "Jordi Pal\u00B7la"},
        {"Catalan domain", "col\u00B7legi.cat", "col\u00B7legi.cat", "col\u00B7legi.cat"},
        {"Catalan capitals", "COL\u00B7LEGI.CAT", "COL\u00B7LEGI.CAT", "COL\u00B7LEGI.CAT"},
        {"middle dot after one l", "paypal\u00B7com", "paypal\u00B7com", "paypal.com"},
        {"middle dot at the end", "paypal.com\u00B7", "paypal.com\u00B7", "paypal.com."},
        {"ano teleia between two l", "col\u0387legi.cat", "col.legi.cat", "col\u00B7legi.cat"},
        {"halfwidth katakana dot", "bancoseguro\uFF65com", "bancoseguro.com", "bancoseguro.com"},
        {"katakana dot between two l", "l\u30FBl", "l.l", "l.l"},
        {"hyphenation point", "paypal\u2027com", "paypal.com", "paypal.com"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::as_seen(c.in), c.name_seen) << c.name;
        EXPECT_EQ(text::domain_as_seen(c.in), c.domain_seen) << c.name;
    }
}
