/*
 * Builds the conversation list from a snapshot, extra messages and opened folders. Messages are
 * grouped by account and thread, and each group is sorted and turned into one Conversation. The
 * outbox, the marks and the folding of repeated alerts are then applied to that main set, before
 * folder conversations with new ids are added. The whole list is sorted last, by a date that
 * depends on now. Messages are handled through pointers into the caller's containers, which must
 * stay unchanged during the call.
 */
#include "model/mail/ConversationAssembly.h"

#include "model/mail/BillAlerts.h"
#include "model/mail/ConversationMarks.h"
#include "model/session/EngineDates.h"

#include <QSet>
#include <algorithm>

namespace corvella::app {
namespace {

struct Dated {
    const MailMessage* message;
    QDateTime date;
};

// Needs a group that is not empty, and reorders it in place. Returns nothing when the account is
// unknown.
std::optional<Conversation> makeConversation(const QString& key, std::vector<const MailMessage*>& group,
                                             const AccountsById& accounts,
                                             const VerdictsByMessage& verdicts) {
    const MailAccount* account = accounts.value(group.front()->accountId);
    if (!account)
        return std::nullopt;

    // Oldest first; the date is read once per message.
    std::vector<Dated> dated;
    dated.reserve(group.size());
    for (const MailMessage* m : group)
        dated.push_back({m, parseEngineDate(m->at)});
    // Stable, so messages with the same date keep the order in which they were collected.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const Dated& a, const Dated& b) { return a.date < b.date; });
    // The group must be in date order before the calls below: the participants' order and the
    // subject both depend on which message comes first.
    for (std::size_t i = 0; i < dated.size(); ++i)
        group[i] = dated[i].message;

    Conversation c;
    c.id = key;
    c.accountId = account->id;
    c.threadId = group.front()->threadId;
    c.participants = participants(group, account->address);
    c.title = conversationTitle(c.participants);
    c.subject = conversationSubject(group);
    c.messages.reserve(group.size());
    for (std::size_t i = 0; i < dated.size(); ++i) {
        const MailMessage& m = *dated[i].message;
        const auto found = verdicts.find({m.accountId, m.id});
        const AiVerdict* verdict = found == verdicts.end() ? nullptr : found->second;
        c.messages.push_back(conversationMessageFromMail(m, verdict, dated[i].date));
        if (m.unread)
            ++c.unread;
        if (m.flagged)
            c.starred = true;
    }
    // Only the newest incoming message sets the category. If it has none, the search still stops
    // and the default primary stays; an unknown raw value also becomes primary.
    for (auto it = dated.rbegin(); it != dated.rend(); ++it) {
        if (it->message->authorSelf)
            continue;
        if (it->message->category)
            c.category = mailCategoryFromRaw(*it->message->category).value_or(MailCategory::primary);
        break;
    }
    // Unlike the category, this passes over messages without a value, so an older lookalike is
    // still carried up to the conversation.
    for (auto it = dated.rbegin(); it != dated.rend(); ++it) {
        if (it->message->lookalike) {
            c.lookalike = it->message->lookalike;
            break;
        }
    }
    return c;
}

} // namespace

ConversationMessage conversationMessageFromMail(const MailMessage& m, const AiVerdict* verdict) {
    return conversationMessageFromMail(m, verdict, parseEngineDate(m.at));
}

// Takes the date already parsed, so that makeConversation can sort by it and store it without
// parsing again.
ConversationMessage conversationMessageFromMail(const MailMessage& m, const AiVerdict* verdict,
                                                QDateTime date) {
    const bool own = m.authorSelf;
    ConversationMessage c;
    c.id = m.id;
    c.accountId = m.accountId;
    c.authorName = !m.sender.isEmpty()          ? m.sender
                   : !m.senderAddress.isEmpty() ? m.senderAddress
                                                : QStringLiteral("Remetente sem nome");
    c.authorAddress = m.senderAddress;
    c.authorSelf = own;
    c.date = std::move(date);
    c.body = m.body;
    c.segments = m.segments;
    c.quoted = m.quoted;
    c.signature = m.signature;
    c.designed = m.layout && *m.layout == QStringLiteral("designed");
    c.truncated = m.truncated;
    c.to = m.to;
    c.cc = m.cc;
    c.attachments = m.attachments;
    c.lookalike = m.lookalike;
    c.invite = m.invite;
    c.listKey = m.listKey;
    c.billSource = m.billSource;
    c.billPdfCandidate = m.billPdfCandidate;
    // Alert, sender check, sign-in, deadline and folder hint are kept for incoming mail only, and
    // aiAwaits for own mail only. The turn rules read needsReply for one side and aiAwaits for the
    // other.
    if (!own) {
        c.senderAuth = m.senderAuth;
        c.signIn = m.signIn;
        c.alert = m.alert;
        c.deadline = m.deadline;
        c.aiFolder = m.aiFolder;
    } else {
        c.aiAwaits = m.aiAwaits;
    }
    if (verdict)
        c.ai = AiScores{verdict->needsReply, verdict->urgent};
    // Evidence is shown as a quote of the body, so only text that really occurs there is kept.
    const std::optional<QString>& evidence =
        own ? m.aiAwaitsEvidence : (verdict ? verdict->evidence : std::nullopt);
    if (evidence && m.body.contains(*evidence))
        c.aiEvidence = evidence;
    return c;
}

// Conversations come out in the order in which their threads first appear. Messages of unknown
// accounts are dropped.
std::vector<Conversation> groupConversations(const std::vector<const MailMessage*>& messages,
                                             const AccountsById& accounts,
                                             const VerdictsByMessage& verdicts) {
    std::unordered_map<IdPair, std::size_t, IdPairHash> groupIndex;
    groupIndex.reserve(messages.size());
    std::vector<std::vector<const MailMessage*>> groups;
    // A thread's messages mostly come one after another: those need no lookup.
    const MailMessage* previous = nullptr;
    std::size_t previousGroup = 0;
    for (const MailMessage* m : messages) {
        // previous is set only after the account check below, so this shortcut can reach only a
        // group that exists and belongs to a known account.
        if (previous && m->threadId == previous->threadId && m->accountId == previous->accountId) {
            groups[previousGroup].push_back(m);
            continue;
        }
        if (!accounts.contains(m->accountId))
            continue;
        // groups.size() is the index the new group is about to get: with three groups present, a
        // new pair maps to 3 and push_back fills slot 3. An existing pair keeps its index.
        const auto [it, added] = groupIndex.try_emplace(IdPair{m->accountId, m->threadId}, groups.size());
        if (added)
            groups.push_back({m});
        else
            groups[it->second].push_back(m);
        previous = m;
        previousGroup = it->second;
    }
    std::vector<Conversation> out;
    out.reserve(groups.size());
    for (auto& group : groups) {
        // The same text becomes the conversation's id, which makeConversations uses to tell
        // whether a folder's thread is already listed.
        const QString key = group.front()->accountId + u':' + group.front()->threadId;
        if (auto c = makeConversation(key, group, accounts, verdicts))
            out.push_back(std::move(*c));
    }
    return out;
}

std::vector<Conversation> makeConversations(const Snapshot& snapshot, const std::vector<MailMessage>& extra,
                                            const FolderMessages& folderMessages, const QDateTime& now) {
    const AccountsById accounts(snapshot.accounts);
    VerdictsByMessage verdicts;
    verdicts.reserve(snapshot.ai.size());
    for (const auto& v : snapshot.ai)
        verdicts.try_emplace(IdPair{v.accountId, v.messageId}, &v); // the first verdict wins

    // Snapshot and extra messages share one pool, so a thread with messages in both becomes one
    // conversation.
    std::vector<const MailMessage*> pool;
    pool.reserve(snapshot.messages.size() + extra.size());
    for (const auto& m : snapshot.messages)
        pool.push_back(&m);
    for (const auto& m : extra)
        pool.push_back(&m);

    std::vector<Conversation> conversations = groupConversations(pool, accounts, verdicts);
    mergeOutbox(snapshot.outbox, accounts, conversations);
    applyMarks(snapshot, conversations, now);
    // Folding looks at hidden and at the last message, so it runs after the outbox and marks
    // steps. Folder conversations are added later and go through none of these three steps.
    collapseRepeatedAlerts(conversations);

    // Holds the ids of the main set too, hidden conversations included, so a folder's copy of any
    // of them is skipped.
    QSet<QString> present;
    present.reserve(static_cast<qsizetype>(conversations.size()));
    for (const auto& c : conversations)
        present.insert(c.id);
    // Each conversation is listed once, whatever folders or roads bring it: the list model and every
    // view find a conversation by its id. An opened folder's copy goes before the server search's,
    // so a conversation found again keeps the folder it sits in; between two opened folders the one
    // opened first keeps it.
    const auto appendFolder = [&](const ConversationFolder& folder,
                                  const std::vector<MailMessage>& messages) {
        std::vector<const MailMessage*> folderPool;
        folderPool.reserve(messages.size());
        for (const auto& m : messages)
            folderPool.push_back(&m);
        // Groups each folder on its own, so its messages are never mixed into a conversation that
        // is already listed.
        for (Conversation& c : groupConversations(folderPool, accounts, verdicts)) {
            if (present.contains(c.id))
                continue;
            present.insert(c.id);
            c.folder = folder;
            conversations.push_back(std::move(c));
        }
    };
    // The first pass takes every folder that is not found, the second only found ones. If a thread
    // is in both a custom and a found folder, the custom copy enters first and the other is
    // skipped.
    for (const bool found : {false, true})
        for (const auto& [folder, messages] : folderMessages)
            if ((folder.kind == ConversationFolder::Kind::found) == found)
                appendFolder(folder, messages);

    // Newest first, stable; each sort date is computed once.
    std::vector<std::pair<QDateTime, std::size_t>> order;
    order.reserve(conversations.size());
    for (std::size_t i = 0; i < conversations.size(); ++i)
        order.push_back({conversations[i].sortDate(now), i});
    // Comparing only the dates keeps equal ones in list order, so the main set stays ahead of
    // folder conversations.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Conversation> sorted;
    sorted.reserve(conversations.size());
    // Each index occurs once in order, so each conversation is moved out exactly once; the dates
    // had to be read before this, while the conversations were still whole.
    for (const auto& [date, index] : order)
        sorted.push_back(std::move(conversations[index]));
    return sorted;
}

} // namespace corvella::app
