// The texts of an account's state, as tables without a window: the sidebar row's line, the repair
// banner's list, the detail's attention, the sync label and its strict reading of the last sync,
// the stored-mail line, the busy text, the server lines and the removal dialog.

#include "model/accounts/AccountLabels.h"

#include "model/accounts/IdentityTexts.h"
#include "model/session/EngineDates.h"

#include <QtTest>

using namespace corvella::app;
using State = SyncStatus::State;

// Lets an optional double travel as a column of a QtTest table. The macro has to stand at global
// scope and ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// By default the account is connected and on gmail, so a test names only what differs. Name and
// address both derive from the id, and the tables that expect account "a" to show its address rely
// on that.
MailAccount account(const QString& id, const QString& connection = QStringLiteral("connected"),
                    const QString& provider = QStringLiteral("gmail")) {
    MailAccount a;
    a.id = id;
    a.provider = provider;
    a.name = QStringLiteral("Conta ") + id;
    a.address = id + QStringLiteral("@exemplo.com.br");
    a.connectionState = connection;
    return a;
}

// With lastSynced left out the status has no time, which is what gives the bare "Em tempo real"
// label in the table for syncLabel.
SyncStatus status(const QString& id, State state, std::optional<QString> lastSynced = std::nullopt) {
    SyncStatus s;
    s.accountId = id;
    s.state = state;
    s.lastSyncedAt = lastSynced;
    return s;
}

// -1 in a table: no status at all.
std::optional<SyncStatus> stateOrNone(int state) {
    if (state < 0)
        return std::nullopt;
    // The status belongs to account "a", the account the table tests look at.
    return status(QStringLiteral("a"), State(state));
}

} // namespace

