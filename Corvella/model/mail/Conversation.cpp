/*
 * Derives what views show about a conversation from its stored fields: dates, location, whose turn
 * it is, inbox membership and waiting time. Most rules start from the newest message, so they
 * depend on messages being ordered oldest first. An explicit turn or a due follow-up is weighed
 * before the turn inferred from AI scores, and the waiting date builds on that same inference. The
 * free functions at the end turn raw mail into the participants, title and subject that a
 * conversation is built with.
 */
#include "model/mail/Conversation.h"

#include "model/session/EngineDates.h"

#include <QHash>
#include <algorithm>

namespace corvella::app {

std::optional<ParticipantRole> participantRoleFromRaw(int raw) {
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<ParticipantRole>(raw);
}

// Equality ignores account, target and title unless the kind is custom, so the hash must ignore
// them too: equal folders have to hash alike.
size_t qHash(const ConversationFolder& folder, size_t seed) {
    if (folder.kind != ConversationFolder::Kind::custom)
        return qHashMulti(seed, static_cast<int>(folder.kind));
    return qHashMulti(seed, static_cast<int>(folder.kind), folder.account, folder.target, folder.title);
}

QDateTime Conversation::lastDate() const {
    return messages.empty() ? distantPast() : messages.back().date;
}

// Takes the latest of the last message, the wake-up and a follow-up already due. With a message of
// 2 May, wokeAt 4 May and a follow-up due 6 May, the result is 4 May until the follow-up falls
// due, then 6 May.
QDateTime Conversation::sortDate(const QDateTime& now) const {
    QDateTime latest = lastDate();
    if (wokeAt && *wokeAt > latest)
        latest = *wokeAt;
    if (followupIsDue(now) && *followupDue > latest)
        latest = *followupDue;
    return latest;
}

// A folder the conversation was read from decides before hidden does. Hidden::folder and
// Hidden::spam carry no target here, so both end as moved.
ConversationLocation Conversation::location() const {
    using K = ConversationLocation::Kind;
    if (folder) {
        switch (folder->kind) {
        case ConversationFolder::Kind::custom:
            return {K::folder, folder->target, folder->title};
        case ConversationFolder::Kind::archive:
            return {K::archive, {}, {}};
        case ConversationFolder::Kind::trash:
            return {K::trash, {}, {}};
        case ConversationFolder::Kind::found:
            return {K::found, {}, {}};
        }
    }
    if (!hidden)
        return {K::inbox, {}, {}};
    switch (*hidden) {
    case Hidden::archive:
        return {K::archive, {}, {}};
    case Hidden::trash:
        return {K::trash, {}, {}};
    case Hidden::folder:
    case Hidden::spam:
        break;
    }
    return {K::moved, {}, {}};
}

bool Conversation::isLocal() const {
    return !(folder && folder->kind == ConversationFolder::Kind::found);
}

std::vector<MailAttachment> Conversation::attachments() const {
    std::vector<MailAttachment> out;
    for (const auto& m : messages)
        for (const auto& a : m.attachments)
            if (!a.isInline)
                out.push_back(a);
    return out;
}

// When the user wrote every message, the first other participant, such as a recipient, stands in.
std::optional<QString> Conversation::counterpartAddress() const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (!it->authorSelf)
            return it->authorAddress;
    for (const auto& p : participants)
        if (!p.isSelf)
            return p.address;
    return std::nullopt;
}

// Only the newest incoming message without a sendState decides: an older failure does not count,
// and an absent senderAuth gives false.
bool Conversation::senderCheckFailed() const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (!it->authorSelf && !it->sendState)
            return it->senderAuth && *it->senderAuth == QStringLiteral("failed");
    return false;
}

// The pointer leads into messages and lasts only while that vector is unchanged. A non-null result
// has its alert set, which the bill grouping relies on when it dereferences it.
const ConversationMessage* Conversation::latestAlertMessage() const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (!it->authorSelf && it->alert && it->alert->kind != MailAlert::Kind::usage)
            return &*it;
    return nullptr;
}

