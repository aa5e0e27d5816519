#include "base/text/shown.h"

#include <gtest/gtest.h>
#include <string>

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
