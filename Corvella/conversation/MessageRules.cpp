/*
 * Turns a message and its conversation into the plain values a card displays: strings, flags,
 * attachment indexes and button descriptions. Nothing is remembered between calls; the time, the
 * pending file job, the busy send and the text formatters arrive as arguments. cardRows has to run
 * before contentElsewhereNote, which reads the rows it filled. A message with a sendState is
 * treated as an outgoing copy, and that one test decides the send line, the attachment buttons and
 * the composed-text check.
 */
#include "conversation/MessageRules.h"

#include "conversation/ReadingTexts.h"
#include "model/bills/BillPDF.h"
#include "model/mail/LinkGate.h"
#include "model/text/VisibleText.h"

#include <QSet>

namespace corvella::app::reading {

// The names are compared exactly, case included, so "Mata", an empty name or an unknown one falls
// through to the last colour. A caller therefore gets a usable fill for whatever it passes.
QString bubbleFill(const QString& accountColor) {
    if (accountColor == QLatin1String("mata"))
        return QStringLiteral("#1C764E");
    if (accountColor == QLatin1String("jambo"))
        return QStringLiteral("#B6336B");
    if (accountColor == QLatin1String("mare"))
        return QStringLiteral("#0D707E");
    if (accountColor == QLatin1String("ambar"))
        return QStringLiteral("#925700");
    if (accountColor == QLatin1String("oliva"))
        return QStringLiteral("#556812");
    return QStringLiteral("#3C4FC8"); // anil
}

QString bubbleFill(const ConversationMessage& message, const QString& accountColor,
                   const QString& background) {
    return message.authorSelf ? bubbleFill(accountColor) : background;
}

bool usesComposedText(const ConversationMessage& message) {
    if (!message.sendState)
        return false;
    const QString body = message.body.text();
    // Both markers must occur, but their positions are not compared.
    // "![foto](cid:corvella-image-1)" passes, while an image that points anywhere else lacks the
    // second marker and fails.
    return body.contains(QLatin1String("![")) && body.contains(QLatin1String("(cid:corvella-image-"));
}

bool holdsLatestAlert(const ConversationMessage& message, const Conversation& conversation) {
    if (!message.alert || message.alert->kind == MailAlert::Kind::usage)
        return false;
    // The ids are compared rather than the addresses, so a copy of the message still matches. A
    // conversation without a latest alert gives null, and the answer is then false.
    const ConversationMessage* latest = conversation.latestAlertMessage();
    return latest && latest->id == message.id;
}

CardRows cardRows(const ConversationMessage& message, const Conversation& conversation) {
    CardRows rows;
    rows.recipients = !message.designed;
    rows.signIn = message.signIn.has_value();
    rows.invite = bool(message.invite);
    rows.alert = bool(message.alert);
    // An alert takes precedence: a message that has one gets no PDF bill row. A candidate flag
    // that is not set yet counts as no.
    if (!message.alert && message.billPdfCandidate.value_or(false)) {
        // Several messages may be candidates, but billPDFMessage names one for the conversation,
        // so the row appears only on the card whose id matches.
        const ConversationMessage* bill = billPDFMessage(conversation);
        rows.pdfBill = bill && bill->id == message.id;
    }
    rows.deadline = bool(message.deadline);
    rows.rich = message.designed;
    // The indexes point into message.attachments and are not renumbered: with an inline image
    // first and two files after it, the rows hold 1 and 2. They go stale if that list is
    // reordered.
    for (int i = 0; i < int(message.attachments.size()); ++i)
        if (!message.attachments[i].isInline)
            rows.attachments.push_back(i);
    if (message.alert) {
        // The emptiness test must come first, because back() on an empty container is undefined.
        rows.alertEarlier = !conversation.messages.empty() && conversation.messages.back().id == message.id;
        rows.alertActions = holdsLatestAlert(message, conversation);
        // Reading the PDF is offered only while it could add something: if the alert already has
        // both amount and date this stays false, even with a PDF attached. It builds on
        // alertActions, so that has to be set first.
        rows.alertReadPDF = rows.alertActions && !pdfAttachments(message).isEmpty() &&
                            (!message.alert->amount || !message.alert->date);
    }
    return rows;
}

QString contentElsewhereNote(const ConversationMessage& message, const CardRows& rows) {
    // Absent text and text made only of whitespace count the same.
    const auto blank = [](const std::optional<QString>& text) {
        return !text || text->trimmed().isEmpty();
    };
    if (rows.rich || rows.attachments.empty() || !message.body.text().trimmed().isEmpty() ||
        !blank(message.quoted) || !blank(message.signature))
        return {};
    // The number comes from the listed rows, so inline images do not count: one file beside two
    // inline images still takes the singular text.
    return QString::fromUtf8(rows.attachments.size() == 1 ? texts::contentInAttachment
                                                          : texts::contentInAttachments);
}

QString alertTaskTitle(MailAlert::Kind kind, const QString& conversationTitle) {
    QString words;
    switch (kind) {
    case MailAlert::Kind::usage:
        words = QStringLiteral("Revisar o uso do plano");
        break;
    case MailAlert::Kind::paymentFailed:
        words = QStringLiteral("Atualizar o pagamento");
        break;
    case MailAlert::Kind::suspension:
        words = QStringLiteral("Evitar a suspensão");
        break;
    case MailAlert::Kind::expiring:
        words = QStringLiteral("Renovar antes de vencer");
        break;
    case MailAlert::Kind::invoiceDue:
        words = QStringLiteral("Pagar a fatura");
        break;
    }
    return words + QStringLiteral(" · ") + conversationTitle;
}

TaskEditorTarget alertTaskTarget(const Conversation& conversation, const ConversationMessage& message,
                                 const QDateTime& now) {
    // The target starts as the ordinary one for this message, and the alert then replaces title,
    // due date and reminder. A message without an alert keeps the ordinary target.
    TaskEditorTarget target = TaskEditorTarget::fromConversation(conversation, &message);
    if (!message.alert)
        return target;
    target.title = alertTaskTitle(message.alert->kind, conversation.title);
    if (const auto due = upcomingDueDate(*message.alert, now)) {
        // Three days left gives a reminder the day before. Zero days left, or no known number,
        // gives one at the due time, since the day before would already have passed.
        const qint64 days = message.alert->daysLeft(now).value_or(0);
        target.due = *due;
        target.reminder = days >= 1 ? ReminderChoice::dayBefore : ReminderChoice::atDue;
    }
    return target;
}

namespace {

// The engine names a recipient by its address when the name written would pass for another one
// ("alice@example.org" over attacker@evil.example): that address is shown whole.
bool namedByAddress(const MailAddress& a) {
    return a.name.compare(a.address, Qt::CaseInsensitive) == 0;
}

QString nameList(const QList<MailAddress>& list, const QSet<QString>& own) {
    QStringList names;
    for (const MailAddress& a : list) {
        // Own addresses are tested first, so the user reads "você" whatever name the sender wrote.
        // The set holds lower-case addresses, hence the lowering here.
        if (own.contains(a.address.toLower()))
            names << QStringLiteral("você");
        else if (namedByAddress(a))
            names << a.address;
        else
            names << firstName(a.name.isEmpty() ? a.address : a.name);
    }
    return names.join(QStringLiteral(", "));
}

QString tooltipLine(const char* label, const MailAddress& a) {
    return QString::fromUtf8(label) + QStringLiteral(": ") +
           (a.name.isEmpty() || namedByAddress(a)
                ? a.address
                : a.name + QStringLiteral(" <") + a.address + QLatin1Char('>'));
}

} // namespace

RecipientsLine recipientsLine(const ConversationMessage& message, const Conversation& conversation) {
    RecipientsLine line;
    // To and Cc count together: one of each is enough to show the line, while a single recipient
    // leaves it hidden with all its texts empty.
    if (message.to.size() + message.cc.size() < 2)
        return line;
    QSet<QString> own;
    for (const Participant& p : conversation.participants)
        if (p.isSelf)
            own.insert(p.address.toLower());
    line.shown = true;
    if (!message.to.isEmpty())
        line.to = QStringLiteral("para ") + nameList(message.to, own);
    if (!message.cc.isEmpty())
        line.cc = QStringLiteral("cc ") + nameList(message.cc, own);
    // The tooltip gives full names and addresses, one per line, and does not replace the user's
    // own address with "você".
    QStringList lines;
    for (const MailAddress& a : message.to)
        lines << tooltipLine("Para", a);
    for (const MailAddress& a : message.cc)
        lines << tooltipLine("Cc", a);
    line.tooltip = lines.join(QLatin1Char('\n'));
    return line;
}

QString unquote(const QString& quoted) {
    QStringList lines = quoted.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (!line.startsWith(QLatin1Char('>')))
            continue;
        // At most one mark and one following space go: "> > oi" becomes "> oi", and ">   oi" keeps
        // two spaces of its indentation. Lines without a mark stay as they are.
        line.remove(0, 1);
        if (line.startsWith(QLatin1Char(' ')))
            line.remove(0, 1);
    }
    return lines.join(QLatin1Char('\n'));
}

