// The choices of the connect sheet, its forms, its bar and the form parts, as tables without a window.

#include "accounts/ConnectRules.h"

#include <QJsonDocument>
#include <QtTest>

using namespace corvella::app;

namespace {

MailAccount account(const QString& id, const QString& provider, const QString& name = "Conta",
                    const QString& color = "anil") {
    MailAccount a;
    a.id = id;
    a.provider = provider;
    a.name = name;
    a.address = id + "@exemplo.com";
    a.color = color;
    return a;
}

// Sets just the accounts and the phase; the other fields keep Snapshot's defaults. With no phase
// argument the snapshot exists but has no phase, which is a different case from having no
// snapshot.
Snapshot snapshotWith(std::vector<MailAccount> accounts, std::optional<QString> phase = {}) {
    Snapshot s;
    s.accounts = std::move(accounts);
    s.phase = phase;
    return s;
}

// Turns an absent provider into a printable word, so a string column can expect "no provider" and
// a failed comparison shows readable text.
QString raw(std::optional<Provider> p) {
    return p ? p->rawValue() : QStringLiteral("<chooser>");
}

// QJsonObject keeps its keys sorted, so the expected strings must list keys alphabetically, in
// nested objects too, whatever order the code under test inserted them in.
QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// Checks the connect rules by value. Where a slot has a twin ending in _data, Qt Test runs the
// twin first to build the table, then calls the slot once per row. QFETCH and QTEST find columns
// by name at run time, so a renamed column must change in both places, with the same type. The
// class has no fields, so rows and slots share no state.
class ConnectRulesTest : public QObject {
    Q_OBJECT

private slots:
    // ---- the sheet ----

    void targetsCompareByCaseAndPayload() {
        QCOMPARE(ConnectTarget::forReconnect("a1"), ConnectTarget::forReconnect("a1"));
        QCOMPARE(ConnectTarget::forReconnect("a1").id(), QString("reconnect:a1"));
        QVERIFY(ConnectTarget::forReconnect("a1") != ConnectTarget::forReconnect("a2"));
        // Gmail by browser and Gmail by app password are separate providers, so their targets must
        // differ.
        QVERIFY(ConnectTarget::forProvider(Provider::gmail) !=
                ConnectTarget::forProvider(Provider::gmailPassword));
        QCOMPARE(ConnectTarget::forProvider(Provider::gmailPassword).id(), QString("gmail_password"));
        QCOMPARE(ConnectTarget::choosing().id(), QString("choose"));
        // Equal targets must hash alike, or a lookup in a hash container would miss them.
        QCOMPARE(qHash(ConnectTarget::forReconnect("a1")), qHash(ConnectTarget::forReconnect("a1")));
        // Covers the three id shapes: the fixed word, the prefixed account id and a bare provider
        // raw value. Each must survive the trip from text to target and back.
        for (const QString& id : {QString("choose"), QString("reconnect:x"), QString("zoho")})
            QCOMPARE(ConnectTarget::fromId(id)->id(), id);
        // Parsing is case-sensitive: "zoho" is accepted above, while "Zoho" gives no target.
        QVERIFY(!ConnectTarget::fromId("Zoho"));
    }

    void choiceOnAppearing_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("storedProvider"); // empty: no account found
        QTest::addColumn<QString>("chosen");
        QTest::newRow("provider") << "outlook"
                                  << ""
                                  << "outlook";
        QTest::newRow("reconnect found") << "reconnect:a1"
                                         << "gmail"
                                         << "gmail";
        // A stored provider that isn't recognised falls back to the generic IMAP form, so the
        // account can still be reconnected.
        QTest::newRow("reconnect unknown provider") << "reconnect:a1"
                                                    << "exchange"
                                                    << "imap";
        // With no stored account there is no provider to reconnect with, so the sheet shows the
        // chooser.
        QTest::newRow("reconnect missing") << "reconnect:a1"
                                           << ""
                                           << "<chooser>";
        QTest::newRow("choose") << "choose"
                                << ""
                                << "<chooser>";
    }
    void choiceOnAppearing() {
        QFETCH(QString, target);
        QFETCH(QString, storedProvider);
        // The account is handed over as already looked up, so a missing one is modelled by an
        // empty optional and not by an id that fails to match.
        std::optional<MailAccount> found;
        if (!storedProvider.isEmpty())
            found = account("a1", storedProvider);
        // The target is dereferenced at once, so the ids in the table must be ones that fromId
        // accepts.
        QTEST(raw(chooseFromTarget(*ConnectTarget::fromId(target), found)), "chosen");
    }

