/*
 * Works out the pane's answers from the values passed in and keeps nothing between calls.
 * NewMailState packs its fields into Content or Sendable and asks again on each read. A subject
 * made only of spaces and tabs counts as empty; a body counts as empty when it is all white space,
 * line breaks included.
 */
#include "composer/NewMailRules.h"

#include "model/mail/ConversationOutbox.h"

#include <QLocale>

namespace corvella::app::NewMailRules {

QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString title(bool prepared, const QString& subject) {
    if (prepared)
        return QStringLiteral("Revisar e enviar");
    if (!trimSpacesAndTabs(subject).isEmpty())
        return subject;
    return QStringLiteral("Nova conversa");
}

bool hasContent(const Content& c) {
    // A prepared or sent mail reports no content even when its fields are full.
    if (c.sent || c.prepared)
        return false;
    if (!c.to.isEmpty() || !c.cc.isEmpty() || !c.bcc.isEmpty())
        return true;
    if (!trimSpacesAndTabs(c.subject).isEmpty())
        return true;
    if (!c.body.trimmed().isEmpty())
        return true;
    return c.files > 0;
}

// A missing subject does not hold a send back, and a forward may go with an empty body.
bool canSend(const Sendable& s) {
    return s.knownAccount && !s.sending && !s.imageBusy && !s.blocked && s.hasRecipients && s.adding == 0 &&
           !s.loadingForward && !s.sourceAttachmentError && (!s.body.trimmed().isEmpty() || s.forwarded);
}

std::optional<QString> firstAddressee(const QStringList& to) {
    if (to.isEmpty())
        return std::nullopt;
    const QString& first = to.front();
    const QString bare = bareAddress(first);
    QString name = first;
    // With b as the bare address, "Ana" <b> loses <b>, then the quotes and spaces at its ends,
    // leaving Ana. An entry that is just <b> leaves nothing, so b itself is returned.
    name.remove(u'<' + bare + u'>');
    qsizetype start = 0;
    qsizetype end = name.size();
    auto trimmed = [](QChar c) {
        return c == u'"' || c == u' ';
    };
    while (start < end && trimmed(name[start]))
        ++start;
    while (end > start && trimmed(name[end - 1]))
        --end;
    name = name.mid(start, end - start);
    return name.isEmpty() ? bare : name;
}

QString sendLabel(bool scheduled, const std::optional<QString>& accountName) {
    if (scheduled)
        return QStringLiteral("Agendar");
    if (accountName)
        return QStringLiteral("Enviar via ") + *accountName;
    return QStringLiteral("Enviar");
}

QString composedBody(const QString& body, const std::optional<QString>& signature,
                     const std::optional<QString>& forwarded) {
    // Body Oi, signature Ana and forwarded F give Oi, a blank line, the "-- " line, Ana, a blank
    // line, F.
    QString out = body;
    if (signature)
        out += QStringLiteral("\n\n-- \n") + *signature;
    if (forwarded)
        out += QStringLiteral("\n\n") + *forwarded;
    return out;
}

QString skippedList(const QStringList& names) {
    return QLocale::system().createSeparatedList(names);
}

} // namespace corvella::app::NewMailRules
