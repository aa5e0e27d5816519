/*
 * Checks the texts, symbols and offered actions that the analysis bar, the turn menu and the
 * follow-up bar derive from a conversation. The conversation tests start from conversation(),
 * which gives one message of known author and age, change the fields that matter and compare the
 * returned value. Time is passed in as the fixed now, so ages and deadlines do not depend on the
 * clock. The tables also fix precedence: where several signals are set at once, the expected text
 * shows which one wins. Tests share nothing but constants.
 */
#include "model/turns/TurnControls.h"

#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

using State = TurnAnalysis::State;
using Kind = State::Kind;

// Expected texts depend on this hour: 3600 seconds later reads "hoje, 11:00" and 86,400 seconds
// later "amanhã, 10:00". Changing it means changing those strings.
const QDateTime now(QDate(2025, 3, 5), QTime(10, 0), Qt::LocalTime);

// One conversation whose newest message is received (or the user's own) `days` ago.
Conversation conversation(bool mine, qint64 days = 1) {
    // No turn, reminder, list key or AI score is set here, so what a test adds afterwards is the
    // one cause of a different result. With the default of 1 day the message is dated 4 March,
    // 10:00, inside the analysis window for received and sent mail alike.
    Conversation c;
    c.id = QStringLiteral("acc1:t1");
    c.accountId = QStringLiteral("acc1");
    c.threadId = QStringLiteral("t1");
    c.subject = QStringLiteral("Proposta");
    ConversationMessage m;
    m.id = QStringLiteral("m1");
    m.accountId = c.accountId;
    m.authorSelf = mine;
    m.date = now.addDays(-days);
    c.messages.push_back(m);
    return c;
}

// The newest message is the last in the list. The reference is for changing it in place and must
// not be requested once messages has been cleared, since back() on an empty container is
// undefined.
ConversationMessage& last(Conversation& c) {
    return c.messages.back();
}

const State idle{}, running{Kind::running, {}}, queued{Kind::queued, {}};
const State retrying = State::retrying(QStringLiteral("ai_unreachable"));
// Same kind as retrying but with another code: status, symbol and retry button are equal, and only
// the explanation changes to say that the allowance is used up.
const State quota = State::retrying(QStringLiteral("ai_quota"));

} // namespace

