// The rules of pictures of people and accounts, without a window: initials and tints, the address
// key, the photo options, brand domains, the avatar service's request and redirects, the colours,
// the provider labels and the completion search.

#include "model/photos/PhotoRules.h"

#include "model/accounts/AccountColors.h"
#include "model/session/Contacts.h"
#include "model/text/TextFold.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvella::app;

class PhotoRulesTest : public QObject {
    Q_OBJECT

private slots:
    void initials_data() {
        // With several words the initials come from the first and the last; a lone word gives its
        // first two characters, upper-cased. Hence "Ana Maria Silva" is AS and "maria" is MA.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("three words") << "Ana Maria Silva"
                                     << "AS";
        QTest::newRow("hyphen") << "ana-maria"
                                << "AM";
        QTest::newRow("one word") << "maria"
                                  << "MA";
        QTest::newRow("one letter") << "j"
                                    << "J";
        QTest::newRow("empty") << ""
                               << "?";
        // Space, hyphen, # and @ leave no word behind here, so the result falls back to "?" just
        // as for an empty name. Callers get something to draw in both cases.
        QTest::newRow("only separators") << "#@ - @#"
                                         << "?";
        QTest::newRow("leading at") << "@joana"
                                    << "JO";
        QTest::newRow("leading hash") << "#time"
                                      << "TI";
        // "da" counts as a word like the others, but it is neither first nor last, so it does not
        // show in the result.
        QTest::newRow("particle kept") << "joão da silva"
                                       << "JS";
        // An @ inside a word does not split it. If it did, this would be two words and give BC
        // instead of BI.
        QTest::newRow("address is one word") << "bia@cliente.example"
                                             << "BI";
        // A tab neither separates words nor gets stripped, so it takes the first of the two places
        // and the A the second. This pins the exact set of separators: widening it to all white
        // space would change the result to AN.
        QTest::newRow("tab is not trimmed") << "\tana"
                                            << "\tA";
        QTest::newRow("accented first letter") << "élio"
                                               << "ÉL";
        // A name whose charset could not be read begins with the replacement character; what
        // draws nothing shows nothing either. Neither is an initial.
        QTest::newRow("replacement first") << "\uFFFDrica Vaz"
                                           << "RV";
        // The first word has nothing left once its replacement characters are dropped, so it does
        // not count as a word. Vaz is then a lone word and gives two letters, not the single V it
        // would give as a last word.
        QTest::newRow("replacement alone") << "\uFFFD\uFFFD Vaz"
                                           << "VA";
        QTest::newRow("only replacements") << "\uFFFD \uFFFD"
                                           << "?";
        QTest::newRow("zero-width space first") << "\u200BAna \u2060Vaz"
                                                << "AV";
        QTest::newRow("Hangul filler first") << "\u3164Bia"
                                             << "BI";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(avatarInitials(name), initials);
    }

