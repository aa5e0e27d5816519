// The model's account operations over the scripted engine, with the poll's timers on a manual
// clock: the sentence table, the busy state, the status poll, the refresh after a failure and the
// usage metrics' connection attempts.

#include "model/accounts/ConnectErrors.h"
#include "platform/Timers.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/TestClasses.h"

using namespace corvella::app;
using namespace corvella::app::test;
namespace s = corvella::scripted;

namespace account_operations {

namespace {

// What `sentences` expects for a code the table lacks, and what failures without a code give.
const QString defaultSentence =
    "Não foi possível falar com o servidor de e-mail. Verifique a internet e tente de novo.";

// A started model whose timers run on the harness's manual clock, with the usage metrics on.
struct Rig {
    Harness h;
    // Takes the address of `h.clock`, so `h` has to be declared above it: members are initialised
    // in declaration order.
    ManualTimers timers{&h.clock};
    FakeKeychain keychain;
    FakeUploads uploads;

    explicit Rig(bool start = true) {
        // The scripted engine is reached through free functions, so its state outlives a single
        // test. `withoutClientNothingIsSent` counts on an empty command record after this.
        s::reset();
        // Present in the environment just while the model is constructed, then unset, so that the
        // address does not leak into whatever runs next in the process.
        qputenv("CORVELLA_METRICS_BASE_URL", "https://metricas.exemplo.com.br");
        h.model = std::make_unique<AppModel>(Platform{&h.clock, h.defaults.get(), &h.notifications, &h.badge,
                                                      &h.workspace, &h.textModel, &h.windows, &keychain,
                                                      &uploads, &h.clipboard, &h.activity, &timers});
        qunsetenv("CORVELLA_METRICS_BASE_URL");
        // `connectionEvents` reads the metrics queue, so recording has to be on before a test
        // starts its first operation.
        h.model->metrics().setEnabled(true, false);
        // With `start` false the model exists but has no engine behind it, which is the state
        // `withoutClientNothingIsSent` needs.
        if (start) {
            h.scriptStart();
            h.startAndWait();
            QTRY_VERIFY(!s::commands().empty());
        }
        // The standing answer for status reads, from the poll or after a failure. A test that
        // needs another answer scripts it, and the scripted one is taken first.
        s::always("gmail_status", s::answer(wireExample("snapshot.json").dump()));
    }
    AppModel& model() { return *h.model; }

