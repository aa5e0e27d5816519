/*
 * Decides the wording, symbols and flags of the turn controls without storing or changing
 * anything: a conversation and a time go in, a plain value that starts out hidden comes out. The
 * analysis bar walks ordered chains of cases where the first match wins, the user's own choice
 * ahead of the rest. The menu numbers its choices, and turnMenu(), turnForChoice() and
 * turnChoiceChanges() have to agree on that numbering. Only the analysis bar picks between two
 * languages; the other texts are Portuguese.
 */
#include "model/turns/TurnControls.h"

namespace corvella::app {

bool turnTextsEnglish(const QLocale& locale) {
    return locale.language() == QLocale::English;
}

namespace {

// Portuguese comes first in the arguments, English second. The literals hold accents and
// typographic signs, hence the reading as UTF-8.
QString pick(bool english, const char* pt, const char* en) {
    return QString::fromUtf8(english ? en : pt);
}

// The verdict sits in a different field for each side: aiAwaits for a message the user wrote, ai
// for a received one. Testing the wrong one would make an analysed message look unanalysed.
bool hasVerdict(const ConversationMessage& m) {
    return m.authorSelf ? m.aiAwaits.has_value() : m.ai.has_value();
}

} // namespace

TurnAnalysisBarContent turnAnalysisBar(const Conversation& c, const TurnAnalysis::State& analysis,
                                       const QDateTime& now, bool english) {
    TurnAnalysisBarContent bar;
    const ConversationMessage* last = c.last();
    // Without a message, or outside the inbox at this time, the untouched value goes back and the
    // bar stays hidden.
    if (!last || !c.isInInbox(now))
        return bar;
    bar.visible = true;

    using Kind = TurnAnalysis::State::Kind;
    const bool setByUser = c.turn.has_value();
    const bool followupDue = c.followupIsDue(now);
    const bool verdict = hasVerdict(*last);
    // A list key makes the message a newsletter unless the conversation's subscription is marked
    // as not being one.
    const bool newsletter = last->listKey && !(c.subscription && c.subscription->notNewsletter);
    // The side of the last message picks the window: 7,776,000 s is 90 days of 86,400 s, 1,209,600
    // s is 14 days. A message dated exactly at the edge still counts as inside. The explanation
    // further down names both lengths in words, so the texts must change along with the constants.
    const qint64 window = last->authorSelf ? sentWindowSeconds : receivedWindowSeconds;
    const bool outsideWindow = last->date < now.addSecs(-window);
    // Waiting means that a verdict may still come. It gates the "unavailable" and "checking"
    // texts, the warning symbol and the retry button, so a failing analysis is not reported on a
    // conversation the user has settled, a newsletter or a message that is too old.
    const bool waiting = !setByUser && !verdict && !newsletter && !outsideWindow && !last->sendState;
    const bool noAction = c.incomingNeedsNoReply() || c.outgoingAwaitsNoReply();
    const bool retrying = analysis.kind == Kind::retrying;

    // The order is the priority, and the explanation below starts with the same three cases, so
    // that both lines give the same reason. The last branch catches what is left without a
    // verdict: an idle analysis, a message outside the window or one that still has a send state.
    if (setByUser)
        bar.status = pick(english, "Indicação ajustada por você", "Set by you");
    else if (followupDue)
        bar.status = pick(english, "Lembrete de retorno vencido", "Follow-up reminder due");
    else if (newsletter)
        bar.status = pick(english, "Newsletter · sem resposta pendente", "Newsletter · no reply needed");
    else if (verdict && noAction)
        bar.status = pick(english, "Sem ação identificada pela IA", "No action identified by AI");
    else if (verdict)
        bar.status = pick(english, "Indicação com ajuda da IA", "AI-assisted indication");
    else if (waiting && retrying)
        bar.status = pick(english, "Análise de IA temporariamente indisponível",
                          "AI analysis temporarily unavailable");
    else if (waiting && (analysis.kind == Kind::running || analysis.kind == Kind::queued))
        bar.status =
            pick(english, "Analisando o que precisa de você…", "Checking what needs your attention…");
    else
        bar.status = pick(english, "Indicação pela última mensagem", "Based on the latest message");

    bar.symbol = setByUser             ? QStringLiteral("hand.point.up.left")
                 : waiting && retrying ? QStringLiteral("exclamationmark.arrow.triangle.2.circlepath")
                                       : QStringLiteral("text.bubble");

    // The two branches on a missing verdict stand before the last four, which may therefore speak
    // of a result of the analysis. The quota case comes before the general retry text because it
    // would otherwise never be reached.
    if (setByUser)
        bar.explanation =
            pick(english, "Sua escolha tem prioridade. Uma mensagem nova volta ao automático.",
                 "Your choice takes priority. A new message restores automatic classification.");
    else if (followupDue)
        bar.explanation =
            pick(english, "O prazo que você escolheu passou sem retorno. A conversa voltou para Sua vez.",
                 "Your reminder came due without a reply. This conversation is back in Your turn.");
    else if (newsletter)
        bar.explanation =
            pick(english,
                 "Mensagens de listas não criam uma obrigação de resposta. Você pode ajustar a vez "
                 "no menu da conversa.",
                 "Mailing lists do not create a reply obligation. You can change the turn in the "
                 "conversation menu.");
    else if (waiting && retrying && analysis.code == u"ai_quota")
        bar.explanation = pick(english,
                               "A franquia de análise acabou. As regras básicas continuam; a análise será "
                               "retomada quando houver saldo.",
                               "The analysis allowance has been used. Basic rules continue; analysis resumes "
                               "when allowance is available.");
    else if (waiting && retrying)
        bar.explanation = pick(english,
                               "A indicação segue a última mensagem enquanto tentamos novamente. Você pode "
                               "corrigir a vez a qualquer momento.",
                               "The indication follows the latest message while we retry. You can change the "
                               "turn at any time.");
    else if (!verdict && outsideWindow)
        bar.explanation =
            pick(english,
                 "Esta mensagem está fora da janela de análise: até 90 dias para recebidas e 14 "
                 "para envios. A vez segue a última mensagem e pode ser corrigida.",
                 "This message is outside the analysis window: up to 90 days for received mail "
                 "and 14 for sent mail. The turn follows the latest message and can be changed.");
    else if (!verdict)
        bar.explanation =
            pick(english,
                 "Ainda não há resultado da IA para esta mensagem. Por enquanto, a vez segue quem "
                 "escreveu por último; isso não confirma uma pendência.",
                 "There is no AI result for this message yet. For now, the turn follows who wrote "
                 "last; this does not confirm a pending action.");
    else if (c.incomingNeedsNoReply())
        bar.explanation =
            pick(english, "A análise não identificou uma resposta ou ação pendente para você nesta mensagem.",
                 "The analysis did not identify a reply or action pending from you in this message.");
    else if (c.outgoingAwaitsNoReply())
        bar.explanation =
            pick(english, "A análise não identificou um pedido de retorno no seu último envio.",
                 "The analysis did not identify a request for a reply in your latest sent message.");
    else if (last->authorSelf)
        bar.explanation =
            pick(english,
                 "Seu último envio parece aguardar uma resposta ou ação do destinatário. Isso não "
                 "confirma a conclusão de uma tarefa.",
                 "Your latest sent message appears to await a reply or action from the recipient. "
                 "This does not confirm task completion.");
    else
        bar.explanation =
            pick(english,
                 "A mensagem pode pedir uma resposta ou ação sua. Confira a conversa e ajuste a vez "
                 "se necessário.",
                 "The message may require your reply or action. Check the conversation and change "
                 "the turn if needed.");

    // The excerpt backs up an indication that something is pending, so it is left out when the
    // user's choice, a due reminder or a "no action" verdict decides instead. Empty evidence
    // counts as none, which avoids a bare pair of quotes.
    if (!setByUser && !followupDue && !noAction && last->aiEvidence && !last->aiEvidence->isEmpty()) {
        bar.showsExcerpt = true;
        bar.excerptTitle = pick(english, "Trecho da mensagem:", "Message excerpt:");
        bar.excerpt = QStringLiteral("“") + *last->aiEvidence + QStringLiteral("”");
        bar.sourceTitle = pick(english, "Ver mensagem de origem", "View source message");
        bar.sourceMessageId = last->id;
    }
    if (waiting && retrying) {
        bar.showsRetry = true;
        bar.retryTitle = pick(english, "Tentar análise novamente", "Retry analysis");
    }
    return bar;
}

QString turnLabel(Turn turn) {
    switch (turn) {
    case Turn::mine:
        return QStringLiteral("Sua vez");
    case Turn::theirs:
        return QStringLiteral("Vez deles");
    case Turn::none:
        return QStringLiteral("Nada pendente");
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when a new turn has no label.
    return {};
}

QString turnSymbol(Turn turn) {
    switch (turn) {
    case Turn::mine:
        return QStringLiteral("arrowshape.turn.up.left");
    case Turn::theirs:
        return QStringLiteral("hourglass");
    case Turn::none:
        return QStringLiteral("checkmark");
    }
    return {};
}

TurnMenuContent turnMenu(const Conversation& c, const QDateTime& now) {
    TurnMenuContent menu;
    const std::optional<Turn> current = c.currentTurn(now);
    const bool setByUser = c.turn.has_value();
    const std::optional<Turn> inferred = c.inferredTurn();
    // The first entry names the inferred turn even while the user's choice overrides it: with
    // Turn::mine inferred it reads "Automático (Sua vez)". It shows what going back to automatic
    // would give.
    menu.choices = {QStringLiteral("Automático (") + (inferred ? turnLabel(*inferred) : QString()) +
                        QLatin1Char(')'),
                    turnLabel(Turn::mine), turnLabel(Turn::theirs), turnLabel(Turn::none)};
    // The cast needs Turn to be numbered mine 0, theirs 1, none 2, which gives rows 1, 2 and 3;
    // row 0 is left for no stored turn. Reordering the enumeration would check the wrong row.
    menu.checked = c.turn ? int(*c.turn) + 1 : 0;
    if (setByUser)
        menu.footnote = QStringLiteral("Uma mensagem nova volta ao automático.");
    else if (c.incomingNeedsNoReply())
        menu.footnote = QStringLiteral(
            "A IA viu que a última mensagem não pede resposta. Uma mensagem nova volta ao automático.");
    else if (c.outgoingAwaitsNoReply())
        menu.footnote = QStringLiteral(
            "A IA viu que seu último envio não espera resposta. Uma mensagem nova volta ao automático.");
    else
        menu.footnote = QStringLiteral("Uma mensagem nova volta ao automático.");
    // With no current turn the menu stays hidden, though its choices, checked row and footnote are
    // already filled in.
    if (!current)
        return menu;
    menu.visible = true;
    menu.label = turnLabel(*current) + (setByUser ? QStringLiteral(" ·") : QString());
    menu.symbol = turnSymbol(*current);
    menu.help =
        setByUser ? QStringLiteral("De quem é a vez (ajustado por você)") : QStringLiteral("De quem é a vez");
    return menu;
}

// The reverse of the checked row in turnMenu(). An index outside 1 to 3 also means automatic.
std::optional<Turn> turnForChoice(int index) {
    switch (index) {
    case 1:
        return Turn::mine;
    case 2:
        return Turn::theirs;
    case 3:
        return Turn::none;
    default:
        return std::nullopt;
    }
}

bool turnChoiceChanges(const Conversation& c, int index) {
    // Both sides are optionals, so "no turn" compares as a value: choosing row 0 with nothing
    // stored is no change, while row 0 with Turn::mine stored is one.
    return turnForChoice(index) != c.turn;
}

FollowupBarContent followupBar(const Conversation& c, const QDateTime& storeNow, const QDateTime& now) {
    FollowupBarContent bar;
    const bool waiting = c.isWaiting(now);
    // A reminder keeps the bar up even when the conversation is no longer waiting.
    if (!waiting && !c.followupDue)
        return bar;
    bar.visible = true;
    if (!c.followupDue) {
        // Without a label the status stays empty and the bar shows its menu alone.
        if (const auto label = c.waitingLabel(storeNow)) {
            bar.status = *label;
            bar.statusSymbol = QStringLiteral("hourglass");
        }
    } else if (*c.followupDue <= now) {
        // A reminder due exactly now already counts as overdue.
        bar.status = QStringLiteral("Lembrete vencido · sem resposta");
        bar.statusSymbol = QStringLiteral("bell");
    } else {
        bar.status = QStringLiteral("Lembrar ") + LaterChoices::label(*c.followupDue, now);
        bar.statusSymbol = QStringLiteral("bell");
    }
    bar.menuTitle =
        c.followupDue ? QStringLiteral("Alterar lembrete") : QStringLiteral("Lembrar se não responderem");
    // New times are offered only while waiting, but an existing reminder can be cleared at any
    // time. A conversation that stopped waiting with a reminder set therefore offers just the
    // clearing.
    bar.offersChoices = waiting;
    bar.offersClear = c.followupDue.has_value();
    return bar;
}

std::vector<LaterChoices::Choice> followupQuickChoices(const QDateTime& now) {
    // One, three and seven times 86,400 s of elapsed time, so across a daylight-saving change the
    // reminder falls at another hour of the day.
    return {{QStringLiteral("Em 1 dia"), now.addSecs(86'400)},
            {QStringLiteral("Em 3 dias"), now.addSecs(259'200)},
            {QStringLiteral("Em 1 semana"), now.addSecs(604'800)}};
}

QDateTime followupSheetStart(const QDateTime& now) {
    return now.addSecs(3600);
}

} // namespace corvella::app
