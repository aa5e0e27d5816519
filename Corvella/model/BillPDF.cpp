/*
 * Picks out the message of a conversation that carries a bill as a PDF, and the due date of an
 * alert while it has not passed.
 */
#include "model/BillPDF.h"

namespace corvella::app {

// Type or name is enough: "Conta.PDF" sent as application/octet-stream counts.
QList<MailAttachment> pdfAttachments(const ConversationMessage& message) {
    QList<MailAttachment> pdfs;
    for (const MailAttachment& a : message.attachments)
        if (!a.isInline && (a.mime.toLower() == QLatin1String("application/pdf") ||
                            a.name.toLower().endsWith(QLatin1String(".pdf"))))
            pdfs.append(a);
    return pdfs;
}

const ConversationMessage* billPDFMessage(const Conversation& conversation) {
    // Searched from the back, so the last matching message wins.
    for (auto it = conversation.messages.rbegin(); it != conversation.messages.rend(); ++it) {
        if (it->authorSelf || pdfAttachments(*it).isEmpty())
            continue;
        // A usage alert is no bill, yet its message can still qualify through billPdfCandidate.
        const bool billAlert = it->alert && it->alert->kind != MailAlert::Kind::usage;
        if (billAlert || it->billPdfCandidate.value_or(false))
            return &*it;
    }
    return nullptr;
}

std::optional<QDateTime> upcomingDueDate(const MailAlert& alert, const QDateTime& now) {
    if (alert.kind == MailAlert::Kind::usage)
        return std::nullopt;
    const auto days = alert.daysLeft(now);
    // Zero days left still counts as upcoming.
    if (!days || *days < 0)
        return std::nullopt;
    return alert.dueDate();
}

} // namespace corvella::app