// Covers the Portuguese texts and the order in which signals win: stored turn, due reminder,
// mailing list, AI result, analysis state, and last the plain rule of who wrote last.
TEST(TurnAnalysisBar, StatusSymbolAndExplanation) {
    // One row is a conversation, an analysis state and the bar expected from them. shape applies
    // the row's changes to a fresh conversation.
    struct Case {
        const char* name;
        std::function<void(Conversation&)> shape;
        // Also sets the message's age in the loop: 10 days for the user's own mail, 1 day for
        // received mail.
        bool mine;
        State analysis;
        const char* status;
        const char* symbol;
        // Compared as a prefix, so the rest of the sentence is not checked here; the English test
        // compares whole sentences.
        const char* explanationStart;
        bool excerpt;
        bool retry;
    };
    // The last row has a queued send while the analysis is retrying: it expects the plain
    // last-message text and no retry button, so mail still in the outbox is not reported as a
    // failed analysis.
    const std::vector<Case> table{
        {"set by user",
         [](Conversation& c) {
             // The user's choice is set against high scores, evidence and a retrying analysis at
             // once. It beats them all, and neither excerpt nor retry button appears.
             c.turn = Turn::theirs;
             last(c).ai = AiScores{0.9, 0.9};
             last(c).aiEvidence = "x";
         },
         false, retrying, "Indicação ajustada por você", "hand.point.up.left", "Sua escolha tem prioridade.",
         false, false},
        {"due follow-up over newsletter",
         [](Conversation& c) {
             // A minute overdue is enough, and the reminder wins over the list key set on the next
             // line.
             c.followupDue = now.addSecs(-60);
             last(c).listKey = "l";
         },
         false, idle, "Lembrete de retorno vencido", "text.bubble", "O prazo que você escolheu passou", false,
         false},
        {"future follow-up changes nothing",
         [](Conversation& c) {
             // An hour ahead is not due yet, so the reminder is passed over and the AI result
             // decides, with its evidence offered as an excerpt.
             c.followupDue = now.addSecs(3600);
             last(c).ai = AiScores{0.9, 0.1};
             last(c).aiEvidence = "pode me mandar?";
         },
         false, idle, "Indicação com ajuda da IA", "text.bubble", "A mensagem pode pedir uma resposta", true,
         false},
        {"newsletter", [](Conversation& c) { last(c).listKey = "l"; }, false, retrying,
         "Newsletter · sem resposta pendente", "text.bubble", "Mensagens de listas", false, false},
        {"newsletter marked not one",
         [](Conversation& c) {
             // The subscription carries the same key "l" as the message. With it the newsletter
             // text of the row above no longer applies, and the running analysis shows instead.
             last(c).listKey = "l";
             c.subscription = ConversationSubscription{"l", false, true};
         },
         false, running, "Analisando o que precisa de você…", "text.bubble", "Ainda não há resultado da IA",
         false, false},
        {"AI: no reply needed",
         [](Conversation& c) {
             // Low scores mean that no action was found. The evidence on the next line is then
             // left out, because an excerpt accompanies only a possible request.
             last(c).ai = AiScores{0.1, 0};
             last(c).aiEvidence = "obrigado";
         },
         false, idle, "Sem ação identificada pela IA", "text.bubble",
         "A análise não identificou uma resposta", false, false},
        {"AI: awaits nothing", [](Conversation& c) { last(c).aiAwaits = 0.1; }, true, idle,
         "Sem ação identificada pela IA", "text.bubble", "A análise não identificou um pedido de retorno",
         false, false},
        {"AI: awaits a reply", [](Conversation& c) { last(c).aiAwaits = 0.8; }, true, idle,
         "Indicação com ajuda da IA", "text.bubble", "Seu último envio parece aguardar", false, false},
        {"empty evidence",
         [](Conversation& c) {
             // The scores alone are enough for the AI status; the excerpt also needs evidence
             // text.
             last(c).ai = AiScores{0.9, 0.1};
             last(c).aiEvidence = "";
         },
         false, idle, "Indicação com ajuda da IA", "text.bubble", "A mensagem pode pedir", false, false},
        {"retrying", [](Conversation&) {}, false, retrying, "Análise de IA temporariamente indisponível",
         "exclamationmark.arrow.triangle.2.circlepath", "A indicação segue a última mensagem enquanto", false,
         true},
        {"quota", [](Conversation&) {}, false, quota, "Análise de IA temporariamente indisponível",
         "exclamationmark.arrow.triangle.2.circlepath", "A franquia de análise acabou.", false, true},
        {"queued", [](Conversation&) {}, false, queued, "Analisando o que precisa de você…", "text.bubble",
         "Ainda não há resultado da IA", false, false},
        {"own message 10 days, running", [](Conversation&) {}, true, running,
         "Analisando o que precisa de você…", "text.bubble", "Ainda não há resultado da IA", false, false},
        {"own message 10 days, idle", [](Conversation&) {}, true, idle, "Indicação pela última mensagem",
         "text.bubble", "Ainda não há resultado da IA", false, false},
        {"in the outbox", [](Conversation& c) { last(c).sendState = SendState::queued; }, true, retrying,
         "Indicação pela última mensagem", "text.bubble", "Ainda não há resultado da IA", false, false},
    };
    for (const auto& c : table) {
        // Ten days lies within the 14-day window for sent mail. Were it 15, the own-message rows
        // would get the "outside the window" text whatever their analysis state.
        Conversation conv = conversation(c.mine, c.mine ? 10 : 1);
        c.shape(conv);
        const auto bar = turnAnalysisBar(conv, c.analysis, now, false);
        // The row's name is added to each check, since a failure inside the loop would not
        // otherwise tell which row it came from.
        EXPECT_TRUE(bar.visible) << c.name;
        EXPECT_EQ(bar.status, QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(bar.symbol, QString::fromUtf8(c.symbol)) << c.name;
        EXPECT_TRUE(bar.explanation.startsWith(QString::fromUtf8(c.explanationStart)))
            << c.name << ": " << bar.explanation.toStdString();
        EXPECT_EQ(bar.showsExcerpt, c.excerpt) << c.name;
        EXPECT_EQ(bar.showsRetry, c.retry) << c.name;
    }
}

TEST(TurnAnalysisBar, AnalysisWindow) {
    // 91 days old and received, while retrying: outside the window, no retry.
    Conversation old = conversation(false, 91);
    // The table's "retrying" row has the same state on a 1-day-old message and gets the warning
    // symbol and retry button. At 91 days, one past the limit of 90, age wins over the state.
    auto bar = turnAnalysisBar(old, retrying, now, false);
    EXPECT_EQ(bar.status, QStringLiteral("Indicação pela última mensagem"));
    EXPECT_EQ(bar.symbol, QStringLiteral("text.bubble"));
    EXPECT_TRUE(bar.explanation.startsWith(QStringLiteral("Esta mensagem está fora da janela de análise")));
    EXPECT_FALSE(bar.showsRetry);
    // Own mail leaves the window after 14 days.
    bar = turnAnalysisBar(conversation(true, 15), running, now, false);
    // The limit depends on the author: 15 days is too old for sent mail, though still well within
    // the 90 days for received mail.
    EXPECT_EQ(bar.status, QStringLiteral("Indicação pela última mensagem"));
    EXPECT_TRUE(bar.explanation.startsWith(QStringLiteral("Esta mensagem está fora")));
}

// Uses the evidence of the message to fill the excerpt, its two titles and the link back to the
// source.
TEST(TurnAnalysisBar, ExcerptAndSource) {
    Conversation c = conversation(false);
    last(c).ai = AiScores{0.8, 0.2};
    last(c).aiEvidence = QStringLiteral("Pode confirmar até sexta?");
    auto bar = turnAnalysisBar(c, idle, now, false);
    EXPECT_EQ(bar.excerptTitle, QStringLiteral("Trecho da mensagem:"));
    // The curly quotes are added by the bar; the stored evidence has none.
    EXPECT_EQ(bar.excerpt, QStringLiteral("“Pode confirmar até sexta?”"));
    EXPECT_EQ(bar.sourceTitle, QStringLiteral("Ver mensagem de origem"));
    EXPECT_EQ(bar.sourceMessageId, QStringLiteral("m1"));
    // The last argument selects the English texts; the conversation is the same.
    bar = turnAnalysisBar(c, idle, now, true);
    EXPECT_EQ(bar.excerptTitle, QStringLiteral("Message excerpt:"));
    EXPECT_EQ(bar.sourceTitle, QStringLiteral("View source message"));
    EXPECT_EQ(bar.status, QStringLiteral("AI-assisted indication"));
}

// Three separate reasons hide the bar, each tried on its own fresh conversation so that one cannot
// mask another.
TEST(TurnAnalysisBar, HiddenOutsideTheInboxOrWithoutMessages) {
    Conversation filed = conversation(false);
    filed.hidden = ConversationHidden::archive;
    EXPECT_FALSE(turnAnalysisBar(filed, idle, now, false).visible);
    Conversation snoozed = conversation(false);
    // The snooze ends a day after now, so it is still running when the bar is asked for.
    snoozed.snoozedUntil = now.addDays(1);
    EXPECT_FALSE(turnAnalysisBar(snoozed, idle, now, false).visible);
    Conversation empty = conversation(false);
    // Without a message there is nothing to analyse. The turn menu differs here: a stored turn
    // still gives it content.
    empty.messages.clear();
    EXPECT_FALSE(turnAnalysisBar(empty, idle, now, false).visible);
}

// Compares the English sentences in full, so any rewording of them has to be repeated here.
TEST(TurnAnalysisBar, EnglishTexts) {
    struct Case {
        State analysis;
        std::function<void(Conversation&)> shape;
        const char* status;
        const char* explanation;
        // Empty in the rows without a retry button; just the two retrying states, quota and
        // unreachable, expect a title.
        const char* retry;
    };
    const std::vector<Case> table{
        {idle, [](Conversation& c) { c.turn = Turn::mine; }, "Set by you",
         "Your choice takes priority. A new message restores automatic classification.", ""},
        {idle, [](Conversation& c) { c.followupDue = now.addSecs(-1); }, "Follow-up reminder due",
         "Your reminder came due without a reply. This conversation is back in Your turn.", ""},
        {idle, [](Conversation& c) { last(c).listKey = "l"; }, "Newsletter · no reply needed",
         "Mailing lists do not create a reply obligation. You can change the turn in the conversation menu.",
         ""},
        {idle,
         [](Conversation& c) {
             // There is no evidence in this row: the "no action" text follows from the low scores
             // alone.
             last(c).ai = AiScores{0.1, 0};
         },
         "No action identified by AI",
         "The analysis did not identify a reply or action pending from you in this message.", ""},
        {quota, [](Conversation&) {}, "AI analysis temporarily unavailable",
         "The analysis allowance has been used. Basic rules continue; analysis resumes when allowance is "
         "available.",
         "Retry analysis"},
        {retrying, [](Conversation&) {}, "AI analysis temporarily unavailable",
         "The indication follows the latest message while we retry. You can change the turn at any time.",
         "Retry analysis"},
        {running, [](Conversation&) {}, "Checking what needs your attention…",
         "There is no AI result for this message yet. For now, the turn follows who wrote last; this does "
         "not "
         "confirm a pending action.",
         ""},
        {idle,
         [](Conversation& c) {
             last(c).ai = AiScores{0.9, 0};
         },
         "AI-assisted indication",
         "The message may require your reply or action. Check the conversation and change the turn if "
         "needed.",
         ""},
    };
    for (const auto& c : table) {
        // The table covers received mail only. The user's own messages are checked after the loop.
        Conversation conv = conversation(false);
        c.shape(conv);
        const auto bar = turnAnalysisBar(conv, c.analysis, now, true);
        EXPECT_EQ(bar.status, QString::fromUtf8(c.status));
        EXPECT_EQ(bar.explanation, QString::fromUtf8(c.explanation));
        EXPECT_EQ(bar.retryTitle, QString::fromUtf8(c.retry));
    }
    Conversation own = conversation(true);
    // For the user's own mail the deciding score is aiAwaits, which tells whether the message
    // seems to expect an answer, and not the pair in ai.
    own.messages.back().aiAwaits = 0.1;
    EXPECT_EQ(
        turnAnalysisBar(own, idle, now, true).explanation,
        QStringLiteral("The analysis did not identify a request for a reply in your latest sent message."));
    // The same conversation is scored again, so the rise from 0.1 to 0.9 is all that separates the
    // two sentences.
    own.messages.back().aiAwaits = 0.9;
    EXPECT_EQ(
        turnAnalysisBar(own, idle, now, true).explanation,
        QStringLiteral("Your latest sent message appears to await a reply or action from the recipient. This "
                       "does not confirm task completion."));
    // The sentence names both limits, 90 and 14 days, so it has to change together with the window
    // checked in AnalysisWindow.
    EXPECT_EQ(
        turnAnalysisBar(conversation(false, 91), idle, now, true).explanation,
        QStringLiteral("This message is outside the analysis window: up to 90 days for received mail and 14 "
                       "for sent mail. The turn follows the latest message and can be changed."));
}

// The language alone decides, not the territory: British and American English both count. False
// selects the Portuguese texts, so a Spanish locale gets those too.
TEST(TurnAnalysisBar, LanguageOfTheLocale) {
    EXPECT_TRUE(turnTextsEnglish(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    EXPECT_TRUE(turnTextsEnglish(QLocale(QStringLiteral("en_US"))));
    EXPECT_FALSE(turnTextsEnglish(QLocale(QStringLiteral("pt_BR"))));
    EXPECT_FALSE(turnTextsEnglish(QLocale(QStringLiteral("es_ES"))));
    // Qt gives the C locale a language of its own, distinct from English, so it falls to
    // Portuguese as well.
    EXPECT_FALSE(turnTextsEnglish(QLocale::c()));
}

TEST(TurnMenu, LabelChecksAndFootnote) {
    // label, symbol and help describe the turn in force, while automatic and checked describe the
    // list of choices.
    struct Case {
        const char* name;
        std::function<void(Conversation&)> shape;
        bool mine;
        const char* label;
        const char* symbol;
        const char* help;
        // The expected first choice. In parentheses it names the turn that would apply if the user
        // had stored none.
        const char* automatic;
        // Index into the choices: 0 automatic, 1 "Sua vez", 2 "Vez deles", 3 "Nada pendente".
        int checked;
        const char* footnote;
    };
    // A trailing " ·" on the label and "(ajustado por você)" in the help mark a stored turn. In
    // the "due follow-up" row the label already says "Sua vez" while the automatic entry still
    // says "Vez deles": the reminder changes the turn in force, not the one derived from the
    // message.
    const std::vector<Case> table{
        {"own, awaits nothing", [](Conversation& c) { last(c).aiAwaits = 0.1; }, true, "Nada pendente",
         "checkmark", "De quem é a vez", "Automático (Nada pendente)", 0,
         "A IA viu que seu último envio não espera resposta. Uma mensagem nova volta ao automático."},
        {"stored theirs",
         [](Conversation& c) {
             // The stored turn sets the label, while the low AI scores still show in the automatic
             // entry as "Nada pendente". The footnote leaves the AI out, since its result is not
             // the one in force.
             c.turn = Turn::theirs;
             last(c).ai = AiScores{0.1, 0};
         },
         false, "Vez deles ·", "hourglass", "De quem é a vez (ajustado por você)",
         "Automático (Nada pendente)", 2, "Uma mensagem nova volta ao automático."},
        {"due follow-up", [](Conversation& c) { c.followupDue = now.addSecs(-5); }, true, "Sua vez",
         "arrowshape.turn.up.left", "De quem é a vez", "Automático (Vez deles)", 0,
         "Uma mensagem nova volta ao automático."},
        {"received, no reply needed",
         [](Conversation& c) {
             // Without a stored turn the same scores decide the label too, and the footnote
             // explains that the AI did so.
             last(c).ai = AiScores{0.1, 0};
         },
         false, "Nada pendente", "checkmark", "De quem é a vez", "Automático (Nada pendente)", 0,
         "A IA viu que a última mensagem não pede resposta. Uma mensagem nova volta ao automático."},
        {"stored mine", [](Conversation& c) { c.turn = Turn::mine; }, true, "Sua vez ·",
         "arrowshape.turn.up.left", "De quem é a vez (ajustado por você)", "Automático (Vez deles)", 1,
         "Uma mensagem nova volta ao automático."},
        {"stored none", [](Conversation& c) { c.turn = Turn::none; }, false, "Nada pendente ·", "checkmark",
         "De quem é a vez (ajustado por você)", "Automático (Sua vez)", 3,
         "Uma mensagem nova volta ao automático."},
    };
    for (const auto& c : table) {
        Conversation conv = conversation(c.mine);
        c.shape(conv);
        const auto menu = turnMenu(conv, now);
        EXPECT_TRUE(menu.visible) << c.name;
        EXPECT_EQ(menu.label, QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(menu.symbol, QString::fromUtf8(c.symbol)) << c.name;
        EXPECT_EQ(menu.help, QString::fromUtf8(c.help)) << c.name;
        // The order of the choices is a contract, because checked and the choice numbers in
        // OnlyAChangeIsSent count positions in it. The list is in parentheses because the macro
        // would otherwise split it at its commas.
        EXPECT_EQ(menu.choices,
                  (QStringList{QString::fromUtf8(c.automatic), "Sua vez", "Vez deles", "Nada pendente"}))
            << c.name;
        EXPECT_EQ(menu.checked, c.checked) << c.name;
        EXPECT_EQ(menu.footnote, QString::fromUtf8(c.footnote)) << c.name;
    }
}

// A turn the user stored keeps the menu filled even when no message is left to derive one from.
TEST(TurnMenu, StoredTurnWithoutMessages) {
    Conversation c = conversation(false);
    c.messages.clear();
    c.turn = Turn::mine;
    const auto menu = turnMenu(c, now);
    // The parentheses are empty because there is no automatic turn to name.
    EXPECT_EQ(menu.choices.front(), QStringLiteral("Automático ()"));
    EXPECT_EQ(menu.label, QStringLiteral("Sua vez ·"));
    // With neither a message nor a stored turn the menu is hidden.
    Conversation none = conversation(false);
    none.messages.clear();
    EXPECT_FALSE(turnMenu(none, now).visible);
}

// Picking the entry that is already checked must count as no change.
TEST(TurnMenu, OnlyAChangeIsSent) {
    Conversation c = conversation(false);
    c.turn = Turn::theirs;
    EXPECT_FALSE(turnChoiceChanges(c, 2));
    EXPECT_TRUE(turnChoiceChanges(c, 0));
    // Automatic is expressed as the absence of a stored turn.
    EXPECT_EQ(turnForChoice(0), std::nullopt);
    // With the stored turn gone, choice 0 is the current one, so the answers for it turn around.
    c.turn.reset();
    EXPECT_FALSE(turnChoiceChanges(c, 0));
    EXPECT_TRUE(turnChoiceChanges(c, 1));
    // "Nada pendente" is a value the user stores, unlike the nullopt of choice 0; mixing them up
    // would turn that choice into automatic.
    EXPECT_EQ(turnForChoice(3), Turn::none);
}

TEST(FollowupBar, StatusMenuAndChoices) {
    // choices tells whether new reminder times are offered, clear whether the existing reminder
    // can be removed.
    struct Case {
        const char* name;
        bool mine;
        std::optional<qint64> dueIn; // seconds from now
        bool visible;
        const char* status;
        const char* symbol;
        const char* menu;
        bool choices;
        bool clear;
    };
    // Clearing is offered in the rows that have a reminder, due or not. In "answered with a
    // reminder" the newest message is received, so the bar shows the reminder and lets it be
    // cleared, but offers no new times.
    const std::vector<Case> table{
        {"received, no reminder", false, std::nullopt, false, "", "", "", false, false},
        {"waiting", true, std::nullopt, true, "Aguardando há 1 dia", "hourglass",
         "Lembrar se não responderem", true, false},
        {"due", true, -60, true, "Lembrete vencido · sem resposta", "bell", "Alterar lembrete", true, true},
        {"answered with a reminder", false, 3600, true, "Lembrar hoje, 11:00", "bell", "Alterar lembrete",
         false, true},
        {"reminder tomorrow", true, 86'400, true, "Lembrar amanhã, 10:00", "bell", "Alterar lembrete", true,
         true},
    };
    for (const auto& c : table) {
        Conversation conv = conversation(c.mine);
        // Deadline and message id are set together, tying the reminder to "m1", the only message;
        // rows without a deadline leave both unset.
        if (c.dueIn) {
            conv.followupDue = now.addSecs(*c.dueIn);
            conv.followupMessageId = QStringLiteral("m1");
        }
        // Both time arguments get the same instant, so texts and due checks refer to one moment.
        const auto bar = followupBar(conv, now, now);
        EXPECT_EQ(bar.visible, c.visible) << c.name;
        EXPECT_EQ(bar.status, QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(bar.statusSymbol, QString::fromUtf8(c.symbol)) << c.name;
        // The title is compared only for a visible bar; what a hidden one holds is left open.
        if (c.visible) {
            EXPECT_EQ(bar.menuTitle, QString::fromUtf8(c.menu)) << c.name;
        }
        EXPECT_EQ(bar.offersChoices, c.choices) << c.name;
        EXPECT_EQ(bar.offersClear, c.clear) << c.name;
    }
    // Waiting without a waiting text (the message is still being sent): only the menu.
    Conversation sending = conversation(true);
    // This stored turn is what removes the waiting text: the same conversation without it is the
    // "waiting" row, with "Aguardando há 1 dia". The bar stays visible because the newest message
    // is still the user's own.
    sending.turn = Turn::none;
    const auto bar = followupBar(sending, now, now);
    EXPECT_TRUE(bar.visible);
    EXPECT_TRUE(bar.status.isEmpty());
    EXPECT_EQ(bar.menuTitle, QStringLiteral("Lembrar se não responderem"));
}

TEST(FollowupBar, QuickChoicesAndSheetStart) {
    const auto choices = followupQuickChoices(now);
    // An ASSERT, because the lines below index the list and must not run if it is shorter.
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].title, QStringLiteral("Em 1 dia"));
    EXPECT_EQ(choices[1].title, QStringLiteral("Em 3 dias"));
    // Counted as elapsed seconds from now: 3 days are 259,200 seconds, and the week below is
    // 604,800.
    EXPECT_EQ(now.secsTo(choices[1].date), 72 * 3600);
    EXPECT_EQ(choices[2].title, QStringLiteral("Em 1 semana"));
    EXPECT_EQ(now.secsTo(choices[2].date), 7 * 86'400);
    const QDateTime at1420(QDate(2025, 3, 5), QTime(14, 20), Qt::LocalTime);
    // The sheet opens one hour ahead: 14:20 gives 15:20, with the minutes kept. Just the time of
    // day is compared, not the date.
    EXPECT_EQ(followupSheetStart(at1420).time(), QTime(15, 20));
}
