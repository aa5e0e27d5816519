/*
 * Drives a LinkGate with links, the text shown for them and the message they came in, and checks
 * whether a click opens at once, is dropped, or waits behind a prompt. One table of clicks goes
 * through parseLink() and open() against a FakeWorkspace, whose list of requests is the evidence
 * that something opened or did not. Separate tests take a waiting prompt through confirm() and
 * dismiss(). The rest check the free functions for registrable domains, the redirect setting,
 * shortened link text and the sender's domain. Expected prompts are compared word for word, so a
 * change of wording in the gate has to be made here too.
 */
#include "model/mail/LinkGate.h"

#include "platform/Fakes.h"

#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

// Builds a message with only the fields these tests vary. Without auth, senderAuth holds no value,
// which is a different state from "failed" or "verified"; without lookalike, the message keeps
// whatever a fresh ConversationMessage has.
ConversationMessage from(const QString& address, std::optional<QString> auth = {},
                         std::optional<Lookalike> lookalike = {}) {
    ConversationMessage m;
    m.id = QStringLiteral("m1");
    m.authorAddress = address;
    m.senderAuth = std::move(auth);
    // Assigned only when given, so a plain message is not marked as an imitation by an empty
    // Lookalike.
    if (lookalike)
        m.lookalike = *lookalike;
    return m;
}

// The first name is the sender's own domain, the one the phishing prompt shows in brackets.
const Lookalike paypa1{QStringLiteral("paypa1.com"), QStringLiteral("paypal.com"), Lookalike::Reason::brand};

// One row of the table: the click, then its outcome. An empty title means that no prompt is
// expected, and only then is opened looked at; with a title, body must match and nothing may have
// opened yet.
struct Click {
    const char* name;
    QString href;
    // No value stands for a link without visible text, which leaves nothing to compare with the
    // address.
    std::optional<QString> text;
    ConversationMessage message;
    // Expected: a prompt's title and message, or what opened ("" when nothing did).
    QString title;
    QString body;
    QString opened;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Click& c, std::ostream* out) {
    *out << c.name;
}

class LinkGateClicks : public ::testing::TestWithParam<Click> {};

// The title decides the branch. In the first one, a link that opened and a link that was dropped
// both leave no prompt, so the request list is what tells them apart: one "url ..." entry, or
// none.
TEST_P(LinkGateClicks, DecidesEachClick) {
    const Click& c = GetParam();
    // Made anew for each row, so the list of requests starts empty and holds this click alone.
    FakeWorkspace workspace;
    LinkGate gate(workspace, builtInRedirectDomains());
    gate.open(parseLink(c.href), c.text, c.message);
    if (c.title.isEmpty()) {
        EXPECT_FALSE(gate.hasPrompt()) << gate.promptMessage().toStdString();
        EXPECT_EQ(workspace.requests(),
                  c.opened.isEmpty() ? QStringList() : QStringList{QStringLiteral("url ") + c.opened});
    } else {
        // Fatal, because the title and message below mean nothing when no prompt is waiting.
        ASSERT_TRUE(gate.hasPrompt());
        EXPECT_EQ(gate.promptTitle(), c.title);
        EXPECT_EQ(gate.promptMessage(), c.body);
        // A prompt has to hold the link back: a request at this point would mean that it opened
        // before the user confirmed.
        EXPECT_TRUE(workspace.requests().isEmpty());
    }
}

// The three prompt titles, one for each ground for a warning: the sender's domain imitates
// another, the provider's check failed, or the text shows a different domain from the link's.
const QString phishing = QStringLiteral("Esta mensagem pode ser phishing");
const QString unconfirmed = QStringLiteral("Remetente não confirmado");
const QString lying = QStringLiteral("Este link pode não levar aonde diz");
// A sender with neither a failed check nor a lookalike, so that only the link and its text can
// cause a prompt.
const auto plain = from(QStringLiteral("ana@example.com"));