    // The connection events the metrics queued, as "event provider failure".
    QStringList connectionEvents() const {
        // A failure of "none" becomes an empty third part, and `trimmed` then drops the space left
        // behind: "connection_succeeded", "gmail", "none" gives "connection_succeeded gmail".
        QStringList out;
        for (const auto& item : h.model->metrics().state().queue)
            if (item.event.startsWith("connection"))
                out << QString("%1 %2 %3")
                           .arg(item.event, item.provider, item.failure == "none" ? QString() : item.failure)
                           .trimmed();
        return out;
    }
    // Counts over the whole record, the model's start included, so tests on polling take a count
    // beforehand and compare the difference.
    int count(const std::string& command) const {
        const auto all = s::commands();
        return int(std::count(all.begin(), all.end(), command));
    }
    // The loop runs on past a match, so the latest call wins. The result is an empty object when
    // the command was not sent at all, so a test expecting empty arguments must first check that
    // the call happened.
    QJsonObject lastArguments(const std::string& command) const {
        QJsonObject out;
        for (const auto& c : s::calls())
            if (c.command == command)
                out = QJsonDocument::fromJson(QByteArray::fromStdString(c.args)).object();
        return out;
    }
};

// The answer of one operation, once it came.
struct Answer {
    // Kept apart from `message` because a success also arrives as `nullopt`: without the flag, "no
    // answer yet" and "succeeded" would look alike.
    bool came = false;
    std::optional<QString> message;
    // The callback writes through `this`, so the `Answer` must stay alive and in place until the
    // operation has answered.
    AppModel::AccountDone done() {
        return [this](std::optional<QString> m) {
            came = true;
            message = std::move(m);
        };
    }
};

// The model starts with one account, so a count of 2 shows that this snapshot was applied. The
// second account has the address that `request` signs in with.
nlohmann::json twoAccounts() {
    auto second = account("acc2");
    second["address"] = "outra@exemplo.com.br";
    return snapshotJson({account("acc1"), second}, {});
}

// `expected` makes the difference between a new account (empty) and a reconnection (an account
// id). User name and server are left unset, and `passwordRequests` checks that they are not sent.
PasswordRequest request(const QString& provider, std::optional<QString> expected = {}) {
    PasswordRequest r;
    r.provider = provider;
    r.label = "Casa";
    r.color = "anil";
    r.address = "outra@exemplo.com.br";
    r.password = "segredo";
    r.expectedAccountId = expected;
    return r;
}

} // namespace

// Operations answer through the event loop, so a test starts one, waits for `Answer::came` and
// then reads the model, the metrics queue and the command record. Where the order of events
// matters, `held` keeps an engine answer back until `release`, which fixes the order without
// depending on timing.
class AccountOperationsTest : public QObject {
    Q_OBJECT

private slots:
    void sentences_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("provider"); // empty: none
        QTest::addColumn<QString>("sentence");
        const QString gmail = "gmail_password";
        // Google's own wording for an app password, and the general one for every other provider.
        const struct {
            const char* code;
            const char* google;
            const char* general;
        } split[] = {
            {"password_rejected",
             "O Google recusou a senha de app. Confira se ela foi criada na mesma Conta Google do e-mail "
             "informado. Se precisar, crie outra e cole os 16 caracteres aqui.",
             "O servidor recusou o e-mail ou a senha. Confira os dois; em Gmail, iCloud, Yahoo, Fastmail e "
             "Zoho, use uma senha de app, não a senha da conta."},
            {"wrong_account", "Este e-mail não corresponde à conta selecionada para reconexão.",
             "A conta escolhida no navegador não corresponde à conta selecionada para reconexão."},
            {"imap_disabled",
             "O Google bloqueou o recebimento de e-mails nesta conta. Se for uma conta de empresa ou escola, "
             "confira a liberação com o administrador.",
             "O IMAP está desligado nesta conta. Ative o acesso IMAP nas configurações do seu e-mail e tente "
             "de novo."},
            {"smtp_rejected",
             "O Gmail aceitou o acesso para receber e-mails, mas recusou o envio. Confira se a senha de app "
             "pertence ao e-mail informado e tente novamente.",
             "O IMAP aceitou o acesso, mas o servidor de envio (SMTP) recusou. Confira o usuário, a senha e "
             "o "
             "servidor SMTP."},
            {"imap_unreachable",
             "Não foi possível conectar ao Gmail para receber e-mails. Confira sua internet e tente "
             "novamente.",
             "Não foi possível falar com o servidor IMAP. Confira a internet, o endereço e a porta."},
            {"smtp_unreachable",
             "Não foi possível conectar ao Gmail para enviar e-mails. Confira sua internet e tente "
             "novamente.",
             "Não foi possível falar com o servidor de envio (SMTP). Confira o endereço, a porta e a "
             "proteção "
             "(TLS ou STARTTLS)."},
        };
        // Three rows for one code: the app password gets Google's wording, while `gmail` and no
        // provider get the general one. The `gmail` row matters because it is a provider of its
        // own, and a check that took in both Gmail kinds would give it advice about app passwords.
        for (const auto& row : split) {
            QTest::addRow("%s gmail_password", row.code) << row.code << gmail << row.google;
            QTest::addRow("%s gmail", row.code) << row.code << "gmail" << row.general;
            QTest::addRow("%s none", row.code) << row.code << "" << row.general;
        }
        const std::pair<const char*, const char*> general[] = {
            {"google_not_configured", "O login Google não foi configurado nesta versão."},
            {"microsoft_not_configured", "O login da Microsoft não foi configurado nesta versão."},
            {"callback_unavailable", "Não foi possível preparar o retorno do login. Tente novamente."},
            {"authorization_timeout", "O tempo para entrar terminou. Tente novamente."},
            {"authorization_failed", "O login não foi concluído. Tente novamente."},
            {"refresh_missing", "É necessário autorizar o acesso novamente para manter a conta conectada."},
            {"identity_failed", "Não foi possível confirmar a conta escolhida no navegador."},
            {"busy", "Aguarde a operação atual terminar."},
            {"already_connected", "Esta conta já está conectada. Escolha-a na barra lateral."},
            {"browser_failed", "Não foi possível abrir o navegador padrão. Verifique a configuração do "
                               "sistema e tente novamente."},
            {"cancelled", "Login cancelado. Nenhuma nova conta foi conectada."},
            {"invalid_label", "Informe um nome de até 80 caracteres e escolha uma cor."},
            {"authorization_denied", "A autorização foi recusada. Você pode tentar novamente quando quiser."},
            {"scope_denied",
             "A permissão para acessar os e-mails não foi concedida. Entre novamente e autorize o acesso."},
            {"gmail_api_disabled",
             "O acesso ao Gmail está indisponível nesta versão. Entre em contato com o suporte do Corvella."},
            {"gmail_forbidden",
             "O Google restringiu o acesso a esta conta. Confira as permissões da conta ou fale com o "
             "administrador."},
            {"gmail_rate_limited",
             "O Gmail pediu uma pausa nas consultas. A sincronização será retomada automaticamente."},
            {"gmail_app_password_invalid", "Cole os 16 caracteres da senha de app criada no Google. Os "
                                           "espaços entre os grupos são aceitos."},
            {"invalid_server", "Confira os endereços dos servidores IMAP e SMTP e as portas."},
            {"invalid_address", "Informe um endereço de e-mail válido, sem nome."},
            {"unsupported_provider", "Este provedor ainda não conecta pelo Corvella."},
            {"credential_unavailable",
             "Não foi possível acessar o Chaveiro. Verifique se ele está desbloqueado e tente novamente."},
            {"session_expired", "O acesso a esta conta expirou ou foi revogado. Entre de novo na conta."},
            {"storage_failed", "Não foi possível acessar o armazenamento local. Tente novamente."},
        };
        // Codes outside Google's six read the general table even for an app password.
        for (const auto& [code, sentence] : general) {
            QTest::addRow("%s none", code) << code << "" << sentence;
            QTest::addRow("%s gmail_password", code) << code << gmail << sentence;
        }
        // A code the engine may well send, but with no sentence of its own: it shares the default
        // with unknown codes.
        QTest::newRow("network_failed") << "network_failed"
                                        << "" << defaultSentence;
        QTest::newRow("unknown") << "quota_exceeded"
                                 << "imap" << defaultSentence;
        QTest::newRow("empty") << ""
                               << "" << defaultSentence;
        // Codes match exactly, with no case folding and no trimming: "busy" has its sentence,
        // while "Busy" and "busy " fall to the default.
        QTest::newRow("other case") << "Busy"
                                    << "" << defaultSentence;
        QTest::newRow("upper case") << "CANCELLED"
                                    << "" << defaultSentence;
        QTest::newRow("trailing space") << "busy "
                                        << "" << defaultSentence;
        // The exact match holds for Google's table too. The miss goes on to the default sentence,
        // not to the general wording of `wrong_account`.
        QTest::newRow("google code other case") << "Wrong_account" << gmail << defaultSentence;
    }
    void sentences() {
        QFETCH(QString, code);
        QFETCH(QString, provider);
        QFETCH(QString, sentence);
        const auto p = provider.isEmpty() ? std::nullopt : Provider::fromRawValue(provider);
        // Guards the table itself: a mistyped provider would give `nullopt` and the row would
        // quietly test the case without a provider.
        QVERIFY(provider.isEmpty() || p);
        QCOMPARE(connectErrorMessage(code, p), sentence);
    }

