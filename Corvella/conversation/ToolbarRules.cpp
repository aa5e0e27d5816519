/*
 * Derives toolbar visibility, labels and the draft of an archiving rule from a conversation and a
 * few flags. The functions keep no state, so a caller must ask again after the conversation or a
 * status changes. The star depends on the folder alone, while archive, move, trash and the "Mais"
 * menu need a local conversation.
 */
#include "conversation/ToolbarRules.h"

#include <algorithm>

namespace corvella::app::reading {

ToolbarItems toolbarItems(const Conversation& conversation, bool offersNewTask, bool hasGmailLink) {
    ToolbarItems items;
    const bool local = conversation.isLocal();
    const auto location = conversation.location();
    const auto counterpart = conversation.counterpartAddress();

    items.star = !conversation.folder;
    items.starTinted = conversation.starred;
    const QString starText =
        conversation.starred ? QStringLiteral("Tirar a estrela") : QStringLiteral("Pôr estrela");
    items.starLabel = {starText, conversation.starred ? QStringLiteral("star.fill") : QStringLiteral("star"),
                       starText + QStringLiteral(" (S)")};

    items.archive = local;
    // The same button works both ways: a conversation in a folder or hidden from the inbox gets
    // the text and symbol for going back to it.
    const bool inInbox = !conversation.folder && !conversation.hidden;
    const QString archiveText = inInbox ? QStringLiteral("Arquivar") : QStringLiteral("Voltar para a Caixa");
    items.archiveLabel = {archiveText,
                          inInbox ? QStringLiteral("archivebox") : QStringLiteral("tray.and.arrow.up"),
                          archiveText + QStringLiteral(" (E)")};

    items.trash = local && location.kind != Conversation::Location::Kind::trash;
    items.move = local;
    items.more = local && counterpart.has_value();
    // One message without a send state is enough; a conversation with no messages leaves
    // forwarding disabled.
    items.forwardEnabled = std::any_of(conversation.messages.begin(), conversation.messages.end(),
                                       [](const ConversationMessage& m) { return !m.sendState; });
    items.newTask = offersNewTask;
    items.gmail = hasGmailLink;
    items.muteEntry =
        conversation.muted ? QStringLiteral("Reativar conversa") : QStringLiteral("Silenciar conversa");
    // The text is filled whenever a counterpart exists, even if the menu is not offered;
    // items.more decides that.
    if (counterpart)
        items.blockEntry = QStringLiteral("Bloquear ") + *counterpart;
    return items;
}

SummarizeButton summarizeButton(const QString& textModelStatus, const QString& summaryKind) {
    SummarizeButton button;
    button.shown = textModelStatus == QLatin1String("available");
    // Enabled implies shown: a "loading" summary leaves the button visible but inactive, and an
    // unavailable model turns both off.
    button.enabled = button.shown && summaryKind != QLatin1String("loading");
    button.label = {QStringLiteral("Resumir conversa"), QStringLiteral("sparkles"),
                    QStringLiteral("Resumir conversa · feito neste computador")};
    return button;
}

std::optional<RuleDraft> ruleDraft(const Conversation& conversation) {
    const auto counterpart = conversation.counterpartAddress();
    // Without a counterpart there is nothing to match, so no draft is made. Otherwise its address
    // serves both as the end of the rule's name and as the text to look for.
    if (!counterpart)
        return std::nullopt;
    return RuleDraft{QStringLiteral("Mensagens de ") + *counterpart, *counterpart, QStringLiteral("archive"),
                     true};
}

} // namespace corvella::app::reading
