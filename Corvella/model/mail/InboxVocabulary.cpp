/*
 * Translates the list's enums to and from their names, decides which conversations a filter, view
 * or tab lets through, and prepares text for searching. The name functions index fixed tables by
 * enum value, so the order of the rows is part of their meaning. `matchesFilter` hands view
 * filters to `matchesView` and answers the other kinds itself. `searchQuery` and `searchText` pass
 * through the same fold, which is what lets a plain substring test compare them.
 */
#include "model/mail/InboxVocabulary.h"

#include "model/mail/InboxFilter.h"
#include "model/text/TextFold.h"

#include <QHash>
#include <array>

namespace corvella::app {

namespace {

// One row per view, found by the enum's number. `name` and `symbol` are read as Latin-1, so
// accents belong only in `title` and `empty`, which are read as UTF-8.
struct ViewInfo {
    const char* name;
    const char* title;
    const char* symbol;
    const char* empty;
};

// UTF-8 texts: the titles and empty texts carry accents.
constexpr std::array<ViewInfo, inboxViewCount> views = {{
    {"inbox", "Caixa", "tray.full", "Caixa em dia. Novas mensagens aparecem aqui."},
    {"yourTurn", "Sua vez", "arrowshape.turn.up.left", "Nada esperando resposta sua."},
    {"theirTurn", "Vez deles", "hourglass", "Nenhuma conversa aguardando retorno."},
    {"starred", "Com estrela", "star", "Nenhuma conversa com estrela. Use S para marcar a conversa aberta."},
    {"snoozed", "Adiadas", "clock", "Nada adiado. Use B para adiar a conversa aberta até a hora que quiser."},
    {"tasks", "Tarefas", "checklist", "Nenhuma tarefa. Crie uma aqui ou a partir de uma mensagem."},
    {"agenda", "Agenda", "calendar", "Nenhum compromisso neste dia."},
    {"subscriptions", "Assinaturas", "newspaper", "Nenhuma assinatura identificada."},
    {"archive", "Arquivo", "archivebox",
     "Nada no Arquivo. A conversa volta à Caixa quando chegar mensagem nova."},
    {"trash", "Lixeira", "trash", "Lixeira vazia."},
    {"bills", "Contas a pagar", "creditcard",
     "Nenhuma cobrança em aberto. Faturas, boletos e pagamentos recusados aparecem aqui."},
    {"assistant", "Assistente", "sparkles", "Consulte suas prioridades e abra a conversa de origem."},
}};

// The position is the enum value in these three tables: "files" at index 2 is read back as
// `ListTab(2)`. Reordering an enum means reordering its table, and a name left out would leave a
// null pointer at the end.
constexpr std::array<const char*, 4> tabNames = {"all", "unread", "files", "alerts"};
constexpr std::array<const char*, 4> areaNames = {"mail", "tasks", "agenda", "bills"};
constexpr std::array<const char*, 3> categoryNames = {"primary", "updates", "promotions"};

// The match is exact and case-sensitive, so "Mail" does not find "mail". No match gives an empty
// optional, which the setters that take a name treat as nothing to change.
template <class E, size_t N>
std::optional<E> fromNames(const std::array<const char*, N>& names, QStringView raw) {
    for (size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

// Covers the tab and every Unicode space separator, the no-break space among them, but not line
// breaks.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString mailCategoryName(MailCategory category) {
    return QString::fromLatin1(categoryNames[size_t(category)]);
}

QString inboxViewName(InboxView view) {
    return QString::fromLatin1(views[size_t(view)].name);
}

std::optional<InboxView> inboxViewFromName(QStringView name) {
    for (size_t i = 0; i < views.size(); ++i)
        if (name == QLatin1String(views[i].name))
            return InboxView(i);
    return std::nullopt;
}

QString inboxViewTitle(InboxView view) {
    return QString::fromUtf8(views[size_t(view)].title);
}

QString inboxViewSymbol(InboxView view) {
    return QString::fromLatin1(views[size_t(view)].symbol);
}

QString inboxViewEmptyText(InboxView view) {
    return QString::fromUtf8(views[size_t(view)].empty);
}

// These are the three views whose test in `matchesView` starts from `isInInbox`.
bool inboxViewShowsCount(InboxView view) {
    return view == InboxView::inbox || view == InboxView::yourTurn || view == InboxView::theirTurn;
}

QString listTabName(ListTab tab) {
    return QString::fromLatin1(tabNames[size_t(tab)]);
}

std::optional<ListTab> listTabFromName(QStringView name) {
    return fromNames<ListTab>(tabNames, name);
}

QString workspaceAreaName(WorkspaceArea area) {
    return QString::fromLatin1(areaNames[size_t(area)]);
}

std::optional<WorkspaceArea> workspaceAreaFromName(QStringView name) {
    return fromNames<WorkspaceArea>(areaNames, name);
}

// Goes the other way from `areaOf`: for each of the four areas, `areaOf` of the view returned here
// is that area again. `InboxState::setArea` relies on this to land in the area asked for.
InboxView ownView(WorkspaceArea area) {
    switch (area) {
    case WorkspaceArea::mail:
        return InboxView::inbox;
    case WorkspaceArea::tasks:
        return InboxView::tasks;
    case WorkspaceArea::agenda:
        return InboxView::agenda;
    case WorkspaceArea::bills:
        return InboxView::bills;
    }
    return InboxView::inbox;
}

// Hashes only the field that belongs to the kind, so leftovers in the other fields do not affect
// the result. The kind is mixed in as well, which keeps an account id and a tag name with the same
// text apart.
size_t qHash(const InboxFilter& filter, size_t seed) {
    switch (filter.kind) {
    case InboxFilter::Kind::view:
        return qHashMulti(seed, int(filter.kind), inboxViewName(filter.view));
    case InboxFilter::Kind::account:
        return qHashMulti(seed, int(filter.kind), filter.id);
    case InboxFilter::Kind::tag:
        return qHashMulti(seed, int(filter.kind), filter.name);
    case InboxFilter::Kind::folder:
        return qHashMulti(seed, int(filter.kind), filter.folder);
    }
    return seed;
}

WorkspaceArea areaOf(const InboxFilter& filter) {
    if (filter.kind != InboxFilter::Kind::view)
        return WorkspaceArea::mail;
    switch (filter.view) {
    case InboxView::tasks:
        return WorkspaceArea::tasks;
    case InboxView::agenda:
        return WorkspaceArea::agenda;
    case InboxView::bills:
        return WorkspaceArea::bills;
    // Views without an area of their own, such as subscriptions and assistant, belong to mail, and
    // so would a newly added view until it gets a case here.
    default:
        return WorkspaceArea::mail;
    }
}

bool matchesView(const Conversation& c, InboxView view, const QDateTime& now) {
    using FK = ConversationFolder::Kind;
    switch (view) {
    case InboxView::inbox:
        return c.isInInbox(now);
    case InboxView::yourTurn:
        // A turn alone is not enough: the conversation has to be in the inbox at `now` too.
        return c.isInInbox(now) && c.currentTurn(now) == Turn::mine;
    case InboxView::theirTurn:
        return c.isInInbox(now) && c.currentTurn(now) == Turn::theirs;
    case InboxView::starred:
        return !c.folder && !c.hidden && c.starred;
    case InboxView::snoozed:
        // Looks only at whether a time is set, not at whether `now` has passed it.
        return c.snoozedUntil.has_value();
    case InboxView::archive:
        // The folder decides when there is one, and the hidden state counts only without it. A
        // conversation in the trash folder is therefore not in the archive view, even if its
        // hidden state says archive.
        return c.folder ? c.folder->kind == FK::archive : c.hidden == ConversationHidden::archive;
    case InboxView::trash:
        return c.folder ? c.folder->kind == FK::trash : c.hidden == ConversationHidden::trash;
    case InboxView::bills:
        // Needs an alert message, a location other than the trash, and no other alert that
        // replaced this one. Archived conversations are not ruled out here.
        return c.latestAlertMessage() && c.location().kind != ConversationLocation::Kind::trash &&
               !c.replacedByAlert;
    // These views match no conversation, so `InboxState::open` and `reveal` change to the inbox
    // when one is opened from them.
    case InboxView::tasks:
    case InboxView::agenda:
    case InboxView::subscriptions:
    case InboxView::assistant:
        return false;
    }
    return false;
}

bool matchesFilter(const Conversation& c, const InboxFilter& filter, const QDateTime& now) {
    switch (filter.kind) {
    case InboxFilter::Kind::view:
        return matchesView(c, filter.view, now);
    case InboxFilter::Kind::account:
        return c.isInInbox(now) && c.accountId == filter.id;
    case InboxFilter::Kind::tag:
        // Does not ask `isInInbox`, unlike the account filter; having no folder and not being
        // hidden is enough. The tag has to equal the name exactly.
        return !c.folder && !c.hidden && std::find(c.tags.begin(), c.tags.end(), filter.name) != c.tags.end();
    case InboxFilter::Kind::folder:
        // The first test guards the dereference: a conversation without a folder matches no folder
        // filter.
        return c.folder && *c.folder == filter.folder;
    }
    return false;
}

bool matchesTab(const Conversation& c, ListTab tab) {
    switch (tab) {
    case ListTab::all:
        return true;
    case ListTab::unread:
        return c.unread > 0;
    case ListTab::files:
        // One attachment that is not inline, in any message, is enough; a conversation with only
        // inline images does not count.
        for (const auto& m : c.messages)
            for (const auto& a : m.attachments)
                if (!a.isInline)
                    return true;
        return false;
    case ListTab::alerts:
        // Only the last message counts: an alert followed by an ordinary message no longer
        // matches. The first test covers a conversation without a last message.
        return c.last() && c.last()->alert.has_value();
    }
    return false;
}

// The one fold for queries and texts alike; folding only one side differently would make
// `contains` miss matches.
QString foldForSearch(const QString& text) {
    return foldText(text);
}

QString searchQuery(const QString& search) {
    qsizetype begin = 0;
    qsizetype end = search.size();
    // For two spaces, "Foo bar" and a tab, ten characters in all, `begin` stops at 2 and `end` at
    // 9, leaving the seven in the middle. The space inside stays. If everything is blank, `begin`
    // reaches `end`, the second loop does not run and an empty string is folded.
    while (begin < end && isBlank(search[begin]))
        ++begin;
    while (end > begin && isBlank(search[end - 1]))
        --end;
    return foldForSearch(search.mid(begin, end - begin));
}

// Rebuilds the whole text on each call, message bodies included, which is the cost `SearchTexts`
// saves when a caller passes one.
QString searchText(const Conversation& c) {
    QStringList pieces;
    pieces << c.title << c.subject;
    for (const auto& p : c.participants)
        pieces << p.name;
    for (const auto& p : c.participants)
        pieces << p.address;
    for (const auto& m : c.messages) {
        pieces << m.body.text();
        for (const auto& a : m.attachments)
            pieces << a.name;
    }
    // The line break keeps neighbouring pieces apart: title "ab" and subject "cd" run together
    // would read "abcd" and answer to "bc", which neither contains.
    return foldForSearch(pieces.join(u'\n'));
}

} // namespace corvella::app
