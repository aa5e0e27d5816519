// The provider catalogue, the name and colour proposals, the server presets and the Zoho rules, as
// tables without a window.

#include "model/accounts/Provider.h"

#include "model/accounts/AccountColors.h"
#include "model/accounts/ProviderLogoName.h"
#include "model/accounts/ServerPresets.h"

#include <QtTest>

using namespace corvella::app;

// Pins, without a window, how a provider's stored text is parsed, what texts it shows, which name
// and colour a new account is offered, and which servers an address leads to. Table checks come in
// pairs: a slot ending in _data fills the rows and the slot of the same name runs once per row, so
// a new case is usually just a new row. Cells are read back by column name and exact type, and an
// optional text needs the registration here before a column can hold it. The checks hand nothing
// to one another, but the help link test changes an environment variable of the whole process and
// has to clear it again.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The name doubles as the id, so two accounts made with the same name also share an id. The colour
// matters only to the colour proposals; the label tests leave it at the default.
MailAccount named(const QString& name, const QString& color = QStringLiteral("mata")) {
    MailAccount account;
    account.id = name;
    account.name = name;
    account.color = color;
    return account;
}

// Flattens the optional to one text, so that a table row can state either outcome in a plain
// string column. The marker for no provider must never become a raw value.
QString raw(const std::optional<Provider>& p) {
    return p ? p->rawValue() : QStringLiteral("<none>");
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A helper without arguments or
// result that is placed among them would run as a test too.
class ProviderTest : public QObject {
    Q_OBJECT

private slots:
    // Parsing is strict: a capital, a hyphen in place of the underscore or a leading space gives
    // no provider rather than the nearest one. Loosening it would fail three of these rows.
    void rawValuesMatchExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("provider");
        QTest::newRow("capital") << "Gmail"
                                 << "<none>";
        QTest::newRow("hyphen") << "gmail-password"
                                << "<none>";
        QTest::newRow("underscore") << "gmail_password"
                                    << "gmail_password";
        // Differs from the row before by the suffix alone, yet it is another provider: this one
        // signs in through the browser, the other with a password.
        QTest::newRow("browser gmail") << "gmail"
                                       << "gmail";
        QTest::newRow("imap") << "imap"
                              << "imap";
        QTest::newRow("empty") << ""
                               << "<none>";
        QTest::newRow("padded") << " zoho"
                                << "<none>";
    }
    void rawValuesMatchExactly() {
        QFETCH(QString, text);
        QFETCH(QString, provider);
        QCOMPARE(raw(Provider::fromRawValue(text)), provider);
    }

    // The imap row is the odd one out: it has no logo, and its connect title does not follow the
    // pattern of the others, which put their title after the same opening words.
    void everyCaseHasItsTexts_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("connectTitle");
        QTest::addColumn<bool>("browser");
        QTest::addColumn<bool>("gmail");
        QTest::addColumn<bool>("hasLogo");
        // The two Gmail providers share title, connect title and logo. The browser column alone
        // tells this row from the next.
        QTest::newRow("gmailPassword") << "gmail_password"
                                       << "Gmail"
                                       << "Adicionar sua conta do Gmail" << false << true << true;
        QTest::newRow("gmail") << "gmail"
                               << "Gmail"
                               << "Adicionar sua conta do Gmail" << true << true << true;
        QTest::newRow("outlook") << "outlook"
                                 << "Outlook"
                                 << "Adicionar sua conta do Outlook" << true << false << true;
        QTest::newRow("icloud") << "icloud"
                                << "iCloud Mail"
                                << "Adicionar sua conta do iCloud Mail" << false << false << true;
        QTest::newRow("yahoo") << "yahoo"
                               << "Yahoo Mail"
                               << "Adicionar sua conta do Yahoo Mail" << false << false << true;
        QTest::newRow("fastmail") << "fastmail"
                                  << "Fastmail"
                                  << "Adicionar sua conta do Fastmail" << false << false << true;
        QTest::newRow("zoho") << "zoho"
                              << "Zoho Mail"
                              << "Adicionar sua conta do Zoho Mail" << false << false << true;
        QTest::newRow("imap") << "imap"
                              << "Outro e-mail"
                              << "Adicionar outro e-mail" << false << false << false;
    }
    // The parsed optional is dereferenced unchecked, so each row must name a known raw value.
    void everyCaseHasItsTexts() {
        QFETCH(QString, provider);
        const Provider p = *Provider::fromRawValue(provider);
        // QTEST compares with the cell of that column in the current row, so these columns need no
        // fetch of their own.
        QTEST(p.title(), "title");
        QTEST(p.connectTitle(), "connectTitle");
        QTEST(p.usesBrowser(), "browser");
        QTEST(p.isGmail(), "gmail");
        QTEST(providerLogoName(p).has_value(), "hasLogo");
        QCOMPARE(p.id(), provider);
    }

    // Compares the whole list, so inserting, removing or moving a provider fails here until the
    // expected order is changed with it.
    void casesKeepTheirOrder() {
        QStringList all;
        for (Provider p : Provider::allCases())
            all << p.rawValue();
        QCOMPARE(all, QStringList({"gmail_password", "gmail", "outlook", "icloud", "yahoo", "fastmail",
                                   "zoho", "imap"}));
        // Two providers, one logo: both calls must give the same name, not merely some name.
        QCOMPARE(providerLogoName(Provider::gmail), providerLogoName(Provider::gmailPassword));
    }

    // The grid offers seven of the eight providers, 4 + 3. The browser variant of Gmail is left
    // out, although allCases() has it; Outlook also signs in through the browser and stays.
    void gridRowsAreFourThenThree() {
        const auto rows = Provider::gridRows();
        QCOMPARE(rows.size(), size_t(2));
        QStringList first, second;
        // The row count was compared first, and a failed comparison leaves the test, so both
        // indexes are in range here.
        for (Provider p : rows[0])
            first << p.rawValue();
        for (Provider p : rows[1])
            second << p.rawValue();
        QCOMPARE(first, QStringList({"gmail_password", "outlook", "icloud", "yahoo"}));
        QCOMPARE(second, QStringList({"fastmail", "zoho", "imap"}));
    }

    void passwordHelpTextsAndLinks_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("link");
        // Shared by the last three rows: imap, and the two providers that sign in through the
        // browser, have no password text of their own and get this one.
        const QString general = "Use os dados de IMAP e SMTP que o seu provedor informa. Se ele oferecer "
                                "senha de app, prefira-a.";
        QTest::newRow("gmailPassword")
            << "gmail_password"
            << "Use seu e-mail e uma senha de app criada no Google. A conexão fica "
               "salva neste computador."
            << false;
        QTest::newRow("icloud") << "icloud"
                                << "Use uma senha específica de app, criada na sua Conta Apple em “Entrar e "
                                   "Segurança”. A verificação em duas etapas precisa estar ativa."
                                << true;
        QTest::newRow("yahoo") << "yahoo"
                               << "Use uma senha de app, criada em “Segurança da conta” no Yahoo." << true;
        QTest::newRow("fastmail") << "fastmail"
                                  << "Use uma senha de app, criada nas configurações do Fastmail em "
                                     "“Privacidade e segurança”, com acesso a IMAP e SMTP."
                                  << false;
        QTest::newRow("zoho")
            << "zoho"
            << "Ative o IMAP no Zoho Mail (Configurações › Contas de e-mail › Acesso IMAP). "
               "Com a verificação em duas etapas ligada, use uma senha específica de app, "
               "criada em Zoho Accounts › Segurança."
            << false;
        QTest::newRow("imap") << "imap" << general << false;
        QTest::newRow("gmail") << "gmail" << general << false;
        QTest::newRow("outlook") << "outlook" << general << false;
    }
    // Only the presence of a link is compared here. Its address can be replaced through the
    // environment, which the next test covers.
    void passwordHelpTextsAndLinks() {
        QFETCH(QString, provider);
        const auto help = Provider::fromRawValue(provider)->passwordHelp();
        QTEST(help.text, "text");
        QTEST(help.link.has_value(), "link");
    }

    // The variable is read at each call, so three calls in one process give three answers. A value
    // replaces the link, an empty value removes it, and an unset variable brings back the built-in
    // one. Caching the first answer would break this.
    void helpLinksAreSettingsAndAnEmptyOneShowsNone() {
        qputenv("CORVELLA_LINKS_APPLE_ACCOUNT", "https://example.org/apple");
        QCOMPARE(Provider(Provider::icloud).passwordHelp().link,
                 std::optional<QString>("https://example.org/apple"));
        qputenv("CORVELLA_LINKS_APPLE_ACCOUNT", "");
        QCOMPARE(Provider(Provider::icloud).passwordHelp().link, std::nullopt);
        // Unsetting is not the same as emptying: the line above hid the link, this one restores
        // the default. It also leaves the environment clear for the tests that follow.
        qunsetenv("CORVELLA_LINKS_APPLE_ACCOUNT");
        QVERIFY(Provider(Provider::icloud).passwordHelp().link->startsWith("https://"));
    }

    // Outside imap the proposal starts from the provider's title; for imap it starts from the
    // address. A taken name then gets a number, counted from 2.
    void suggestedLabels_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("free title") << "outlook"
                                    << "" << QStringList{} << "Outlook";
        // Taken names are compared without regard to case: "gmail" blocks "Gmail", "Gmail 2" is
        // taken as well, so the count goes on to 3.
        QTest::newRow("numbered past taken ones") << "gmail_password"
                                                  << "" << QStringList{"gmail", "Gmail 2"} << "Gmail 3";
        // The first label of the domain is used, even a generic one: mail.example.com gives
        // "mail", then "Mail".
        QTest::newRow("imap mail domain") << "imap"
                                          << "ana@mail.example.com" << QStringList{} << "Mail";
        // Only the first letter is raised and the rest is left alone, so ACME does not become
        // Acme.
        QTest::newRow("imap capitals stay") << "imap"
                                            << "ana@ACME.com" << QStringList{} << "ACME";
        // Without an at sign there is no domain to name the account after, so the provider's own
        // title is used.
        QTest::newRow("imap no at") << "imap"
                                    << "ana" << QStringList{} << "Outro e-mail";
        // With nothing after the at sign, the part before it serves as the name.
        QTest::newRow("imap name and at") << "imap"
                                          << "nome@" << QStringList{} << "Nome";
        // The label "exemplo" becomes "Exemplo", which the existing "exemplo" blocks, so the
        // number 2 is added.
        QTest::newRow("imap taken") << "imap"
                                    << "a@exemplo.com.br" << QStringList{"exemplo"} << "Exemplo 2";
    }
    void suggestedLabels() {
        QFETCH(QString, provider);
        QFETCH(QString, address);
        QFETCH(QStringList, names);
        std::vector<MailAccount> accounts;
        for (const QString& n : names)
            accounts.push_back(named(n));
        QTEST(Provider::fromRawValue(provider)->suggestedLabel(address, accounts), "suggested");
    }

    // An empty optional means that no title can be made, which lets the caller choose its own
    // fallback. It is not the same as an empty title.
    void domainTitles_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::newRow("plain") << "ana@exemplo.com" << std::optional<QString>("Exemplo");
        QTest::newRow("no at") << "exemplo.com" << std::optional<QString>();
        QTest::newRow("only at") << "@" << std::optional<QString>();
        // Empty labels are skipped: "..b.c" gives b as the first label with text, hence "B". With
        // dots alone nothing is left and there is no title.
        QTest::newRow("leading dots") << "a@..b.c" << std::optional<QString>("B");
        QTest::newRow("only dots") << "a@..." << std::optional<QString>();
        // The space belongs to the label and has no capital form, so the x after it stays small.
        // Cleaning the address is not done here.
        QTest::newRow("not trimmed") << "a@ x.com" << std::optional<QString>(" x");
        QTest::newRow("accented") << "a@école.fr" << std::optional<QString>("École");
    }
    void domainTitles() {
        QFETCH(QString, text);
        QTEST(domainTitle(text), "title");
    }

    // The proposal is the first palette colour that no account uses. Once all six are taken it
    // starts again at mata, so a colour is still proposed.
    void colourNamesTitlesAndNext_data() {
        QTest::addColumn<QStringList>("used");
        QTest::addColumn<QString>("next");
        QTest::newRow("none") << QStringList{} << "mata";
        QTest::newRow("mata and anil") << QStringList{"mata", "anil"} << "jambo";
        QTest::newRow("all six") << QStringList{"mata", "anil", "jambo", "mare", "ambar", "oliva"} << "mata";
        // Used colours are matched by exact text: "Mata" does not count as mata, which therefore
        // remains free.
        QTest::newRow("exact text") << QStringList{"Mata"} << "mata";
    }
    void colourNamesTitlesAndNext() {
        QFETCH(QStringList, used);
        std::vector<MailAccount> accounts;
        for (const QString& c : used)
            accounts.push_back(named(c, c));
        QTEST(nextAccountColor(accounts), "next");
    }

    // An unknown colour has two different fallbacks: its title is that of oliva, the last name,
    // while its pair is that of anil. Merging the two lookups would change one of them.
    void colourTitlesAndPairs() {
        QCOMPARE(accountColorNames(), QStringList({"mata", "anil", "jambo", "mare", "ambar", "oliva"}));
        QStringList titles;
        for (const QString& n : accountColorNames())
            titles << accountColorTitle(n);
        QCOMPARE(titles, QStringList({"Mata", "Anil", "Jambo", "Maré", "Âmbar", "Oliva"}));
        QCOMPARE(accountColorTitle("roxo"), QString("Oliva"));
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(accountColorPair("mata"), (AccountColorPair{"#1C764E", "#4CC08A"}));
        QCOMPARE(accountColorPair("roxo"), accountColorPair("anil"));
        QCOMPARE(accountColorPair("anil"), (AccountColorPair{"#3C4FC8", "#8D9BFF"}));
    }

    // The result is lower-cased and freed of outer spaces and tabs. An address without a usable
    // domain gives an empty text, not an error.
    void addressDomains_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("domain");
        QTest::newRow("plain") << "ana@exemplo.com"
                               << "exemplo.com";
        QTest::newRow("spaces and capitals") << " \tAna@Exemplo.COM  "
                                             << "exemplo.com";
        // The domain lies between the first and the second at sign; what follows the second is
        // dropped.
        QTest::newRow("two at") << "a@b.com@c.org"
                                << "b.com";
        QTest::newRow("no at") << "exemplo.com"
                               << "";
        QTest::newRow("trailing at") << "ana@"
                                     << "";
        // Trimming covers spaces and tabs but not line breaks, so a general whitespace trim would
        // change this result.
        QTest::newRow("line break kept") << "ana@x.com\n"
                                         << "x.com\n";
    }
    void addressDomains() {
        QFETCH(QString, address);
        QTEST(addressDomain(address), "domain");
    }

    // The guess puts imap. and smtp. before the cleaned domain. Without a domain both hosts stay
    // empty, and that is what makes the result incomplete.
    void guessedServers_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("imap");
        QTest::addColumn<QString>("smtp");
        QTest::addColumn<bool>("complete");
        QTest::newRow("domain") << "  Ana@Exemplo.COM.br "
                                << "imap.exemplo.com.br"
                                << "smtp.exemplo.com.br" << true;
        QTest::newRow("no at") << "ana"
                               << ""
                               << "" << false;
        QTest::newRow("trailing at") << "ana@"
                                     << ""
                                     << "" << false;
    }
    void guessedServers() {
        QFETCH(QString, address);
        const MailServer s = guessServer(address);
        QTEST(s.imapHost, "imap");
        QTEST(s.smtpHost, "smtp");
        // Ports and security are filled in even when the hosts are empty, so these three checks
        // hold for every row.
        QCOMPARE(s.imapPort, 993);
        QCOMPARE(s.smtpPort, 465);
        QCOMPARE(s.smtpSecurity, QString("tls"));
        QTEST(isComplete(s), "complete");
    }

    // Complete means that both hosts contain a dot and both ports are above zero. One failing
    // field is enough to refuse the whole.
    void completeness_data() {
        QTest::addColumn<QString>("imapHost");
        QTest::addColumn<int>("imapPort");
        QTest::addColumn<QString>("smtpHost");
        QTest::addColumn<int>("smtpPort");
        QTest::addColumn<bool>("complete");
        QTest::newRow("whole") << "imap.x.com" << 993 << "smtp.x.com" << 465 << true;
        QTest::newRow("imap host without dot") << "localhost" << 993 << "smtp.x.com" << 465 << false;
        QTest::newRow("smtp host without dot") << "imap.x.com" << 993 << "smtp" << 465 << false;
        QTest::newRow("port 0") << "imap.x.com" << 0 << "smtp.x.com" << 465 << false;
        QTest::newRow("negative port") << "imap.x.com" << 993 << "smtp.x.com" << -1 << false;
        // Accepted because the address contains dots, while "localhost" above is refused for
        // having none. The ports need not be the usual ones.
        QTest::newRow("loopback") << "127.0.0.1" << 1143 << "127.0.0.1" << 1465 << true;
    }
    void completeness() {
        QFETCH(QString, imapHost);
        QFETCH(int, imapPort);
        QFETCH(QString, smtpHost);
        QFETCH(int, smtpPort);
        QTEST(isComplete(MailServer{imapHost, imapPort, smtpHost, smtpPort, "tls"}), "complete");
    }

    // The flag adds "pro" to both host prefixes and the region becomes the ending, which may have
    // two parts, as in com.au. Ports and security stay the same.
    void zohoServers() {
        QCOMPARE(zohoServer({false, "com"}), (MailServer{"imap.zoho.com", 993, "smtp.zoho.com", 465, "tls"}));
        QCOMPARE(zohoServer({true, "com.au"}),
                 (MailServer{"imappro.zoho.com.au", 993, "smtppro.zoho.com.au", 465, "tls"}));
        QCOMPARE(zohoRegions(), QStringList({"com", "eu", "in", "com.au", "jp"}));
    }

    // An address at the provider's own domains is personal and its ending gives the region.
    // Another domain counts as an organisation, and an unknown or missing ending falls back to
    // com.
    void zohoChoicesFromAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("pro");
        QTest::addColumn<QString>("region");
        QTest::newRow("personal in") << "ana@zoho.in" << false << "in";
        QTest::newRow("zohomail eu") << "ana@zohomail.eu" << false << "eu";
        // The ending of a foreign domain says nothing about the region: com.br is ignored and com
        // is used.
        QTest::newRow("organisation") << "ana@acme.com.br" << true << "com";
        QTest::newRow("empty") << "" << false << "com";
        QTest::newRow("unknown suffix") << "ana@zoho.xyz" << false << "com";
        QTest::newRow("capitals") << "Ana@ZohoMail.COM.AU" << false << "com.au";
    }
    void zohoChoicesFromAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, pro);
        QFETCH(QString, region);
        QCOMPARE(zohoChoice(address), (ZohoChoice{pro, region}));
    }

    // A round trip over 2 × 5 = 10 choices: the host built from a choice must lead back to that
    // choice. A region added to the list is covered without a new row.
    void zohoChoiceFromEveryPresetHost() {
        for (bool pro : {false, true})
            for (const QString& region : zohoRegions())
                QCOMPARE(zohoChoiceForHost(zohoServer({pro, region}).imapHost), (ZohoChoice{pro, region}));
    }

    // Hosts are matched exactly, and a stranger gives no choice at all. This differs from
    // zohoChoice(), where an unknown ending still yields com.
    void zohoChoiceFromOtherHosts_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("other region") << "imap.zoho.xyz";
        QTest::newRow("other provider") << "imap.gmail.com";
        QTest::newRow("capitals") << "IMAP.zoho.com";
        QTest::newRow("padded") << " imap.zoho.com";
        QTest::newRow("empty") << "";
    }
    void zohoChoiceFromOtherHosts() {
        QFETCH(QString, host);
        QCOMPARE(zohoChoiceForHost(host), std::nullopt);
    }
};

// Creates no application object, because main() in RulesMain.cpp has one before it calls this. The
// result is the number of failed tests, which main() adds to those of the other classes.
int runProviderTests(int argc, char** argv) {
    ProviderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ProviderTest.moc"