    void tints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint32>("hash");
        QTest::addColumn<int>("index");
        // The hash multiplies by 31 and adds the next character code: 65 * 961 + 110 * 31 + 97 =
        // 65972 for "Ana". The index is the remainder by six, here 2. The casts matter, because a
        // plain int would not match the quint32 column.
        QTest::newRow("Ana") << "Ana" << quint32(65972) << 2;
        QTest::newRow("empty") << "" << quint32(0) << 0;
        QTest::newRow("Bob") << "Bob" << quint32(66965) << 5;
        // Untrimmed and case-sensitive: " Ana" is another name.
        QTest::newRow("space first") << " Ana" << quint32(32u * 29791u + 65972u)
                                     << int((32u * 29791u + 65972u) % 6);
    }
    void tints() {
        QFETCH(QString, name);
        QFETCH(quint32, hash);
        QFETCH(int, index);
        QCOMPARE(avatarNameHash(name), hash);
        QCOMPARE(avatarColorIndex(name), index);
    }

    void avatarColorsAreTheNamedOnes() {
        // The order is part of the rule, since the index from the name's hash selects the entry.
        // Swapping two colours would leave the set the same but repaint the people whose names
        // fall on them.
        const auto& c = avatarColors();
        QCOMPARE(c[0], accountColor("jambo"));
        QCOMPARE(c[1], themeColor(ThemeColor::blue));
        QCOMPARE(c[2], themeColor(ThemeColor::amber));
        QCOMPARE(c[3], accountColor("mata"));
        QCOMPARE(c[4], themeColor(ThemeColor::violet));
        QCOMPARE(c[5], themeColor(ThemeColor::teal));
    }

    void accountColors_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint32>("deep");
        QTest::addColumn<quint32>("light");
        // The u suffix makes these literals unsigned, the type of the two quint32 columns.
        QTest::newRow("mata") << "mata" << 0x1C764Eu << 0x4CC08Au;
        QTest::newRow("jambo") << "jambo" << 0xB6336Bu << 0xF07BAEu;
        QTest::newRow("mare") << "mare" << 0x0D707Eu << 0x4FC3D2u;
        QTest::newRow("ambar") << "ambar" << 0x925700u << 0xF0A840u;
        QTest::newRow("oliva") << "oliva" << 0x556812u << 0xA9C24Au;
        QTest::newRow("anil") << "anil" << 0x3C4FC8u << 0x8D9BFFu;
        // Names are matched with their exact case. "Mata" is therefore unknown and gets the
        // colours of anil, the same fallback as the empty name, rather than those of mata.
        QTest::newRow("capitalised") << "Mata" << 0x3C4FC8u << 0x8D9BFFu;
        QTest::newRow("upper case") << "MATA" << 0x3C4FC8u << 0x8D9BFFu;
        QTest::newRow("empty") << "" << 0x3C4FC8u << 0x8D9BFFu;
    }
    void accountColors() {
        QFETCH(QString, name);
        QFETCH(quint32, deep);
        QFETCH(quint32, light);
        // The same two numbers are checked in three forms: as a pair, through resolved(), where
        // false gives the deep one and true the light one, and as hexadecimal text. The extra
        // parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(accountColor(name), (AdaptiveColor{deep, light}));
        QCOMPARE(accountColor(name).resolved(false), deep);
        QCOMPARE(accountColor(name).resolved(true), light);
        QCOMPARE(accountColorPair(name), (AccountColorPair{hexColor(deep), hexColor(light)}));
    }

    void themeColors() {
        QCOMPARE(themeColor(ThemeColor::attention), themeColor(ThemeColor::amber));
        // The fixed blue agrees with the ordinary one for false and has to differ for true. Both
        // halves are needed: with the first alone, two identical colours would pass.
        QCOMPARE(themeColor(ThemeColor::blueFixed).resolved(false),
                 themeColor(ThemeColor::blue).resolved(false));
        QVERIFY(themeColor(ThemeColor::blueFixed).resolved(true) !=
                themeColor(ThemeColor::blue).resolved(true));
        QCOMPARE(themeColor(ThemeColor::surfaceAlt), (AdaptiveColor{0xF6F7F9, 0x2B2D32}));
        // The leading zero has to survive, as the text form takes six digits, upper-cased, after
        // the #.
        QCOMPARE(hexColor(0x0D707E), QString("#0D707E"));
    }

    void addressKeys_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key"); // "<none>" for no key
        QTest::newRow("trimmed, lower-cased") << "  Ana.Souza@Exemplo.COM \n"
                                              << "ana.souza@exemplo.com";
        // Trimming covers Unicode white space too, here U+2028 in front and U+0085 behind, and not
        // just blanks and line ends.
        QTest::newRow("line separator around") << "\u2028bia@x.org\u0085"
                                               << "bia@x.org";
        QTest::newRow("nothing before at") << "@exemplo.com"
                                           << "<none>";
        QTest::newRow("nothing after at") << "ana@"
                                          << "<none>";
        QTest::newRow("two at signs") << "ana@b@c.com"
                                      << "<none>";
        QTest::newRow("no at sign") << "exemplo.com"
                                    << "<none>";
        // White space is removed at the ends alone. Inside the address it makes the whole address
        // unusable, so no key is made up by closing the gap.
        QTest::newRow("space inside") << "ana souza@exemplo.com"
                                      << "<none>";
        QTest::newRow("tab inside") << "ana\t@exemplo.com"
                                    << "<none>";
        QTest::newRow("control character") << QString("ana\u0001@exemplo.com") << "<none>";
        // U+200B draws nothing, so this address looks the same as one without it. Refusing it
        // keeps two addresses that look alike from having different keys.
        QTest::newRow("format character") << QString("ana\u200B@exemplo.com") << "<none>";
        QTest::newRow("empty") << ""
                               << "<none>";
    }
    void addressKeys() {
        QFETCH(QString, address);
        QFETCH(QString, key);
        const auto got = normalizedPhotoAddress(address);
        QCOMPARE(got.value_or("<none>"), key);
    }

    void noTextNoKey() { QVERIFY(!normalizedPhotoAddress(std::nullopt)); }

    void photoOptions_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QList<bool>>("accounts");
        QTest::addColumn<QList<bool>>("senders");
        // The four flags stand in the order contacts, ownCard, gravatar, brands, in both lists.
        // With nothing stored, accounts have all four on, while senders have just contacts and
        // brands.
        QTest::newRow("nothing stored")
            << QVariantMap{} << QList<bool>{true, true, true, true} << QList<bool>{true, false, false, true};
        // The automatic switch overrides the rest for accounts: contacts and brands are stored as
        // true and still come out false. Senders do not depend on it and keep their defaults.
        QTest::newRow("automatic off")
            << QVariantMap{{"photos.accounts.automatic", false},
                           {"photos.contacts", true},
                           {"photos.brands", true}}
            << QList<bool>{false, false, false, false} << QList<bool>{true, false, false, true};
        QTest::newRow("sender gravatar on")
            << QVariantMap{{"photos.senders.gravatar", true}} << QList<bool>{true, true, true, true}
            << QList<bool>{true, false, true, true};
        // A stored value that is not a boolean is ignored instead of converted, so "no" does not
        // turn brands off and the default of true stands.
        QTest::newRow("a text counts as the default")
            << QVariantMap{{"photos.brands", "no"}, {"photos.accounts.automatic", "sim"}}
            << QList<bool>{true, true, true, true} << QList<bool>{true, false, false, true};
        // The contacts and brands keys act on accounts and senders alike, whereas gravatar has a
        // key for each. No key here touches ownCard, which stays on for accounts.
        QTest::newRow("contacts and brands off")
            << QVariantMap{{"photos.contacts", false},
                           {"photos.brands", false},
                           {"photos.accounts.gravatar", false}}
            << QList<bool>{false, true, false, false} << QList<bool>{false, false, false, false};
    }
    void photoOptions() {
        QFETCH(QVariantMap, stored);
        QFETCH(QList<bool>, accounts);
        QFETCH(QList<bool>, senders);
        // Each row gets a settings file of its own, so values stored by one row cannot reach the
        // next. The directory is declared before the settings, so it is destroyed after them and
        // the file's folder outlives its user.
        QTemporaryDir dir;
        UserDefaults defaults(dir.path() + "/settings.ini");
        for (auto it = stored.begin(); it != stored.end(); ++it)
            defaults.setValue(it.key(), it.value());
        const PhotoOptions a = PhotoOptions::accounts(&defaults);
        const PhotoOptions s = PhotoOptions::senders(&defaults);
        QCOMPARE((QList<bool>{a.contacts, a.ownCard, a.gravatar, a.brands}), accounts);
        QCOMPARE((QList<bool>{s.contacts, s.ownCard, s.gravatar, s.brands}), senders);
    }

    void brandDomains_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("domain"); // "<none>" for none
        QTest::newRow("mail subdomain") << "ana@mail.empresa.com"
                                        << "empresa.com";
        // "com" before a country code is a generic second level, so three labels are kept; com.br
        // alone would lump unrelated firms together. In the next row "sp" is not treated as
        // generic, and the usual two labels remain.
        QTest::newRow("generic second level under a country") << "ana@loja.empresa.com.br"
                                                              << "empresa.com.br";
        QTest::newRow("other second level under a country") << "ana@mail.empresa.sp.br"
                                                            << "sp.br";
        QTest::newRow("two labels under a country") << "ana@empresa.br"
                                                    << "empresa.br";
        QTest::newRow("no dot") << "ana@localhost"
                                << "<none>";
        // The domain is what follows the last @. The address key is stricter and refuses an
        // address with two of them.
        QTest::newRow("several at signs") << "a@b@sub.firma.de"
                                          << "firma.de";
        QTest::newRow("no at sign is a domain") << "www.firma.de"
                                                << "firma.de";
        // Empty labels are dropped, and the single label that is left is accepted because the text
        // did contain a dot. "localhost" has one label too but no dot, and gives none.
        QTest::newRow("leading dot") << "ana@.com"
                                     << "com";
        QTest::newRow("trailing dot") << "ana@firma."
                                      << "firma";
        QTest::newRow("empty labels dropped") << "ana@mail..firma.de"
                                              << "firma.de";
        QTest::newRow("upper case") << "Ana@Mail.EMPRESA.Com"
                                    << "empresa.com";
        QTest::newRow("webmail") << "ana@gmail.com"
                                 << "<none>";
        QTest::newRow("webmail under a country") << "ana@yahoo.com.br"
                                                 << "<none>";
        QTest::newRow("IPv4 literal") << "ana@192.168.1.10"
                                      << "<none>";
        QTest::newRow("bracketed literal") << "ana@[192.168.1.10]"
                                           << "<none>";
        // A sender's domain that would make a request to a machine of its choosing, or carry a
        // port, a path or a query into the icon's address.
        const char* const machines[][2] = {
            {"octal with a port", "promo@0177.1:8443"},
            {"hexadecimal top label with a port", "promo@127.0x1:8443"},
            {"hexadecimal first label with a port", "promo@0x7f.1:8443"},
            {"hexadecimal top label", "promo@127.0x1"},
            {"hexadecimal top label in capitals", "promo@10.0XA"},
            {"port on a name", "promo@loja.example:8443"},
            {"path", "promo@loja.example/x"},
            {"query", "promo@loja.example?a=b"},
            {"fragment", "promo@loja.example#a"},
            {"IPv6 literal", "promo@[::1]"},
            {"underscore", "promo@lo_ja.example"},
            {"space", "promo@loja .example"},
            {"percent escape", "promo@loja%2eexample.com"},
            {"ideographic full stop", "promo@loja\u3002example.com"},
            {"label of 64", "promo@aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com"},
        };
        for (const auto& [name, address] : machines)
            QTest::newRow(name) << QString(address) << "<none>";
        QTest::newRow("hyphen and digits") << "ana@mail.3-m.com"
                                           << "3-m.com";
        // Letters outside ASCII are kept as they are and not turned into the xn-- form, so a test
        // for permitted characters must go by letters and digits in the Unicode sense.
        QTest::newRow("international name") << "ana@loja.açaí.com.br"
                                            << "açaí.com.br";
        // DNS allows a label 63 characters at most. This row and the one with 64 above hold the
        // limit from both sides.
        QTest::newRow("label of 63")
            << "ana@aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com"
            << "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com";
        QTest::newRow("empty") << ""
                               << "<none>";
        QTest::newRow("only at") << "@"
                                 << "<none>";
    }
    void brandDomains() {
        QFETCH(QString, address);
        QFETCH(QString, domain);
        QCOMPARE(brandDomain(address).value_or("<none>"), domain);
    }

    void webmailInTheSetByFullDomainOnly() {
        // The reduced domain is not in the set, the full one is: still no brand.
        const QSet<QString> set{"correio.firma.de"};
        // A set passed in is compared with the whole domain as well as the reduced one. Reducing
        // first and looking up firma.de alone would miss this entry, and the next check shows that
        // the entry does not spread to other hosts of the same firm.
        QVERIFY(!brandDomain("ana@correio.firma.de", set));
        QCOMPARE(brandDomain("ana@loja.firma.de", set).value_or(""), QString("firma.de"));
        // The size is pinned so that a domain added or lost by accident shows up. A deliberate
        // change to the list has to change this number too.
        QCOMPARE(defaultWebmailDomains().size(), 26);
    }

    void hashes() {
        const QString h = sha256Hex("ana@exemplo.com");
        QCOMPARE(h.size(), 64);
        // The digest is 32 bytes, written as 64 digits in lower case. The case matters because
        // this text goes into the avatar address as it stands.
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(h).hasMatch());
        QCOMPARE(sha256Hex(""), QString("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    }

    void avatarRequests_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url"); // "<none>" for no request
        const QString base = "https://avatares.exemplo/avatar/";
        // The expected hash is taken from the trimmed, lower-cased address. The row with spaces
        // and capitals must arrive at the same request, so the address has to be normalised before
        // it is hashed. An address without a key gives no request at all.
        const QString hash = sha256Hex("ana@exemplo.com");
        const QString url = base + hash + "?s=128&d=404&r=g";
        QTest::newRow("plain") << "ana@exemplo.com" << base << url;
        QTest::newRow("spaces and capitals") << "  ANA@Exemplo.com " << base << url;
        QTest::newRow("two at signs") << "a@b@c" << base << "<none>";
        QTest::newRow("nothing before at") << "@exemplo.com" << base << "<none>";
        QTest::newRow("space inside") << "a na@exemplo.com" << base << "<none>";
        QTest::newRow("control character") << QString("ana\u0007@exemplo.com") << base << "<none>";
        // The base has to be https. With http, or with no base set, there is no request, rather
        // than one sent in the clear.
        QTest::newRow("http base") << "ana@exemplo.com"
                                   << "http://avatares.exemplo/avatar/"
                                   << "<none>";
        QTest::newRow("no base") << "ana@exemplo.com"
                                 << ""
                                 << "<none>";
    }
    void avatarRequests() {
        QFETCH(QString, address);
        QFETCH(QString, base);
        QFETCH(QString, url);
        const auto got = avatarUrl(address, base);
        QCOMPARE(got ? got->toString(QUrl::FullyEncoded) : QString("<none>"), url);
    }

    void avatarRedirects_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("same host") << "https://avatares.exemplo/avatar/x" << true;
        // Subdomains of the service's host are accepted and case is ignored. The match needs the
        // dot in front: "maisavatares.exemplo" also ends in the host's text, yet it is a different
        // domain.
        QTest::newRow("subdomain, capitals") << "https://CDN.Avatares.exemplo/x" << true;
        // 443 is the default port of https, so writing it out changes nothing. Another port is
        // refused even on the right host.
        QTest::newRow("port 443") << "https://avatares.exemplo:443/x" << true;
        QTest::newRow("another host") << "https://outro.exemplo/x" << false;
        QTest::newRow("suffix without dot") << "https://maisavatares.exemplo/x" << false;
        QTest::newRow("http") << "http://avatares.exemplo/x" << false;
        QTest::newRow("user") << "https://ana@avatares.exemplo/x" << false;
        // The user name is empty here and just the password is set, so looking at the user name
        // alone would not catch it.
        QTest::newRow("password") << "https://:segredo@avatares.exemplo/x" << false;
        QTest::newRow("port 8443") << "https://avatares.exemplo:8443/x" << false;
        QTest::newRow("no host") << "https:///x" << false;
    }
    void avatarRedirects() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedAvatarRedirect(QUrl(url), "avatares.exemplo"), allowed);
    }

    void noUrlNoRedirect() { QVERIFY(!isAllowedAvatarRedirect(std::nullopt, "avatares.exemplo")); }

    void providerLabels_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("label");
        QTest::newRow("gmail_password") << "gmail_password"
                                        << "Gmail";
        QTest::newRow("gmail") << "gmail"
                               << "Gmail";
        QTest::newRow("outlook") << "outlook"
                                 << "Outlook";
        QTest::newRow("icloud") << "icloud"
                                << "iCloud Mail";
        QTest::newRow("yahoo") << "yahoo"
                               << "Yahoo Mail";
        QTest::newRow("fastmail") << "fastmail"
                                  << "Fastmail";
        QTest::newRow("zoho") << "zoho"
                              << "Zoho Mail";
        QTest::newRow("imap") << "imap"
                              << "Outro e-mail";
        // A provider without a label of its own gets the same text as "imap", so the result is
        // never empty for these inputs.
        QTest::newRow("unknown") << "aol"
                                 << "Outro e-mail";
    }
    void providerLabels() {
        QFETCH(QString, provider);
        QFETCH(QString, label);
        QCOMPARE(providerLabel(provider), label);
    }

    void hoverHelp() {
        QCOMPARE(accountAvatarHelp("Pessoal", "icloud", "ana@icloud.com"),
                 QString("Pessoal · iCloud Mail\nana@icloud.com"));
    }
};

