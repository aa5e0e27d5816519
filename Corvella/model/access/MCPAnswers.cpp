/*
 * Builds the JSON that the local MCP tools answer with, from mail, account, turn and task records.
 * The item functions turn one record each into an object and cut long free texts with clip. page
 * takes a slice of an array of such items, encodeJSON writes an object as text, and
 * successEnvelope or errorResult gives the outer result. Nothing here keeps state, and times that
 * matter to a turn come in as now.
 */
#include "model/access/MCPAnswers.h"

#include <QJsonDocument>
#include <algorithm>

namespace corvella::app::mcp {

// QJsonObject keeps its keys sorted, so the text has them in that order and not as listed in the
// initializers: "content" comes before "isError".
QString encodeJSON(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString errorResult(const QString& message) {
    return encodeJSON(
        {{QStringLiteral("isError"), true},
         {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                            {QStringLiteral("text"), message}}}}});
}

// The payload goes in as a string value, not as nested JSON, so its quotes are escaped in the
// result and a reader has to parse twice: once for the envelope, once for the text.
QString successEnvelope(const QByteArray& payloadText) {
    return encodeJSON({{QStringLiteral("isError"), false},
                       {QStringLiteral("content"),
                        QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                               {QStringLiteral("text"), QString::fromUtf8(payloadText)}}}}});
}

// The limit counts bytes and must be at least 1, because the last byte of the cut is read. The
// result can be up to two bytes longer than the limit, when one leftover byte is replaced by the
// three bytes of U+FFFD.
QString clip(const QString& text, qsizetype limit) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= limit)
        return text;
    QByteArray cut = bytes.left(limit);
    // Step back over continuation bytes to the last character's first byte.
    qsizetype lead = cut.size() - 1;
    // Continuation bytes have the form 10xxxxxx. A UTF-8 character has at most four bytes, so the
    // search never goes further back than that.
    while (lead > 0 && (static_cast<unsigned char>(cut[lead]) & 0xC0) == 0x80 && cut.size() - lead < 4)
        --lead;
    const auto first = static_cast<unsigned char>(cut[lead]);
    // The first byte tells how long the character should be. With "é" (C3 A9) and limit 1 the cut
    // holds C3 alone: lead 0 plus length 2 exceeds size 1, so the byte is dropped and U+FFFD takes
    // its place.
    const qsizetype length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : 4;
    if (lead + length > cut.size()) {
        cut.truncate(lead);
        cut.append("\xEF\xBF\xBD");
    }
    return QString::fromUtf8(cut);
}

QString timestamp(const QDateTime& time) {
    // The Z in the format is a literal, so the conversion to UTC has to come first; 11:05:09 at
    // three hours behind UTC becomes 14:05:09Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// With 45 items and limit 20, offset 20 gives items 20 to 39 and nextOffset 40; offset 40 gives
// the last five and null, since 60 is past the end. An offset beyond the list gives no items and
// null.
QJsonObject page(const QJsonArray& all, qint64 offset, qint64 limit, const QString& coverage) {
    QJsonArray items;
    for (qint64 i = offset; i < all.size() && i < offset + limit; ++i)
        items.append(all.at(i));
    const qint64 next = offset + limit;
    return {
        {QStringLiteral("items"), items},
        {QStringLiteral("nextOffset"), next < all.size() ? QJsonValue(next) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("coverage"), coverage}};
}

namespace {
// An absent value is written as null so that the key stays in the item; an empty text stays an
// empty text.
QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}
} // namespace

QJsonObject accountItem(const MailAccount& account, const std::vector<Coverage>& coverage) {
    // An account without a coverage entry is still listed, with 0 stored messages and a null
    // inboxSince.
    const auto entry = std::find_if(coverage.begin(), coverage.end(),
                                    [&](const Coverage& c) { return c.accountId == account.id; });
    return {{QStringLiteral("accountId"), account.id},
            {QStringLiteral("name"), clip(account.name, 512)},
            {QStringLiteral("address"), account.address},
            {QStringLiteral("storedMessages"), entry != coverage.end() ? entry->messages : 0},
            {QStringLiteral("inboxSince"),
             entry != coverage.end() ? orNull(entry->inboxSince) : QJsonValue(QJsonValue::Null)}};
}

QJsonObject searchItem(const SearchHit& hit) {
    return {{QStringLiteral("accountId"), hit.accountId},
            {QStringLiteral("threadId"), hit.threadId},
            {QStringLiteral("messageId"), hit.messageId},
            {QStringLiteral("at"), hit.at},
            {QStringLiteral("subject"), clip(hit.subject, 512)},
            {QStringLiteral("sender"), clip(hit.sender, 512)},
            {QStringLiteral("snippet"), clip(hit.snippet, 1000)},
            {QStringLiteral("inInbox"), hit.inInbox}};
}

