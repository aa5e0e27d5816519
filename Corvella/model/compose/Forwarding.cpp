/*
 * Builds what a forwarded mail starts from: the message to forward, its prefixed subject, a quoted
 * block under Portuguese header lines, and the staged files decoded from a reply. forwardSeed
 * gathers subject, quote and attachment flag for the message it is given, taking the account and
 * subject from the conversation. forwardedMessage can supply that message and gives null when
 * there is none.
 */
#include "model/compose/Forwarding.h"

namespace corvella::app {

using json::Object;
using json::Value;

Decoded<ForwardFiles> decodeForwardFiles(QByteArrayView reply) {
    return json::decodeReply(reply, [](const Value& root) {
        const Object o = root.object();
        ForwardFiles files;
        files.attachments = o.list<StagedFile>("attachments", readStagedFile);
        files.skipped = o.texts("skipped");
        return files;
    });
}

QString forwardSubject(const QString& subject) {
    // The lower-cased copy serves only the test, so the subject keeps its case: "ENC: Contrato"
    // stays as it is, while "Re: Contrato" becomes "Fwd: Re: Contrato".
    const QString lower = subject.toLower();
    for (const char* prefix : {"fwd:", "fw:", "enc:"})
        if (lower.startsWith(QLatin1String(prefix)))
            return subject;
    return QStringLiteral("Fwd: ") + subject;
}

QString forwardRecipients(const QList<MailAddress>& addresses) {
    QStringList items;
    // Names go in without quoting, so a name with a comma is not set apart: this is text to read,
    // not an address list to parse.
    for (const auto& a : addresses)
        items.append(a.name.isEmpty() ? a.address : a.name + QStringLiteral(" <") + a.address + u'>');
    return items.join(QStringLiteral(", "));
}

QString forwardQuote(const ConversationMessage& message, const QString& conversationSubject,
                     const QLocale& locale) {
    // Date and time both come from the converted moment, so they agree: 01:30 UTC in a zone three
    // hours behind shows 22:30 of the day before.
    const QDateTime local = message.date.toLocalTime();
    QStringList header{
        QStringLiteral("---------- Mensagem encaminhada ----------"),
        QStringLiteral("De: ") + message.authorName + QStringLiteral(" <") + message.authorAddress + u'>',
        QStringLiteral("Data: ") + locale.toString(local.date(), QLocale::LongFormat) + u' ' +
            locale.toString(local.time(), QLocale::ShortFormat),
        QStringLiteral("Assunto: ") + conversationSubject,
    };
    if (!message.to.isEmpty())
        header.append(QStringLiteral("Para: ") + forwardRecipients(message.to));
    if (!message.cc.isEmpty())
        header.append(QStringLiteral("Cc: ") + forwardRecipients(message.cc));

    // Empty pieces are left out so that no doubled blank lines appear between body, signature and
    // earlier quote.
    QStringList parts;
    for (const QString& part :
         {message.body.text(), message.signature.value_or(QString()), message.quoted.value_or(QString())})
        if (!part.isEmpty())
            parts.append(part);
    return header.join(u'\n') + QStringLiteral("\n\n") + parts.join(QStringLiteral("\n\n"));
}

ForwardSeed forwardSeed(const ConversationMessage& message, const Conversation& conversation,
                        const QLocale& locale) {
    ForwardSeed seed;
    seed.accountId = conversation.accountId;
    seed.messageId = message.id;
    seed.subject = forwardSubject(conversation.subject);
    seed.quoted = forwardQuote(message, conversation.subject, locale);
    // Inline images do not count, the same rule that sendableFiles applies.
    seed.hasAttachments = std::any_of(message.attachments.begin(), message.attachments.end(),
                                      [](const MailAttachment& a) { return !a.isInline; });
    return seed;
}

const ConversationMessage* forwardedMessage(const Conversation& conversation) {
    // Messages with a send state are passed over, so the newest one without it is taken. The
    // pointer refers into the conversation, which must outlive its use.
    for (auto it = conversation.messages.rbegin(); it != conversation.messages.rend(); ++it)
        if (!it->sendState)
            return &*it;
    return nullptr;
}

} // namespace corvella::app
