/*
 * Writes a compose request to JSON and reads it back, hashes it for keyed containers, and selects
 * the attachments a new mail can take from a message. The writer and the reader must use the same
 * key names, since an optional whose key is missing is simply read as absent. attachmentMailSeed
 * builds the source part that the JSON functions nest under "attachmentSource".
 */
#include "model/compose/ComposeSeeds.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

namespace corvella::app {

using json::Object;
using json::Value;

size_t qHash(const AttachmentMailSeed& seed, size_t hashSeed) {
    QtPrivate::QHashCombine combine;
    hashSeed = combine(hashSeed, seed.accountId);
    hashSeed = combine(hashSeed, seed.messageId);
    // Each step feeds its result into the next, so the order of the sections counts too: "2", "3"
    // and "3", "2" are hashed as different lists.
    hashSeed = combine(hashSeed, seed.sections.size());
    for (const auto& section : seed.sections)
        hashSeed = combine(hashSeed, section);
    return hashSeed;
}

size_t qHash(const ComposeSeed& seed, size_t hashSeed) {
    QtPrivate::QHashCombine combine;
    hashSeed = combine(hashSeed, seed.id);
    hashSeed = combine(hashSeed, seed.accountId.value_or(QString()));
    // value_or maps both an absent account and an empty one to an empty string; hashing has_value
    // as well tells the two apart. The same holds for preparedId.
    hashSeed = combine(hashSeed, seed.accountId.has_value());
    hashSeed = combine(hashSeed, seed.preparedId.value_or(QString()));
    hashSeed = combine(hashSeed, seed.preparedId.has_value());
    hashSeed = combine(hashSeed, seed.returned);
    hashSeed = combine(hashSeed, seed.forward);
    hashSeed = combine(hashSeed, seed.attachmentSource ? qHash(*seed.attachmentSource) : size_t(0));
    return hashSeed;
}

QJsonObject attachmentMailSeedJson(const AttachmentMailSeed& seed) {
    QJsonArray sections;
    for (const auto& s : seed.sections)
        sections.append(s);
    return {{QStringLiteral("accountId"), seed.accountId},
            {QStringLiteral("messageId"), seed.messageId},
            {QStringLiteral("sections"), sections}};
}

AttachmentMailSeed readAttachmentMailSeed(const Value& value) {
    const Object o = value.object();
    // The values fill the seed by position, so they must follow the order of its members.
    return {o.text("accountId"), o.text("messageId"), o.texts("sections")};
}

QJsonObject composeSeedJson(const ComposeSeed& seed) {
    // The id is written without braces, a form QUuid::fromString accepts on the way back.
    QJsonObject o{{QStringLiteral("id"), seed.id.toString(QUuid::WithoutBraces)},
                  {QStringLiteral("returned"), seed.returned},
                  {QStringLiteral("forward"), seed.forward}};
    if (seed.accountId)
        o.insert(QStringLiteral("accountId"), *seed.accountId);
    if (seed.preparedId)
        o.insert(QStringLiteral("preparedId"), *seed.preparedId);
    if (seed.attachmentSource)
        o.insert(QStringLiteral("attachmentSource"), attachmentMailSeedJson(*seed.attachmentSource));
    return o;
}

Decoded<ComposeSeed> decodeComposeSeed(QByteArrayView text) {
    return json::decodeReply(text, [](const Value& root) {
        const Object o = root.object();
        ComposeSeed seed;
        const QString id = o.text("id");
        seed.id = QUuid::fromString(id);
        // Text that is no UUID parses to a null id without any other sign, so it is reported here
        // as a decoding failure.
        if (seed.id.isNull())
            json::fail(root.path(), QStringLiteral("not a UUID"));
        seed.accountId = o.optText("accountId");
        seed.preparedId = o.optText("preparedId");
        seed.returned = o.boolean("returned");
        seed.forward = o.boolean("forward");
        seed.attachmentSource = o.optional("attachmentSource", readAttachmentMailSeed);
        return seed;
    });
}

std::vector<MailAttachment> sendableFiles(const ConversationMessage& message) {
    std::vector<MailAttachment> files;
    // The same inline test as in attachmentMailSeed; if they differed, a file offered here could
    // be dropped when it is chosen.
    for (const auto& a : message.attachments)
        if (!a.isInline)
            files.push_back(a);
    return files;
}

std::optional<AttachmentMailSeed> attachmentMailSeed(const ConversationMessage& message,
                                                     const QSet<QString>& sections) {
    if (message.sendState)
        return std::nullopt;
    AttachmentMailSeed seed{message.accountId, message.id, {}};
    // Looping over the attachments, not the set, gives a stable order and ignores unknown
    // sections. With files "2" and "3", choosing "3" and "9" yields only "3"; choosing just "9"
    // yields no seed.
    for (const auto& a : message.attachments)
        if (!a.isInline && sections.contains(a.section))
            seed.sections.push_back(a.section);
    if (seed.sections.empty())
        return std::nullopt;
    return seed;
}

} // namespace corvella::app
