#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/ModelRequests.h"
#include "model/session/JsonReader.h"

#include <QJsonObject>
#include <QSet>

// The keyed form of a compose request, as it crosses from the main window to its panes, and the
// request of a message's chosen files.
namespace corvella::app {

// {"id", "accountId"?, "preparedId"?, "returned", "forward", "attachmentSource"?}: absent optionals
// leave their key out.
QJsonObject composeSeedJson(const ComposeSeed& seed);
// "id", "returned" and "forward" are required; an "attachmentSource" needs all three of its keys.
Decoded<ComposeSeed> decodeComposeSeed(QByteArrayView json);
QJsonObject attachmentMailSeedJson(const AttachmentMailSeed& seed);
AttachmentMailSeed readAttachmentMailSeed(const json::Value& value);

// The message's files that a new mail may take: every attachment that is not shown inside the body,
// in the message's order.
std::vector<MailAttachment> sendableFiles(const ConversationMessage& message);
// The chosen files of a stored message, in the message's order; none when the message is still in
// the outbox or nothing chosen is one of its files.
std::optional<AttachmentMailSeed> attachmentMailSeed(const ConversationMessage& message,
                                                     const QSet<QString>& sections);

} // namespace corvella::app
