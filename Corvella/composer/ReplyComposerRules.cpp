/*
 * Works out what the reply composer shows, whether it may send, and the request it sends, from the
 * values passed in and without keeping any. sendBlock and statusLine are ordered checks in which
 * the first match wins, so moving a check changes which reason the user sees. replyRequest gathers
 * the final inputs and adds the signature through signatureBlock.
 */
#include "composer/ReplyComposerRules.h"

#include "model/compose/ReplyRules.h"

namespace corvella::app::ReplyComposerRules {

namespace {

// Sending and templates treat white space as nothing, but isOpen does not: a body of one space
// opens the composer while sendBlock still gives emptyBody.
bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

QString recipientSummary(const std::vector<MailMessage>& messages, const std::vector<QString>& to) {
    // Kept in message order, and within a message sender, To, Cc; the first named match gives the
    // label.
    std::vector<MailAddress> people;
    for (const auto& m : messages) {
        people.push_back({m.sender, m.senderAddress});
        people.insert(people.end(), m.to.begin(), m.to.end());
        people.insert(people.end(), m.cc.begin(), m.cc.end());
    }
    QStringList labels;
    for (const auto& address : to) {
        QString label = address;
        // Entries without a name are passed over, so a later message can still supply one.
        for (const auto& person : people)
            if (!person.name.isEmpty() && person.address.compare(address, Qt::CaseInsensitive) == 0) {
                label = person.name;
                break;
            }
        labels.append(label);
    }
    if (labels.isEmpty())
        return QStringLiteral("\u2014");
    if (labels.size() <= 2)
        return labels.join(QStringLiteral(", "));
    // Two names are shown and the rest counted: three recipients end in "e mais 1".
    return labels.at(0) + QStringLiteral(", ") + labels.at(1) + QStringLiteral(" e mais ") +
           QString::number(labels.size() - 2);
}

QString editorPlaceholder(const QString& summary, const QString& accountName) {
    return QStringLiteral("Escreva para ") + summary + QStringLiteral(" · via ") + accountName;
}

bool isOpen(bool focused, bool expanded, const QString& body, int files, bool hasError) {
    return focused || expanded || !body.isEmpty() || files > 0 || hasError;
}

bool modePickerEnabled(int replyAllCount) {
    return replyAllCount >= 2;
}

SendBlock sendBlock(const SendInputs& in) {
    if (in.sending)
        return SendBlock::sending;
    if (in.imageBusy)
        return SendBlock::imageBusy;
    if (in.blockedReason)
        return SendBlock::accountBlocked;
    if (in.adding > 0)
        return SendBlock::adding;
    if (!in.hasTarget)
        return SendBlock::noTarget;
    // Tested last, so an empty body is reported only when nothing else blocks sending.
    if (blank(in.body))
        return SendBlock::emptyBody;
    return SendBlock::none;
}

QString sendButtonLabel(const QString& accountName, bool scheduled) {
    return (scheduled ? QStringLiteral("Agendar via ") : QStringLiteral("Enviar via ")) + accountName;
}

QString signatureBlock(const QString& signature) {
    // The space after the dashes belongs to the usual mail signature separator; mail programs may
    // not recognise the line without it.
    return QStringLiteral("\n\n-- \n") + signature;
}

QString draftStatusText(ReplyDraft::Status status) {
    switch (status) {
    case ReplyDraft::Status::saving:
        return QStringLiteral("Salvando rascunho…");
    case ReplyDraft::Status::saved:
        return QStringLiteral("Rascunho salvo neste computador");
    case ReplyDraft::Status::failed:
        return QStringLiteral("Não foi possível salvar o rascunho. O texto continua aqui.");
    case ReplyDraft::Status::idle:
        // No default label, so compilers that check enum switches can point out a new status.
        break;
    }
    return {};
}

std::optional<QString> statusLine(const std::optional<QString>& error,
                                  const std::optional<QString>& blockedReason, bool retrying) {
    if (error)
        return error;
    if (blockedReason)
        return blockedReason;
    if (retrying)
        return QStringLiteral("Sem internet. A resposta fica na fila.");
    return std::nullopt;
}

QString withTemplate(const QString& body, const QString& templateText) {
    if (blank(body))
        return templateText;
    return body + QStringLiteral("\n\n") + templateText;
}

ReplyRequest replyRequest(const RequestInputs& in, const QDateTime& now) {
    ReplyRequest r;
    r.operationId = in.operationId;
    r.accountId = in.accountId;
    r.threadId = in.threadId;
    r.replyToMessageId = in.replyToMessageId;
    r.mode = in.mode;
    r.to = in.to;
    r.cc = in.cc;
    if (in.bcc)
        r.bcc.assign(in.bcc->begin(), in.bcc->end());
    // A subject that is present wins even when empty; only an absent one is derived from the
    // conversation.
    r.subject = in.subject ? *in.subject : replySubject(in.conversationSubject);
    // A signature that is present but empty still adds the separator.
    r.body = in.body + (in.signature ? signatureBlock(*in.signature) : QString());
    r.attachments = in.attachments;
    r.sendAt = in.later.sendAtText();
    r.remindAt = in.later.remindAtText(now);
    r.from = in.fromAlias;
    return r;
}

} // namespace corvella::app::ReplyComposerRules
