/*
 * Keeps the assistant's fixed wording in one table and hands it out by key and language. The table
 * is filled on the first lookup and stays unchanged afterwards, so later lookups only read it. A
 * lookup goes from the key to a pair of UTF-8 literals, and the chosen one is converted to a
 * QString at the end. The language is not remembered here: a caller gets the answer for the
 * default locale from one function and passes it as a flag to the other two, which lets it keep
 * one language across a whole set of texts.
 */
#include "assistant/AssistantTexts.h"

#include <QHash>
#include <QLocale>

namespace corvella::app {

namespace {

// Both members point at string literals, which live as long as the program, so nothing is owned or
// freed here. A pointer to a temporary buffer would dangle, because the table outlives every call.
struct Pair {
    const char* pt;
    const char* en;
};

// The local static is built once, by whichever call comes first, even if several threads arrive
// together. Returning a reference avoids copying the hash and keeps iterators from separate calls
// comparable. Keys must be unique: when the list repeats one, the later entry replaces the earlier
// without any message. Some texts are pieces to join: "searchTitle" and "checkedAt" end in a space
// and "indicatedRest" begins with a full stop, so trimming them would spoil the joined sentence.
const QHash<QString, Pair>& table() {
    static const QHash<QString, Pair> texts = {
        // The overview page.
        {"overviewTitle", {"Assistente", "Assistant"}},
        {"scopeLabel", {"Consultar contas", "Account scope"}},
        {"allAccounts", {"Todas as contas", "All accounts"}},
        {"quickQueries", {"Consultas rápidas", "Quick queries"}},
        {"myDay", {"Meu dia", "My day"}},
        {"myDaySubtitle", {"Prazos, tarefas e acompanhamentos", "Deadlines, tasks and follow-ups"}},
        {"yourTurn", {"Sua vez", "Your turn"}},
        {"yourTurnSubtitle", {"O que pode precisar da sua resposta", "What may need your reply"}},
        {"theirTurn", {"Vez deles", "Their turn"}},
        {"theirTurnSubtitle", {"Retornos que você está aguardando", "Replies you are waiting for"}},
        {"howItWorks", {"Como funciona a classificação", "How classification works"}},
        {"howItWorksText",
         {"Cada conversa da Caixa fica em Sua vez quando a última mensagem espera a sua resposta, e em "
          "Vez deles quando você respondeu e aguarda um retorno. A indicação vem da última mensagem, de "
          "um lembrete que venceu ou da análise por IA; quando você marca uma conversa à mão, a sua "
          "escolha vale até chegar uma nova mensagem.",
          "Each Inbox conversation is in Your turn when its latest message awaits your reply, and in "
          "Their turn when you replied and are waiting. The indication comes from the latest message, "
          "a follow-up that fell due or the AI analysis; when you mark a conversation yourself, your "
          "choice holds until a new message arrives."}},
        // The pane.
        {"dismissNotice", {"Dispensar aviso", "Dismiss notice"}},
        {"startOver", {"Recomeçar", "Start over"}},
        {"running", {"Consultando sua caixa…", "Checking your inbox…"}},
        {"stop", {"Parar", "Stop"}},
        {"stopped",
         {"Consulta interrompida. Faça outro pedido quando quiser.",
          "Request stopped. Ask again whenever you're ready."}},
        {"failed",
         {"Não foi possível consultar agora. Tente novamente ou use os atalhos.",
          "Couldn't complete this request. Try again or use the shortcuts."}},
        {"searchTitle", {"Busca: ", "Search: "}},
        {"searchNote",
         {"Resultados no histórico sincronizado, até o limite da busca. Não é uma busca completa no "
          "provedor.",
          "Results from synced history, up to the search limit. This is not a complete search of your "
          "provider."}},
        {"checkedAt", {"Consultado às ", "Checked at "}},
        {"emptyList",
         {"Nenhuma conversa encontrada neste recorte do histórico.",
          "No conversations found in this portion of your history."}},
        {"indicated", {"Conversas indicadas: ", "Conversations indicated: "}},
        {"indicatedRest",
         {". A classificação considera o contexto; suas correções têm prioridade.",
          ". Classification uses context; your corrections take priority."}},
        {"helpTitle", {"Posso ajudar a consultar sua caixa", "I can help you explore your inbox"}},
        {"helpText",
         {"Consulte prioridades, busque por assunto ou peça “Marque o convite como nada pendente”. Você "
          "escolhe a conversa e confirma no cartão.",
          "Check your priorities, search by subject or ask “Mark the invitation as nothing pending”. "
          "Choose the conversation and confirm on its card."}},
        {"helpButton", {"Ver Sua vez", "View Your turn"}},
        // The request box.
        {"askPlaceholder", {"Pergunte sobre sua caixa…", "Ask about your inbox…"}},
        {"searchPlaceholder",
         {"Busque por assunto, remetente ou palavra…", "Search by subject, sender or keyword…"}},
        {"requestLabel", {"Pedido ao assistente", "Assistant request"}},
        {"modeLabel", {"Tipo de consulta", "Request type"}},
        {"ask", {"Perguntar", "Ask"}},
        {"searchWords", {"Buscar palavras", "Search words"}},
        {"send", {"Consultar", "Ask"}},
        {"overLimit", {"Use até 500 caracteres.", "Use up to 500 characters."}},
        // The result cards.
        {"viewSource", {"Ver mensagem de origem", "View source message"}},
        {"openAndReply", {"Abrir e responder", "Open and reply"}},
        {"nothingPending", {"Nada pendente", "Nothing pending"}},
        {"nothingPendingHelp",
         {"Marcar como nada pendente até a próxima mensagem", "Clear this turn until the next message"}},
        {"notFound",
         {"Não encontrei uma conversa pendente para esse pedido. Tente incluir o remetente ou o assunto.",
          "I couldn't find a pending conversation for this request. Try including the sender or "
          "subject."}},
        {"headingOne",
         {"Marcar esta conversa como nada pendente?", "Mark this conversation as nothing pending?"}},
        {"headingMany",
         {"Qual conversa marcar como nada pendente?",
          "Which conversation should be marked as nothing pending?"}},
        {"confirm", {"Marcar como nada pendente", "Mark as nothing pending"}},
        {"saveFailed", {"Não foi possível salvar. Tente novamente.", "Couldn't save the change. Try again."}},
        {"changed",
         {"A conversa mudou. Faça o pedido novamente para conferir a versão atual.",
          "This conversation changed. Ask again to review its current state."}},
        {"done", {"Marcada como nada pendente", "Marked as nothing pending"}},
        // The day's overview.
        {"todayTitle", {"Meu dia", "My day"}},
        {"todayCaption",
         {"Prazos, tarefas e conversas que precisam de atenção.",
          "Deadlines, tasks and conversations that need attention."}},
        {"tasksFailed",
         {"Não foi possível atualizar as tarefas. O panorama pode estar incompleto.",
          "Tasks couldn't be refreshed. This overview may be incomplete."}},
        {"todayEmpty",
         {"Nenhum item encontrado neste panorama. Confira também Sua vez e Vez deles; o histórico "
          "sincronizado pode estar incompleto.",
          "No items found in this overview. Also check Your turn and Their turn; synced history may be "
          "incomplete."}},
    };
    return texts;
}

} // namespace

// A default-constructed QLocale is the application's default locale: the one given to
// QLocale::setDefault, or the system's if none was given. It is read on every call, so a changed
// default shows in the next answer. Only the language counts, not the country: en_US and en_GB
// both give true, pt_BR and fr_FR give false.
bool assistantEnglish() {
    return QLocale().language() == QLocale::English;
}

// Keys match exactly, including case: "send" with english true gives "Ask" and with false gives
// "Consultar", while "Send" finds nothing. A misspelt key therefore shows as a blank label rather
// than an error.
QString assistantText(const QString& key, bool english) {
    const auto it = table().constFind(key);
    // Both calls to table() refer to the same hash, which makes this comparison valid; the
    // iterator must not be read before it.
    if (it == table().cend())
        return {};
    // The literals hold accented letters, dashes and curly quotes as UTF-8 bytes. Reading them as
    // Latin-1 would turn the "ã" of "Não" into two wrong characters, so a new text must be stored
    // in UTF-8 too.
    return QString::fromUtf8(english ? it->en : it->pt);
}

// The number is put in as given, without digit grouping: 8 gives "Show more (8)" and 1234 gives
// "Show more (1234)". Zero is not treated apart, so whether there is anything left to show is for
// the caller to decide.
QString assistantShowMore(int notShown, bool english) {
    // The parentheses around the choice matter: + binds tighter than ?:, so without them the
    // number and the closing bracket would join only the Portuguese text.
    return (english ? QStringLiteral("Show more (") : QStringLiteral("Mostrar mais (")) +
           QString::number(notShown) + u')';
}

} // namespace corvella::app
