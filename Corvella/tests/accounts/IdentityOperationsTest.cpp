// The model's signatures, sending identities and reply templates over the scripted engine: saves
// and deletes replacing the whole list, the alias and signature choices the composers read, and the
// template variables.

#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/TestClasses.h"
#include "tests/support/TestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;
namespace s = corvella::scripted;

namespace identity_operations {

namespace {

// Each test builds its own Rig, so scripts and recorded calls never carry over from one test or
// data row to the next. With start true the tests begin with one template, one alias and the
// signature "Abraço" for acc1. With start false the harness exists but is never started.
struct Rig {
    Harness h;
    explicit Rig(bool start = true) {
        s::reset();
        if (start) {
            h.scriptStart();
            h.startAndWait();
            // The start counts as finished once the scripted template has reached the model. Only
            // templates are awaited here, so a test that relies on other startup data waits for it
            // itself, as signatureSaves does.
            QTRY_COMPARE(h.model->templateCount(), 1);
        }
    }
    AppModel& model() { return *h.model; }
    // Walks every recorded call and lets later ones overwrite earlier ones, so the result belongs
    // to the most recent call of that command. If the command was never sent, the object is empty
    // and a comparison with expected arguments fails.
    QJsonObject lastArguments(const std::string& command) const {
        QJsonObject out;
        for (const auto& c : s::calls())
            if (c.command == command)
                out = QJsonDocument::fromJson(QByteArray::fromStdString(c.args)).object();
        return out;
    }
};

// The two empty fields are the name and the reply address; MailAlias is filled by position, so the
// order here must follow its declaration.
MailAlias alias(const QString& account, const QString& address, const QString& signature = {}) {
    return {account, address, {}, {}, signature};
}

// Writes the same five keys a save sends, in the array form the engine answers with. Order is
// kept, which matters to replyAlias, where the first alias in the list wins.
QByteArray aliasList(const std::vector<MailAlias>& list) {
    QJsonArray out;
    for (const auto& a : list)
        out.append(QJsonObject{{"accountId", a.accountId},
                               {"address", a.address},
                               {"name", a.name},
                               {"replyTo", a.replyTo},
                               {"signature", a.signature}});
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// A message for acc1 with bare addresses and no display names. Neither authorSelf nor sendState is
// set, and that is what makes the model treat it as received.
ConversationMessage received(QStringList to, QStringList cc = {}) {
    ConversationMessage m;
    m.accountId = "acc1";
    for (const auto& a : to)
        m.to.append({{}, a});
    for (const auto& a : cc)
        m.cc.append({{}, a});
    return m;
}

// Differs from a received message only in authorSelf, so a row using both shows that the flag
// alone decides.
ConversationMessage written(QStringList to) {
    auto m = received(to);
    m.authorSelf = true;
    return m;
}

Conversation conversation(std::vector<ConversationMessage> messages) {
    Conversation c;
    c.accountId = "acc1";
    c.messages = std::move(messages);
    return c;
}

// Puts a list into the model the way the engine's answer would.
void giveAliases(Rig& rig, const std::vector<MailAlias>& list) {
    // The scripted answer replaces the model's whole list, so it does not matter which alias is
    // then saved; front() merely provides one. The list must therefore not be empty.
    s::script("mail_alias_save", s::answer(aliasList(list).toStdString()));
    bool done = false;
    // done takes the value of ok, so a refused answer leaves it false and the wait below fails
    // instead of letting the test go on with the old list.
    rig.model().saveAlias(list.front(), [&](bool ok) { done = ok; });
    QTRY_VERIFY(done);
}

// The %1 stands outside quotes in the JSON, so it has to become the bare word true or false. The
// model keeps what this answer holds, not the arguments of saveSignature.
void giveSignature(Rig& rig, bool inReplies) {
    s::script("mail_set_signature",
              s::answer(QString(R"([{"accountId":"acc1","text":"Abraço","inReplies":%1}])")
                            .arg(inReplies ? "true" : "false")
                            .toStdString()));
    bool done = false;
    rig.model().saveSignature("acc1", "Abraço", inReplies, [&](bool ok) { done = ok; });
    QTRY_VERIFY(done);
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row.
// "-" stands for an absent optional in several tables, because a column of type QString could not
// otherwise tell absent from empty.
class IdentityOperationsTest : public QObject {
    Q_OBJECT

private slots:
    void withoutClientSavesAnswerFalseAndNothingIsSent() {
        Rig rig(false);
        int answers = 0;
        bool anyTrue = false;
        auto count = [&](bool ok) {
            ++answers;
            anyTrue |= ok;
        };
        rig.model().saveSignature("acc1", "x", true, count);
        rig.model().saveAlias(alias("acc1", "a@b.c"), count);
        rig.model().saveTemplate(std::nullopt, "n", "b", count);
        rig.model().deleteAlias(alias("acc1", "a@b.c"));
        rig.model().deleteTemplate("1");
        // Checked without waiting: with no client, each of the three saves must call back before
        // it returns. The two deletes were given no callback, and only the empty command list
        // below covers them.
        QCOMPARE(answers, 3);
        QVERIFY(!anyTrue);
        QVERIFY(s::commands().empty());
    }

    void signatureSaves_data() {
        QTest::addColumn<QByteArray>("reply"); // empty: the engine refuses
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("stored"); // acc1's text afterwards
        QTest::newRow("stored") << QByteArray(R"([{"accountId":"acc1","text":"Até","inReplies":false}])")
                                << true << "Até";
        // Both entries are valid, so the save succeeds; "Um" is kept and the later "Dois" is
        // ignored.
        QTest::newRow("one account twice keeps the first")
            << QByteArray(R"([{"accountId":"acc1","text":"Um","inReplies":true},)"
                          R"({"accountId":"acc1","text":"Dois","inReplies":true}])")
            << true << "Um";
        // An empty list is a valid answer, unlike null: the save reports true and acc1 has no
        // signature left.
        QTest::newRow("cleared: the engine drops it") << QByteArray("[]") << true << "";
        QTest::newRow("refused (over 2,000 characters)") << QByteArray() << false << "Abraço";
        QTest::newRow("null") << QByteArray("null") << false << "Abraço";
        // The entry lacks inReplies, so the whole answer is refused and even its readable text
        // "Um" is not taken over.
        QTest::newRow("a bad record")
            << QByteArray(R"([{"accountId":"acc1","text":"Um"}])") << false << "Abraço";
    }
    void signatureSaves() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QString, stored);
        Rig rig;
        // The startup signature has to be in place first, since the refused rows check that
        // "Abraço" survives.
        QTRY_COMPARE(rig.model().signatureCount(), 1);
        s::script("mail_set_signature",
                  reply.isEmpty() ? s::commandFailure("invalid_signature") : s::answer(reply.toStdString()));
        // An optional separates "not answered yet" from "answered false"; a plain bool could not
        // be waited on in the refused rows.
        std::optional<bool> answer;
        rig.model().saveSignature("acc1", "Até", false, [&](bool r) { answer = r; });
        QTRY_VERIFY(answer);
        QCOMPARE(*answer, ok);
        // The request is the same in every row, while the stored text follows the reply: in the
        // duplicate row "Até" is sent and "Um" is stored.
        QCOMPARE(rig.lastArguments("mail_set_signature"),
                 QJsonObject({{"accountId", "acc1"}, {"text", "Até"}, {"inReplies", false}}));
        // An account without a signature has no entry in the map, so the lookup must allow for
        // end(); the cleared row expects the empty string from that branch.
        const auto found = rig.model().signatures().find("acc1");
        QCOMPARE(found == rig.model().signatures().end() ? QString() : found->second.text, stored);
    }

    void aliasSavesAndDeletes() {
        Rig rig;
        // The capitals go to the engine as typed. The accepted answer further down spells the
        // address in lower case, and that spelling is the one the model keeps.
        const MailAlias typed{"acc1", "Vendas@Exemplo.com.br", "Vendas", "", ""};
        // Refused: the list stays.
        s::script("mail_alias_save", s::commandFailure("invalid_alias"));
        std::optional<bool> answer;
        rig.model().saveAlias(typed, [&](bool r) { answer = r; });
        QTRY_VERIFY(answer);
        QVERIFY(!*answer);
        QCOMPARE(rig.model().aliasCount(), 1);
        QCOMPARE(rig.lastArguments("mail_alias_save"), QJsonObject({{"accountId", "acc1"},
                                                                    {"address", "Vendas@Exemplo.com.br"},
                                                                    {"name", "Vendas"},
                                                                    {"replyTo", ""},
                                                                    {"signature", ""}}));
        // Accepted: the whole current list arrives.
        const std::vector<MailAlias> two{alias("acc1", "a@b.c"),
                                         {"acc1", "vendas@exemplo.com.br", "Vendas", "", ""}};
        s::script("mail_alias_save", s::answer(aliasList(two).toStdString()));
        // Without the reset the optional would still hold the earlier false, and the wait would
        // end before the second answer arrived.
        answer.reset();
        rig.model().saveAlias(typed, [&](bool r) { answer = r; });
        QTRY_VERIFY(answer);
        QVERIFY(*answer);
        // alias() leaves some strings null while the parsed ones are empty; QString treats the two
        // as equal, so the lists can be compared directly.
        QCOMPARE(rig.model().aliases(), two);
        // A delete answered by something unreadable changes nothing; a list replaces.
        bool deleted = false;
        // The delete callback carries no result and runs even for an unreadable answer, so only
        // the unchanged list shows that nothing was removed.
        s::script("mail_alias_delete", s::answer("null"));
        rig.model().deleteAlias(two[1], [&] { deleted = true; });
        QTRY_VERIFY(deleted);
        QCOMPARE(rig.model().aliases(), two);
        // A delete identifies the alias by account and address alone; the name, reply address and
        // signature are not sent.
        QCOMPARE(rig.lastArguments("mail_alias_delete"),
                 QJsonObject({{"accountId", "acc1"}, {"address", "vendas@exemplo.com.br"}}));
        deleted = false;
        s::script("mail_alias_delete", s::answer(aliasList({two[0]}).toStdString()));
        rig.model().deleteAlias(two[1], [&] { deleted = true; });
        QTRY_VERIFY(deleted);
        QCOMPARE(rig.model().aliasCount(), 1);
    }

    void templateSavesAndDeletes() {
        Rig rig;
        // Created after Rig has seen the startup template, so the count covers only what this test
        // causes.
        QSignalSpy changed(&rig.model(), &AppModel::templatesChanged);
        // A list in which one entry lacks its body is refused whole.
        s::script("mail_template_save", s::answer(R"([{"id":"1","name":"Obrigado","body":"Obrigado!"},)"
                                                  R"({"id":"2","name":"Oi"}])"));
        std::optional<bool> answer;
        rig.model().saveTemplate(std::nullopt, "Oi", "Olá, {nome}", [&](bool r) { answer = r; });
        QTRY_VERIFY(answer);
        QVERIFY(!*answer);
        QCOMPARE(rig.model().templateCount(), 1);
        // A new template is sent with the id key present and null, not left out; the next save
        // passes an id and sends it as a string.
        QCOMPARE(rig.lastArguments("mail_template_save"),
                 QJsonObject({{"id", QJsonValue()}, {"name", "Oi"}, {"body", "Olá, {nome}"}}));
        s::script("mail_template_save", s::answer(R"([{"id":"1","name":"Obrigado","body":"Obrigado!"},)"
                                                  R"({"id":"2","name":"Oi","body":"Olá, {nome}"}])"));
        answer.reset();
        rig.model().saveTemplate(QString("2"), "Oi", "Olá, {nome}", [&](bool r) { answer = r; });
        QTRY_VERIFY(answer);
        QVERIFY(*answer);
        QCOMPARE(rig.lastArguments("mail_template_save")["id"], QJsonValue("2"));
        QCOMPARE(rig.model().templates().at(1).id, QString("2"));
        // One signal for two saves: the refused list emitted nothing and the accepted one emitted
        // once. This has to be checked before the delete, which changes the list again.
        QCOMPARE(changed.count(), 1);
        bool deleted = false;
        s::script("mail_template_delete", s::answer(R"([{"id":"2","name":"Oi","body":"Olá, {nome}"}])"));
        rig.model().deleteTemplate("1", [&] { deleted = true; });
        QTRY_VERIFY(deleted);
        QCOMPARE(rig.lastArguments("mail_template_delete"), QJsonObject({{"id", "1"}}));
        QCOMPARE(rig.model().templateCount(), 1);
    }

    void aliasesOfOneAccount() {
        Rig rig;
        giveAliases(rig, {alias("acc1", "a@b.c"), alias("acc10", "x@b.c"), alias("acc1", "z@b.c")});
        const auto own = rig.model().aliases("acc1");
        QCOMPARE(own.size(), size_t(2));
        QCOMPARE(own[1].address, QString("z@b.c"));
        QVERIFY(rig.model().aliases("ACC1").empty());
    }

    void signatureForAnAddress_data() {
        QTest::addColumn<bool>("accountSignature");
        QTest::addColumn<QString>("address"); // "-": none
        QTest::addColumn<QString>("text");    // "-": nothing
        QTest::addColumn<bool>("inReplies");
        QTest::newRow("no address") << true << "-"
                                    << "Abraço" << false;
        QTest::newRow("own address") << true << "eu@exemplo.com.br"
                                     << "Abraço" << false;
        QTest::newRow("alias with its own") << true << "vendas@exemplo.com.br"
                                            << "Equipe de vendas" << true;
        // Alias addresses are compared exactly here, so the capital V misses the alias and the
        // account's signature is used. replyAlias, by contrast, ignores case.
        QTest::newRow("alias, other case") << true << "Vendas@exemplo.com.br"
                                           << "Abraço" << false;
        // An alias whose signature is empty does not suppress the account's one; it falls back to
        // it.
        QTest::newRow("alias without one") << true << "suporte@exemplo.com.br"
                                           << "Abraço" << false;
        QTest::newRow("nothing stored") << false << "suporte@exemplo.com.br"
                                        << "-" << false;
        // The alias's own text needs no account signature behind it, and it comes with inReplies
        // true.
        QTest::newRow("alias, nothing stored") << false << "vendas@exemplo.com.br"
                                               << "Equipe de vendas" << true;
    }
    void signatureForAnAddress() {
        QFETCH(bool, accountSignature);
        QFETCH(QString, address);
        QFETCH(QString, text);
        QFETCH(bool, inReplies);
        Rig rig;
        giveAliases(rig, {alias("acc1", "suporte@exemplo.com.br"),
                          alias("acc1", "vendas@exemplo.com.br", "Equipe de vendas")});
        if (accountSignature) {
            // The account's signature is stored with inReplies false, so a true in the result can
            // only come from an alias signature.
            giveSignature(rig, false);
        } else {
            // The start already leaves a signature for acc1, so "nothing stored" has to be
            // produced by an empty list from the engine.
            s::script("mail_set_signature", s::answer("[]"));
            bool done = false;
            rig.model().saveSignature("acc1", "", true, [&](bool ok) { done = ok; });
            QTRY_VERIFY(done);
        }
        const auto found =
            rig.model().signature("acc1", address == "-" ? std::nullopt : std::optional<QString>(address));
        QCOMPARE(found ? found->text : QString("-"), text);
        if (found) {
            QCOMPARE(found->inReplies, inReplies);
            QCOMPARE(found->accountId, QString("acc1"));
        }
    }

    void replyAlias_data() {
        QTest::addColumn<bool>("withAliases");
        QTest::addColumn<std::vector<ConversationMessage>>("messages");
        QTest::addColumn<QString>("chosen"); // "-": none
        const QString own = "eu@exemplo.com.br";
        // Recipients are matched regardless of case, and the result is the address as the alias
        // list spells it, not as the message does.
        QTest::newRow("to an alias in capitals")
            << true << std::vector{received({"VENDAS@Exemplo.com.br"})} << "vendas@exemplo.com.br";
        QTest::newRow("in copy") << true << std::vector{received({own}, {"suporte@exemplo.com.br"})}
                                 << "suporte@exemplo.com.br";
        // The order of the alias list decides, not that of the recipients: vendas comes first in
        // the message, but suporte comes first in the list given by replyAlias.
        QTest::newRow("two aliases: the engine's first")
            << true << std::vector{received({"vendas@exemplo.com.br", "suporte@exemplo.com.br"})}
            << "suporte@exemplo.com.br";
        // Only the newest received message counts. The search does not go back to the older one,
        // although that was addressed to an alias.
        QTest::newRow("the last received went to the account only")
            << true << std::vector{received({"vendas@exemplo.com.br"}), received({own})} << "-";
        QTest::newRow("the user's own replies are skipped")
            << true << std::vector{received({"vendas@exemplo.com.br"}), written({"vendas@exemplo.com.br"})}
            << "vendas@exemplo.com.br";
        QTest::newRow("all written by the user")
            << true << std::vector{written({"vendas@exemplo.com.br"})} << "-";
        QTest::newRow("no aliases") << false << std::vector{received({"vendas@exemplo.com.br"})} << "-";
        QTest::newRow("no messages") << true << std::vector<ConversationMessage>{} << "-";
        auto queued = received({"vendas@exemplo.com.br"});
        // Having a sendState at all marks the message as queued. authorSelf stays unset, so this
        // row shows that sendState alone is enough to skip it and fall back to the suporte
        // message.
        queued.sendState = SendState{};
        QTest::newRow("a message in the outbox is not received")
            << true << std::vector{received({"suporte@exemplo.com.br"}), queued} << "suporte@exemplo.com.br";
    }
    void replyAlias() {
        QFETCH(bool, withAliases);
        QFETCH(std::vector<ConversationMessage>, messages);
        QFETCH(QString, chosen);
        Rig rig;
        // The acc2 alias has the address the rows use as the user's own. It must not match in a
        // conversation of acc1, otherwise the row for the account only would yield it instead of
        // "-".
        if (withAliases)
            giveAliases(rig, {alias("acc1", "suporte@exemplo.com.br"), alias("acc1", "vendas@exemplo.com.br"),
                              alias("acc2", "eu@exemplo.com.br")});
        else
            giveAliases(rig, {alias("acc2", "vendas@exemplo.com.br")});
        QCOMPARE(rig.model().replyAlias(conversation(messages)).value_or("-"), chosen);
    }

    void fillTemplate_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("addressee"); // "-": none
        QTest::addColumn<QString>("filled");
        // Only the part of the name before the space is used, and every occurrence is replaced.
        QTest::newRow("first name") << "Olá, {nome}! Até {nome}."
                                    << "Ana Souza"
                                    << "Olá, Ana! Até Ana.";
        // Without an addressee the variable becomes empty text; the space and punctuation around
        // it stay.
        QTest::newRow("no addressee") << "Olá, {nome}!"
                                      << "-"
                                      << "Olá, !";
        // For an address, everything before the @ is taken, dot included.
        QTest::newRow("a bare address") << "Oi {nome}"
                                        << "ana.souza@exemplo.com.br"
                                        << "Oi ana.souza";
        // A name with no word in it is inserted unchanged: the space after "Oi" plus the three
        // from the name make four before the full stop.
        QTest::newRow("only spaces") << "Oi {nome}."
                                     << "   "
                                     << "Oi    .";
        QTest::newRow("numeric date twice") << "{data} e {data}"
                                            << "-"
                                            << "05/03/2025 e 05/03/2025";
        QTest::newRow("month") << "Relatório de {mês atual}"
                               << "-"
                               << "Relatório de março de 2025";
        QTest::newRow("month without accent") << "{mes atual}|{mês atual}"
                                              << "-"
                                              << "março de 2025|março de 2025";
        // Variables match exactly, so a different case or inner spaces leave the text as written,
        // even with an addressee present.
        QTest::newRow("other spellings stay") << "{Nome} { nome } {DATA} {Mês atual}"
                                              << "Ana"
                                              << "{Nome} { nome } {DATA} {Mês atual}";
    }
    void fillTemplate() {
        QFETCH(QString, body);
        QFETCH(QString, addressee);
        QFETCH(QString, filled);
        ZoneScope zone("America/Sao_Paulo");
        // Late on the 5th in São Paulo, already the 6th in UTC: the user's zone decides.
        const QDateTime now(QDate(2025, 3, 6), QTime(1, 30), Qt::UTC);
        // The qualified name is required: inside this class, plain fillTemplate means the test
        // slot, which hides the function under test.
        QCOMPARE(corvella::app::fillTemplate(body, addressee == "-" ? std::nullopt : std::optional(addressee),
                                             now),
                 filled);
    }
};

} // namespace identity_operations

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it
// for the meta-object code to see the full definition.
CORVELLA_QTEST_GUILESS_MAIN(runIdentityOperationsTests, identity_operations::IdentityOperationsTest)
#include "IdentityOperationsTest.moc"