std::optional<Turn> Conversation::currentTurn(const QDateTime& now) const {
    if (turn)
        return turn;
    // A due follow-up hands the turn back to the user even when their own message is the last one.
    if (followupIsDue(now))
        return Turn::mine;
    return inferredTurn();
}

// After an own message the turn is theirs unless aiAwaits is below 0.25. For incoming mail, a
// needsReply of 0.2 gives none, while 0.25 or no score at all gives mine.
std::optional<Turn> Conversation::inferredTurn() const {
    const ConversationMessage* m = last();
    if (!m)
        return std::nullopt;
    if (m->authorSelf)
        return outgoingAwaitsNoReply() ? Turn::none : Turn::theirs;
    if (m->listKey && !(subscription && subscription->notNewsletter))
        return Turn::none;
    return incomingNeedsNoReply() ? Turn::none : Turn::mine;
}

// Mail with a listKey never qualifies, so list mail marked notNewsletter stays Turn::mine whatever
// its score.
bool Conversation::incomingNeedsNoReply() const {
    const ConversationMessage* m = last();
    return m && !m->authorSelf && !m->listKey && m->ai && m->ai->needsReply < noReplyBelow;
}

bool Conversation::outgoingAwaitsNoReply() const {
    const ConversationMessage* m = last();
    return m && m->authorSelf && m->aiAwaits && *m->aiAwaits < noReplyBelow;
}

bool Conversation::isInInbox(const QDateTime& now) const {
    if (folder || hidden || snoozedUntil)
        return false;
    // A due follow-up brings back a conversation that an organized subscription would keep out,
    // but not one that was folded into a newer alert, and the checks above still come first.
    if (followupIsDue(now))
        return !replacedByAlert;
    if (subscription && subscription->organized)
        return false;
    return !replacedByAlert;
}

bool Conversation::isUrgent() const {
    const ConversationMessage* m = last();
    return m && !m->authorSelf && m->ai && m->ai->urgent >= urgentAtLeast &&
           m->ai->needsReply >= noReplyBelow;
}

// An absent sendState counts as sent; queued, pending, failed and uncertain messages are not
// waiting yet. Unlike waitingSince, this does not look at the turn.
bool Conversation::isWaiting(const QDateTime& now) const {
    const ConversationMessage* m = last();
    return isInInbox(now) && m && m->authorSelf && (!m->sendState || *m->sendState == SendState::sent);
}

// Follows currentTurn, except that a due follow-up without an explicit turn leaves current empty.
// An empty optional differs from Turn::theirs, so the check below then returns nothing.
std::optional<QDateTime> Conversation::waitingSince(const QDateTime& now) const {
    std::optional<Turn> current = turn;
    if (!current && !followupIsDue(now))
        current = inferredTurn();
    const ConversationMessage* m = last();
    if (current != Turn::theirs || !m || !m->authorSelf)
        return std::nullopt;
    if (m->sendState && *m->sendState != SendState::sent)
        return std::nullopt;
    return m->date;
}

std::optional<QString> Conversation::waitingLabel(const QDateTime& now) const {
    const auto since = waitingSince(now);
    if (!since)
        return std::nullopt;
    // A count of 0 or less reads as today, 1 has its own singular text, and 3 gives "Aguardando há
    // 3 dias".
    const qint64 days = localDaysBetween(*since, now);
    if (days <= 0)
        return QStringLiteral("Aguardando desde hoje");
    if (days == 1)
        return QStringLiteral("Aguardando há 1 dia");
    return QStringLiteral("Aguardando há ") + QString::number(days) + QStringLiteral(" dias");
}

bool listOrder(const Conversation& a, const Conversation& b, bool oldestWaitingFirst, const QDateTime& now) {
    if (oldestWaitingFirst) {
        // Conversations that are not waiting get distantFuture(), so they follow the waiting ones
        // and are ordered among themselves by id.
        const QDateTime wa = a.waitingSince(now).value_or(distantFuture());
        const QDateTime wb = b.waitingSince(now).value_or(distantFuture());
        if (wa != wb)
            return wa < wb;
    } else {
        const QDateTime la = a.lastDate();
        const QDateTime lb = b.lastDate();
        if (la != lb)
            return la > lb;
    }
    // The id settles equal dates, so the order does not depend on the input order.
    return a.id < b.id;
}