// QtTest pairs the slots by name: a slot ending in _data fills a table, and the slot without the
// ending runs once per row and reads its columns with QFETCH. A column's name and type must
// therefore match in both.
class AccountLabelsTest : public QObject {
    Q_OBJECT

private slots:
    // The stored connection is looked at before the sync state: anything but the exact text
    // "connected" asks for a new sign-in, even when sync is live, and "Connected" with a capital
    // counts as anything else. For a connected account only retrying, failed and reconnect replace
    // the address.
    void rowStateLine_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tint");
        const QString address = "a@exemplo.com.br";
        QTest::newRow("not connected, live") << "reconnect" << int(State::live) << "Entrar de novo"
                                             << "red";
        QTest::newRow("connected in capitals") << "Connected" << int(State::live) << "Entrar de novo"
                                               << "red";
        QTest::newRow("no status") << "connected" << -1 << address << "secondary";
        QTest::newRow("retrying") << "connected" << int(State::retrying) << "Sem conexão"
                                  << "red";
        QTest::newRow("failed") << "connected" << int(State::failed) << "Falha na conexão"
                                << "red";
        QTest::newRow("reconnect") << "connected" << int(State::reconnect) << "Entrar de novo"
                                   << "red";
        QTest::newRow("connecting") << "connected" << int(State::connecting) << address << "secondary";
        QTest::newRow("syncing") << "connected" << int(State::syncing) << address << "secondary";
        QTest::newRow("live") << "connected" << int(State::live) << address << "secondary";
    }
    void rowStateLine() {
        QFETCH(QString, connection);
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(QString, tint);
        // The in-hand argument is left out here; whileConnecting covers the calls that pass it.
        const auto line = accountRowStateLine(account("a", connection), stateOrNone(state));
        QCOMPARE(line.text, text);
        QCOMPARE(tintName(line.tint), tint);
    }

    void spinnerOnlyWhileConnectingOrSyncing() {
        QCOMPARE(accountSyncing(std::nullopt), false);
        for (State s : {State::connecting, State::syncing})
            QVERIFY(accountSyncing(status("a", s)));
        // Retrying doesn't count as syncing, although the engine is still trying.
        for (State s : {State::live, State::retrying, State::reconnect, State::failed})
            QVERIFY(!accountSyncing(status("a", s)));
    }

    // The statuses are listed in another order than the accounts, "expired" first and "failed"
    // third. The result must follow the accounts, so "failed" comes out before "expired". All six
    // accounts are stored as connected, so the sync state alone decides, and retrying or a missing
    // status doesn't put an account on the list.
    void bannerListsStoppedAccountsInSnapshotOrder() {
        QVERIFY(accountsNeedingAttention(std::nullopt).empty());
        Snapshot snapshot;
        snapshot.accounts = {account("nostatus"), account("live"),    account("failed"),
                             account("retrying"), account("expired"), account("syncing")};
        snapshot.sync = {status("expired", State::reconnect), status("live", State::live),
                         status("failed", State::failed), status("retrying", State::retrying),
                         status("syncing", State::syncing)};
        const auto list = accountsNeedingAttention(snapshot);
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0].account.id, "failed");
        QCOMPARE(list[0].stateText, "A sincronização parou");
        QCOMPARE(list[0].buttonText, "Tentar de novo");
        QCOMPARE(list[1].account.id, "expired");
        QCOMPARE(list[1].stateText, "Acesso expirado");
        QCOMPARE(list[1].buttonText, "Entrar de novo");
    }

    // The enums are stored as int, so the columns need no metatype of their own and -1 can stand
    // for a missing status.
    void detailAttention_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("kind");
        QTest::newRow("expired though live")
            << "reconnect" << int(State::live) << int(AccountAttentionKind::reconnect);
        // An empty connection text is not "connected" either, so a sign-in is asked for even
        // without a status.
        QTest::newRow("expired, no status") << "" << -1 << int(AccountAttentionKind::reconnect);
        QTest::newRow("sync asks to sign in")
            << "connected" << int(State::reconnect) << int(AccountAttentionKind::reconnect);
        QTest::newRow("stopped") << "connected" << int(State::failed) << int(AccountAttentionKind::failed);
        // Retrying turns the sidebar line red but asks for no attention here, because the user has
        // nothing to do while the engine tries again.
        QTest::newRow("retrying") << "connected" << int(State::retrying) << int(AccountAttentionKind::none);
        QTest::newRow("no status") << "connected" << -1 << int(AccountAttentionKind::none);
    }
    void detailAttention() {
        QFETCH(QString, connection);
        QFETCH(int, state);
        QFETCH(int, kind);
        QCOMPARE(int(accountAttention(account("a", connection), stateOrNone(state))), kind);
    }

    // What the row and the detail show while the engine connects an account. A new or re-signed
    // account is stored at "reconnect" until its first fetch has been stored, so that stored state
    // only asks for a sign-in once nothing works on the account any more.
    void whileConnecting_data() {
        // inHand is the expected accountInHand. The rows give two ways to be in hand: the phase is
        // "reading" and the account is the selected one, or its sync state is connecting. In hand,
        // a stored "reconnect" shows the plain address and no attention; otherwise it shows the
        // red sign-in text.
        QTest::addColumn<QString>("connection");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("phase");    // "" for none
        QTest::addColumn<QString>("selected"); // "" for none
        QTest::addColumn<bool>("inHand");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<int>("attention");
        const QString address = "a@exemplo.com.br";
        const int signIn = int(AccountAttentionKind::reconnect), none = int(AccountAttentionKind::none);
        QTest::newRow("first fetch of a new account")
            << "reconnect" << -1 << "reading" << "a" << true << address << "secondary" << none;
        // The old reconnect status is still in the snapshot while the account is being read again.
        // Being in hand wins over it, or the user would be asked to sign in right after doing so.
        QTest::newRow("re-signed, stale stop from before")
            << "reconnect" << int(State::reconnect) << "reading" << "a" << true << address << "secondary" << none;
        QTest::newRow("watcher logs in") << "reconnect" << int(State::connecting) << "" << "" << true << address
                                         << "secondary" << none;
        // Syncing, unlike connecting, doesn't put the account in hand. Mail can still be fetched
        // here while sending is refused, so the stored "reconnect" must show.
        QTest::newRow("fetching, but a send was refused") << "reconnect" << int(State::syncing) << "" << ""
                                                          << false << "Entrar de novo" << "red" << signIn;
        QTest::newRow("connected, watcher logs in")
            << "connected" << int(State::connecting) << "" << "" << true << address << "secondary" << none;
        // The phase speaks of the selected account only: with "b" selected, "a" gets nothing from
        // it.
        QTest::newRow("another account is read")
            << "reconnect" << -1 << "reading" << "b" << false << "Entrar de novo" << "red" << signIn;
        // Being selected isn't enough: the phase has to be "reading", and a server check is
        // another phase.
        QTest::newRow("selected, but checking the server")
            << "reconnect" << -1 << "checking_imap" << "a" << false << "Entrar de novo" << "red" << signIn;
        QTest::newRow("expired, nothing running")
            << "reconnect" << -1 << "" << "" << false << "Entrar de novo" << "red" << signIn;
        QTest::newRow("login refused") << "reconnect" << int(State::reconnect) << "" << "" << false
                                       << "Entrar de novo" << "red" << signIn;
        QTest::newRow("expired though live")
            << "reconnect" << int(State::live) << "" << "" << false << "Entrar de novo" << "red" << signIn;
        QTest::newRow("connected, live") << "connected" << int(State::live) << "" << "" << false << address
                                         << "secondary" << none;
    }
    void whileConnecting() {
        QFETCH(QString, connection);
        QFETCH(int, state);
        QFETCH(QString, phase);
        QFETCH(QString, selected);
        QFETCH(bool, inHand);
        QFETCH(QString, text);
        QFETCH(QString, tint);
        QFETCH(int, attention);
        Snapshot snapshot;
        const MailAccount a = account("a", connection);
        // Account "b" is in the snapshot too, so the row that selects it points at an account that
        // exists.
        snapshot.accounts = {a, account("b")};
        if (const auto s = stateOrNone(state))
            snapshot.sync = {*s};
        // The optional fields are set only for a non-empty column, so "" in the table means
        // absent, not an empty phase or id.
        if (!phase.isEmpty())
            snapshot.phase = phase;
        if (!selected.isEmpty())
            snapshot.selectedAccountId = selected;
        // The status is looked up in the snapshot, so the row's entry goes through syncStatusOf as
        // well. From here on the name means this local, which hides the helper function status().
        const auto status = syncStatusOf(snapshot, "a");
        QCOMPARE(accountInHand(a, snapshot), inHand);
        const auto line = accountRowStateLine(a, status, accountInHand(a, snapshot));
        QCOMPARE(line.text, text);
        QCOMPARE(tintName(line.tint), tint);
        QCOMPARE(int(accountAttention(a, status, accountInHand(a, snapshot))), attention);
        // Without a snapshot no account can be in hand, whatever the row says.
        QVERIFY(!accountInHand(a, std::nullopt));
    }

    // A missing status reads the same as connecting. The dotted circle marks work under way and
    // the filled one the remaining states, told apart by tint. Retrying is orange here, while the
    // sidebar line shows it in red.
    void syncLabel_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tint");
        QTest::newRow("none") << -1 << "Conectando…"
                              << "circle.dotted"
                              << "plain";
        QTest::newRow("connecting") << int(State::connecting) << "Conectando…"
                                    << "circle.dotted"
                                    << "plain";
        QTest::newRow("syncing") << int(State::syncing) << "Sincronizando…"
                                 << "circle.dotted"
                                 << "plain";
        QTest::newRow("live, no time") << int(State::live) << "Em tempo real"
                                       << "circle.fill"
                                       << "green";
        QTest::newRow("retrying") << int(State::retrying) << "Sem conexão, tentando de novo"
                                  << "circle.fill"
                                  << "orange";
        QTest::newRow("reconnect") << int(State::reconnect) << "Acesso expirado"
                                   << "circle.fill"
                                   << "red";
        QTest::newRow("failed") << int(State::failed) << "Parada"
                                << "circle.fill"
                                << "red";
    }
    void syncLabel() {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        QFETCH(QString, tint);
        const auto label = syncStateLabel(stateOrNone(state));
        QCOMPARE(label.text, text);
        QCOMPARE(label.symbol, symbol);
        QCOMPARE(tintName(label.tint), tint);
    }

    // The whole text has to be one finite number. Blanks at either end are refused, even the
    // leading ones that C's number parsing would skip, and so are "nan" and "inf", which many
    // parsers accept but which name no moment. An unreadable text gives an empty optional, never
    // 0, which would be a real time in 1970.
    void lastSyncReading_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::newRow("whole") << "1741176000" << std::optional<double>(1741176000);
        // A half is exact in binary, so the optionals can be compared for plain equality without
        // rounding trouble.
        QTest::newRow("fraction") << "1741176000.5" << std::optional<double>(1741176000.5);
        QTest::newRow("exponent") << "1.5e9" << std::optional<double>(1.5e9);
        QTest::newRow("leading space") << " 1741176000" << std::optional<double>();
        QTest::newRow("leading tab") << "\t1741176000" << std::optional<double>();
        QTest::newRow("trailing space") << "1741176000 " << std::optional<double>();
        QTest::newRow("decimal comma") << "1741176000,5" << std::optional<double>();
        QTest::newRow("iso date") << "2025-03-05T12:00:00Z" << std::optional<double>();
        QTest::newRow("nan") << "nan" << std::optional<double>();
        QTest::newRow("infinity") << "inf" << std::optional<double>();
        QTest::newRow("empty") << "" << std::optional<double>();
    }
    void lastSyncReading() {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, seconds);
        QCOMPARE(readSyncedSeconds(text), seconds);
    }

    void liveShowsTheTimeOnlyWhenTheLastSyncReads() {
        // These seconds are noon UTC on 5 March 2025. The expected time goes through the app's own
        // formatter, so the test holds in any time zone or locale.
        const QString time = formatShortTime(QDateTime::fromSecsSinceEpoch(1741176000, Qt::UTC));
        // Were the formatter to return nothing, the comparison below would only prove that two
        // empty times agree.
        QVERIFY(!time.isEmpty());
        QCOMPARE(syncStateLabel(status("a", State::live, "1741176000")).text, "Em tempo real · " + time);
        // A last sync that can't be read drops the time and the dot before it, and the state still
        // shows. The second text is the same moment as above, but written as a date and not as
        // seconds.
        for (const char* unreadable : {" 1741176000", "2025-03-05T12:00:00Z"})
            QCOMPARE(syncStateLabel(status("a", State::live, unreadable)).text, "Em tempo real");
    }

    void coverage_data() {
        QTest::addColumn<qint64>("messages");
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("line");
        // Built with the formatter the app uses, because this runner sets no locale and a date
        // typed out here would hold only in one language.
        const QString date = formatSkeleton(parseEngineDate(u"2025-03-05T12:00:00Z"), "yMMMd");
        QTest::newRow("one") << qint64(1) << "2025-03-05T12:00:00Z"
                             << "1 mensagem desde " + date;
        // The count is written plainly: 12345, not 12.345 as Portuguese grouping would have it.
        QTest::newRow("many, no grouping") << qint64(12345) << "2025-03-05T12:00:00Z"
                                           << "12345 mensagens desde " + date;
        // A count of zero and a missing date each lead to "Nada ainda" on their own: zero messages
        // with a date, and five messages without one.
        QTest::newRow("none") << qint64(0) << "2025-03-05T12:00:00Z"
                              << "Nada ainda";
        QTest::newRow("no date") << qint64(5) << ""
                                 << "Nada ainda";
    }
    void coverage() {
        QFETCH(qint64, messages);
        QFETCH(QString, since);
        QFETCH(QString, line);
        Snapshot snapshot;
        // The entry of the other account comes first and must be passed over. Of the two entries
        // for "a" the first is used, and they aren't added up: with 12345 messages the line says
        // 12345, not 12352, and the 2020 date never shows.
        snapshot.coverage = {
            Coverage{"other", 99, 9, QString("2020-01-01T00:00:00Z")},
            Coverage{"a", messages, 1, since.isEmpty() ? std::nullopt : std::optional(since)},
            Coverage{"a", 7, 7, QString("2020-01-01T00:00:00Z")}};
        QCOMPARE(coverageLine(snapshot, "a"), line);
    }

    void coverageWithoutSnapshotOrEntry() {
        QCOMPARE(coverageLine(std::nullopt, "a"), "Nada ainda");
        QCOMPARE(coverageLine(Snapshot{}, "a"), "Nada ainda");
    }

    // Three phases have a text of their own. Any other phase, no phase and no snapshot fall back
    // to the fetching text.
    void busyText_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("text");
        QTest::newRow("authorizing") << "authorizing"
                                     << "Aguardando autorização no navegador…";
        QTest::newRow("refreshing") << "refreshing"
                                    << "Renovando acesso e reconectando…";
        QTest::newRow("disconnecting") << "disconnecting"
                                       << "Desconectando a conta…";
        QTest::newRow("other") << "connecting"
                               << "Buscando suas mensagens…";
        QTest::newRow("absent") << ""
                                << "Buscando suas mensagens…";
    }
    void busyText() {
        QFETCH(QString, phase);
        QFETCH(QString, text);
        Snapshot snapshot;
        if (!phase.isEmpty())
            snapshot.phase = phase;
        QCOMPARE(accountBusyText(snapshot), text);
        QCOMPARE(accountBusyText(std::nullopt), "Buscando suas mensagens…");
    }

    // Only the exact lower-case "tls" is shown as TLS, and every other value as STARTTLS. The port
    // plays no part: it is 465 in all the rows.
    void serverLines_data() {
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("smtp");
        QTest::newRow("tls") << "tls"
                             << "smtp.exemplo.com.br:465 · TLS";
        QTest::newRow("starttls") << "starttls"
                                  << "smtp.exemplo.com.br:465 · STARTTLS";
        QTest::newRow("capitals") << "TLS"
                                  << "smtp.exemplo.com.br:465 · STARTTLS";
        QTest::newRow("other") << "ssl"
                               << "smtp.exemplo.com.br:465 · STARTTLS";
    }
    void serverLines() {
        QFETCH(QString, security);
        QFETCH(QString, smtp);
        // Filled by position: IMAP host and port, SMTP host and port, security, user name. A field
        // added in the middle of the struct would shift these values.
        MailServerInfo server{"imap.exemplo.com.br", 993, "smtp.exemplo.com.br", 465, security, "ana"};
        QCOMPARE(imapServerLine(server), "imap.exemplo.com.br:993");
        QCOMPARE(smtpServerLine(server), smtp);
    }

    // The user name is worth a row only when it tells something the address doesn't. No server, or
    // a user name equal to the address, gives an empty text.
    void userRowOnlyWhenItDiffersFromTheAddress() {
        MailAccount a = account("a");
        QCOMPARE(serverUserLine(a), QString());
        a.server = MailServerInfo{"i", 993, "s", 587, "starttls", a.address};
        QCOMPARE(serverUserLine(a), QString());
        a.server->username = "ana.souza";
        QCOMPARE(serverUserLine(a), "ana.souza");
    }

    // The provider picks the text, and an unknown one gets the same general text as "imap". Both
    // Gmail entries say the mail stays in Gmail, but they differ in what is to be revoked: the
    // authorisation or the app password.
    void removal_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("message");
        QTest::newRow("gmail")
            << "gmail"
            << "Seus e-mails continuam no Gmail. A autorização do Google pode ser revogada nas "
               "configurações da sua conta Google.";
        QTest::newRow("gmail password")
            << "gmail_password"
            << "Seus e-mails continuam no Gmail. A senha de app fica no Chaveiro deste computador e pode ser "
               "revogada na página de senhas de app da sua Conta Google.";
        // The site in this text is the second argument of removalMessage, so the value here must
        // match the one passed in removal().
        QTest::newRow("outlook")
            << "outlook"
            << "Seus e-mails continuam na Microsoft. O acesso do Corvella pode ser revogado em "
               "https://conta.exemplo, em Privacidade › Aplicativos e serviços.";
        const QString generic = "Seus e-mails continuam no provedor. A senha de app pode ser revogada nas "
                                "configurações da sua conta.";
        QTest::newRow("imap") << "imap" << generic;
        QTest::newRow("no provider") << "pombo-correio" << generic;
    }
    void removal() {
        QFETCH(QString, provider);
        QFETCH(QString, message);
        QCOMPARE(removalMessage(provider, "https://conta.exemplo"), message);
        // The title names the account by its address, not by its display name, which would read
        // "Conta ana".
        QCOMPARE(removalTitle(account("ana")), "Remover ana@exemplo.com.br deste computador?");
    }

    // The variable is read on each call, as the two answers within one test show. Set but empty
    // counts as not set. It is removed at the end so that later tests in the same process start
    // without it.
    void microsoftSiteIsASettingWithThePublicPageAsDefault() {
        qputenv("CORVELLA_ACCOUNTS_MICROSOFT_URL", "https://contas.exemplo");
        QCOMPARE(microsoftAccountSite(), "https://contas.exemplo");
        qputenv("CORVELLA_ACCOUNTS_MICROSOFT_URL", "");
        QCOMPARE(microsoftAccountSite(), "https://account.microsoft.com");
        qunsetenv("CORVELLA_ACCOUNTS_MICROSOFT_URL");
    }

    // ---- sending identities and templates ----

    void aliasDetail_data() {
        // The dot stands only between two parts that are both there, so a name or a reply-to
        // address alone carries no separator.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("replyTo");
        QTest::addColumn<QString>("line");
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
        QTest::newRow("name") << "Ana"
                              << ""
                              << "Ana";
        QTest::newRow("reply-to") << ""
                                  << "x@y.z"
                                  << "responder para x@y.z";
        QTest::newRow("both") << "Ana"
                              << "x@y.z"
                              << "Ana · responder para x@y.z";
    }
    void aliasDetail() {
        QFETCH(QString, name);
        QFETCH(QString, replyTo);
        QFETCH(QString, line);
        QCOMPARE(aliasDetailLine(MailAlias{"acc", "a@b.c", name, replyTo, {}}), line);
    }

    void sheetsSaveOnlyWithText_data() {
        // The two fields count as blank by different rules. For the name only spaces and tabs do,
        // so a lone line break can be saved; for a template's body line breaks are blank too. The
        // alias looks at the name alone, which is why the row with a blank body still expects true
        // for it. The underscore in template_ avoids the C++ keyword.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("template_");
        QTest::addColumn<bool>("alias");
        QTest::newRow("both set") << "Obrigado"
                                  << "Valeu!" << true << true;
        QTest::newRow("name of spaces and tabs") << " \t "
                                                 << "Valeu!" << false << false;
        QTest::newRow("body of blanks and breaks") << "Obrigado"
                                                   << " \n\t\n " << false << true;
        QTest::newRow("name with a line break") << "\n"
                                                << "Valeu!" << true << true;
    }
    void sheetsSaveOnlyWithText() {
        QFETCH(QString, name);
        QFETCH(QString, body);
        QFETCH(bool, template_);
        QFETCH(bool, alias);
        QCOMPARE(templateSaveEnabled(name, body), template_);
        QCOMPARE(aliasSaveEnabled(name), alias);
    }

    void previewsAndPickerRows() {
        // Each line break becomes one space and nothing is collapsed, so the empty line between
        // "obrigado" and "pelo" leaves two spaces.
        QCOMPARE(templatePreview("Oi,\nobrigado\n\npelo retorno"), "Oi, obrigado  pelo retorno");
        // The first argument is preferred, and the second takes its place when the first is empty.
        QCOMPARE(senderChoiceLabel("", "Pessoal", "ana@b.c"), "Pessoal · ana@b.c");
        QCOMPARE(senderChoiceLabel("Ana", "Pessoal", "ana@b.c"), "Ana · ana@b.c");
        // Line breaks count as blank here, as in a template's body, and a single visible character
        // is enough to save.
        QVERIFY(!textSavable(" \n\t "));
        QVERIFY(textSavable(" \n.\n"));
    }
};

// No application object is made, since these functions only build texts and open no window.
// Returns QtTest's count of failures, 0 when all pass.
int runAccountLabelsTests(int argc, char** argv) {
    AccountLabelsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccountLabelsTest.moc"