QString attachmentTypeLabel(const MailAttachment& attachment) {
    // Read as the name shows: "x.jar" followed by a zero-width space is a JAR, and is named so.
    const QString name = withoutWhatDrawsNothing(attachment.name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only what follows the last dot counts, so "fotos.tar.gz" gives "GZ". A name that ends in a
    // dot gives an empty label and falls through to the MIME type.
    QString label = dot >= 0 ? name.mid(dot + 1) : QString();
    // A name like "relatório" has no extension; "a/b.c" style paths never reach here.
    if (label.contains(QLatin1Char('/')))
        label.clear();
    if (label.isEmpty()) {
        // The last part of the type is used: "image/png" gives "PNG". An empty type leaves the
        // label empty.
        const QStringList pieces = attachment.mime.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        label = pieces.isEmpty() ? QString() : pieces.last();
    }
    return label.toUpper();
}

QString attachmentName(const MailAttachment& attachment) {
    return attachment.name.isEmpty() ? QString::fromUtf8(texts::unnamedAttachment) : attachment.name;
}

QString fileJobKey(const ConversationMessage& message, const MailAttachment& attachment) {
    // The message id in front keeps equal sections of two messages apart. attachmentDetail
    // compares this key with the pending job, so both sides must build it here.
    return message.id + QLatin1Char(':') + attachment.section;
}

QString originalKey(const ConversationMessage& message) {
    return message.id + QStringLiteral(":original");
}

QString attachmentDetail(const MailAttachment& attachment, const ConversationMessage& message,
                         const std::optional<QString>& pendingFile,
                         const std::function<QString(qint64)>& sizeText) {
    // An absent pending file equals no key, so the normal detail follows. For the file being
    // fetched, the notice replaces type and size.
    if (pendingFile == fileJobKey(message, attachment))
        return QString::fromUtf8(texts::downloading);
    QString detail = attachmentTypeLabel(attachment);
    if (attachment.size > 0)
        detail += QStringLiteral(" · ") + sizeText(attachment.size);
    if (!message.sendState && !attachment.openable)
        detail += QString::fromUtf8(texts::saveOnly);
    return detail;
}

AttachmentActions attachmentActions(const MailAttachment& attachment, const ConversationMessage& message,
                                    const std::optional<QString>& pendingFile) {
    AttachmentActions actions;
    const bool stored = !message.sendState;
    actions.preview = stored && attachment.openable;
    actions.save = stored;
    // Any pending file disables the buttons, not just a job for this attachment.
    actions.enabled = !pendingFile.has_value();
    return actions;
}

std::optional<QString> verifiedSealHelp(const ConversationMessage& message) {
    if (message.senderAuth != QStringLiteral("verified"))
        return std::nullopt;
    return QStringLiteral("Remetente confirmado: o provedor validou que veio de ") +
           senderDomainText(message.authorAddress) + QLatin1Char('.');
}

SendStateContent sendStateContent(const ConversationMessage& message, const QDateTime& now,
                                  const std::optional<QString>& busySend,
                                  const std::function<QString(const QDateTime&)>& later) {
    SendStateContent c;
    if (!message.sendState)
        return c;
    c.shown = true;
    // A busy send of any message counts, so the buttons that depend on this are disabled on every
    // card meanwhile.
    const bool resolving = busySend.has_value();
    const auto withError = [&](QString title) {
        if (message.sendError)
            title += QStringLiteral(": ") + *message.sendError;
        return title;
    };
    switch (*message.sendState) {
    case SendState::queued:
        // A hold with 61 seconds left reads as scheduled; with 60 or fewer, or without a known
        // time, it reads as leaving shortly. Both offer undo and keep it enabled while another
        // send is being resolved, unlike the unheld case, which offers discard.
        if (message.sendHeld && message.sendHoldUntil && now.secsTo(*message.sendHoldUntil) > 60) {
            c.title = QStringLiteral("Agendado para ") + later(*message.sendHoldUntil);
            c.symbol = QStringLiteral("clock");
            c.buttons = {{QStringLiteral("Cancelar envio"), SendAction::undo, true}};
        } else if (message.sendHeld) {
            c.title = QStringLiteral("Sai em instantes");
            c.symbol = QStringLiteral("paperplane");
            c.buttons = {{QStringLiteral("Desfazer"), SendAction::undo, true}};
        } else {
            c.title = QStringLiteral("Na fila · envia quando a conexão voltar");
            c.symbol = QStringLiteral("clock");
            c.buttons = {{QStringLiteral("Cancelar"), SendAction::discard, !resolving}};
        }
        break;
    case SendState::pending:
        // The progress indicator stands in for a symbol, and no buttons are given while the send
        // is under way.
        c.progress = true;
        c.title = QStringLiteral("Enviando");
        break;
    case SendState::sent:
        c.title = QStringLiteral("Enviado");
        c.symbol = QStringLiteral("checkmark");
        break;
    case SendState::failed:
        c.title = withError(QStringLiteral("Não enviado"));
        c.symbol = QStringLiteral("exclamationmark.triangle.fill");
        c.tone = QStringLiteral("red");
        // "Editar" carries the discard action, the same one as "Cancelar" on a queued message, so
        // the title alone tells them apart.
        c.buttons = {{QStringLiteral("Enviar de novo"), SendAction::retry, !resolving},
                     {QStringLiteral("Editar"), SendAction::discard, !resolving}};
        break;
    case SendState::uncertain:
        c.symbol = QStringLiteral("questionmark.circle");
        c.tone = QStringLiteral("orange");
        // Until the check has been made only verifying is offered, because the message may have
        // gone out and a retry could send it twice.
        if (message.sendChecked) {
            c.title = QStringLiteral("Não encontrada em Enviados");
            c.buttons = {{QStringLiteral("Enviar de novo"), SendAction::retry, !resolving},
                         {QStringLiteral("Editar"), SendAction::discard, !resolving}};
        } else {
            c.title = withError(QStringLiteral("Envio sem confirmação"));
            // Only the message being resolved reads "Verificando…"; other uncertain ones keep
            // their label but are disabled.
            const bool mine = busySend == message.id;
            c.buttons = {
                {mine ? QStringLiteral("Verificando…") : QStringLiteral("Verificar antes de repetir"),
                 SendAction::verify, !resolving}};
        }
        break;
    }
    return c;
}

} // namespace corvella::app::reading
