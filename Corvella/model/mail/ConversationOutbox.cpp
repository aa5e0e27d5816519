/*
 * Turns outbox items into messages and places them in the conversation list. `mergeOutbox` finds
 * the account, builds the message with `conversationMessageFromOutbox` and looks for the
 * conversation by account and thread. A match gets the message and is sorted again; otherwise only
 * a "new:" thread opens a conversation. That one joins the searched list at once, so a later item
 * of the same thread lands in it.
 */
#include "model/mail/ConversationOutbox.h"

#include "model/session/EngineDates.h"
#include "model/text/SendTexts.h"

#include <algorithm>

namespace corvella::app {
namespace {

// The name the engine stores a formatted body's HTML rendering under.
const QString ownHtmlName = QStringLiteral("mensagem.html");

// Strips only the ends; a text made up entirely of `chars` comes out empty.
QString trimmedOf(const QString& s, const QString& chars) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && chars.contains(s[begin]))
        ++begin;
    while (end > begin && chars.contains(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

// For "Sales" <addr> the address is addr; removing <addr> and trimming blanks and quotes leaves
// Sales. A bare addr has no bracketed part to remove, so it serves as the name too.
MailAddress recipient(const QString& text) {
    const QString address = bareAddress(text);
    QString name = text;
    name.remove(u'<' + address + u'>');
    return {trimmedOf(name, QStringLiteral(" \"")), address};
}

SendState sendStateOf(OutboxItem::State state) {
    switch (state) {
    case OutboxItem::State::queued:
        return SendState::queued;
    case OutboxItem::State::pending:
        return SendState::pending;
    case OutboxItem::State::sent:
        return SendState::sent;
    case OutboxItem::State::failed:
        return SendState::failed;
    case OutboxItem::State::uncertain:
        break;
    }
    return SendState::uncertain;
}

// Stable, so an appended message stays behind those with the same date.
void sortByDate(std::vector<ConversationMessage>& messages) {
    std::stable_sort(
        messages.begin(), messages.end(),
        [](const ConversationMessage& a, const ConversationMessage& b) { return a.date < b.date; });
}

} // namespace

QString bareAddress(const QString& text) {
    // The last brackets count, so one inside the name does no harm: A <B> <addr> gives addr.
    // Missing or reversed brackets leave the whole text.
    const qsizetype open = text.lastIndexOf(u'<');
    const qsizetype close = text.lastIndexOf(u'>');
    const QString inner =
        open >= 0 && close >= 0 && open < close ? text.mid(open + 1, close - open - 1) : text;
    return trimmedOf(inner, QStringLiteral(" \t"));
}

bool isOwnHtmlRendering(const OutboxItem& item, std::size_t index) {
    // The position is tested first, which also keeps the index in range. A file of the same name
    // further up is still treated as the user's.
    return index + 1 == item.attachments.size() && item.attachments[index].name == ownHtmlName;
}

ConversationMessage conversationMessageFromOutbox(const OutboxItem& item, const MailAccount& account) {
    ConversationMessage m;
    m.id = item.id;
    m.accountId = account.id;
    m.authorName = account.name;
    m.authorAddress = account.address;
    m.authorSelf = true;
    // The send time once there is one, until then the creation time; this date decides the place
    // in the thread.
    m.date = parseEngineDate(item.sentAt ? *item.sentAt : item.createdAt);
    m.body = item.body;
    m.segments = {BodySegment{m.body, std::nullopt}};
    m.to.reserve(item.to.size());
    for (const auto& text : item.to)
        m.to.push_back(recipient(text));
    for (const auto& text : item.cc)
        m.cc.push_back(recipient(text));
    for (std::size_t i = 0; i < item.attachments.size(); ++i) {
        if (isOwnHtmlRendering(item, i))
            continue;
        const auto& file = item.attachments[i];
        // The number is the file's position in the item, so the id leads back to it.
        m.attachments.push_back(
            {QStringLiteral("outbox-") + QString::number(i), file.name, QString(), file.size, false, false});
    }
    m.sendState = sendStateOf(item.state);
    if (item.error)
        m.sendError = sendFailureReason(*item.error);
    m.sendChecked = item.checked;
    m.sendHeld = item.held;
    if (item.holdUntil)
        m.sendHoldUntil = parseIsoDateTime(*item.holdUntil);
    return m;
}

void mergeOutbox(const std::vector<OutboxItem>& outbox, const AccountsById& accounts,
                 std::vector<Conversation>& conversations) {
    for (const OutboxItem& item : outbox) {
        const MailAccount* account = accounts.value(item.accountId);
        if (!account)
            continue;
        const QString key = item.accountId + u':' + item.threadId;
        ConversationMessage message = conversationMessageFromOutbox(item, *account);
        auto found = std::find_if(conversations.begin(), conversations.end(),
                                  [&](const Conversation& c) { return c.id == key; });
        if (found != conversations.end()) {
            found->messages.push_back(std::move(message));
            sortByDate(found->messages);
            continue;
        }
        // A reply whose thread is not in the list has no conversation to join and must not open
        // one.
        if (!item.threadId.startsWith(QStringLiteral("new:")))
            continue;
        Conversation c;
        c.id = key;
        c.accountId = account->id;
        c.threadId = item.threadId;
        QStringList bare;
        for (const auto& text : item.to) {
            const QString address = bareAddress(text);
            bare.append(address);
            c.participants.push_back({address, address, ParticipantRole::to, false});
        }
        c.participants.push_back({account->name, account->address, ParticipantRole::from, true});
        // Recipients addr1 and addr2 give the title "addr1, addr2"; without recipients the subject
        // stands in.
        c.title = bare.isEmpty() ? item.subject : bare.join(QStringLiteral(", "));
        c.subject = item.subject;
        c.messages.push_back(std::move(message));
        conversations.push_back(std::move(c));
    }
}

} // namespace corvella::app
