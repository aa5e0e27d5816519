/*
 * Lays a conversation out as text in a QTextDocument and hands that document to a Printing. One
 * cursor moves from top to bottom and gives each insertion a title, meta or body character format,
 * so the order of the insertions is the order on paper. The Printing passed to printConversation
 * may come from printing(), which picks between a process-wide override and a print dialog.
 */
#include "organize/PrintLayout.h"

#include "model/session/EngineDates.h"
#include "platform/Printing.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

namespace corvella::app {

// A message without a send state passes; one with a state passes only at SendState::sent.
bool isPrintable(const ConversationMessage& message) {
    return !message.sendState || *message.sendState == SendState::sent;
}

// An address without a name stands bare, without angle brackets; an empty list gives an empty
// string.
QString printedRecipients(const QList<MailAddress>& to) {
    QStringList parts;
    for (const auto& a : to)
        parts << (a.name.isEmpty() ? a.address : a.name + QStringLiteral(" <") + a.address + u'>');
    return parts.join(QStringLiteral(", "));
}

void layOutForPrint(QTextDocument& document, const Conversation& conversation,
                    const std::optional<MailAccount>& account) {
    const QFont base = QGuiApplication::font();
    QTextCharFormat title;
    title.setFont(base);
    title.setFontWeight(QFont::Bold);
    title.setFontPointSize(16);
    QTextCharFormat meta;
    meta.setFont(base);
    meta.setFontWeight(QFont::Bold);
    meta.setFontPointSize(11);
    meta.setForeground(QColor(0x55, 0x55, 0x55));
    QTextCharFormat body;
    body.setFont(base);
    body.setFontPointSize(11);

    // Whatever the caller's document held goes first, so laying out twice does not print twice.
    document.clear();
    QTextCursor cursor(&document);
    // Plain text only: mail never becomes markup on paper either.
    cursor.insertText(conversation.subject + u'\n', title);
    if (account)
        cursor.insertText(account->name + QStringLiteral(" · ") + account->address + QStringLiteral("\n\n"),
                          meta);
    for (const auto& m : conversation.messages) {
        // Skipped before anything is inserted, so an unprinted message leaves no stray header or
        // rule.
        if (!isPrintable(m))
            continue;
        const QString date = formatSkeleton(m.date, "yMMMMd") + u' ' + formatShortTime(m.date);
        cursor.insertText(QStringLiteral("De: ") + m.authorName + QStringLiteral(" <") + m.authorAddress +
                              QStringLiteral(">\nPara: ") + printedRecipients(m.to) +
                              QStringLiteral("\nData: ") + date + QStringLiteral("\n\n"),
                          meta);
        cursor.insertText(m.body.text() + u'\n', body);
        QStringList attached;
        // A message whose attachments are all inline gets no "Anexos" line.
        for (const auto& a : m.attachments)
            if (!a.isInline)
                attached << a.name;
        if (!attached.isEmpty())
            cursor.insertText(QStringLiteral("Anexos: ") + attached.join(QStringLiteral(", ")) + u'\n', meta);
        cursor.insertText(QStringLiteral("\n") + QString(15, QChar(0x2015)) + QStringLiteral("\n\n"), meta);
    }
}

namespace {
// Not owned: whoever sets it keeps it alive until it is replaced or set back to null.
Printing* chosenPrinting = nullptr;
} // namespace

Printing& printing() {
    static DialogPrinting dialog;
    return chosenPrinting ? *chosenPrinting : dialog;
}

void setPrinting(Printing* p) {
    chosenPrinting = p;
}

bool printConversation(Printing& printing, const Conversation& conversation,
                       const std::optional<MailAccount>& account) {
    // The document dies when this call returns, so a Printing must not keep a reference to it.
    QTextDocument document;
    layOutForPrint(document, conversation, account);
    return printing.print(document, conversation.subject);
}

} // namespace corvella::app