    void withoutClientNothingIsSent() {
        Rig rig(false);
        QSignalSpy busy(&rig.model(), &AppModel::accountBusyChanged);
        Answer rename, password;
        // The answers are checked below with no wait in between, so without an engine the callback
        // has to run before the call returns.
        rig.model().renameAccount("acc1", "Casa", rename.done());
        rig.model().connect(request("imap"), password.done());
        // Takes no callback, so its effect can be seen only in the command record, which has to
        // stay empty.
        rig.model().cancelConnect();
        // The same text as the code `storage_failed`, here produced by the model without any
        // engine answer.
        const QString storage = "Não foi possível acessar o armazenamento local. Tente novamente.";
        QVERIFY(rename.came && password.came);
        QCOMPARE(rename.message, storage);
        QCOMPARE(password.message, storage);
        // Not even a short switch to busy and back is allowed: either change would have been
        // counted.
        QCOMPARE(busy.count(), 0);
        QVERIFY(s::commands().empty());
        // The metrics are on, so an attempt that cannot reach the engine is not counted as started
        // either.
        QVERIFY(rig.connectionEvents().isEmpty());
    }

    void renameAppliesTheSnapshotAndRecordsNothing() {
        Rig rig;
        auto renamed = account("acc1");
        renamed["name"] = "Casa";
        // The engine's answer to a rename is a whole snapshot, and the model takes the new name
        // from it.
        s::script("mail_rename_account", s::answer(snapshotJson({renamed}, {}).dump()));
        Answer answer;
        rig.model().renameAccount("acc1", "  Casa", answer.done());
        // Checked right after the call, before the event loop runs: the model is busy from the
        // moment of the request, not from the engine's first reaction.
        QVERIFY(rig.model().accountBusy());
        QTRY_VERIFY(answer.came);
        QCOMPARE(answer.message, std::nullopt);
        QVERIFY(!rig.model().accountBusy());
        // "Casa" comes from the snapshot. The argument was "  Casa", so a model that stored what
        // was typed would fail here.
        QCOMPARE(rig.model().snapshotValue()->accounts.at(0).name, QString("Casa"));
        // Passed on as given: the caller trims.
        QCOMPARE(rig.lastArguments("mail_rename_account"),
                 QJsonObject({{"accountId", "acc1"}, {"label", "  Casa"}}));
        QVERIFY(rig.connectionEvents().isEmpty());
    }