INSTANTIATE_TEST_SUITE_P(
    Table, LinkGateClicks,
    ::testing::Values(
        Click{"SchemeInCapitals",
              "HTTPS://example.com/a",
              std::nullopt,
              plain,
              {},
              {},
              "https://example.com/a"},
        Click{"JavascriptDropped", "javascript:alert(1)", std::nullopt, plain, {}, {}, {}},
        Click{"FileDropped", "file:///etc/passwd", std::nullopt, plain, {}, {}, {}},
        Click{"RelativeDropped", "/relative/path", std::nullopt, plain, {}, {}, {}},
        Click{"MailtoFromLookalikeOpens",
              "mailto:a@paypa1.com",
              QStringLiteral("paypal.com"),
              from("x@paypa1.com", QStringLiteral("failed"), paypa1),
              {},
              {},
              "mailto:a@paypa1.com"},
        Click{"MailtoFromFailedSenderOpens",
              "mailto:a@b.com",
              std::nullopt,
              from("x@b.com", QStringLiteral("failed")),
              {},
              {},
              "mailto:a@b.com"},
        Click{"LookalikeWinsOverFailedCheck",
              "https://www.paypa1.com/login",
              QStringLiteral("Entrar"),
              from("x@paypa1.com", QStringLiteral("failed"), paypa1),
              phishing,
              "O remetente (paypa1.com) imita um domínio conhecido. Este link abre www.paypa1.com.",
              {}},
        Click{"FailedCheckNamesSenderDomain",
              "http://bank.example/x",
              std::nullopt,
              from("a@b@banco.com.br", QStringLiteral("failed")),
              unconfirmed,
              "O provedor não conseguiu confirmar que esta mensagem veio de banco.com.br. Este link abre "
              "bank.example.",
              {}},
        Click{"FailedCheckWithoutAddressSaysQuemDiz",
              "https://a.com",
              std::nullopt,
              from(QString(), QStringLiteral("failed")),
              unconfirmed,
              "O provedor não conseguiu confirmar que esta mensagem veio de quem diz. Este link abre a.com.",
              {}},
        Click{"VerifiedSenderOpens",
              "https://a.com",
              std::nullopt,
              from("x@a.com", QStringLiteral("verified")),
              {},
              {},
              "https://a.com"},
        Click{"WwwOnTextSameSite",
              "https://example.com/",
              QStringLiteral("www.example.com"),
              plain,
              {},
              {},
              "https://example.com/"},
        Click{"ComBrSameRegistrable",
              "https://login.example.com.br/",
              QStringLiteral("example.com.br"),
              plain,
              {},
              {},
              "https://login.example.com.br/"},
        Click{"ComBrOtherDomain",
              "https://login.example.com.br/",
              QStringLiteral("example.com"),
              plain,
              lying,
              "O texto mostra example.com, mas o link abre login.example.com.br.",
              {}},
        Click{"FullStopEndsSentence",
              "https://evil.net/",
              QStringLiteral("Visite example.org."),
              plain,
              {},
              {},
              "https://evil.net/"},
        Click{"CommaEndsSentence",
              "https://evil.net/",
              QStringLiteral("Visite example.org, hoje"),
              plain,
              {},
              {},
              "https://evil.net/"},
        Click{"SpaceAfterDomainExamined",
              "https://evil.net/",
              QStringLiteral("Visite example.org hoje"),
              plain,
              lying,
              "O texto mostra example.org, mas o link abre evil.net.",
              {}},
        Click{"ColonAfterDomainExamined",
              "https://evil.net/",
              QStringLiteral("example.org: entre"),
              plain,
              lying,
              "O texto mostra example.org, mas o link abre evil.net.",
              {}},
        Click{"ParenAfterDomainExamined",
              "https://www.evil.net/",
              QStringLiteral("(WWW.Example.org)"),
              plain,
              lying,
              "O texto mostra example.org, mas o link abre evil.net.",
              {}},
        Click{"SchemeInTextExamined",
              "https://evil.net/",
              QStringLiteral("https://bank.com/login"),
              plain,
              lying,
              "O texto mostra bank.com, mas o link abre evil.net.",
              {}},
        Click{"UnicodeBlankBeforeDomain",
              "https://evil.net/",
              QStringLiteral("Site:\u00a0bank.com"),
              plain,
              lying,
              "O texto mostra bank.com, mas o link abre evil.net.",
              {}},
        Click{"ClickHereOpens",
              "https://evil.net/",
              QStringLiteral("Clique aqui"),
              plain,
              {},
              {},
              "https://evil.net/"},
        Click{"AtSignNotExamined",
              "https://evil.net/",
              QStringLiteral("fale@bank.com"),
              plain,
              {},
              {},
              "https://evil.net/"},
        Click{"RedirectSubdomainOpens",
              "https://us5.list-manage.com/track",
              QStringLiteral("loja.com.br"),
              plain,
              {},
              {},
              "https://us5.list-manage.com/track"},
        Click{"RedirectDomainItselfOpens",
              "https://t.co/abc",
              QStringLiteral("news.com"),
              plain,
              {},
              {},
              "https://t.co/abc"},
        Click{"ClickPrefixOpens",
              "https://click.mailer.net/x",
              QStringLiteral("loja.com"),
              plain,
              {},
              {},
              "https://click.mailer.net/x"},
        Click{"TPrefixOpens",
              "https://t.mailer.net/x",
              QStringLiteral("loja.com"),
              plain,
              {},
              {},
              "https://t.mailer.net/x"},
        Click{"UrlPrefixWithoutDotOpens",
              "https://url9637.mailer.net/x",
              QStringLiteral("loja.com"),
              plain,
              {},
              {},
              "https://url9637.mailer.net/x"},
        Click{"LookalikeTextOnPunycodeHost",
              "https://xn--exmple-4nf.com/",
              QStringLiteral("example.com"),
              plain,
              lying,
              "O texto mostra example.com, mas o link abre xn--exmple-4nf.com.",
              {}},
        Click{"UnicodeHrefNamedInAce",
              "https://www.exämple.com/",
              QStringLiteral("example.com"),
              plain,
              lying,
              "O texto mostra example.com, mas o link abre xn--exmple-cua.com.",
              {}},
        Click{"LookalikeNamesAceHost",
              "https://exämple.com/",
              std::nullopt,
              from("x@paypa1.com", {}, paypa1),
              phishing,
              "O remetente (paypa1.com) imita um domínio conhecido. Este link abre xn--exmple-cua.com.",
              {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The gate holds one prompt at a time. Both clicks are warned about, the second replaces the
// first, and the exact list comparison proves that the first link was not opened as well.
TEST(LinkGate, ConfirmOpensThePromptedLinkAndClears) {
    FakeWorkspace workspace;
    LinkGate gate(workspace, builtInRedirectDomains());
    gate.open(parseLink(QStringLiteral("https://evil.net/")), QStringLiteral("bank.com"), plain);
    // Makes sure the first click really left a prompt; otherwise the second would not be replacing
    // anything.
    ASSERT_TRUE(gate.hasPrompt());
    gate.open(parseLink(QStringLiteral("https://other.net/")), QStringLiteral("bank.com"), plain);
    gate.confirm(); // the latest warned click wins
    EXPECT_FALSE(gate.hasPrompt());
    EXPECT_EQ(workspace.requests(), QStringList{QStringLiteral("url https://other.net/")});
}

// Covers both ways in which confirm() ends without a page opened: no prompt was waiting, or the
// workspace refused.
TEST(LinkGate, ConfirmWithoutPromptOpensNothing) {
    FakeWorkspace workspace;
    // Makes the fake workspace refuse what it is asked to open. It has no effect on the first
    // confirm(), which must not ask at all.
    workspace.answer = false;
    // No redirect domains are needed, as evil.net has to be compared with the text anyway.
    LinkGate gate(workspace, {});
    gate.confirm();
    EXPECT_FALSE(gate.hasPrompt());
    EXPECT_TRUE(workspace.requests().isEmpty());
    gate.open(parseLink(QStringLiteral("https://evil.net/")), QStringLiteral("bank.com"), plain);
    gate.confirm(); // a refused open still clears the prompt
    EXPECT_FALSE(gate.hasPrompt());
}

// Dismissing drops the prompt and its link together, without any request to the workspace.
TEST(LinkGate, DismissOpensNothing) {
    FakeWorkspace workspace;
    LinkGate gate(workspace, {});
    gate.open(parseLink(QStringLiteral("https://evil.net/")), QStringLiteral("bank.com"), plain);
    gate.dismiss();
    EXPECT_FALSE(gate.hasPrompt());
    EXPECT_TRUE(workspace.requests().isEmpty());
}

// The registrable domain is the public suffix and one label before it. For "a.b.example.com.br"
// the suffix is "com.br", so three labels stay. A bare suffix or a single label comes back as it
// is, letters are lowered, and empty labels are skipped, which turns "a..b.com." into "b.com".
// "www" alone leaves nothing.
TEST(LinkGate, RegistrableDomains) {
    const std::vector<std::pair<QString, QString>> table{
        {"co.uk", "co.uk"},
        {"www.example.co.uk", "example.co.uk"},
        {"WWW.Example.COM", "example.com"},
        {"a.b.example.com.br", "example.com.br"},
        {"com.br", "com.br"},
        {"localhost", "localhost"},
        {"www", ""},
        {"a..b.com.", "b.com"},
    };
    for (const auto& [host, expected] : table)
        EXPECT_EQ(registrableDomain(host), expected) << host.toStdString();
}

TEST(LinkGate, RedirectDomainsFollowTheSetting) {
    // No setting and an empty setting differ: the first gives the default list of 16 domains, the
    // second gives no domains at all.
    EXPECT_EQ(redirectDomainsFromSetting(std::nullopt).size(), 16);
    // Entries are split at commas, trimmed and lowered, and the blank one between the two commas
    // is dropped.
    EXPECT_EQ(redirectDomainsFromSetting(QStringLiteral(" Tracker.example , ,x.net")),
              (QStringList{QStringLiteral("tracker.example"), QStringLiteral("x.net")}));
    EXPECT_TRUE(redirectDomainsFromSetting(QString()).isEmpty());

    FakeWorkspace workspace;
    LinkGate set(workspace, redirectDomainsFromSetting(QStringLiteral("tracker.example")));
    // A domain covers its subdomains, but only at a dot: "nottracker.example" ends in the same
    // letters and still does not match.
    EXPECT_TRUE(set.isRedirectHost(QStringLiteral("go.tracker.example")));
    // A given setting replaces the default list instead of adding to it, so a host of that list no
    // longer counts.
    EXPECT_FALSE(set.isRedirectHost(QStringLiteral("us5.list-manage.com")));
    EXPECT_FALSE(set.isRedirectHost(QStringLiteral("nottracker.example")));
    LinkGate empty(workspace, redirectDomainsFromSetting(QString()));
    EXPECT_FALSE(empty.isRedirectHost(QStringLiteral("news.t.co")));
    EXPECT_TRUE(empty.isRedirectHost(QStringLiteral("click.t.co"))); // the prefixes stay

    // A variable that is set but empty counts as a setting, so the result is no domains rather
    // than the defaults.
    qputenv("CORVELLA_LINKS_REDIRECT_DOMAINS", "");
    EXPECT_TRUE(configuredRedirectDomains().isEmpty());
    qputenv("CORVELLA_LINKS_REDIRECT_DOMAINS", "a.com");
    EXPECT_EQ(configuredRedirectDomains(), QStringList{QStringLiteral("a.com")});
    qunsetenv("CORVELLA_LINKS_REDIRECT_DOMAINS");
    // With the variable gone, the settings folder is pointed at a path that does not exist, so
    // that a configuration file of whoever runs the tests cannot change the answer from the
    // defaults.
    qputenv("XDG_CONFIG_HOME", "/nonexistent-corvella-config");
    EXPECT_EQ(configuredRedirectDomains().size(), 16);
}

TEST(LinkGate, DisplayTexts) {
    const std::vector<std::pair<QString, QString>> table{
        {"https://www.example.com/", "example.com"},
        {"https://www.example.com", "example.com"},
        {"https://example.com/a/b?q=1&r=2", "example.com/a/b?…"},
        {"https://example.com/?q=1", "example.com?…"},
        {"https://example.com/a%20b", "example.com/a%20b"},
        {"https://exämple.com/", "xn--exmple-cua.com"},
        {"mailto:ana@example.com", "ana@example.com"},
        {"mailto:ana@example.com?subject=Oi", "ana@example.com?subject=Oi"},
        // "x.io/" and n letters: 62 and 64 characters stay whole; 65 become 62 and "…".
        {"https://x.io/" + QString(57, QLatin1Char('p')), "x.io/" + QString(57, QLatin1Char('p'))},
        {"https://x.io/" + QString(59, QLatin1Char('p')), "x.io/" + QString(59, QLatin1Char('p'))},
        {"https://x.io/" + QString(60, QLatin1Char('p')), "x.io/" + QString(57, QLatin1Char('p')) + "…"},
        {"https://x.io/" + QString(65, QLatin1Char('p')), "x.io/" + QString(57, QLatin1Char('p')) + "…"},
    };
    for (const auto& [href, expected] : table)
        EXPECT_EQ(linkDisplayText(parseLink(href)), expected) << href.toStdString();
}

TEST(LinkGate, SenderDomainTexts) {
    EXPECT_EQ(senderDomainText(QStringLiteral("ana@example.com")), QStringLiteral("example.com"));
    EXPECT_EQ(senderDomainText(QStringLiteral("a@b@c.org")), QStringLiteral("c.org"));
    EXPECT_EQ(senderDomainText(QStringLiteral("semarroba")), QStringLiteral("semarroba"));
    EXPECT_EQ(senderDomainText(QStringLiteral("@@")), QStringLiteral("quem diz"));
    EXPECT_EQ(senderDomainText(QString()), QStringLiteral("quem diz"));
}

} // namespace
