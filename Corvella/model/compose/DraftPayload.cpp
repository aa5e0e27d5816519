/*
 * Converts a reply draft to JSON text and back. All fields but the revision go through
 * QJsonDocument; the revision is spliced into the finished text as digits. readDraftPayload reads
 * the same keys, and decodeDraftLoad adds the case where there is no draft.
 */
#include "model/compose/DraftPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvella::app {

namespace {

QJsonArray draftTextArray(const std::vector<QString>& texts) {
    QJsonArray array;
    for (const auto& text : texts)
        array.append(text);
    return array;
}

// The words accepted when reading. toJsonText writes the mode through replyModeText, so both must
// agree for a draft to survive the round trip.
constexpr json::Word<ReplyMode> draftModeWords[] = {{"reply", ReplyMode::reply},
                                                    {"replyAll", ReplyMode::replyAll}};

} // namespace

QByteArray DraftPayload::toJsonText() const {
    const QJsonObject o{{QStringLiteral("accountId"), accountId},
                        {QStringLiteral("threadId"), threadId},
                        {QStringLiteral("body"), body},
                        {QStringLiteral("mode"), replyModeText(mode)},
                        {QStringLiteral("to"), draftTextArray(to)},
                        {QStringLiteral("cc"), draftTextArray(cc)},
                        {QStringLiteral("bcc"), draftTextArray(bcc)},
                        {QStringLiteral("subject"), subject}};
    // Compact output ends right at the closing brace, while the indented form adds a line break
    // that chop(1) would remove instead.
    QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    text.chop(1); // the closing brace; the object is never empty, so a comma follows
    // With revision 7, a text ending in "threadId":"t1"} now ends in
    // "threadId":"t1","revision":7}.
    text += ",\"revision\":" + QByteArray::number(revision) + '}';
    return text;
}

DraftPayload readDraftPayload(const json::Value& value) {
    const json::Object o = value.object();
    DraftPayload d;
    d.accountId = o.text("accountId");
    d.threadId = o.text("threadId");
    d.body = o.text("body");
    d.mode = o.word("mode", draftModeWords);
    d.to = o.texts("to");
    d.cc = o.texts("cc");
    d.bcc = o.texts("bcc");
    d.subject = o.text("subject");
    d.revision = o.unsignedInteger("revision");
    return d;
}

Decoded<std::optional<DraftPayload>> decodeDraftLoad(QByteArrayView reply) {
    return json::decodeReply(reply, [](const json::Value& root) -> std::optional<DraftPayload> {
        // Tested first, because readDraftPayload expects an object and null here means no draft,
        // not a failure.
        if (root.isNull())
            return std::nullopt;
        return readDraftPayload(root);
    });
}

} // namespace corvella::app
