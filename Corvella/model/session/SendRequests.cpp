/*
 * Turns composer records into the JSON the engine takes for sending, and its replies back into
 * records. Outgoing, each toJson fills a fixed set of keys and then adds the optionals that are
 * present. Incoming, the decoders hand the reply to json::decodeReply with a reader that pulls
 * fields by key. Attachments differ by direction: requests carry only staged ids, while a returned
 * send brings whole StagedFile records.
 */
#include "model/session/SendRequests.h"

#include <QJsonArray>

namespace corvella::app {

using json::Object;
using json::Value;

namespace {

QJsonArray sendTextArray(const std::vector<QString>& texts) {
    QJsonArray array;
    for (const auto& text : texts)
        array.append(text);
    return array;
}

// Tests presence, not content: an optional holding an empty text is still written, as "".
void putOptionalText(QJsonObject& object, const char* key, const std::optional<QString>& value) {
    if (value)
        object.insert(QLatin1String(key), *value);
}

// Serves decoding only; requests take their text from replyModeText, so a new mode needs its word
// in both and in replyModeFromText.
constexpr json::Word<ReplyMode> sendModeWords[] = {{"reply", ReplyMode::reply},
                                                   {"replyAll", ReplyMode::replyAll}};

} // namespace

QString replyModeText(ReplyMode mode) {
    return mode == ReplyMode::replyAll ? QStringLiteral("replyAll") : QStringLiteral("reply");
}

// The match is exact and case-sensitive: "replyall" gives none, and the caller decides what that
// means.
std::optional<ReplyMode> replyModeFromText(QStringView text) {
    if (text == u"reply")
        return ReplyMode::reply;
    if (text == u"replyAll")
        return ReplyMode::replyAll;
    return std::nullopt;
}

QJsonObject ReplyRequest::toJson() const {
    QJsonObject o{{QStringLiteral("operationId"), operationId},
                  {QStringLiteral("accountId"), accountId},
                  {QStringLiteral("threadId"), threadId},
                  {QStringLiteral("replyToMessageId"), replyToMessageId},
                  {QStringLiteral("mode"), replyModeText(mode)},
                  {QStringLiteral("to"), sendTextArray(to)},
                  {QStringLiteral("cc"), sendTextArray(cc)},
                  {QStringLiteral("bcc"), sendTextArray(bcc)},
                  {QStringLiteral("subject"), subject},
                  {QStringLiteral("body"), body},
                  {QStringLiteral("attachments"), sendTextArray(attachments)}};
    putOptionalText(o, "sendAt", sendAt);
    putOptionalText(o, "remindAt", remindAt);
    putOptionalText(o, "from", from);
    return o;
}

// Carries no thread, replied message or mode, unlike ReplyRequest; preparedId is the key only this
// request has.
QJsonObject NewMailRequest::toJson() const {
    QJsonObject o{{QStringLiteral("operationId"), operationId},
                  {QStringLiteral("accountId"), accountId},
                  {QStringLiteral("to"), sendTextArray(to)},
                  {QStringLiteral("cc"), sendTextArray(cc)},
                  {QStringLiteral("bcc"), sendTextArray(bcc)},
                  {QStringLiteral("subject"), subject},
                  {QStringLiteral("body"), body},
                  {QStringLiteral("attachments"), sendTextArray(attachments)}};
    putOptionalText(o, "preparedId", preparedId);
    putOptionalText(o, "sendAt", sendAt);
    putOptionalText(o, "remindAt", remindAt);
    putOptionalText(o, "from", from);
    return o;
}

// Shared by decodeStagedFile, the attachments of decodeReturnedSend and those of readPreparedMail,
// so a key changed here changes all three.
StagedFile readStagedFile(const Value& value) {
    const Object o = value.object();
    StagedFile f;
    f.id = o.text("id");
    f.name = o.text("name");
    f.mime = o.text("mime");
    f.size = o.integer("size");
    return f;
}

Decoded<ReturnedSend> decodeReturnedSend(QByteArrayView reply) {
    return json::decodeReply(reply, [](const Value& root) {
        const Object o = root.object();
        ReturnedSend r;
        r.accountId = o.text("accountId");
        r.threadId = o.text("threadId");
        r.mode = o.word("mode", sendModeWords);
        r.to = o.texts("to");
        r.cc = o.texts("cc");
        r.bcc = o.texts("bcc");
        r.subject = o.text("subject");
        r.body = o.text("body");
        // To send the mail again, only the ids of these records go into a request's attachments.
        r.attachments = o.list<StagedFile>("attachments", readStagedFile);
        r.from = o.optText("from");
        return r;
    });
}

Decoded<StagedFile> decodeStagedFile(QByteArrayView reply) {
    return json::decodeReply(reply, [](const Value& root) { return readStagedFile(root); });
}

} // namespace corvella::app
