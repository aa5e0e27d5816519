// Mail rules: the one-line summary, the sheet's save test, the record on the wire and the four model
// operations against the scripted engine, with and without an engine.

#include "model/session/MailRule.h"
#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Builds a rule with one sender condition and the default values elsewhere. Rules from here differ
// just in id and name, so list comparisons turn on those two. The sender condition also keeps a
// named rule saveable.
MailRule rule(const QString& id, const QString& name) {
    MailRule r;
    r.id = id;
    r.name = name;
    r.fromContains = QStringLiteral("contas@");
    return r;
}

// Writes rules in the shape of an engine reply. encoded() leaves accountId out when a rule has no
// account, while this list carries it as null, so tests that decode these lists cover the null
// form too.
QByteArray listJson(const std::vector<MailRule>& rules) {
    QJsonArray a;
    for (const auto& r : rules) {
        QJsonObject o = r.encoded();
        if (!o.contains("accountId"))
            o.insert("accountId", QJsonValue::Null);
        a.append(o);
    }
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Scripts a successful reply for one command. Call it before the operation that sends the command,
// since the reply has to be waiting when the request arrives.
void answer(const std::string& command, const QByteArray& json) {
    scripted::script(command, scripted::answer(json.toStdString()));
}

} // namespace

class RulesTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before each test and each data row, so scripted replies and recorded calls
    // don't carry over. withoutAnEngine depends on that when it expects an empty call record.
    void init() { scripted::reset(); }

    // The expected text lists the conditions in a fixed order (sender, subject, body, attachment,
    // lists), joined by commas, then an arrow and the action. Changing the order or the
    // typographic quotes breaks these rows.
    void summaries_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("attachment");
        QTest::addColumn<bool>("lists");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("summary");
        QTest::newRow("sender and attachment") << "boletim"
                                               << ""
                                               << "" << true << false << "archive"
                                               << ""
                                               << "de “boletim”, com anexo → arquivar";
        QTest::newRow("lists only") << ""
                                    << ""
                                    << "" << false << true << "read"
                                    << ""
                                    << "de lista → marcar como lida";
        // With no condition the left side is empty but the arrow keeps its leading space, so the
        // text starts with a blank.
        QTest::newRow("no condition") << ""
                                      << ""
                                      << "" << false << false << "archive"
                                      << ""
                                      << " → arquivar";
        // Typed text is quoted as it stands: " a " keeps both spaces inside the quotes. The row
        // also fixes the order of all five conditions.
        QTest::newRow("every condition, untrimmed")
            << " a "
            << "b"
            << "c" << true << true << "trash"
            << ""
            << "de “ a ”, assunto com “b”, texto com “c”, com anexo, de lista → mover para a lixeira";
        // For the folder action the target is shown in full, slash included, rather than just its
        // last part.
        QTest::newRow("folder key") << "x"
                                    << ""
                                    << "" << false << false << "folder"
                                    << "Contas/Casa"
                                    << "de “x” → mover para Contas/Casa";
        QTest::newRow("star") << ""
                              << "Ü"
                              << "" << false << false << "star"
                              << ""
                              << "assunto com “Ü” → pôr estrela";
        // An action without a wording of its own is shown as its lower-cased key, so "Forward"
        // reads "forward" instead of leaving the right side empty.
        QTest::newRow("unknown action") << "x"
                                        << ""
                                        << "" << false << false << "Forward"
                                        << ""
                                        << "de “x” → forward";
    }
    void summaries() {
        QFETCH(QString, from);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(bool, attachment);
        QFETCH(bool, lists);
        QFETCH(QString, action);
        QFETCH(QString, target);
        QFETCH(QString, summary);
        MailRule r;
        r.fromContains = from;
        r.subjectContains = subject;
        r.bodyContains = body;
        r.hasAttachment = attachment;
        r.onlyLists = lists;
        r.action = action;
        r.target = target;
        QCOMPARE(r.summary(), summary);
    }

    // A folder option is the seven characters "folder:" followed by the key, so
    // "folder:Contas/Casa" yields "Contas/Casa".
    void folderKeys_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("key");
        QTest::newRow("folder") << "folder:Contas/Casa"
                                << "Contas/Casa";
        QTest::newRow("prefix only") << "folder:"
                                     << "";
        // One character shorter than the prefix. Input that can't hold the whole prefix must give
        // an empty key, as the empty option does.
        QTest::newRow("six characters") << "folder"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void folderKeys() {
        QFETCH(QString, option);
        QFETCH(QString, key);
        // QString treats null and empty as equal, so the empty rows accept either from
        // ruleFolderKey.
        QCOMPARE(ruleFolderKey(option), key);
    }

    // Saving needs both a name and at least one condition. The rows blank out one of the two at a
    // time.
    void saving_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("attachment");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("name and sender") << "Faturas"
                                         << "contas@" << false << true;
        // Spaces and tabs alone don't count as a name.
        QTest::newRow("name of spaces") << " \t "
                                        << "contas@" << false << false;
        QTest::newRow("condition of spaces") << "Faturas"
                                             << "  " << false << false;
        QTest::newRow("attachment only") << "Faturas"
                                         << "" << true << true;
        // A line break does count as a name, unlike spaces and tabs. Replacing the blank test with
        // QString::trimmed() would drop the break as well and fail this row.
        QTest::newRow("a line break is typed") << "\n"
                                               << "contas@" << false << true;
        // This is the draft that ruleFrom builds for a conversation without a counterpart: the
        // name is filled in but there is no condition, so it can't be saved yet.
        QTest::newRow("from a conversation without counterpart") << "Mensagens de "
                                                                 << "" << false << false;
    }
    // Subject, body and the lists flag stay at their defaults, so only the sender text or the
    // attachment flag can supply the condition.
    void saving() {
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(bool, attachment);
        QFETCH(bool, allowed);
        MailRule r;
        r.name = name;
        r.fromContains = from;
        r.hasAttachment = attachment;
        QCOMPARE(r.canSave(), allowed);
    }

    void encoding() {
        MailRule r = rule("", "Faturas");
        QVERIFY(!r.encoded().contains("accountId"));
        // The ten keys are id, name, the three text conditions, the two flags, action, target and
        // enabled. A new field on the wire has to raise this number.
        QCOMPARE(r.encoded().size(), 10);
        r.accountId = QStringLiteral("acc1");
        QCOMPARE(r.encoded().value("accountId").toString(), QStringLiteral("acc1"));
        // Decoding what was encoded gives the rule back, also without an account.
        for (const auto& each : {rule("r1", "A"), r}) {
            const auto back = decodeRules(listJson({each}));
            // decodeRules returns two layers: the outer one is empty when the reply can't be
            // decoded, the inner one when the reply was a plain null. Both must be filled before
            // the list is read.
            QVERIFY(back && *back);
            QCOMPARE((**back).front(), each);
        }
    }

    void decoding_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("rules"); // -1: undecodable, -2: null
        // The record is left without its closing brace so that a row can append another key before
        // closing it, as the null account row does.
        const QByteArray good =
            R"({"id":"r1","name":"A","fromContains":"x","subjectContains":"",)"
            R"("bodyContains":"","hasAttachment":false,"onlyLists":false,"action":"archive",)"
            R"("target":"","enabled":true)";
        QTest::newRow("absent account") << "[" + good + "}]" << 1;
        QTest::newRow("null account") << "[" + good + R"(,"accountId":null}])" << 1;
        // A null reply decodes successfully but holds no list, which is a different result from a
        // decoding failure.
        QTest::newRow("null") << QByteArray("null") << -2;
        // The first record is complete and the second lacks enabled. One bad record rejects the
        // whole reply; the good one isn't returned alone.
        QTest::newRow("one without enabled")
            << "[" + good + "}," + QByteArray(good).replace(R"(,"enabled":true)", "") + "}]" << -1;
        // The number 1 isn't accepted as true, so a flag must arrive as a JSON boolean.
        QTest::newRow("wrong type") << "[" + QByteArray(good).replace(R"("enabled":true)", R"("enabled":1)") +
                                           "}]"
                                    << -1;
    }
    void decoding() {
        QFETCH(QByteArray, reply);
        QFETCH(int, rules);
        const auto decoded = decodeRules(reply);
        // The two negative codes return early because the checks below dereference both layers.
        if (rules == -1) {
            QVERIFY(!decoded);
            return;
        }
        QVERIFY(decoded);
        if (rules == -2) {
            QVERIFY(!*decoded);
            return;
        }
        QCOMPARE(int((**decoded).size()), rules);
        // Runs for the absent and the null account rows alike: both must decode to a rule without
        // an account.
        QVERIFY(!(**decoded).front().accountId);
    }

    // Zero, one and many each have their own wording, and a failed run is told apart from a run
    // that matched nothing.
    void resultTexts_data() {
        QTest::addColumn<int>("count"); // -1: the run failed
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "Nenhuma conversa da Caixa casou com “Faturas”.";
        QTest::newRow("one") << 1 << "“Faturas” agiu em 1 conversa.";
        QTest::newRow("three") << 3 << "“Faturas” agiu em 3 conversas.";
        QTest::newRow("failed") << -1 << "Não foi possível aplicar “Faturas” agora. Tente de novo.";
    }
    void resultTexts() {
        QFETCH(int, count);
        QFETCH(QString, text);
        // A negative count in the table becomes an empty optional, which is how ruleResultText is
        // told that the run failed.
        QCOMPARE(ruleResultText("Faturas", count < 0 ? std::nullopt : std::optional<qint64>(count)), text);
    }

    // Load, save and delete replace the list with the engine's; every failure keeps it.
    void operationsReplaceTheList() {
        Harness h;
        startWith(h, twoConversations());
        // Attached after the start, so the counts below cover just the signals sent from here on.
        QSignalSpy changed(h.model.get(), &AppModel::rulesChanged);
        const std::vector<MailRule> first{rule("r1", "A"), rule("r2", "B")};
        answer("mail_rules", listJson(first));
        Done loaded;
        h.model->loadRules(loaded.callback());
        QTRY_VERIFY(loaded.called);
        QCOMPARE(h.model->rules(), first);
        QCOMPARE(changed.count(), 1);

        // The same list again notifies nobody.
        answer("mail_rules", listJson(first));
        // A fresh Done is needed for each request; one that was already called would satisfy the
        // wait at once.
        Done again;
        h.model->loadRules(again.callback());
        QTRY_VERIFY(again.called);
        QCOMPARE(changed.count(), 1);

        // A save sends the rule unchanged and answers true with the engine's list.
        MailRule fresh = rule("", "  Nova ");
        // The new rule goes out with an empty id and comes back as r3, and the surrounding spaces
        // in its name survive both ways.
        const std::vector<MailRule> second{rule("r1", "A"), rule("r2", "B"), rule("r3", "  Nova ")};
        answer("mail_rule_save", listJson(second));
        // The optional separates "not answered yet" from "answered false", so the wait ends for
        // either answer.
        std::optional<bool> saved;
        h.model->saveRule(fresh, [&](bool ok) { saved = ok; });
        QTRY_VERIFY(saved);
        QVERIFY(*saved);
        QCOMPARE(h.model->rules(), second);
        const QJsonObject sent = lastArgs("mail_rule_save").value("rule").toObject();
        QCOMPARE(sent.value("id").toString(), QString());
        QCOMPARE(sent.value("name").toString(), QStringLiteral("  Nova "));
        QVERIFY(!sent.contains("accountId"));

        // Refused, null, or a list with a broken record: false, list kept.
        const QByteArray broken = listJson({rule("r9", "X")}).replace(R"(,"enabled":true)", "");
        // The empty entry stands for a command that fails; the other two are replies that arrive
        // but hold no usable list.
        for (const auto& reply : {std::optional<QByteArray>(), std::optional<QByteArray>("null"),
                                  std::optional<QByteArray>(broken)}) {
            if (reply)
                answer("mail_rule_save", *reply);
            else
                scripted::script("mail_rule_save", scripted::commandFailure("invalid_rule"));
            std::optional<bool> refused;
            h.model->saveRule(fresh, [&](bool ok) { refused = ok; });
            QTRY_VERIFY(refused);
            QVERIFY(!*refused);
            QCOMPARE(h.model->rules(), second);
        }
        answer("mail_rules", broken);
        Done keptOnLoad;
        h.model->loadRules(keptOnLoad.callback());
        QTRY_VERIFY(keptOnLoad.called);
        QCOMPARE(h.model->rules(), second);

        // Delete sends the id; a failure is silent.
        scripted::script("mail_rule_delete", scripted::commandFailure("storage_failed"));
        Done failedDelete;
        // The callback still runs when the delete fails, so a caller waiting on it isn't left
        // hanging, and the list keeps r2.
        h.model->deleteRule(second[1], failedDelete.callback());
        QTRY_VERIFY(failedDelete.called);
        QCOMPARE(h.model->rules(), second);
        answer("mail_rule_delete", listJson(first));
        Done deleted;
        h.model->deleteRule(second[2], deleted.callback());
        QTRY_VERIFY(deleted.called);
        QCOMPARE(lastArgs("mail_rule_delete").value("id").toString(), QStringLiteral("r3"));
        QCOMPARE(h.model->rules(), first);
    }

    // A count of 0 appears both for a run without matches and for a failed one, so callers have to
    // read the failed flag before trusting the count.
    void applyingTellsAFailureFromNoMatch_data() {
        QTest::addColumn<QString>("reply"); // "fail": the command fails
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("failed");
        QTest::newRow("three") << "3" << 3 << false;
        QTest::newRow("none") << "0" << 0 << false;
        QTest::newRow("null") << "null" << 0 << true;
        QTest::newRow("unreadable") << "\"x\"" << 0 << true;
        QTest::newRow("gone or failed") << "fail" << 0 << true;
    }
    void applyingTellsAFailureFromNoMatch() {
        QFETCH(QString, reply);
        QFETCH(int, count);
        QFETCH(bool, failed);
        Harness h;
        startWith(h, twoConversations());
        if (reply == "fail")
            scripted::script("mail_rule_apply_now", scripted::commandFailure("not_found"));
        else
            scripted::script("mail_rule_apply_now", scripted::answer(reply.toStdString()));
        // Starting the model may already have asked for the status, so the check at the end
        // compares against this baseline and not against zero.
        const auto statusBefore = callsOf("gmail_status").size();
        std::optional<AppModel::RuleRun> run;
        h.model->applyRuleNow(rule("r1", "Faturas"), [&](AppModel::RuleRun r) { run = r; });
        QTRY_VERIFY(run);
        QCOMPARE(run->count, qint64(count));
        QCOMPARE(run->failed, failed);
        QCOMPARE(lastArgs("mail_rule_apply_now").value("id").toString(), QStringLiteral("r1"));
        // The mail is read again before the answer, whatever the outcome.
        QVERIFY(callsOf("gmail_status").size() > statusBefore);
    }

    // Without a client the callbacks run before each call returns, which is why plain QVERIFY is
    // used instead of the waiting form. A save answers false and the others still report back.
    void withoutAnEngine() {
        Harness h; // never started: no client
        std::optional<bool> saved;
        h.model->saveRule(rule("", "A"), [&](bool ok) { saved = ok; });
        QVERIFY(saved && !*saved);
        Done loaded, deleted;
        h.model->loadRules(loaded.callback());
        h.model->deleteRule(rule("r1", "A"), deleted.callback());
        QVERIFY(loaded.called && deleted.called);
        std::optional<AppModel::RuleRun> run;
        h.model->applyRuleNow(rule("r1", "A"), [&](AppModel::RuleRun r) { run = r; });
        QVERIFY(run);
        QCOMPARE(run->count, 0);
        QVERIFY(scripted::calls().empty());
    }

    void theDraftNotifiesOnlyOnChange() {
        Harness h;
        QSignalSpy changed(h.model.get(), &AppModel::ruleDraftChanged);
        Conversation c;
        c.participants.push_back({"Ana", "ana@cliente.com", ParticipantRole::from, false});
        const MailRule draft = AppModel::ruleFrom(c);
        // The expected text comes from counterpartAddress(), so this test ties the draft to that
        // function without deciding which participant it picks.
        QCOMPARE(draft.name, QStringLiteral("Mensagens de ") + c.counterpartAddress().value_or(QString()));
        QCOMPARE(draft.fromContains, c.counterpartAddress().value_or(QString()));
        // The empty id marks the draft as not stored yet, the same form a new rule has when it is
        // saved.
        QVERIFY(draft.id.isEmpty());
        h.model->setRuleDraft(draft);
        h.model->setRuleDraft(draft);
        QCOMPARE(changed.count(), 1);
        MailRule other = draft;
        other.enabled = false;
        h.model->setRuleDraft(other);
        h.model->setRuleDraft(std::nullopt);
        // The three signals are the first draft, the one with enabled switched off, and the
        // clearing. The repeated equal draft adds none.
        QCOMPARE(changed.count(), 3);
        // Without a counterpart: named "Mensagens de " with no condition.
        const MailRule bare = AppModel::ruleFrom(Conversation{});
        QCOMPARE(bare.name, QStringLiteral("Mensagens de "));
        QVERIFY(!bare.canSave());
    }
};

// Returns the qExec result, which is zero when every test passed, so the caller can use it as an
// exit status.
int runRulesTests(int argc, char** argv) {
    RulesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RulesTest.moc"
