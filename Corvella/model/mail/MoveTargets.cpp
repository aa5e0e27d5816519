/*
 * Works out where a conversation is and where it can go, and which dragged conversations a sidebar
 * row takes. Two views of a place meet here: currentMoveTarget reads location(), while
 * conversationFolderKey reads the folder member, and visibleMoveTargets uses both to leave out the
 * place a conversation is already in. A drag leaves as one text from payload, comes back as
 * identifiers through conversationIds, and matched turns these into the model's conversations,
 * which the filters after it can narrow. The functions keep no state and change none of their
 * arguments.
 */
#include "model/mail/MoveTargets.h"

#include "model/mail/InboxOperations.h"
#include "model/text/TextFold.h"

namespace corvella::app {

namespace {

// Spaces and tabs only: a line break is part of the query.
QString trimSpaces(const QString& text) {
    // Both loops stop when the indices meet, so a text of blanks alone ends empty: for three
    // blanks start reaches 3, the second loop does not run and mid(3, 0) is returned.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// A destination as a conversation's folder names it: "inbox", "archive", "trash", "spam" or the
// folder's target.
QString destinationKey(const MoveTarget& target) {
    // The fixed words must match those of conversationFolderKey, because forFolder compares the
    // two results. That function has no fixed word for the inbox or spam.
    switch (target.kind) {
    case MoveTarget::Kind::inbox:
        return QStringLiteral("inbox");
    case MoveTarget::Kind::archive:
        return QStringLiteral("archive");
    case MoveTarget::Kind::trash:
        return QStringLiteral("trash");
    case MoveTarget::Kind::spam:
        return QStringLiteral("spam");
    case MoveTarget::Kind::folder:
        return target.target;
    }
    return {};
}

// A conversation without a folder is not a found one, so the optional is tested before its kind is
// read.
bool isFound(const Conversation& c) {
    return c.folder && c.folder->kind == ConversationFolder::Kind::found;
}

} // namespace

// Follows location() and not the folder member, so a conversation hidden as spam is reported as
// spam even while its folder still names another place.
std::optional<MoveTarget> currentMoveTarget(const Conversation& conversation) {
    const auto location = conversation.location();
    using K = ConversationLocation::Kind;
    switch (location.kind) {
    case K::inbox:
        return moveTo(MoveTarget::Kind::inbox);
    case K::archive:
        return moveTo(MoveTarget::Kind::archive);
    case K::trash:
        return moveTo(MoveTarget::Kind::trash);
    // The reverse of MoveTarget::location(), which turns spam into moved. MoveTarget::fromLocation
    // answers none for the same kind.
    case K::moved:
        return moveTo(MoveTarget::Kind::spam);
    case K::found:
        return std::nullopt;
    case K::folder:
        return MoveTarget::folder(location.target, location.title);
    }
    return std::nullopt;
}

// Filled field by field, so the older messages are not copied at any point. A field added to
// Conversation keeps its default value in the part until it is also set here.
Conversation movingPart(const Conversation& c) {
    Conversation part;
    part.id = c.id;
    part.accountId = c.accountId;
    part.threadId = c.threadId;
    part.title = c.title;
    part.subject = c.subject;
    part.participants = c.participants;
    // Messages run from oldest to newest, so the last one is the anchor: of 40 messages only the
    // 40th is taken. back() on an empty vector is undefined, hence the test; the part then has no
    // message.
    if (!c.messages.empty())
        part.messages.push_back(c.messages.back());
    part.unread = c.unread;
    part.tags = c.tags;
    part.hidden = c.hidden;
    part.folder = c.folder;
    part.starred = c.starred;
    part.muted = c.muted;
    part.category = c.category;
    part.snoozedUntil = c.snoozedUntil;
    part.wokeAt = c.wokeAt;
    part.followupMessageId = c.followupMessageId;
    part.followupDue = c.followupDue;
    part.turn = c.turn;
    part.subscription = c.subscription;
    part.lookalike = c.lookalike;
    part.earlierAlerts = c.earlierAlerts;
    part.replacedByAlert = c.replacedByAlert;
    part.billPaidAt = c.billPaidAt;
    return part;
}

// These are also the words the popover's filter searches, so "lix" finds the trash and "trash"
// does not.
QString moveTargetTitle(const MoveTarget& target) {
    switch (target.kind) {
    case MoveTarget::Kind::inbox:
        return QStringLiteral("Caixa");
    case MoveTarget::Kind::archive:
        return QStringLiteral("Arquivo");
    case MoveTarget::Kind::trash:
        return QStringLiteral("Lixeira");
    case MoveTarget::Kind::spam:
        return QStringLiteral("Spam");
    case MoveTarget::Kind::folder:
        return target.title;
    }
    return {};
}

QString moveTargetSymbol(const MoveTarget& target) {
    switch (target.kind) {
    case MoveTarget::Kind::inbox:
        return QStringLiteral("tray");
    case MoveTarget::Kind::archive:
        return QStringLiteral("archivebox");
    case MoveTarget::Kind::trash:
        return QStringLiteral("trash");
    case MoveTarget::Kind::spam:
        return QStringLiteral("xmark.bin");
    case MoveTarget::Kind::folder:
        return QStringLiteral("folder");
    }
    return {};
}

// Custom targets begin with "folder:", which keeps them apart from the three fixed words in the
// same set of keys.
std::optional<QString> conversationFolderKey(const Conversation& conversation) {
    if (!conversation.folder)
        return std::nullopt;
    switch (conversation.folder->kind) {
    case ConversationFolder::Kind::archive:
        return QStringLiteral("archive");
    case ConversationFolder::Kind::trash:
        return QStringLiteral("trash");
    case ConversationFolder::Kind::found:
        return QStringLiteral("found");
    case ConversationFolder::Kind::custom:
        return conversation.folder->target;
    }
    return std::nullopt;
}

std::vector<MoveTarget> visibleMoveTargets(const Conversation& conversation,
                                           const std::vector<FolderOption>& options, const QString& filter) {
    // None for a conversation found on the server; all three fixed rows are then offered.
    const auto current = currentMoveTarget(conversation);
    std::vector<MoveTarget> all;
    for (const auto kind : {MoveTarget::Kind::inbox, MoveTarget::Kind::archive, MoveTarget::Kind::trash}) {
        const MoveTarget fixed = moveTo(kind);
        if (!(current && *current == fixed))
            all.push_back(fixed);
    }
    // Folder options are compared by target alone. MoveTarget's equality also compares titles, so
    // a folder listed under a different title would otherwise be offered as a destination for its
    // own conversation.
    const auto own = conversationFolderKey(conversation);
    for (const auto& option : options)
        if (!(own && option.target == *own))
            all.push_back(MoveTarget::folder(option.target, option.title));
    // The filter and the titles pass through the same folding, so " ARQ" becomes "arq" and finds
    // "Arquivo". A filter of blanks alone leaves an empty query and keeps all rows.
    const QString query = foldText(trimSpaces(filter));
    if (query.isEmpty())
        return all;
    std::vector<MoveTarget> kept;
    for (const auto& target : all)
        if (foldText(moveTargetTitle(target)).contains(query))
            kept.push_back(target);
    return kept;
}

namespace ConversationDrop {

// With a and b selected, dragging a carries both, and dragging an unselected c carries c alone.
// The line break separates identifiers, so none may contain one.
QString payload(const QString& id, const QSet<QString>& selection) {
    if (selection.size() >= 2 && selection.contains(id)) {
        QStringList ids;
        for (const auto& each : selection)
            ids.append(each);
        return prefix + ids.join(u'\n');
    }
    return prefix + id;
}

// Takes apart what payload builds. The prefix tells a conversation drag from other dropped text,
// and identifiers named twice stay twice in the list.
QStringList conversationIds(const QStringList& texts) {
    QStringList ids;
    for (const auto& text : texts)
        if (text.startsWith(prefix))
            ids += text.mid(prefix.size()).split(u'\n', Qt::SkipEmptyParts);
    return ids;
}

std::vector<Conversation> matched(const std::vector<Conversation>& all, const QStringList& texts) {
    const QStringList ids = conversationIds(texts);
    // The set drops repeated identifiers, and walking the model's list instead of the texts
    // restores the model's order, which the selection's set does not keep. Identifiers the model
    // does not hold have no effect.
    const QSet<QString> wanted(ids.begin(), ids.end());
    std::vector<Conversation> out;
    for (const auto& c : all)
        if (wanted.contains(c.id) && !isFound(c))
            out.push_back(c);
    return out;
}

std::vector<Conversation> forFolder(const std::vector<Conversation>& list, const QString& account,
                                    const MoveTarget& target) {
    const QString destination = destinationKey(target);
    std::vector<Conversation> out;
    for (const auto& c : list) {
        // A target does not say which account it belongs to, so the account is compared
        // separately; a mixed selection moves only the part that belongs to the row's account.
        if (c.accountId != account)
            continue;
        // Without a folder (the inbox's conversations) a conversation always counts as elsewhere.
        const auto here = conversationFolderKey(c);
        if (here && *here == destination)
            continue;
        out.push_back(c);
    }
    return out;
}

std::vector<Conversation> toStar(const std::vector<Conversation>& list) {
    std::vector<Conversation> out;
    for (const auto& c : list)
        if (!c.folder && !c.starred)
            out.push_back(c);
    return out;
}

// Unlike toStar and toTag, this does not look at the folder: archived conversations pass as well.
std::vector<Conversation> toBills(const std::vector<Conversation>& list) {
    std::vector<Conversation> out;
    for (const auto& c : list)
        if (!c.latestAlertMessage())
            out.push_back(c);
    return out;
}

std::vector<Conversation> toTag(const std::vector<Conversation>& list) {
    std::vector<Conversation> out;
    for (const auto& c : list)
        if (!c.folder)
            out.push_back(c);
    return out;
}

// Starring and marking as a bill are not moves, so those rows get none here although
// acceptsConversationDrop takes drops on them.
std::optional<MoveTarget> viewMove(InboxView view) {
    switch (view) {
    case InboxView::inbox:
        return moveTo(MoveTarget::Kind::inbox);
    case InboxView::archive:
        return moveTo(MoveTarget::Kind::archive);
    case InboxView::trash:
        return moveTo(MoveTarget::Kind::trash);
    default:
        return std::nullopt;
    }
}

} // namespace ConversationDrop

// Every view that viewMove gives a target for must be listed here too. A view added later refuses
// drops until it is named.
bool acceptsConversationDrop(InboxView view) {
    switch (view) {
    case InboxView::inbox:
    case InboxView::starred:
    case InboxView::archive:
    case InboxView::trash:
    case InboxView::bills:
        return true;
    default:
        return false;
    }
}

} // namespace corvella::app
