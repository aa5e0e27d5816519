// The assistant pane's and start page's decisions without a window, over the scripted engine: which
// answer shows, the words in each language, how many rows are listed, the conversations listed, the
// request box's gating and the quick entries.

#include "assistant/AssistantOverviewModel.h"
#include "assistant/AssistantPaneModel.h"
#include "assistant/AssistantTexts.h"
#include "model/assistant/TurnLists.h"
#include "tests/assistant/SessionHarness.h"

#include <fstream>

using namespace corvella::app;
using namespace corvella::app::test;
using Q = AssistantQuery;
namespace scripted = corvella::scripted;

namespace assistant_pane {

namespace {

// `count` received conversations of acc1, the first subjects "Convite: Feira Aurora".
nlohmann::json conversations(int count) {
    // Message i is "m" plus i in thread "t" plus i, so the pane knows it as "acc1:t0", "acc1:t1"
    // and so on. acc2 is in the snapshot but receives nothing, which gives the scope tests an
    // account without conversations. A count of 0 yields an empty message list.
    std::vector<nlohmann::json> messages;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        messages.push_back(received("m" + n, "t" + n, i == 0 ? "Convite: Feira Aurora" : "Assunto " + n));
    }
    return snapshotJson({account("acc1"), account("acc2")}, messages);
}

// A pane attached to a started harness. `h` is declared before `pane`, so the pane is destroyed
// first and never outlives the app model it was handed as a raw pointer.
struct Pane {
    SessionHarness h;
    AssistantPaneModel pane;
    // The snapshot goes in before the pane is attached, so a test can read the pane's answer,
    // cards and rows as soon as construction returns.
    explicit Pane(const nlohmann::json& snapshot) {
        h.start(snapshot);
        pane.setAppModelObject(h.model.get());
    }
    AssistantSession& session() { return h.session(); }
};

} // namespace

class AssistantPaneTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test slot. Scripted engine answers set with `always` would
    // otherwise leak into the next test, and the text test leaves another default locale behind
    // while the others compare Portuguese words.
    void init() {
        scripted::reset();
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    // Checks the texts in both directions: each key must exist in both languages, and both models
    // must pick the language that matches the default locale.
    void everyTextInEachLanguage() {
        // English appears for the English locale; French and the C locale fall back to Portuguese,
        // as Brazil's own locale does.
        const std::pair<QLocale, bool> locales[] = {
            {QLocale(QLocale::English, QLocale::UnitedStates), true},
            {QLocale(QLocale::Portuguese, QLocale::Brazil), false},
            {QLocale(QLocale::French, QLocale::France), false},
            {QLocale::c(), false},
        };
        const QStringList keys = {"overviewTitle",
                                  "scopeLabel",
                                  "allAccounts",
                                  "quickQueries",
                                  "myDay",
                                  "myDaySubtitle",
                                  "yourTurn",
                                  "yourTurnSubtitle",
                                  "theirTurn",
                                  "theirTurnSubtitle",
                                  "howItWorks",
                                  "howItWorksText",
                                  "dismissNotice",
                                  "startOver",
                                  "running",
                                  "stop",
                                  "stopped",
                                  "failed",
                                  "searchTitle",
                                  "searchNote",
                                  "checkedAt",
                                  "emptyList",
                                  "indicated",
                                  "indicatedRest",
                                  "helpTitle",
                                  "helpText",
                                  "helpButton",
                                  "askPlaceholder",
                                  "searchPlaceholder",
                                  "requestLabel",
                                  "modeLabel",
                                  "ask",
                                  "searchWords",
                                  "send",
                                  "overLimit",
                                  "viewSource",
                                  "openAndReply",
                                  "nothingPending",
                                  "nothingPendingHelp",
                                  "notFound",
                                  "headingOne",
                                  "headingMany",
                                  "confirm",
                                  "saveFailed",
                                  "changed",
                                  "done",
                                  "todayTitle",
                                  "todayCaption",
                                  "tasksFailed",
                                  "todayEmpty"};
        // A few texts byte for byte; every key has both languages.
        const std::tuple<const char*, const char*, const char*> samples[] = {
            {"running", "Consultando sua caixa…", "Checking your inbox…"},
            {"stopped", "Consulta interrompida. Faça outro pedido quando quiser.",
             "Request stopped. Ask again whenever you're ready."},
            {"overLimit", "Use até 500 caracteres.", "Use up to 500 characters."},
            {"searchWords", "Buscar palavras", "Search words"},
            {"send", "Consultar", "Ask"},
            {"headingMany", "Qual conversa marcar como nada pendente?",
             "Which conversation should be marked as nothing pending?"},
            {"todayEmpty",
             "Nenhum item encontrado neste panorama. Confira também Sua vez e Vez deles; o histórico "
             "sincronizado pode estar incompleto.",
             "No items found in this overview. Also check Your turn and Their turn; synced history may be "
             "incomplete."},
        };
        // Pane and start page are built once and live through the locale changes below, so the
        // loop also shows that the language is read when a text is asked for, not fixed at
        // construction.
        Pane p(conversations(1));
        AssistantOverviewModel overview;
        overview.setAppModelObject(p.h.model.get());
        for (const auto& [locale, english] : locales) {
            QLocale::setDefault(locale);
            QCOMPARE(p.pane.english(), english);
            for (const QString& key : keys) {
                // Both languages are tested directly here, whatever the current locale, and the
                // key is printed on failure because the loop would otherwise not say which text is
                // empty.
                QVERIFY2(!assistantText(key, true).isEmpty() && !assistantText(key, false).isEmpty(),
                         qPrintable(key));
                QCOMPARE(p.pane.text(key), assistantText(key, english));
                QCOMPARE(overview.text(key), assistantText(key, english));
            }
            for (const auto& [key, pt, en] : samples)
                QCOMPARE(p.pane.text(key), QString::fromUtf8(english ? en : pt));
            QCOMPARE(p.pane.placeholder(),
                     QString::fromUtf8(english ? "Search by subject, sender or keyword…"
                                               : "Busque por assunto, remetente ou palavra…"));
            QCOMPARE(overview.scopeLabels().first(),
                     QString::fromUtf8(english ? "All accounts" : "Todas as contas"));
            QCOMPARE(overview.entries().at(1).toMap()["title"].toString(), english ? "Your turn" : "Sua vez");
        }
        // An unknown key gives an empty string instead of the key itself or a failure, so a
        // misspelt key shows up as a blank text.
        QCOMPARE(assistantText("no such text", false), QString());
    }

    // One pane walks through the answers in sequence, and each step starts from the state the
    // previous one left. Moving a step changes what the later ones prove: the failed search, for
    // instance, relies on the literal mode switched on before the stopped one.
    void whichAnswerShows() {
        Pane p(conversations(3));
        auto& s = p.session();
        // At first: the day, no header, no bubble.
        QCOMPARE(p.pane.answer(), QStringLiteral("today"));
        QVERIFY(!p.pane.headerShown());
        QCOMPARE(p.pane.question(), QString());

        // A given query: the header, no bubble.
        s.submit("Sua vez", Q::mine(), *p.h.model, false, {});
        // `submit` returns before the result is in, so "running" and the empty list have to be
        // read before `settle()`.
        QCOMPARE(p.pane.answer(), QStringLiteral("running"));
        QVERIFY(p.pane.listedConversationIds().isEmpty());
        QVERIFY(p.h.settle());
        QCOMPARE(p.pane.answer(), QStringLiteral("mine"));
        QVERIFY(p.pane.headerShown());
        QCOMPARE(p.pane.listTitle(), QStringLiteral("Sua vez"));
        QCOMPARE(p.pane.listNote(), QStringLiteral("Conversas indicadas: 3. A classificação considera o "
                                                   "contexto; suas correções têm prioridade."));

        // A question held at the engine, then stopped.
        scripted::always("gmail_search", scripted::held(scripted::answer("[]")));
        // Literal mode makes the pane search for the words themselves. With the search held, the
        // request stays unfinished until the test releases it, which leaves time to stop it.
        p.pane.setLiteral(true);
        p.pane.setInput("  Feira  ");
        p.pane.send();
        QCOMPARE(p.pane.input(), QString());
        // The question is kept without its surrounding spaces: "  Feira  " becomes "Feira", while
        // the field itself is emptied by the send.
        QCOMPARE(p.pane.question(), QStringLiteral("Feira"));
        QCOMPARE(p.pane.answer(), QStringLiteral("running"));
        // The call must have reached the engine before the stop; otherwise there would be no held
        // answer to release afterwards.
        QTRY_COMPARE(scripted::heldCount("gmail_search"), 1);
        p.pane.stop();
        QCOMPARE(p.pane.answer(), QStringLiteral("stopped"));
        QVERIFY(p.pane.headerShown());
        // The late answer changes nothing.
        QVERIFY(scripted::release("gmail_search"));
        // Runs the event loop for a moment so that the released answer can arrive. Without the
        // wait the next check would pass simply because nothing had been delivered yet.
        QTest::qWait(50);
        QCOMPARE(p.pane.answer(), QStringLiteral("stopped"));

        // A failed search keeps the bubble.
        scripted::always("gmail_search", scripted::commandFailure("x"));
        p.pane.setInput("Feira");
        p.pane.send();
        QVERIFY(p.h.settle());
        QCOMPARE(p.pane.answer(), QStringLiteral("failed"));
        QCOMPARE(p.pane.question(), QStringLiteral("Feira"));

        // Starting over empties the field, keeps the mode and hides the header.
        p.pane.setInput("algo");
        // "algo" is typed but never sent, so the check below shows that starting over discards a
        // draft as well as the failed answer.
        p.pane.startOver();
        QCOMPARE(p.pane.input(), QString());
        QVERIFY(p.pane.literal());
        QCOMPARE(p.pane.answer(), QStringLiteral("today"));
        QVERIFY(!p.pane.headerShown());

        // The help answer's button lists Your turn with no question kept.
        p.h.textModel.setWord("unavailable");
        // No query is given and literal is false, so the words have to be interpreted; with the
        // scripted text model answering "unavailable", the outcome is the help answer rather than
        // a search.
        s.submit("o que chegou da Bia", std::nullopt, *p.h.model, false, {});
        QVERIFY(p.h.settle());
        QCOMPARE(p.pane.answer(), QStringLiteral("help"));
        p.pane.showYourTurn();
        QVERIFY(p.h.settle());
        QCOMPARE(p.pane.answer(), QStringLiteral("mine"));
        QCOMPARE(p.pane.question(), QString());
    }

    // The list grows in pages of 12. With 30 rows the first page leaves 30 - 12 = 18, the second
    // 30 - 24 = 6, and the third lists the remaining 6, after which the button text is empty.
    void thirtyRowsAreListedTwelveAtATime() {
        Pane p(conversations(30));
        auto& s = p.session();
        s.submit("x", Q::mine(), *p.h.model, false, {});
        QVERIFY(p.h.settle());
        const std::pair<int, const char*> steps[] = {
            {12, "Mostrar mais (18)"}, {24, "Mostrar mais (6)"}, {30, ""}};
        for (const auto& [cards, more] : steps) {
            QCOMPARE(p.pane.cards().size(), cards);
            // The ids reported as listed must match the visible cards at every step, not the full
            // result; rows behind the "more" button do not count as listed.
            QCOMPARE(p.pane.listedConversationIds().size(), cards);
            QCOMPARE(p.pane.moreText(), QString::fromUtf8(more));
            p.pane.showMore();
        }
        // The note gives the full total even though the cards are paged.
        QVERIFY(p.pane.listNote().contains(": 30."));

        // The same query keeps the count; another query goes back to a page.
        p.pane.setShown(24);
        s.submit("x", Q::mine(), *p.h.model, false, {});
        QVERIFY(p.h.settle());
        QCOMPARE(p.pane.shown(), 24);
        s.submit("x", Q::theirs(), *p.h.model, false, {});
        // Read without settling first: the count falls back to a page when the new query is
        // submitted, not when its answer comes.
        QCOMPARE(p.pane.shown(), 12);

        // A new scope empties the field and goes back to a page.
        s.submit("x", Q::mine(), *p.h.model, false, {});
        QVERIFY(p.h.settle());
        // Grows the list to two pages so that the return to 12 after the scope change is a visible
        // effect.
        p.pane.showMore();
        p.pane.setInput("meio escrito");
        s.setAccountId(QString("acc2"));
        QCOMPARE(p.pane.shown(), 12);
        QCOMPARE(p.pane.input(), QString());
        QCOMPARE(p.pane.answer(), QStringLiteral("today"));
    }

    void theSameSearchKeepsTheLongerList() {
        std::vector<nlohmann::json> hits;
        for (int i = 0; i < 20; ++i)
            hits.push_back(hit("acc1", "t" + std::to_string(i), "m" + std::to_string(i)));
        // The snippet arrives with the control characters 2 and 3 around the matching word, and
        // the pane must drop them. The literal is split because a hex escape takes in each hex
        // digit that follows, so the "Fe" of "Feira" would become part of it.
        hits[0]["snippet"] = "a \x02"
                             "Feira\x03 de março";
        Pane p(conversations(20));
        scripted::always("gmail_search", scripted::answer(nlohmann::json(hits).dump()));
        p.pane.setLiteral(true);
        p.pane.setInput("Feira");
        p.pane.send();
        QVERIFY(p.h.settle());
        QCOMPARE(p.pane.answer(), QStringLiteral("search"));
        QCOMPARE(p.pane.searchTitle(), QStringLiteral("Busca: Feira"));
        // The time of the search varies from run to run, so just the fixed beginning is compared.
        QVERIFY(p.pane.searchedAtText().startsWith("Consultado às "));
        QCOMPARE(p.pane.hits().size(), 12);
        const QVariantMap first = p.pane.hits().first().toMap();
        QCOMPARE(first["snippet"].toString(), QStringLiteral("a Feira de março"));
        // A hit's id joins account and thread, the same form as a conversation id, so hits and
        // conversations can be matched.
        QCOMPARE(first["id"].toString(), QStringLiteral("acc1:t0"));
        QVERIFY(first["line"].toString().startsWith(QStringLiteral("Bia · ")));
        QCOMPARE(p.pane.listedConversationIds().size(), 12);
        p.pane.showMore();
        // `shown` counts in whole pages and may exceed the rows there are: after one more page it
        // is 24, while 20 hits are listed.
        QCOMPARE(p.pane.hits().size(), 20);
        p.pane.setInput("Feira");
        p.pane.send();
        QVERIFY(p.h.settle());
        QCOMPARE(p.pane.shown(), 24);
        p.pane.setInput("Outra");
        p.pane.send();
        QVERIFY(p.h.settle());
        // The engine gives the same 20 hits for "Outra", so the return to one page comes from the
        // changed words and not from a different result.
        QCOMPARE(p.pane.shown(), 12);
    }

    void theRequestBoxGatesSending() {
        Pane p(conversations(2));
        scripted::always("gmail_search", scripted::answer("[]"));
        // Over the limit: the note, no send, the text stays; 500 emoji with skin tones are 500.
        const QString thumbs = QString::fromUtf8("👍🏽");
        // Each emoji here is two code points, or four UTF-16 units, so 500 of them make a QString
        // of length 2000. The limit must therefore count characters as a reader sees them, and one
        // more, 501, is over it.
        p.pane.setInput(thumbs.repeated(500));
        QVERIFY(!p.pane.overLimit());
        QVERIFY(p.pane.canSend());
        p.pane.setInput(thumbs.repeated(501));
        QVERIFY(p.pane.overLimit());
        QVERIFY(!p.pane.canSend());
        // `send` must refuse by itself, not just through a disabled button, since it can be
        // reached without the button. The text is left in place so the user can shorten it.
        p.pane.send();
        QCOMPARE(p.pane.input(), thumbs.repeated(501));
        QVERIFY(!p.session().busy());

        // Blank: the button is off; Return empties the field and asks nothing.
        p.pane.setInput(" \n ");
        QVERIFY(!p.pane.canSend());
        // Blank input is treated unlike text over the limit: both ask nothing, but here the field
        // is cleared.
        p.pane.send();
        QCOMPARE(p.pane.input(), QString());
        QVERIFY(!p.session().busy());
        QVERIFY(!p.pane.headerShown());

        // Busy: nothing, the text stays.
        scripted::always("gmail_search", scripted::held(scripted::answer("[]")));
        p.pane.setInput("Feira");
        p.pane.send();
        QVERIFY(p.session().busy());
        p.pane.setInput("Proposta");
        QVERIFY(!p.pane.canSend());
        // A second send during a running request is refused and the draft "Proposta" survives,
        // ready for when the first one ends.
        p.pane.send();
        QCOMPARE(p.pane.input(), QStringLiteral("Proposta"));
        QTRY_COMPARE(scripted::heldCount("gmail_search"), 1);
        QVERIFY(scripted::release("gmail_search"));
        QVERIFY(p.h.settle());

        // Asking only while the model is "available": else words are searched whatever the mode.
        const std::tuple<const char*, bool, Q, const char*> rows[] = {
            {"notReady", false, Q::search("Feira Aurora"), "Busque por assunto, remetente ou palavra…"},
            {"unavailable", false, Q::search("Feira Aurora"), "Busque por assunto, remetente ou palavra…"},
            {"available", true, Q::search("Feira Aurora"), "Busque por assunto, remetente ou palavra…"},
            {"available", false, Q::help(), "Pergunte sobre sua caixa…"},
        };
        // Replaces the held answer with an immediate one; otherwise each search in the loop below
        // would wait for a release and never settle.
        scripted::always("gmail_search", scripted::answer("[]"));
        for (const auto& [word, literal, expected, placeholder] : rows) {
            // The status is scripted as a JSON string, hence the added quotes.
            scripted::always("mail_ai_text_status", scripted::answer("\"" + std::string(word) + "\""));
            p.h.model->refreshTextStatus();
            // The refresh is asynchronous. Sending before the new status arrives would test the
            // previous row's status.
            QTRY_COMPARE(p.h.model->textModel(), QString::fromLatin1(word));
            // Keeps the harness's text model unable to interpret, so the two routes end
            // differently: a request that is asked ends in help, one that is searched ends in a
            // search query with the same words.
            p.h.textModel.setWord("unavailable");
            p.pane.setLiteral(literal);
            // Availability depends on the status alone. In the third row asking is available but
            // literal mode is on, so the words are still searched and the placeholder is the
            // search one.
            QCOMPARE(p.pane.askAvailable(), QString(word) == "available");
            QCOMPARE(p.pane.placeholder(), QString::fromUtf8(placeholder));
            p.pane.setInput("Feira Aurora");
            p.pane.send();
            QVERIFY(p.h.settle());
            QVERIFY2(p.session().query() == expected, word);
        }
    }

    void theClearingAnswerAndTheListedConversations() {
        Pane p(conversations(3));
        auto& s = p.session();
        scripted::always("mail_set_turn", scripted::held(scripted::answer(conversations(3).dump())));
        // One proposal, then two: the heading.
        s.submit("x", Q::proposeClearTurn("feira aurora"), *p.h.model, false, {});
        QVERIFY(p.h.settle());
        QCOMPARE(p.pane.proposalHeading(), QStringLiteral("Marcar esta conversa como nada pendente?"));
        QCOMPARE(p.pane.listedConversationIdList(), QStringList{"acc1:t0"});
        // With no words to match, the proposals are the conversation ids passed as the last
        // argument, and two of them turn the heading into a question of which.
        s.submit("x", Q::proposeClearTurn(""), *p.h.model, false, {"acc1:t1", "acc1:t2"});
        QVERIFY(p.h.settle());
        QCOMPARE(p.pane.proposalHeading(), QStringLiteral("Qual conversa marcar como nada pendente?"));
        QCOMPARE(p.pane.proposals().size(), 2);
        QCOMPARE(p.pane.listedConversationIdList(), (QStringList{"acc1:t1", "acc1:t2"}));
        // Saving: nothing listed, one save.
        p.pane.confirm("acc1:t1");
        QCOMPARE(p.pane.confirmation(), QStringLiteral("saving"));
        QVERIFY(p.pane.listedConversationIds().isEmpty());
        // Confirmed while the first save is still held, so it must be ignored. The single recorded
        // call and the subject "Assunto 1" below prove that t1 was the one saved.
        p.pane.confirm("acc1:t2");
        QTRY_COMPARE(scripted::heldCount("mail_set_turn"), 1);
        QVERIFY(scripted::release("mail_set_turn"));
        QTRY_COMPARE(p.pane.confirmation(), QStringLiteral("done"));
        QCOMPARE(callsOf("mail_set_turn").size(), size_t(1));
        QCOMPARE(p.pane.doneSubject(), QStringLiteral("Assunto 1"));
        QCOMPARE(p.pane.moreText(), QString());

        // Help lists nothing.
        s.submit("x", Q::help(), *p.h.model, false, {});
        QVERIFY(p.h.settle());
        QVERIFY(p.pane.listedConversationIds().isEmpty());
    }

    void nothingPendingSavesOnceUntilItAnswers() {
        Pane p(conversations(2));
        scripted::always("mail_set_turn", scripted::held(scripted::answer(conversations(2).dump())));
        p.pane.clearTurn("acc1:t0");
        // The id is marked as being cleared at once, before the engine replies; that mark is what
        // the repeated call below runs into.
        QCOMPARE(p.pane.clearingIds(), QStringList{"acc1:t0"});
        p.pane.clearTurn("acc1:t0");
        QTRY_COMPARE(scripted::heldCount("mail_set_turn"), 1);
        QVERIFY(scripted::release("mail_set_turn"));
        // The mark is taken away when the engine answers, after which the call count shows that
        // the repeated request sent nothing.
        QTRY_VERIFY(p.pane.clearingIds().isEmpty());
        QCOMPARE(callsOf("mail_set_turn").size(), size_t(1));
        QCOMPARE(lastArgs("mail_set_turn")["turn"].toString(), QStringLiteral("none"));
        // A conversation the model does not hold sends nothing.
        p.pane.clearTurn("acc9:zz");
        QVERIFY(p.pane.clearingIds().isEmpty());
    }

    void anEvidenceShowsOnlyForTheAIsReason() {
        auto snapshot = conversations(2);
        // The AI has a verdict for m0 and none for m1, so the two cards differ in where their turn
        // comes from.
        snapshot["ai"] = nlohmann::json::array({{{"accountId", "acc1"},
                                                 {"messageId", "m0"},
                                                 {"needsReply", 0.9},
                                                 {"urgent", 0.1},
                                                 {"evidence", nullptr}}});
        snapshot["messages"][0]["body"] = "Preciso dos documentos até sexta";
        // The evidence is a word-for-word part of the body set above.
        snapshot["ai"][0]["evidence"] = "Preciso dos documentos";
        Pane p(snapshot);
        p.session().submit("x", Q::mine(), *p.h.model, false, {});
        QVERIFY(p.h.settle());
        QHash<QString, QVariantMap> cards;
        // Indexed by conversation id so that the checks do not depend on the order of the cards.
        for (const QVariant& v : p.pane.cards())
            cards.insert(v.toMap()["id"].toString(), v.toMap());
        QCOMPARE(cards.size(), 2);
        // The pane adds the curly quotation marks; the snapshot holds the bare words.
        QCOMPARE(cards["acc1:t0"]["evidence"].toString(), QStringLiteral("“Preciso dos documentos”"));
        QCOMPARE(cards["acc1:t0"]["reason"].toString(), turnSourceLabel(TurnSource::ai, false));
        QCOMPARE(cards["acc1:t1"]["evidence"].toString(), QString());
        QVERIFY(cards["acc1:t1"]["reason"].toString() != cards["acc1:t0"]["reason"].toString());
    }

    void theDayFollowsTheScope() {
        Pane p(conversations(2));
        // A task of each account, one due today and one late, and one made by hand.
        nlohmann::json tasks = nlohmann::json::array();
        for (const auto& [id, due, accountId] : {std::tuple{"task-1", "2025-03-05", "acc1"},
                                                 std::tuple{"task-2", "2025-03-01", "acc2"},
                                                 std::tuple{"task-3", "2025-03-04", ""}}) {
            // The example is parsed anew for each task, so clearing the source of one cannot carry
            // over to another.
            std::ifstream in(CORVELLA_WIRE_EXAMPLES "/task.json");
            auto task = nlohmann::json::parse(in)["routine"];
            task["id"] = id;
            task["title"] = std::string("Tarefa ") + id;
            task["dueDate"] = due;
            // Tests the first character: an empty account id is just the terminating zero, so that
            // task gets a null source and belongs to no account.
            if (*accountId)
                task["source"]["accountId"] = accountId;
            else
                task["source"] = nullptr;
            tasks.push_back(task);
        }
        scripted::always("task_list", scripted::answer(tasks.dump()));
        p.h.model->tasks().reload();
        QTRY_COMPARE(p.h.model->tasks().tasks().size(), size_t(3));
        // Reads the rows afresh on each call, so it follows scope changes. The ids are sorted
        // because these checks concern which tasks appear, not their order.
        auto taskRows = [&] {
            QStringList ids;
            for (const QVariant& v : p.pane.todayRows())
                if (v.toMap()["id"].toString().startsWith("task:"))
                    ids.append(v.toMap()["id"].toString());
            ids.sort();
            return ids;
        };
        QCOMPARE(p.pane.answer(), QStringLiteral("today"));
        QCOMPARE(p.pane.moreText(), QString());
        QCOMPARE(taskRows(), (QStringList{"task:task-1", "task:task-2", "task:task-3"}));
        const auto items = p.pane.todayItems();
        QVERIFY(items.size() >= 3);
        QCOMPARE(p.pane.todayRows().size(), qsizetype(items.size()));
        // An item may have no conversation, so the listed ids are compared with the items that
        // carry one and not with the number of rows.
        QCOMPARE(p.pane.listedConversationIds().size(),
                 qsizetype(std::count_if(items.begin(), items.end(),
                                         [](const TodayItem& i) { return i.conversationId.has_value(); })));
        for (const QVariant& v : p.pane.todayRows()) {
            const QVariantMap row = v.toMap();
            // The kind is the part of the row id before the first colon: "task:task-1" gives
            // "task", which can never be cleared from here. Deadline and waiting rows can,
            // provided their conversation was found.
            const QString kind = row["id"].toString().section(':', 0, 0);
            QCOMPARE(row["clears"].toBool(),
                     (kind == "deadline" || kind == "waiting") && row["found"].toBool());
        }
        // A scope on the other account leaves out the first account's conversations and tasks, and
        // those of no account.
        p.session().setAccountId(QString("acc2"));
        QCOMPARE(taskRows(), QStringList{"task:task-2"});
        const auto scoped = p.pane.todayItems();
        QVERIFY(std::none_of(scoped.begin(), scoped.end(), [](const TodayItem& i) {
            return i.conversationId && i.conversationId->startsWith("acc1:");
        }));
        p.session().setAccountId(QString("acc1"));
        QCOMPARE(taskRows(), QStringList{"task:task-1"});
        // Removing the scope brings back all three tasks, including the one of no account, so
        // scoping filters the view without dropping data.
        p.session().setAccountId(std::nullopt);
        QCOMPARE(taskRows().size(), 3);
    }

    // The start page and the pane are attached to the same app model, so what the start page
    // chooses is read back through the pane's session.
    void theStartPageWritesTheScopeAndRunsItsEntries() {
        Pane p(conversations(3));
        AssistantOverviewModel overview;
        overview.setAppModelObject(p.h.model.get());
        QCOMPARE(overview.scopeLabels().size(), 3);
        QCOMPARE(overview.scopeIndex(), 0);
        // Collects every highlighted index, so a comparison with a single-element list also proves
        // that no second entry is lit.
        auto highlighted = [&] {
            QList<int> out;
            for (int i = 0; i < overview.entries().size(); ++i)
                if (overview.entries().at(i).toMap()["highlighted"].toBool())
                    out.append(i);
            return out;
        };
        QCOMPARE(highlighted(), QList<int>{0});
        overview.choose(1);
        // Choosing an entry sets the query at once, before the answer settles, and leaves no
        // question, since the user typed nothing.
        QCOMPARE(p.session().query(), Q::mine());
        QCOMPARE(p.session().question(), QString());
        QCOMPARE(highlighted(), QList<int>{1});
        QVERIFY(p.h.settle());
        // Another scope starts over on the day.
        overview.setScopeIndex(2);
        // Index 0 stands for all accounts, so the accounts start at 1 and index 2 is acc2; going
        // back to 0 clears the account instead of naming one.
        QCOMPARE(p.session().accountId(), std::optional<QString>("acc2"));
        QCOMPARE(overview.scopeIndex(), 2);
        QCOMPARE(highlighted(), QList<int>{0});
        overview.setScopeIndex(0);
        QCOMPARE(p.session().accountId(), std::nullopt);
        // A search highlights nothing.
        scripted::always("gmail_search", scripted::answer("[]"));
        p.session().submit("Feira", std::nullopt, *p.h.model, true, {});
        QVERIFY(p.h.settle());
        QCOMPARE(highlighted(), QList<int>{});
    }

    void withoutAccountsTheScopeOffersOnlyAll() {
        // The harness is not started here, so no snapshot was given. Both models must still attach
        // and answer with the single scope label and with empty lists.
        SessionHarness h;
        AssistantOverviewModel overview;
        overview.setAppModelObject(h.model.get());
        QCOMPARE(overview.scopeLabels(), QStringList{"Todas as contas"});
        AssistantPaneModel pane;
        pane.setAppModelObject(h.model.get());
        QVERIFY(pane.knownConversations().empty());
        QVERIFY(pane.todayRows().isEmpty());
    }
};

#include "AssistantPaneTest.moc"

} // namespace assistant_pane

// Returns Qt Test's result, which is 0 when everything passes. It creates its own
// QCoreApplication, so no other may exist when it is called. The time zone is set first so that
// local dates and times do not depend on the machine.
int runAssistantPaneTests(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QCoreApplication app(argc, argv);
    assistant_pane::AssistantPaneTest test;
    return QTest::qExec(&test, argc, argv);
}
