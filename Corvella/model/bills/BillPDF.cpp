/*
 * Picks the PDF attachments of a message, finds the newest received message that may carry a bill,
 * and builds the key of its PDFs. The search and the key both rely on pdfAttachments, so a message
 * found by billPDFMessage has at least one PDF in its key.
 */
#include "model/bills/BillPDF.h"

namespace corvella::app {

QList<MailAttachment> pdfAttachments(const ConversationMessage& message) {
    QList<MailAttachment> pdfs;
    // The name test catches PDFs sent under a generic type: "Fatura.PDF" as
    // application/octet-stream counts.
    for (const MailAttachment& a : message.attachments)
        if (!a.isInline && (a.mime.toLower() == QLatin1String("application/pdf") ||
                            a.name.toLower().endsWith(QLatin1String(".pdf"))))
            pdfs.append(a);
    return pdfs;
}

const ConversationMessage* billPDFMessage(const Conversation& conversation) {
    // Walks from the back to meet the newest first. The result points into the conversation's own
    // list, so it is valid only while that list is unchanged.
    for (auto it = conversation.messages.rbegin(); it != conversation.messages.rend(); ++it) {
        if (it->authorSelf || pdfAttachments(*it).isEmpty())
            continue;
        const bool billAlert = it->alert && it->alert->kind != MailAlert::Kind::usage;
        if (billAlert || it->billPdfCandidate.value_or(false))
            return &*it;
    }
    return nullptr;
}

std::optional<QDateTime> upcomingDueDate(const MailAlert& alert, const QDateTime& now) {
    return alert.taskDate(now);
}

// The key of a message's set of bill PDFs: account, message, then each PDF's section and size.
QString billPDFKey(const ConversationMessage& message) {
    QStringList parts{message.accountId, message.id};
    for (const MailAttachment& pdf : pdfAttachments(message))
        parts.append(pdf.section + QLatin1Char(':') + QString::number(pdf.size));
    return parts.join(QLatin1Char('|'));
}

} // namespace corvella::app
