/*
 * Works out the texts and layout numbers around the conversation list: segment titles with unread
 * counts, shared widths, filter chips, the notice for an empty list and the status line of a
 * server folder. The functions keep no state, so the same arguments give the same result, apart
 * from the locale used to join names. emptyState() draws on folderPlace() and on InboxSyncState
 * for its wording.
 */
#include "inbox/ListBars.h"

#include "inbox/InboxSyncState.h"

#include <QLocale>
#include <algorithm>

namespace corvella::app {

std::vector<SegmentTitle> segmentParts(const std::vector<const Conversation*>& inFilter,
                                       const OlderInbox& older) {
    // Slot 0 is the total and slots 1 to 3 are the categories. They start from the unread mail
    // that older reports, and the given conversations are added on top.
    qint64 counts[4] = {older.unread, olderUnread(older, MailCategory::primary),
                        olderUnread(older, MailCategory::updates),
                        olderUnread(older, MailCategory::promotions)};
    for (const Conversation* c : inFilter) {
        counts[0] += c->unread;
        // Relies on the category values being 0 to 2 in the order of the slots; a further category
        // needs a larger array and a title. With 5 older unread, 2 of them primary, a primary
        // conversation with 3 unread gives 8 in total and 5 for primary.
        counts[1 + int(c->category)] += c->unread;
    }
    const QString titles[4] = {QStringLiteral("Todas"), QStringLiteral("Principal"),
                               QStringLiteral("Atualizações"), QStringLiteral("Promoções")};
    std::vector<SegmentTitle> out;
    for (int i = 0; i < 4; ++i)
        out.push_back({titles[i], counts[i] >= 1 ? QString::number(counts[i]) : QString()});
    return out;
}

QStringList segmentTitles(const std::vector<const Conversation*>& inFilter, const OlderInbox& older) {
    QStringList out;
    // An empty count means zero unread, and the name then stands alone without a trailing space.
    for (const SegmentTitle& t : segmentParts(inFilter, older))
        out << (t.count.isEmpty() ? t.name : t.name + u' ' + t.count);
    return out;
}

QList<qreal> sharedWidths(const QList<qreal>& natural, qreal room) {
    qreal total = 0;
    for (qreal w : natural)
        total += w;
    // Spare room is not handed out: pieces that fit together keep their natural widths.
    if (total <= room)
        return natural;
    // Water filling: the pieces that fit an equal share of what is left keep their width, which
    // leaves more for the others; once none is narrower than the share, the rest take it each.
    QList<qreal> out = natural;
    QList<qsizetype> wide;
    for (qsizetype i = 0; i < natural.size(); ++i)
        wide << i;
    // A negative room counts as none, so no width comes out below zero because of it.
    qreal left = std::max<qreal>(room, 0);
    // Widths 50, 100 and 200 in a room of 240: the first share is 80, so 50 stays and leaves 190.
    // The next share is 95, neither remaining piece fits, and both get 95, which adds up to 240.
    while (!wide.isEmpty()) {
        const qreal share = left / qreal(wide.size());
        QList<qsizetype> wider;
        // The share stays fixed for the whole round even though left shrinks; the gain is spread
        // in the next round.
        for (qsizetype i : wide) {
            if (natural[i] <= share)
                left -= natural[i];
            else
                wider << i;
        }
        // No piece fitted, so the share is final. Otherwise the set has become smaller, which is
        // what guarantees that the loop ends.
        if (wider.size() == wide.size()) {
            for (qsizetype i : wide)
                out[i] = share;
            break;
        }
        wide = wider;
    }
    return out;
}

std::vector<ListTab> visibleTabChips(ListTab current, const std::vector<const Conversation*>& inFilter) {
    std::vector<ListTab> out = {ListTab::unread, ListTab::files};
    // Only the last message of a conversation counts, and a conversation may have none.
    const bool anyAlert = std::any_of(inFilter.begin(), inFilter.end(),
                                      [](const Conversation* c) { return c->last() && c->last()->alert; });
    // The chip stays while its tab is the current one, even with no alert left, so that it can
    // still be pressed to leave the tab.
    if (current == ListTab::alerts || anyAlert)
        out.push_back(ListTab::alerts);
    return out;
}

QString tabTitle(ListTab tab) {
    switch (tab) {
    case ListTab::all:
        return QStringLiteral("Todas");
    case ListTab::unread:
        return QStringLiteral("Não lidas");
    case ListTab::files:
        return QStringLiteral("Anexos");
    case ListTab::alerts:
        return QStringLiteral("Avisos");
    }
    return {};
}

ListTab toggledTab(ListTab current, ListTab pressed) {
    // Pressing the active chip switches it off: unread pressed on unread gives all, while files
    // pressed on unread gives files.
    return current == pressed ? ListTab::all : pressed;
}

// The article is part of the text because the result is placed after a verb, as in "Lendo a
// Lixeira no servidor…". Custom folders appear by title in curly quotes.
QString folderPlace(const ConversationFolder& folder) {
    switch (folder.kind) {
    case ConversationFolder::Kind::archive:
        return QStringLiteral("o Arquivo");
    case ConversationFolder::Kind::trash:
        return QStringLiteral("a Lixeira");
    case ConversationFolder::Kind::found:
        return QStringLiteral("a busca");
    case ConversationFolder::Kind::custom:
        return QChar(0x201C) + folder.title + QChar(0x201D);
    }
    return {};
}

// The order of the tests sets the priority: a server folder being read, then the first fetch, then
// a search without results, then the plain empty texts. A list that has rows gets the default
// EmptyState.
EmptyState emptyState(const InboxState& state, bool isEmpty, const std::optional<InboxSyncState>& loading,
                      bool folderLoading) {
    using K = EmptyState::Kind;
    if (!isEmpty)
        return {};
    const InboxFilter& f = state.filter();
    // Archive and trash are chosen as views but are read from the server, so they are turned into
    // folders here to share the loading text.
    std::optional<ConversationFolder> folder;
    if (f.kind == InboxFilter::Kind::folder)
        folder = f.folder;
    else if (f.isView(InboxView::archive))
        folder = ConversationFolder{ConversationFolder::Kind::archive, {}, {}, {}};
    else if (f.isView(InboxView::trash))
        folder = ConversationFolder{ConversationFolder::Kind::trash, {}, {}, {}};
    if (folder && folderLoading)
        return {K::folderLoading,
                QStringLiteral("Carregando mensagens"),
                QStringLiteral("Lendo ") + folderPlace(*folder) + QStringLiteral(" no servidor…"),
                {}};
    // A wait that is not initial falls through, and the list gets the ordinary empty texts below.
    if (loading && loading->isInitial)
        return {K::firstFetch, QStringLiteral("Carregando suas mensagens"), loading->text(), {}};
    if (!state.search().isEmpty())
        return {K::noResult, QStringLiteral("Nenhum resultado para “") + state.search() + QStringLiteral("”"),
                QStringLiteral("Verifique a ortografia ou tente outra busca."),
                QStringLiteral("magnifyingglass")};
    // The narrowest cause is named first: a chosen bill group, then a tab or category, and only
    // then the view or folder itself.
    QString detail;
    if (f.isView(InboxView::bills) && state.billGroup())
        detail = QStringLiteral("Nenhuma cobrança neste grupo.");
    else if (state.tab() != ListTab::all || state.category())
        detail = QStringLiteral("Nenhuma conversa neste filtro.");
    else if (f.kind == InboxFilter::Kind::view)
        detail = inboxViewEmptyText(f.view);
    else if (f.kind == InboxFilter::Kind::folder)
        detail = QStringLiteral("Pasta vazia no servidor.");
    else
        detail = QStringLiteral("Nenhuma conversa neste filtro.");
    return {K::nothing, QStringLiteral("Nada por aqui"), detail, QStringLiteral("tray")};
}

FolderStatusLine folderStatus(const ConversationFolder& folder, bool loading,
                              const QStringList& failedNames) {
    using K = FolderStatusLine::Kind;
    // A running read hides failures from an earlier one. The names of failed accounts come next,
    // and the general explanation shows only when there are none.
    if (loading)
        return {K::reading, QStringLiteral("Atualizando…"), false};
    if (!failedNames.isEmpty())
        return {K::failed,
                QStringLiteral("Sem conexão com ") + QLocale().createSeparatedList(failedNames) + u'.', true};
    return {K::explanation,
            folder.kind == ConversationFolder::Kind::custom
                ? QStringLiteral("Mais recentes da pasta, direto do servidor.")
                : QStringLiteral("Mais recentes de cada conta, direto do servidor."),
            true};
}

} // namespace corvella::app