    void passwordRequests_data() {
        // `provider` is what the request carries. The events may name another one: "exchange" is
        // sent to the engine unchanged but recorded as "imap".
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("expected"); // empty: a new account
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("new, known provider")
            << "fastmail"
            << "" << false << QStringList{"connection_started fastmail", "connection_succeeded fastmail"};
        QTest::newRow("new, unknown provider counts as imap")
            << "exchange"
            << "" << false << QStringList{"connection_started imap", "connection_succeeded imap"};
        QTest::newRow("new, refused")
            << "fastmail"
            << "" << true
            << QStringList{"connection_started fastmail", "connection_failed fastmail credentials"};
        // With an expected account neither the start nor the outcome is recorded, whether the
        // sign-in succeeds or is refused, so both rows expect an empty list.
        QTest::newRow("reconnection") << "gmail_password"
                                      << "acc2" << false << QStringList{};
        QTest::newRow("reconnection refused") << "gmail_password"
                                              << "acc2" << true << QStringList{};
    }
    void passwordRequests() {
        QFETCH(QString, provider);
        QFETCH(QString, expected);
        QFETCH(bool, fails);
        QFETCH(QStringList, events);
        Rig rig;
        // `password_rejected` is the coded failure that the metrics file under "credentials". The
        // success answer brings the second account.
        s::script("mail_connect_password",
                  fails ? s::commandFailure("password_rejected") : s::answer(twoAccounts().dump()));
        Answer answer;
        rig.model().connect(request(provider, expected.isEmpty() ? std::nullopt : std::optional(expected)),
                            answer.done());
        QTRY_VERIFY(answer.came);
        const QJsonObject sent = rig.lastArguments("mail_connect_password")["request"].toObject();
        QCOMPARE(sent["provider"].toString(), provider);
        QCOMPARE(sent.contains("expectedAccountId"), !expected.isEmpty());
        // Unset fields must be missing altogether: `contains` would be true for a key sent as null
        // as well.
        QVERIFY(!sent.contains("username") && !sent.contains("server"));
        QCOMPARE(rig.connectionEvents(), events);
        // The wording itself is covered by `sentences`. Here it is enough that a refusal brings
        // some sentence and a success the new account.
        if (fails)
            QVERIFY(answer.message && !answer.message->isEmpty());
        else
            QCOMPARE(rig.model().accountCount(), 2);
    }

