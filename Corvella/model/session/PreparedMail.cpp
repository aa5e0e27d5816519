/*
 * Decodes an engine reply into a PreparedMail record, with the attachments read by the same
 * readStagedFile that serves the send replies.
 */
#include "model/session/PreparedMail.h"

namespace corvella::app {

PreparedMail readPreparedMail(const json::Value& value) {
    const json::Object o = value.object();
    PreparedMail p;
    p.id = o.text("id");
    p.accountId = o.text("accountId");
    p.to = o.texts("to");
    p.cc = o.texts("cc");
    p.subject = o.text("subject");
    p.body = o.text("body");
    p.attachments = o.list<StagedFile>("attachments", readStagedFile);
    return p;
}

Decoded<std::optional<PreparedMail>> decodeOptionalPreparedMail(QByteArrayView reply) {
    return json::decodeReply(reply, [](const json::Value& root) -> std::optional<PreparedMail> {
        // Null must be caught before readPreparedMail, which treats the value as an object.
        if (root.isNull())
            return std::nullopt;
        return readPreparedMail(root);
    });
}

} // namespace corvella::app