bool waitingOrder(const Conversation& a, const Conversation& b, const QDateTime& now) {
    return listOrder(a, b, true, now);
}

namespace {

const QString& noSubject() {
    static const QString text = QStringLiteral("(Sem assunto)");
    return text;
}

QString trimBlanksAndTabs(const QString& s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && (s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

// Folds repeated addresses into one entry, in order of first appearance. Empty addresses are
// dropped first, so an empty selfAddress marks nobody as the user.
std::vector<Participant> participants(const std::vector<const MailMessage*>& messages,
                                      const QString& selfAddress) {
    // Qt folds case one UTF-16 unit at a time, so texts of different lengths never match; checking
    // the length first keeps the common case (different people) cheap.
    auto sameAddress = [](const QString& a, const QString& b) {
        return a.size() == b.size() && (a == b || a.compare(b, Qt::CaseInsensitive) == 0);
    };
    std::vector<Participant> list;
    auto offer = [&](const QString& name, const QString& address, ParticipantRole role) {
        if (address.isEmpty())
            return;
        for (Participant& p : list) {
            if (!sameAddress(p.address, address))
                continue;
            // The lower enum value wins: someone first seen in cc who later writes a message
            // becomes from, and never drops back.
            if (static_cast<int>(role) < static_cast<int>(p.role))
                p.role = role;
            // A name equal to the address means no name was known at that point, so the first real
            // name replaces it and later ones do not.
            if (!name.isEmpty() && p.name == p.address)
                p.name = name;
            return;
        }
        list.push_back({name.isEmpty() ? address : name, address, role, sameAddress(address, selfAddress)});
    };
    for (const MailMessage* m : messages) {
        offer(m->sender, m->senderAddress, ParticipantRole::from);
        for (const auto& a : m->to)
            offer(a.name, a.address, ParticipantRole::to);
        for (const auto& a : m->cc)
            offer(a.name, a.address, ParticipantRole::cc);
    }
    std::stable_partition(list.begin(), list.end(), [](const Participant& p) { return !p.isSelf; });
    return list;
}

QString firstName(const QString& name) {
    // The first piece between blanks and "@" signs; the whole text when there is none.
    qsizetype begin = 0;
    while (begin < name.size() && (name[begin] == u' ' || name[begin] == u'@'))
        ++begin;
    if (begin == name.size())
        return name;
    qsizetype end = begin;
    while (end < name.size() && name[end] != u' ' && name[end] != u'@')
        ++end;
    return name.mid(begin, end - begin);
}

// People who wrote are preferred; the other participants serve only when nobody but the user has
// written. Three names such as Ana Lima, Rui Melo and Eva Reis give "Ana, Rui +1", while a single
// name is kept whole.
QString conversationTitle(const std::vector<Participant>& people) {
    std::vector<const Participant*> others, senders;
    for (const auto& p : people) {
        if (p.isSelf)
            continue;
        others.push_back(&p);
        if (p.role == ParticipantRole::from)
            senders.push_back(&p);
    }
    const auto& names = senders.empty() ? others : senders;
    if (names.empty())
        return QStringLiteral("Você");
    if (names.size() == 1)
        return names[0]->name;
    QString out = firstName(names[0]->name) + QStringLiteral(", ") + firstName(names[1]->name);
    if (names.size() > 2)
        out += QStringLiteral(" +") + QString::number(names.size() - 2);
    return out;
}

// Takes the first subject that is not blank, so the caller's order matters: makeConversation
// passes the messages oldest first. The subject is returned untrimmed.
QString conversationSubject(const std::vector<const MailMessage*>& messages) {
    for (const MailMessage* m : messages)
        if (!trimBlanksAndTabs(m->subject).isEmpty())
            return m->subject;
    return noSubject();
}

} // namespace corvella::app