    void successRecordsOnlyTheNewAccounts() {
        Rig rig;
        // A reconnection of acc1 that also brought acc2: the attempt lists acc2 only.
        s::script("gmail_connect", s::answer(twoAccounts().dump()));
        Answer answer;
        // Called directly rather than through `connect`, with a provider and `true`, so that the
        // attempt is recorded as `gmail`.
        rig.model().runConnect("gmail_connect",
                               {{"label", "Casa"}, {"color", "anil"}, {"expectedAccountId", QJsonValue()}},
                               Provider::gmail, true, answer.done());
        QTRY_VERIFY(answer.came);
        // One start and one success, although the answer lists two accounts.
        QCOMPARE(rig.connectionEvents(),
                 QStringList({"connection_started gmail", "connection_succeeded gmail"}));
        QCOMPARE(rig.lastArguments("gmail_connect")["expectedAccountId"], QJsonValue());
    }

    void aCodedFailureRefreshesBeforeTheSentence() {
        Rig rig;
        s::script("mail_connect_password", s::commandFailure("wrong_account"));
        // Held so that the test can look at the model between the failure and the end of the
        // refresh. It has to be scripted before the connection starts, or the refresh would get
        // the standing answer and finish at once.
        s::script("gmail_status", s::held(s::answer(twoAccounts().dump())));
        Answer answer;
        rig.model().connect(request("gmail_password", QString("acc1")), answer.done());
        // The manual clock is not advanced here, so this read comes from the failure and not from
        // the poll.
        QTRY_COMPARE(s::heldCount("gmail_status"), 1);
        // Real time for a premature answer to show up: that nothing has come can be checked only
        // after giving it the chance.
        QTest::qWait(50);
        QVERIFY(!answer.came);
        // Busy covers the refresh as well as the command, so the accounts cannot look idle while
        // their state is still being read.
        QVERIFY(rig.model().accountBusy());
        QVERIFY(s::release("gmail_status"));
        QTRY_VERIFY(answer.came);
        // The engine's state and the sentence arrive together.
        QCOMPARE(rig.model().accountCount(), 2);
        // Google's wording, since the request was for `gmail_password`: the provider is carried
        // through to the sentence of a coded failure.
        QCOMPARE(answer.message, QString("Este e-mail não corresponde à conta selecionada para reconexão."));
        QVERIFY(!rig.model().accountBusy());
    }