QJsonObject messageItem(const MailMessage& message) {
    const QString body = message.body.text();
    // Measured in bytes, as clip measures, so the flag matches the cut: exactly 8000 bytes is
    // whole, 8001 is not. A message already marked as truncated stays flagged however short its
    // body is.
    const bool longBody = message.body.utf8().size() > 8000;
    return {{QStringLiteral("accountId"), message.accountId},
            {QStringLiteral("threadId"), message.threadId},
            {QStringLiteral("messageId"), message.id},
            {QStringLiteral("at"), message.at},
            {QStringLiteral("sender"), clip(message.sender, 512)},
            {QStringLiteral("senderAddress"), message.senderAddress},
            {QStringLiteral("authorSelf"), message.authorSelf},
            {QStringLiteral("subject"), clip(message.subject, 512)},
            {QStringLiteral("body"), clip(body, 8000)},
            {QStringLiteral("bodyTruncated"), message.truncated || longBody}};
}

// Rules are tried in order of precedence, so a manual turn hides a due reminder. A conversation
// without messages ends up as "basic_rule".
QString turnSourceWord(const Conversation& conversation, const QDateTime& now) {
    if (conversation.turn)
        return QStringLiteral("manual");
    if (conversation.followupIsDue(now))
        return QStringLiteral("reminder");
    const ConversationMessage* last = conversation.last();
    if (!last || (!last->ai && !last->aiAwaits))
        return QStringLiteral("basic_rule");
    return QStringLiteral("ai");
}

namespace {
// An empty optional equals neither turn, so it falls through to "none".
QString turnWord(std::optional<Turn> turn) {
    if (turn == Turn::mine)
        return QStringLiteral("mine");
    if (turn == Turn::theirs)
        return QStringLiteral("theirs");
    return QStringLiteral("none");
}
} // namespace

// The turn and its source are judged at the same now, so a reminder falling due meanwhile cannot
// make them disagree.
QJsonObject turnItem(const Conversation& conversation, const QDateTime& now) {
    const ConversationMessage* last = conversation.last();
    return {{QStringLiteral("accountId"), conversation.accountId},
            {QStringLiteral("threadId"), conversation.threadId},
            {QStringLiteral("subject"), clip(conversation.subject, 512)},
            {QStringLiteral("turn"), turnWord(conversation.currentTurn(now))},
            {QStringLiteral("source"), turnSourceWord(conversation, now)},
            {QStringLiteral("evidence"), last && last->aiEvidence ? QJsonValue(clip(*last->aiEvidence, 1000))
                                                                  : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("lastMessageAt"),
             last ? QJsonValue(timestamp(last->date)) : QJsonValue(QJsonValue::Null)}};
}

std::vector<const Conversation*> turnConversations(const std::vector<Conversation>& conversations,
                                                   const QString& accountId, bool mine,
                                                   const QDateTime& now) {
    const Turn wanted = mine ? Turn::mine : Turn::theirs;
    std::vector<const Conversation*> out;
    // The inbox's own rule for "Sua vez" and "Vez deles".
    for (const auto& c : conversations)
        if (c.accountId == accountId && c.isInInbox(now) && c.currentTurn(now) == wanted)
            out.push_back(&c);
    // Ordering by id does not depend on dates or urgency, so offsets into the list keep their
    // meaning while its members stay the same.
    std::sort(out.begin(), out.end(),
              [](const Conversation* a, const Conversation* b) { return a->id < b->id; });
    return out;
}

// A task without a source belongs to no account. One made from mail of account A whose action
// names account B belongs to neither, so it shows up under neither of them.
bool taskBelongs(const MailTask& task, const QString& accountId) {
    if (!task.source || task.source->accountId != accountId)
        return false;
    return !task.action || task.action->accountId == accountId;
}

// accountId is written as given and not compared with the task, so taskBelongs has to be asked
// beforehand. Notes are cut at 2000 bytes, and notesTruncated uses the same measure.
QJsonObject taskItem(const MailTask& task, const QString& accountId) {
    return {{QStringLiteral("id"), task.id},
            {QStringLiteral("title"), clip(task.title, 512)},
            {QStringLiteral("notes"), clip(task.notes, 2000)},
            {QStringLiteral("notesTruncated"), task.notes.toUtf8().size() > 2000},
            {QStringLiteral("state"), taskStateText(task.state)},
            {QStringLiteral("dueDate"), orNull(task.dueDate)},
            {QStringLiteral("dueTime"), orNull(task.dueTime)},
            {QStringLiteral("timeZone"), task.timeZone},
            {QStringLiteral("remindAt"), orNull(task.remindAt)},
            {QStringLiteral("accountId"), accountId},
            {QStringLiteral("threadId"),
             task.source ? QJsonValue(task.source->threadId) : QJsonValue(QJsonValue::Null)}};
}

} // namespace corvella::app::mcp
