/*
 * Decides the context menu of one conversation and gives its entries addresses that survive the
 * trip through QML. rowMenuEntries builds a tree whose shape depends on where the conversation
 * lies and what it carries. menuToVariant writes each entry's position into a path, and entryAt
 * follows such a path back to the entry with its action and arguments. Both must work on the same
 * tree, because an entry added or left out shifts the positions after it.
 */
#include "inbox/RowMenu.h"

#include "model/mail/LaterChoices.h"

namespace corvella::app {

namespace {

MenuEntry button(QString title, QString action) {
    MenuEntry e;
    e.title = std::move(title);
    e.action = std::move(action);
    return e;
}

// A move has one action name whatever its destination; the target alone tells the moves apart.
MenuEntry moveEntry(QString title, MoveTarget target) {
    MenuEntry e = button(std::move(title), QStringLiteral("move"));
    e.target = std::move(target);
    return e;
}

MenuEntry divider() {
    MenuEntry e;
    e.kind = MenuEntry::Kind::divider;
    return e;
}

MenuEntry submenu(QString title, std::vector<MenuEntry> children) {
    MenuEntry e;
    e.kind = MenuEntry::Kind::submenu;
    e.title = std::move(title);
    e.children = std::move(children);
    return e;
}

} // namespace

std::vector<MenuEntry> rowMenuEntries(const Conversation& c, const std::vector<FolderOption>& folders,
                                      const QDateTime& now) {
    using LK = ConversationLocation::Kind;
    std::vector<MenuEntry> out;
    // A snoozed or otherwise hidden conversation doesn't count as in the inbox even without a
    // server folder, so its first entry brings it back instead of archiving it.
    const bool inInbox = !c.folder && !c.hidden;
    const LK location = c.location().kind;
    // 1. and 2.
    out.push_back(inInbox
                      ? moveEntry(QStringLiteral("Arquivar"), moveTo(MoveTarget::Kind::archive))
                      : moveEntry(QStringLiteral("Voltar para a Caixa"), moveTo(MoveTarget::Kind::inbox)));
    // The conversation's present place is not offered as a destination, here and in the submenu
    // below.
    if (location != LK::trash)
        out.push_back(moveEntry(QStringLiteral("Mover para a Lixeira"), moveTo(MoveTarget::Kind::trash)));
    // 3. The sender.
    if (c.counterpartAddress()) {
        out.push_back(moveEntry(QStringLiteral("Denunciar spam"), moveTo(MoveTarget::Kind::spam)));
        out.push_back(button(QStringLiteral("Bloquear remetente"), QStringLiteral("block")));
    }
    // 4. The bill.
    if (c.latestAlertMessage()) {
        // An alert message makes the conversation a bill: it can be marked, edited or disowned.
        // Without one, it can be added as a bill if at least one message came from somebody else.
        out.push_back(c.billPaidAt ? button(QStringLiteral("Marcar como não paga"), QStringLiteral("unpaid"))
                                   : button(QStringLiteral("Marcar como paga"), QStringLiteral("paid")));
        out.push_back(button(QStringLiteral("Editar conta…"), QStringLiteral("editBill")));
        out.push_back(button(QStringLiteral("Não é conta"), QStringLiteral("notBill")));
    } else if (std::any_of(c.messages.begin(), c.messages.end(),
                           [](const auto& m) { return !m.authorSelf; })) {
        out.push_back(button(QStringLiteral("Adicionar a Contas a pagar…"), QStringLiteral("editBill")));
    }
    // 5. Move to.
    std::vector<MenuEntry> places;
    if (location != LK::inbox)
        places.push_back(moveEntry(QStringLiteral("Caixa"), moveTo(MoveTarget::Kind::inbox)));
    if (location != LK::archive)
        places.push_back(moveEntry(QStringLiteral("Arquivo"), moveTo(MoveTarget::Kind::archive)));
    if (location != LK::trash)
        places.push_back(moveEntry(QStringLiteral("Lixeira"), moveTo(MoveTarget::Kind::trash)));
    // `own` is the current folder in the same terms as FolderOption::target, so the loop below can
    // leave that folder out of the destinations. A custom folder is known by its own target, the
    // other kinds by a fixed word.
    const QString own = !c.folder                                             ? QString()
                        : c.folder->kind == ConversationFolder::Kind::custom  ? c.folder->target
                        : c.folder->kind == ConversationFolder::Kind::archive ? QStringLiteral("archive")
                        : c.folder->kind == ConversationFolder::Kind::trash   ? QStringLiteral("trash")
                                                                              : QStringLiteral("found");
    for (const FolderOption& f : folders)
        if (f.target != own)
            places.push_back(moveEntry(f.title, MoveTarget::folder(f.target, f.title)));
    out.push_back(submenu(QStringLiteral("Mover para"), std::move(places)));
    // 6. Only for conversations that are not a server folder's.
    if (c.folder)
        return out;
    std::vector<MenuEntry> later;
    if (c.snoozedUntil) {
        later.push_back(button(QStringLiteral("Voltar para a Caixa agora"), QStringLiteral("unsnooze")));
        later.push_back(divider());
    }
    // The title shows the choice's label, but the entry carries the exact date in `until`, so
    // running it doesn't depend on reading the text back.
    for (const auto& choice : LaterChoices::snooze(now)) {
        MenuEntry e = button(choice.title + QStringLiteral(" · ") + LaterChoices::label(choice.date, now),
                             QStringLiteral("snooze"));
        e.until = choice.date;
        later.push_back(e);
    }
    out.push_back(submenu(QStringLiteral("Adiar"), std::move(later)));
    if (c.followupDue)
        out.push_back(
            button(QStringLiteral("Não lembrar mais desta resposta"), QStringLiteral("forgetFollowup")));
    // Both titles run the same "star" action, unlike muting, which has one action for each
    // direction.
    out.push_back(c.starred ? button(QStringLiteral("Tirar a estrela"), QStringLiteral("star"))
                            : button(QStringLiteral("Pôr estrela"), QStringLiteral("star")));
    out.push_back(c.muted ? button(QStringLiteral("Reativar conversa"), QStringLiteral("unmute"))
                          : button(QStringLiteral("Silenciar conversa"), QStringLiteral("mute")));
    out.push_back(divider());
    const auto current = c.currentTurn(now);
    const std::pair<Turn, const char*> turns[] = {
        {Turn::mine, "Sua vez"}, {Turn::theirs, "Vez deles"}, {Turn::none, "Nada pendente"}};
    for (const auto& [turn, name] : turns) {
        MenuEntry e = button(QStringLiteral("Marcar: ") + QString::fromUtf8(name), QStringLiteral("turn"));
        e.turn = turn;
        // The turn that already holds stays visible but disabled, so the menu also shows the
        // current state.
        e.enabled = current != turn;
        out.push_back(e);
    }
    // Going back to automatic is offered only when the conversation stores a turn of its own;
    // currentTurn has a value to compare in either case.
    if (c.turn)
        out.push_back(button(QStringLiteral("Voltar a vez ao automático"), QStringLiteral("turnAuto")));
    return out;
}

QVariantList menuToVariant(const std::vector<MenuEntry>& entries, const QString& prefix) {
    QVariantList out;
    for (size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        // Positions start at 0 and dividers take one too. The third child of the fifth entry gets
        // "4/2": "4" comes down as the prefix and the recursion appends "/2".
        const QString path = prefix.isEmpty() ? QString::number(i) : prefix + u'/' + QString::number(i);
        // The order must match MenuEntry::Kind, whose value is the index.
        static const char* kinds[] = {"button", "divider", "submenu"};
        out << QVariantMap{{"kind", QString::fromLatin1(kinds[int(e.kind)])},
                           {"title", e.title},
                           {"enabled", e.enabled},
                           {"path", path},
                           {"children", menuToVariant(e.children, path)}};
    }
    return out;
}

// Follows the path one level per part: for "4/2" it takes entry 4, steps into its children and
// takes child 2. The result points into `entries` and is valid only while that vector lives
// unchanged.
const MenuEntry* entryAt(const std::vector<MenuEntry>& entries, const QString& path) {
    const std::vector<MenuEntry>* level = &entries;
    const MenuEntry* found = nullptr;
    for (const QString& part : path.split(u'/')) {
        bool ok = false;
        const int i = part.toInt(&ok);
        // An empty path fails here as well, since it splits into one empty part that is no number.
        // A path that goes deeper than a button fails on the size of its empty children.
        if (!ok || i < 0 || size_t(i) >= level->size())
            return nullptr;
        found = &(*level)[size_t(i)];
        level = &found->children;
    }
    return found;
}

DragPreviewText dragPreview(const Conversation& c, int count) {
    // A single conversation is shown by its subject; from two on, only the number is shown.
    if (count < 2)
        return {QStringLiteral("envelope"), c.subject};
    return {QStringLiteral("tray.2"), QString::number(count) + QStringLiteral(" conversas")};
}

} // namespace corvella::app