    // Two failures without a code: an answer that is valid JSON but no snapshot, and an error of
    // the engine call itself.
    void otherFailuresGiveTheNetworkSentence_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a snapshot") << "garbage";
        QTest::newRow("engine failure") << "engine";
    }
    void otherFailuresGiveTheNetworkSentence() {
        QFETCH(QString, kind);
        Rig rig;
        s::script("mail_connect_password",
                  kind == "garbage" ? s::answer(R"({"ok":true})")
                                    : s::failure(4 /* unknown command */, "mail_connect_password"));
        Answer answer;
        // A Gmail app password still gets the general sentence: no provider for these.
        rig.model().connect(request("gmail_password"), answer.done());
        QTRY_VERIFY(answer.came);
        QCOMPARE(answer.message, defaultSentence);
        // Both kinds are recorded as "network", in line with the sentence, and with the provider
        // that was tried.
        QCOMPARE(rig.connectionEvents(), QStringList({"connection_started gmail_password",
                                                      "connection_failed gmail_password network"}));
        QVERIFY(rig.count("gmail_status") >= 1);
    }

    void aLongCommandPollsTheStatus() {
        Rig rig;
        // Held for the whole polling phase: the poll belongs to a running command and ends with
        // it.
        s::script("gmail_refresh", s::held(s::answer(wireExample("snapshot.json").dump())));
        // Timers of the model's own (the task store's ticker and poll) run before and after.
        const int idle = rig.timers.running();
        Answer answer;
        rig.model().runConnect("gmail_refresh", {{"accountId", "acc1"}}, std::nullopt, false, answer.done());
        // The clock may move only once the command is under way, so that the polling time is
        // counted from a command that is really running.
        QTRY_COMPARE(s::heldCount("gmail_refresh"), 1);
        const int before = rig.count("gmail_status");
        // Held 2 s: one status every 0.6 s, each answered before the next.
        for (int step = 0; step < 20; ++step) {
            rig.h.clock.advanceMs(100);
            QTRY_COMPARE(rig.count("gmail_status") - before, (step + 1) / 6);
            // The clock is manual but answers travel through the real event loop. This pause lets
            // the last status answer arrive before the clock moves on.
            QTest::qWait(5);
        }
        QCOMPARE(rig.count("gmail_status") - before, 3);
        QVERIFY(s::release("gmail_refresh"));
        QTRY_VERIFY(answer.came);
        QCOMPARE(answer.message, std::nullopt);
        // Back to the earlier number, not to zero: the poll's timer is gone while the model's own
        // keep running.
        QCOMPARE(rig.timers.running(), idle);
        // Time enough for eight more polls at 0.6 s, so a poll that outlived its command would
        // show in the count below.
        rig.h.clock.advanceMs(5000);
        QTest::qWait(50);
        QCOMPARE(rig.count("gmail_status") - before, 3);
    }

    void aQuickCommandNeedNotPoll() {
        Rig rig;
        // A snapshot without accounts, so the count of 0 below shows that the answer was applied.
        s::script("gmail_disconnect", s::answer(snapshotJson({}, {}).dump()));
        const int before = rig.count("gmail_status");
        const int idle = rig.timers.running();
        Answer answer;
        rig.model().runConnect("gmail_disconnect", {{"accountId", "acc1"}}, std::nullopt, false,
                               answer.done());
        QTRY_VERIFY(answer.came);
        // The clock stays still, so the first 0.6 s do not pass, and starting a command must not
        // itself cause a status read.
        QCOMPARE(rig.count("gmail_status"), before);
        QCOMPARE(rig.model().accountCount(), 0);
        // The poll's timer must be removed even when it has not fired once.
        QCOMPARE(rig.timers.running(), idle);
    }

    // A status read taken while the removal ran, answered after it: the removed account does not
    // come back, as one more read follows it.
    void aStatusReadOlderThanTheAnswerDoesNotUndoIt() {
        Rig rig;
        // The stale status answer lists this one account, so a return to 1 would mean that it had
        // undone the removal.
        QCOMPARE(rig.model().accountCount(), 1);
        s::script("gmail_disconnect", s::held(s::answer(snapshotJson({}, {}).dump())));
        Answer answer;
        rig.model().runConnect("gmail_disconnect", {{"accountId", "acc1"}}, std::nullopt, false,
                               answer.done());
        QTRY_COMPARE(s::heldCount("gmail_disconnect"), 1);
        // The poll's read, from before the removal, held on its way.
        s::script("gmail_status", s::held(s::answer(wireExample("snapshot.json").dump())));
        // One poll interval, which makes the model read the status while the removal is still
        // held.
        rig.h.clock.advanceMs(600);
        QTRY_COMPARE(s::heldCount("gmail_status"), 1);
        // The removal answers first although the status read is still on its way, which is the
        // order this test is about.
        QVERIFY(s::release("gmail_disconnect"));
        QTRY_VERIFY(answer.came);
        QCOMPARE(rig.model().accountCount(), 0);
        const int before = rig.count("gmail_status");
        // From here on a new read tells the truth, an empty list. The held read keeps its old
        // answer.
        s::always("gmail_status", s::answer(snapshotJson({}, {}).dump()));
        QVERIFY(s::release("gmail_status"));
        // Exactly one more read: the model asks again because the late answer may predate the
        // removal.
        QTRY_COMPARE(rig.count("gmail_status"), before + 1);
        QTRY_COMPARE(rig.model().accountCount(), 0);
        // The count may already be 0 when the wait above looks, so this leaves time for a late
        // change before the final check.
        QTest::qWait(50);
        QCOMPARE(rig.model().accountCount(), 0);
    }

    void overlappingCommandsKeepTheModelBusy() {
        Rig rig;
        // Counts the changes of the busy state over both commands: one when the first starts, one
        // when the last ends.
        QSignalSpy busy(&rig.model(), &AppModel::accountBusyChanged);
        s::script("gmail_connect", s::held(s::answer(twoAccounts().dump())));
        s::script("mail_rename_account", s::held(s::answer(wireExample("snapshot.json").dump())));
        Answer connect, rename;
        rig.model().runConnect("gmail_connect", {{"label", "Casa"}}, Provider::gmail, true, connect.done());
        rig.model().renameAccount("acc1", "Casa", rename.done());
        // Both commands must be held in the engine at once, otherwise they might simply run one
        // after the other and prove nothing about overlap.
        QTRY_COMPARE(s::heldCount("mail_rename_account"), 1);
        QTRY_COMPARE(s::heldCount("gmail_connect"), 1);
        // The command started last ends first, so a plain flag cleared by whichever ends first
        // would fail here.
        QVERIFY(s::release("mail_rename_account"));
        QTRY_VERIFY(rename.came);
        // The connection still runs.
        QVERIFY(rig.model().accountBusy());
        // Still the single change to busy: neither the start of the rename nor its end is
        // announced.
        QCOMPARE(busy.count(), 1);
        QVERIFY(s::release("gmail_connect"));
        QTRY_VERIFY(connect.came);
        QVERIFY(!rig.model().accountBusy());
        QCOMPARE(busy.count(), 2);
        // The rename started no attempt; the connection's own is recorded once.
        QCOMPARE(rig.connectionEvents(),
                 QStringList({"connection_started gmail", "connection_succeeded gmail"}));
    }

    void cancelSendsTheCancelAndNothingElse() {
        Rig rig;
        // The cancel itself is refused. As `cancelConnect` has no callback, the failure has
        // nowhere to show and must not touch the busy state.
        s::script("gmail_cancel", s::commandFailure("busy"));
        QSignalSpy busy(&rig.model(), &AppModel::accountBusyChanged);
        rig.model().cancelConnect();
        // Also a condition for the next check, since `lastArguments` gives an empty object for a
        // command that was not sent.
        QTRY_COMPARE(rig.count("gmail_cancel"), 1);
        QCOMPARE(rig.lastArguments("gmail_cancel"), QJsonObject());
        QCOMPARE(busy.count(), 0);
    }
};

} // namespace account_operations

// The test class is declared in a .cpp file with `Q_OBJECT`, so its generated .moc has to be
// included after it for the slots to be found and run.
CORVELLA_QTEST_GUILESS_MAIN(runAccountOperationsTests, account_operations::AccountOperationsTest)
#include "AccountOperationsTest.moc"
