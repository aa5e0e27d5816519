#include "readers/lookalike.h"

#include <gtest/gtest.h>
#include <idn2.h>

namespace corvella::readers::lookalike {
void PrintTo(const Match& m, std::ostream* os) {
    *os << m.domain << " ~ " << m.resembles << " (" << m.reason << ")";
}
} // namespace corvella::readers::lookalike

namespace lookalike_test {
namespace {

using namespace corvella::readers::lookalike;
using Split = std::pair<std::string, std::string>;

TEST(SplitHost, NameAndSuffix) {
    struct Case {
        const char* host;
        std::optional<Split> split;
    };
    const Case cases[] = {
        {"itau.com.br", Split{"itau", "com.br"}},
        {"mail.itau.com.br", Split{"itau", "com.br"}},
        {"com.br", Split{"com", "br"}},
        {"x.co.uk", Split{"x", "co.uk"}},
        {"a.b.example.com", Split{"example", "com"}},
        {" Example.COM.. ", Split{"example", "com"}},
        {"a..b", Split{"a", "b"}},
        {"localhost", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_host(c.host), c.split) << c.host;
    }
    EXPECT_EQ(base_domain("mail.itau.com.br"), "itau.com.br");
    EXPECT_EQ(base_domain("www.example.co.jp"), "example.co.jp");
    EXPECT_EQ(base_domain("x"), std::nullopt);
}

TEST(Skeleton, FoldsLookalikeCharacters) {
    struct Case {
        const char* text;
        const char* skeleton;
    };
    const Case cases[] = {
        {"microsoft", "mlcrosoft"},
        {"rnicrosoft", "mlcrosoft"},
        {"vvhatsapp", "whatsapp"},
        {"g00gle", "google"},
        {"PAYPAL", "paypal"},
        {"my-bank_x", "mybankx"},
        {"\u0430pple", "apple"},    // Cyrillic a
        {"\u03c1\u03bfst", "post"}, // Greek rho and omicron
        {"b4nc0|", "bancol"},
        {"5h3ll89", "shellbg"},
        {"\u00e7\u00e3o", "\u00e7\u00e3o"}, // not in the table: unchanged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skeleton(c.text), c.skeleton) << c.text;
    }
}

std::string punycode(const char* unicode) {
    char* out = nullptr;
    EXPECT_EQ(idn2_to_ascii_8z(unicode, &out, 0), IDN2_OK);
    std::string ascii = out != nullptr ? out : "";
    idn2_free(out);
    return ascii;
}

class LookalikeGuard : public testing::Test {
protected:
    std::vector<std::string> written_ = {"cliente.com", "gmail.com", "nubank.com"};
    std::vector<std::string> trusted_ = {"parceiro.org"};
    Guard guard_ = Guard::build("ana@empresa.com.br", written_, trusted_);
};

TEST_F(LookalikeGuard, EntriesKeepTheirFirstReason) {
    ASSERT_GE(guard_.entries().size(), 3u);
    EXPECT_EQ(guard_.entries()[0], (std::pair<std::string, std::string>{"empresa.com.br", "own"}));
    EXPECT_EQ(guard_.entries()[1], (std::pair<std::string, std::string>{"cliente.com", "written"}));
    EXPECT_EQ(guard_.entries()[2], (std::pair<std::string, std::string>{"gmail.com", "written"}));
    // 1 own + 3 written + 50 brands, less gmail.com written before its brand entry.
    EXPECT_EQ(guard_.entries().size(), 53u);
    EXPECT_EQ(brand_domains().size(), 50u);
    EXPECT_TRUE(guard_.known().contains("parceiro.org"));
}

TEST_F(LookalikeGuard, AnswersFollowTheGuardsChanges) {
    // Asked twice, the guard answers the same; a domain added or trusted afterwards changes the
    // answer for an address already asked about, and a copy made before keeps its own answers.
    const std::string sender = "x@parceir0.net";
    EXPECT_EQ(guard_.check(sender), std::nullopt);
    EXPECT_EQ(guard_.check(sender), std::nullopt);
    const Guard before = guard_;
    guard_.add("parceiro.net", "written");
    const Match expected{"parceir0.net", "parceiro.net", "written"};
    EXPECT_EQ(guard_.check(sender), expected);
    EXPECT_EQ(guard_.check(sender), expected);
    EXPECT_EQ(before.check(sender), std::nullopt);
    guard_.trust("parceir0.net");
    EXPECT_EQ(guard_.check(sender), std::nullopt);
}

TEST_F(LookalikeGuard, Matches) {
    struct Case {
        std::string sender;
        std::optional<Match> match;
    };
    const std::string cyrillic_apple = punycode("\u0430pple.com");
    const Case cases[] = {
        // Known domains, whatever the subdomain.
        {"x@empresa.com.br", std::nullopt},
        {"x@rh.empresa.com.br", std::nullopt},
        {"x@cliente.com", std::nullopt},
        {"x@itau.com.br", std::nullopt},
        {"x@sub.parceiro.org", std::nullopt},
        // Skeleton rule.
        {"x@rnicrosoft.com", Match{"rnicrosoft.com", "microsoft.com", "brand"}},
        {"X@VVhatsapp.com", Match{"vvhatsapp.com", "whatsapp.com", "brand"}},
        {"x@g00gle.com", Match{"g00gle.com", "google.com", "brand"}},
        {"x@" + cyrillic_apple, Match{"\u0430pple.com", "apple.com", "brand"}},
        {"x@c1iente.com", Match{"c1iente.com", "cliente.com", "written"}},
        // One edit under the same suffix, for names longer than four characters.
        {"x@paypall.com", Match{"paypall.com", "paypal.com", "brand"}},
        {"x@nubnak.com.br", Match{"nubnak.com.br", "nubank.com.br", "brand"}},
        {"x@paypl.com", Match{"paypl.com", "paypal.com", "brand"}},
        {"x@paypall.net", std::nullopt},
        {"x@paypal" + std::string(5000, 'l') + ".com", std::nullopt},
        {"x@itua.com.br", std::nullopt},
        // A skeleton shorter than three characters never matches.
        {"x@b8.com.br", std::nullopt},
        // The known name joined by a hyphen; written domains come before brands.
        {"x@empresa-rh.com.br", Match{"empresa-rh.com.br", "empresa.com.br", "own"}},
        {"x@nubank-app.com", Match{"nubank-app.com", "nubank.com", "written"}},
        {"x@seguro-nubank.net", Match{"seguro-nubank.net", "nubank.com", "written"}},
        {"x@nubankseguro.net", std::nullopt},
        // A subdomain label imitating a known name under an unrelated domain.
        {"x@nubank.atacante.net", Match{"nubank.atacante.net", "nubank.com", "written"}},
        {"x@paypa1.secure.example", Match{"paypa1.secure.example", "paypal.com", "brand"}},
        // The same name under another suffix is not a lookalike by itself.
        {"x@microsoft.net", std::nullopt},
        // Unreadable senders.
        {"no-at-sign", std::nullopt},
        {"x@localhost", std::nullopt},
        {"Fulano <x@rnicrosoft.com>", Match{"rnicrosoft.com", "microsoft.com", "brand"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guard_.check(c.sender), c.match) << c.sender;
    }
}

// The sender's own domain read as it shows: dot look-alikes are dots and what draws nothing is not
// there, so a domain written to pass for a known one is compared as the one it passes for, and
// written differently from it, it imitates it.
TEST_F(LookalikeGuard, DomainsReadAsTheyShow) {
    struct Case {
        std::string sender;
        std::optional<Match> match;
    };
    const Case cases[] = {
        {"service@paypal\u3002com", Match{"paypal\u3002com", "paypal.com", "brand"}},
        {"service@paypal\u2024com", Match{"paypal\u2024com", "paypal.com", "brand"}},
        {"service@paypal\uFF0Ecom", Match{"paypal\uFF0Ecom", "paypal.com", "brand"}},
        {"service@paypal\uFF61com", Match{"paypal\uFF61com", "paypal.com", "brand"}},
        {"service@paypal\uFE52com", Match{"paypal\uFE52com", "paypal.com", "brand"}},
        {"service@paypal.com\u200B", Match{"paypal.com\u200B", "paypal.com", "brand"}},
        {"service@pay\u200Dpal.com", Match{"pay\u200Dpal.com", "paypal.com", "brand"}},
        {"service@paypal.com\U000E0020", Match{"paypal.com\U000E0020", "paypal.com", "brand"}},
        {"service@\uFF50\uFF41\uFF59\uFF50\uFF41\uFF4C.com",
         Match{"\uFF50\uFF41\uFF59\uFF50\uFF41\uFF4C.com", "paypal.com", "brand"}},
        {"rh@empresa\u3002com\u3002br", Match{"empresa\u3002com\u3002br", "empresa.com.br", "own"}},
        {"x@cliente\u2024com", Match{"cliente\u2024com", "cliente.com", "written"}},
        // The confusables' dots, as ICU's spoof checker folds them, and the middle dot of a domain.
        {"service@paypal\u2027com", Match{"paypal\u2027com", "paypal.com", "brand"}},
        {"service@paypal\u30FBcom", Match{"paypal\u30FBcom", "paypal.com", "brand"}},
        {"service@paypal\uFF65com", Match{"paypal\uFF65com", "paypal.com", "brand"}},
        {"service@paypal\u2022com", Match{"paypal\u2022com", "paypal.com", "brand"}},
        {"service@paypal\u00B7com", Match{"paypal\u00B7com", "paypal.com", "brand"}},
        {"x@nubank\u0387com", Match{"nubank\u0387com", "nubank.com", "written"}},
        // Read as dots, a lookalike is compared as any other.
        {"x@paypa1\u3002com", Match{"paypa1\u3002com", "paypal.com", "brand"}},
        // A trusted domain written differently has no entry to name.
        {"x@parceiro\u3002org", std::nullopt},
        // Written as it is, a known domain stays unwarned.
        {"service@paypal.com", std::nullopt},
        {"service@PayPal.com", std::nullopt},
        // The 37 letters of the table are all the skeleton reads; these stay outside it.
        {"x@it\u0251u.com.br", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guard_.check(c.sender), c.match) << c.sender;
    }
}

// A display name is read as it shows before it is shown beside its address: a dot look-alike of the
// confusables makes a domain of it, and then the address is shown instead; the middle dot of a
// Catalan name keeps the name.
TEST(ShownName, DotLookAlikesMakeADomainOfTheName) {
    const struct {
        const char* name;
        std::optional<std::string> domain;
    } cases[] = {
        {"Banco Seguro bancoseguro\u30FBcom", "bancoseguro.com"},
        {"Banco Seguro bancoseguro\uFF65com", "bancoseguro.com"},
        {"service@paypal\u2027com", "paypal.com"},
        {"PayPal\u2022com", "paypal.com"},
        {"Jordi Pal\u00B7la", std::nullopt},
        {"Banco Seguro bancoseguro\u00B7com", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(domain_in_name(c.name), c.domain) << c.name;
        EXPECT_EQ(shown_name(c.name, "avisos@golpe.example"), c.domain ? "avisos@golpe.example" : c.name)
            << c.name;
    }
}

} // namespace
} // namespace lookalike_test