// The completion search of recipient fields and the contact list's decoding.
class ContactSearchTest : public QObject {
    Q_OBJECT

    static std::vector<Contact> people() {
        // The order of this list is part of the expected results, because contacts of equal rank
        // come out in it. The entry with no name can be found by its address alone, and the one
        // with an accented address serves the last search row.
        return {{"Zeca Fontes", "zeca@fontes.example"},  {"Fábio Conceição", "fabio@obra.example"},
                {"Concha Lima", "concha@praia.example"}, {"Ana Souza", "ana.souza+loja@exemplo.com"},
                {"", "conceicao.r@correio.example"},     {"João Ânimo", "joão@acentos.example"},
                {"Onofre Dias", "onofre@dias.example"}};
    }
    static QStringList addresses(const std::vector<Contact>& list) {
        QStringList out;
        for (const Contact& c : list)
            out << c.address;
        return out;
    }

private slots:
    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("excluding");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("only spaces") << "   " << QStringList{} << QStringList{};
        // In both contacts a piece begins with the query, one in the name and one in the address.
        // They rank equally, so list order decides.
        QTest::newRow("no accents typed matches accents; prefix first")
            << "concei" << QStringList{} << QStringList{"fabio@obra.example", "conceicao.r@correio.example"};
        QTest::newRow("inside a piece ranks 1, list order within a rank")
            << "onc" << QStringList{}
            << QStringList{"fabio@obra.example", "concha@praia.example", "conceicao.r@correio.example"};
        // Onofre is next to last in the list but comes first, as "on" begins a piece of the name.
        // In Fontes, Conceição and Concha it lies inside a piece, so those follow in list order.
        QTest::newRow("prefix beats list order")
            << "on" << QStringList{}
            << QStringList{"onofre@dias.example", "zeca@fontes.example", "fabio@obra.example",
                           "concha@praia.example", "conceicao.r@correio.example"};
        QTest::newRow("already in the field, any case")
            << "con" << QStringList{"CONCHA@Praia.example"}
            << QStringList{"fabio@obra.example", "conceicao.r@correio.example"};
        QTest::newRow("every word must match")
            << "ana loja" << QStringList{} << QStringList{"ana.souza+loja@exemplo.com"};
        QTest::newRow("address piece after plus")
            << "loja" << QStringList{} << QStringList{"ana.souza+loja@exemplo.com"};
        QTest::newRow("upper case query") << "ZECA" << QStringList{} << QStringList{"zeca@fontes.example"};
        // The query is folded to "joao@" while the address keeps its ã, so they do not meet. The
        // name is folded, but it holds no @ and cannot match either.
        QTest::newRow("accented address not matched by accented query")
            << "joão@" << QStringList{} << QStringList{};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, excluding);
        QFETCH(QStringList, found);
        // The limit of 8 exceeds the seven contacts, so nothing is cut off here and a missing
        // address means that it did not match.
        QCOMPARE(addresses(searchContacts(people(), query, excluding, 8)), found);
    }

    void theSearchFoldsLikeTheTextFold() {
        // The range runs from U+0001 to U+024F, the end of Latin Extended-B. Each character is
        // tried alone and again between others, since a folding that treats plain text separately
        // could agree on one and differ on the other.
        for (char16_t u = 1; u < 0x250; ++u) {
            const QString one(QChar{u});
            QCOMPARE(foldedForSearch(one), foldText(one));
            QCOMPARE(foldedForSearch("Ab" + one + "Ç"), foldText("Ab" + one + "Ç"));
        }
        // These add what single characters cannot show: accents written as separate combining
        // marks, a letter that may fold to two, and a Greek letter beyond the range above.
        for (const QString& t : {QString("Conceição"), QString("Straße"), QString("ÅNGSTRÖM"),
                                 QString("Ǆemal"), QString("Conceic\u0327a\u0303o"), QString("Ωmega")})
            QCOMPARE(foldedForSearch(t), foldText(t));
    }

    void limitAndTheFirst200() {
        std::vector<Contact> many;
        for (int i = 0; i < 250; ++i)
            many.push_back({QString("Pessoa %1").arg(i), QString("xpessoa%1@exemplo.com").arg(i)});
        // A prefix match beyond the 200th matching contact is never ranked.
        many.push_back({"Pessoa Final", "pessoa@final.example"});
        const auto found = searchContacts(many, "pessoa", {}, 8);
        QCOMPARE(int(found.size()), 8);
        QCOMPARE(found.front().address, QString("xpessoa0@exemplo.com"));
        // The large limit is what makes this check count. With 8 the last contact would be cut off
        // anyway, as it ranks no higher than the 250 before it.
        QVERIFY(!addresses(searchContacts(many, "pessoa", {}, 1000)).contains("pessoa@final.example"));
    }

    void decoding_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count"); // -1: does not decode
        // A JSON null is an empty list and not a failure, which is why the count is 0 here and -1
        // for text that cannot be decoded.
        QTest::newRow("null") << QByteArray("null") << 0;
        QTest::newRow("empty list") << QByteArray("[]") << 0;
        QTest::newRow("two") << QByteArray(
                                    R"([{"name":"A","address":"a@x.y"},{"name":"","address":"b@x.y"}])")
                             << 2;
        // One contact without an address makes the whole list fail; it is not skipped. An empty
        // name, as in the row above, is accepted.
        QTest::newRow("missing address") << QByteArray(R"([{"name":"A"}])") << -1;
        QTest::newRow("an object") << QByteArray(R"({"name":"A","address":"a@x.y"})") << -1;
        QTest::newRow("not json") << QByteArray("oops") << -1;
    }
    void decoding() {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        const auto got = decodeContacts(json);
        QCOMPARE(got ? int(got->size()) : -1, count);
    }

    void wireExample() {
        QFile f(CORVELLA_WIRE_EXAMPLES "/contact.json");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject examples = QJsonDocument::fromJson(f.readAll()).object();
        // Text that does not parse gives an empty object, and the loop below would then pass
        // without having compared anything.
        QVERIFY(!examples.isEmpty());
        for (auto it = examples.begin(); it != examples.end(); ++it) {
            // The decoder takes a list, so each example is wrapped in brackets to make a list of
            // one. The size is checked before front() is used, and the example's key is the
            // message if that fails.
            const QByteArray one =
                "[" + QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact) + "]";
            const auto decoded = decodeContacts(one);
            QVERIFY2(decoded && decoded->size() == 1, qPrintable(it.key()));
            QCOMPARE(decoded->front().name, it.value().toObject()["name"].toString());
            QCOMPARE(decoded->front().address, it.value().toObject()["address"].toString());
        }
        QCOMPARE(decodeContacts(R"([{"name":"Bia Lima","address":"bia@cliente.example"}])")->front(),
                 (Contact{"Bia Lima", "bia@cliente.example"}));
    }
};

int runPhotoRulesTests(int argc, char** argv) {
    int status = 0;
    {
        PhotoRulesTest t;
        // qExec returns zero when nothing failed. Joining with |= lets the second class run even
        // after failures in the first and keeps the status nonzero if either failed, but the
        // number is no count: 1 and 3 failures give 3.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        ContactSearchTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "PhotoRulesTest.moc"