    void heightPerChoice_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("height"); // 0: the content's own
        // An empty raw value matches no provider, and that absence is what selects the chooser.
        QTest::newRow("chooser") << "" << 0;
        QTest::newRow("gmailPassword") << "gmail_password" << 700;
        QTest::newRow("gmail") << "gmail" << 460;
        QTest::newRow("outlook") << "outlook" << 460;
        QTest::newRow("icloud") << "icloud" << 580;
        QTest::newRow("yahoo") << "yahoo" << 580;
        QTest::newRow("fastmail") << "fastmail" << 580;
        // Zoho and IMAP share the taller size; they are also the two providers whose requests
        // carry a server block in requestAsJson.
        QTest::newRow("zoho") << "zoho" << 680;
        QTest::newRow("imap") << "imap" << 680;
    }
    void heightPerChoice() {
        QFETCH(QString, chosen);
        // A choice without a fixed height is folded into 0 to fit the int column, so 0 can't also
        // be used as a real height here.
        QTEST(sheetHeight(Provider::fromRawValue(chosen)).value_or(0), "height");
    }

    void metricsChoiceNeedsEveryCondition_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("connectedBefore");
        QTest::addColumn<int>("snapshot"); // -1 none, else its account count
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("shows");
        // The baseline where the choice is shown. The reconnect, connected before, account exists
        // and no metrics rows each change one value from it, so a failure points at one condition.
        QTest::newRow("first form") << "imap"
                                    << "imap" << false << -1 << true << true;
        // An empty snapshot counts like no snapshot, and a provider picked after starting at the
        // chooser counts like one targeted directly.
        QTest::newRow("empty snapshot") << "choose"
                                        << "zoho" << false << 0 << true << true;
        QTest::newRow("reconnect") << "reconnect:a1"
                                   << "imap" << false << -1 << true << false;
        QTest::newRow("chooser") << "choose"
                                 << "" << false << -1 << true << false;
        QTest::newRow("connected before") << "imap"
                                          << "imap" << true << -1 << true << false;
        QTest::newRow("an account exists") << "imap"
                                           << "imap" << false << 1 << true << false;
        QTest::newRow("no metrics") << "imap"
                                    << "imap" << false << -1 << false << false;
    }
    void metricsChoiceNeedsEveryCondition() {
        QFETCH(QString, target);
        QFETCH(QString, chosen);
        QFETCH(bool, connectedBefore);
        QFETCH(int, snapshot);
        QFETCH(bool, available);
        std::optional<Snapshot> s;
        // A count of -1 leaves the optional empty, while 0 makes a snapshot that is present with
        // no accounts. Both must be told apart from 1, which hides the choice.
        if (snapshot >= 0)
            s = snapshotWith(snapshot ? std::vector{account("a1", "imap")} : std::vector<MailAccount>{});
        QTEST(showsMetricsChoice(*ConnectTarget::fromId(target), Provider::fromRawValue(chosen),
                                 connectedBefore, s, available),
              "shows");
    }

    // ---- the password form ----

    void canSubmitInOrder_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("imapHost"); // empty: the guess
        QTest::addColumn<bool>("can");
        QTest::newRow("ready") << "icloud" << false << "ana@icloud.com"
                               << "x"
                               << "" << true;
        QTest::newRow("busy") << "icloud" << true << "ana@icloud.com"
                              << "x"
                              << "" << false;
        QTest::newRow("no at") << "icloud" << false << "ana"
                               << "x"
                               << "" << false;
        // A password of only spaces and tabs counts as missing, although a real password is sent
        // with its outer spaces kept, as requestAsJson shows.
        QTest::newRow("blank password") << "icloud" << false << "ana@icloud.com"
                                        << " \t "
                                        << "" << false;
        QTest::newRow("imap guessed") << "imap" << false << "ana@exemplo.com"
                                      << "x"
                                      << "" << true;
        // "ana@" contains an at sign but has no domain after it, so no server host can be guessed
        // and the form stays blocked.
        QTest::newRow("imap trailing at") << "imap" << false << "ana@"
                                          << "x"
                                          << "" << false;
        // The same incomplete address passes once servers are typed, because nothing has to be
        // guessed from its domain.
        QTest::newRow("imap typed hosts") << "imap" << false << "ana@"
                                          << "x"
                                          << "imap.b.c" << true;
        // Yahoo accepts "ana@" with no servers given, so the server condition doesn't apply to it;
        // compare the IMAP row with the same address.
        QTest::newRow("yahoo ignores servers") << "yahoo" << false << "ana@"
                                               << "x"
                                               << "" << true;
    }
    void canSubmitInOrder() {
        QFETCH(QString, provider);
        QFETCH(bool, busy);
        QFETCH(QString, imapHost);
        PasswordForm f;
        f.provider = *Provider::fromRawValue(provider);
        QFETCH(QString, address);
        QFETCH(QString, password);
        f.address = address;
        f.password = password;
        // Left unset when the column is empty, so the form has to work from its guess. Setting a
        // server with empty hosts would test a different case.
        if (!imapHost.isEmpty())
            f.server = MailServer{imapHost, 993, "smtp.b.c", 465, "tls"};
        QTEST(f.canSubmit(busy), "can");
    }

    void requestAsJson_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("reconnect");
        QTest::addColumn<QString>("expected");
        // The label loses its outer whitespace and the password keeps its own. The username is
        // typed but absent from the result, since iCloud requests carry neither a username nor a
        // server.
        QTest::newRow("icloud trimmed, password as typed")
            << "icloud"
            << "\t Pessoal "
            << "ignored" << false
            << "{\"address\":\"ana@exemplo.com\",\"color\":\"jambo\",\"label\":\"Pessoal\",\"password\":\" "
               "s3cret \\\"q\\\" \",\"provider\":\"icloud\"}";
        // The label is blank and the account list already holds a Fastmail account named
        // "fastmail", so the suggested name becomes "Fastmail 2".
        QTest::newRow("blank label takes the suggestion")
            << "fastmail"
            << "  "
            << "" << false
            << "{\"address\":\"ana@exemplo.com\",\"color\":\"jambo\",\"label\":\"Fastmail "
               "2\",\"password\":\" s3cret \\\"q\\\" \",\"provider\":\"fastmail\"}";
        // Both the label and the hosts come from the address: exemplo.com gives "Exemplo",
        // imap.exemplo.com and smtp.exemplo.com. The username is trimmed to "alice".
        QTest::newRow("imap with user and server")
            << "imap"
            << ""
            << " alice\t" << false
            << "{\"address\":\"ana@exemplo.com\",\"color\":\"jambo\",\"label\":\"Exemplo\",\"password\":\" "
               "s3cret \\\"q\\\" \",\"provider\":\"imap\","
               "\"server\":{\"imapHost\":\"imap.exemplo.com\",\"imapPort\":993,\"smtpHost\":\"smtp.exemplo."
               "com\",\"smtpPort\":465,\"smtpSecurity\":\"tls\"},\"username\":\"alice\"}";
        // A blank username drops the key altogether and isn't sent as an empty string.
        QTest::newRow("imap blank user left out")
            << "imap"
            << "Casa"
            << "  " << false
            << "{\"address\":\"ana@exemplo.com\",\"color\":\"jambo\",\"label\":\"Casa\",\"password\":\" "
               "s3cret \\\"q\\\" \",\"provider\":\"imap\","
               "\"server\":{\"imapHost\":\"imap.exemplo.com\",\"imapPort\":993,\"smtpHost\":\"smtp.exemplo."
               "com\",\"smtpPort\":465,\"smtpSecurity\":\"tls\"}}";
        // The hosts are Zoho's own although the address is at exemplo.com, so the preset wins over
        // the guess made from the domain.
        QTest::newRow("zoho preset server")
            << "zoho"
            << "Z"
            << "" << false
            << "{\"address\":\"ana@exemplo.com\",\"color\":\"jambo\",\"label\":\"Z\",\"password\":\" s3cret "
               "\\\"q\\\" \",\"provider\":\"zoho\","
               "\"server\":{\"imapHost\":\"imappro.zoho.com\",\"imapPort\":993,\"smtpHost\":\"smtppro.zoho."
               "com\",\"smtpPort\":465,\"smtpSecurity\":\"tls\"}}";
        // The blank label takes the stored account's name, and its id goes out as
        // expectedAccountId. The color is still the form's "jambo", not the stored account's
        // "anil".
        QTest::newRow("reconnect expects the account")
            << "yahoo"
            << ""
            << "" << true
            << "{\"address\":\"ana@exemplo.com\",\"color\":\"jambo\",\"expectedAccountId\":\"y1\",\"label\":"
               "\"Yahoo antigo\",\"password\":\" s3cret \\\"q\\\" \",\"provider\":\"yahoo\"}";
    }
    void requestAsJson() {
        QFETCH(QString, provider);
        QFETCH(QString, label);
        QFETCH(QString, username);
        QFETCH(bool, reconnect);
        PasswordForm f;
        f.provider = *Provider::fromRawValue(provider);
        f.label = label;
        f.color = "jambo";
        // Padded on purpose: every row expects the address trimmed and the password below
        // unchanged, with its quotes escaped in the JSON.
        f.address = " ana@exemplo.com\t";
        f.password = " s3cret \"q\" ";
        f.username = username;
        if (reconnect)
            f.existing = account("y1", "yahoo", "Yahoo antigo");
        const std::vector<MailAccount> accounts = {account("f1", "fastmail", "fastmail")};
        QTEST(compact(f.request(accounts).toJson()), "expected");
    }

    void prefillFromTheStoredAccount() {
        MailAccount stored = account("z1", "zoho", "Trabalho", "mare");
        // The last value is the server's username, set equal to the address so that prefill leaves
        // the username field empty.
        stored.server = MailServerInfo{"imappro.zoho.eu", 993, "smtppro.zoho.eu", 465, "tls", stored.address};
        PasswordForm f;
        f.provider = Provider::zoho;
        f.existing = stored;
        f.prefill({stored});
        QCOMPARE(f.label, QString("Trabalho"));
        QCOMPARE(f.color, QString("mare"));
        QCOMPARE(f.address, stored.address);
        QCOMPARE(f.username, QString()); // the same as the address: the placeholder shows it
        QCOMPARE(f.server, (MailServer{"imappro.zoho.eu", 993, "smtppro.zoho.eu", 465, "tls"}));
        // The Zoho choice is worked out from the stored hosts; the "eu" region matches their
        // .zoho.eu ending.
        QCOMPARE(f.zoho, (ZohoChoice{true, "eu"}));

        // A login that differs from the address has to be shown, so this time prefill copies it
        // into the field.
        stored.server->username = "ana.login";
        // The IMAP host is no longer one of Zoho's, and this form also keeps its default provider,
        // so no Zoho choice is expected.
        stored.server->imapHost = "mail.exemplo.com";
        PasswordForm g;
        g.existing = stored;
        g.prefill({stored});
        QCOMPARE(g.username, QString("ana.login"));
        QCOMPARE(g.zoho, std::nullopt);

        PasswordForm fresh;
        // With no existing account, prefill picks a color that neither listed account uses: "mata"
        // and "anil" are taken and "jambo" comes out. Label and server stay unset, leaving them to
        // the suggestion and the guess.
        fresh.prefill({account("a", "imap", "A", "mata"), account("b", "imap", "B", "anil")});
        QCOMPARE(fresh.color, QString("jambo"));
        QCOMPARE(fresh.label, QString());
        QCOMPARE(fresh.server, std::nullopt);
    }

    void passwordWaitingTexts_data() {
        QTest::addColumn<QString>("phase"); // "-": none
        QTest::addColumn<QString>("text");
        QTest::newRow("imap") << "checking_imap"
                              << "Conferindo o acesso para receber e-mails…";
        QTest::newRow("smtp") << "checking_smtp"
                              << "Recebimento confirmado. Conferindo o envio…";
        QTest::newRow("reading") << "reading"
                                 << "Acesso confirmado. Buscando suas mensagens…";
        // Authorizing shares its text with the absent phase, unlike the browser form, which has a
        // separate text for it.
        QTest::newRow("authorizing") << "authorizing"
                                     << "Conferindo o acesso e buscando suas mensagens…";
        QTest::newRow("none") << "-"
                              << "Conferindo o acesso e buscando suas mensagens…";
    }
    void passwordWaitingTexts() {
        QFETCH(QString, phase);
        QTEST(passwordWaitingText(phase == "-" ? std::nullopt : std::optional(phase)), "text");
    }

    // ---- the browser form ----

    void browserConfiguredPerProvider() {
        // The two flags are set to opposite values so that reading the wrong one fails: configured
        // answers for Gmail and outlookConfigured for Outlook.
        Snapshot s;
        s.configured = true;
        s.outlookConfigured = false;
        QVERIFY(browserConfigured(Provider::gmail, s));
        QVERIFY(!browserConfigured(Provider::outlook, s));
        // Until a snapshot arrives, neither provider counts as configured.
        QVERIFY(!browserConfigured(Provider::gmail, std::nullopt));
        QVERIFY(!browserConfigured(Provider::outlook, std::nullopt));
        QCOMPARE(browserCommand(Provider::gmail), QString("gmail_connect"));
        QCOMPARE(browserCommand(Provider::outlook), QString("outlook_connect"));
    }

    void browserArgumentsAndWaiting() {
        // A blank label falls back to the suggestion passed third. Without an account the key is
        // sent as an explicit null, whereas the password request leaves it out.
        QCOMPARE(compact(browserArguments("  ", "anil", "Outlook 2", std::nullopt)),
                 QString("{\"color\":\"anil\",\"expectedAccountId\":null,\"label\":\"Outlook 2\"}"));
        QCOMPARE(compact(browserArguments(" Casa\t", "mata", "Gmail", account("g1", "gmail"))),
                 QString("{\"color\":\"mata\",\"expectedAccountId\":\"g1\",\"label\":\"Casa\"}"));
        QCOMPARE(browserWaitingText(QString("authorizing")),
                 QString("Conclua o login no navegador. Estamos aguardando sua autorização…"));
        QCOMPARE(browserWaitingText(QString("reading")), QString("Conectando e buscando suas mensagens…"));
        QCOMPARE(browserWaitingText(std::nullopt), QString("Conectando e buscando suas mensagens…"));
    }

    // ---- the bar ----

    void barRule_data() {
        QTest::addColumn<QString>("phase"); // "-": no snapshot
        QTest::addColumn<bool>("hasBack");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("enabled");
        using K = BarControl::Kind;
        QTest::newRow("no snapshot, back") << "-" << true << false << int(K::back) << true;
        QTest::newRow("no snapshot, busy") << "-" << false << true << int(K::close) << false;
        // Authorizing takes precedence over both flags: the control becomes cancel even with a way
        // back, and stays enabled while busy so the wait can be ended.
        QTest::newRow("authorizing with back")
            << "authorizing" << true << true << int(K::cancelSignIn) << true;
        QTest::newRow("authorizing without back")
            << "authorizing" << false << false << int(K::cancelSignIn) << true;
        // In other phases hasBack picks between back and close, and busy disables whichever is
        // shown.
        QTest::newRow("checking busy") << "checking_imap" << true << true << int(K::back) << false;
        QTest::newRow("idle close") << "" << false << false << int(K::close) << true;
    }
    void barRule() {
        QFETCH(QString, phase);
        QFETCH(bool, hasBack);
        QFETCH(bool, busy);
        QFETCH(int, kind);
        QFETCH(bool, enabled);
        std::optional<Snapshot> s;
        // "-" leaves no snapshot at all, while an empty string makes a snapshot without a phase.
        if (phase != "-")
            s = snapshotWith({}, phase.isEmpty() ? std::nullopt : std::optional(phase));
        QCOMPARE(connectBarControl(s, hasBack, busy), (BarControl{BarControl::Kind(kind), enabled}));
    }

    // ---- the form parts ----

    void labelCap_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("kept");
        const QString a80(80, 'a');
        QTest::newRow("85 pasted") << a80 + "bcdef" << a80;
        QTest::newRow("80 whole") << a80 << a80;
        const QString family =
            QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
        // The cap counts characters as the user sees them, not QString code units: 79 letters plus
        // one emoji made of several code points make 80, so the text is kept whole.
        QTest::newRow("emoji counts one") << QString(79, 'a') + family << QString(79, 'a') + family;
        // The 80 letters already fill the cap, so the emoji goes as a whole and no part of it is
        // left behind.
        QTest::newRow("emoji past the cap") << a80 + family << a80;
        // Each of these takes two bytes in UTF-8, so 41 of them make 82 bytes. Keeping them all
        // shows that the cap doesn't count bytes.
        const QString c41 = QString(41, QChar(0x00E7));
        QTest::newRow("41 cedillas") << c41 << c41;
        // Each pair is a letter plus a combining accent, counted as one. From 81 pairs 80 remain,
        // which is 160 code units, and no letter loses its accent.
        QTest::newRow("combining marks")
            << QString("e\u0301").repeated(81) << QString("e\u0301").repeated(80);
    }
    void labelCap() {
        QFETCH(QString, label);
        QTEST(capLabel(label), "kept");
    }

    void portsShownAndRead() {
        const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
        const QLocale en(QLocale::English, QLocale::UnitedStates);
        // Ports are shown without a grouping mark in either locale, so the text never becomes
        // "1.143" or "1,143".
        QCOMPARE(portText(1143, pt), QString("1143"));
        QCOMPARE(portText(2525, en), QString("2525"));
        QCOMPARE(readPort("1143", pt), std::optional<qint64>(1143));
        // Reading accepts the whole range from 0 to 65535, both ends included; 65536 is the first
        // value refused.
        QCOMPARE(readPort("0", pt), std::optional<qint64>(0));
        QCOMPARE(readPort("65535", pt), std::optional<qint64>(65535));
        QCOMPARE(readPort("65536", pt), std::nullopt);
        QCOMPARE(readPort("abc", pt), std::nullopt);
        QCOMPARE(readPort("-1", pt), std::nullopt);
        // Brazilian Portuguese groups thousands with a point, yet a grouped number is refused and
        // not read as 1143.
        QCOMPARE(readPort("1.143", pt), std::nullopt);
        QCOMPARE(readPort("", pt), std::nullopt);
    }

    void securityChoosesItsPort() {
        QCOMPARE(portForSecurity("tls"), 465);
        QCOMPARE(portForSecurity("starttls"), 587);
        // Anything other than "tls" gets 587, so an unknown security value still yields a port.
        QCOMPARE(portForSecurity("other"), 587);
    }

    void progressChoice() {
        // An error wins over busy, so a failure stays visible whether or not work is going on.
        QCOMPARE(progressItem(QString("falhou"), true), ProgressItem::error);
        QCOMPARE(progressItem(QString("falhou"), false), ProgressItem::error);
        QCOMPARE(progressItem(std::nullopt, true), ProgressItem::waiting);
        QCOMPARE(progressItem(std::nullopt, false), ProgressItem::nothing);
    }

    void gmailHint_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("hint");
        const QString same = "No Google, escolha a mesma conta do e-mail informado acima.";
        QTest::newRow("empty") << "" << same;
        // Whitespace, including a line break, counts as no address and gives the general hint;
        // otherwise the hint would name an empty account.
        QTest::newRow("spaces") << "   \n" << same;
        QTest::newRow("leading space") << " ana@gmail.com"
                                       << "No Google, escolha a conta ana@gmail.com.";
    }
    void gmailHint() {
        QFETCH(QString, address);
        QTEST(gmailAccountHint(address), "hint");
    }

    void tileSubtitles() {
        QStringList all;
        for (Provider p : Provider::allCases())
            all << tileSubtitle(p);
        // Compares the whole list in the order of allCases, so adding, removing or reordering a
        // provider means updating these texts in the same order.
        QCOMPARE(all, QStringList({"Senha de app do Google", "Conta Google", "Hotmail e Microsoft 365",
                                   "Senha de app da Apple", "Senha de app", "Senha de app", "Senha de app",
                                   "Qualquer IMAP"}));
    }
};

// Returns qExec's result, which is 0 when everything passes; runRules adds it to the results of
// the other rule classes. The application object must already exist, and runRules creates it.
int runConnectRulesTests(int argc, char** argv) {
    ConnectRulesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ConnectRulesTest.moc"
