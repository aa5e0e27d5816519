/*
 * Builds the display texts for aliases and templates and decides when their sheets may save. The
 * save checks rest on two different trims: one removes only spaces and tabs, the other white space
 * in general, so a lone line feed counts as content in a name or address but not in a body.
 */
#include "model/accounts/IdentityTexts.h"

#include <QStringList>

namespace corvella::app {

QString aliasDetailLine(const MailAlias& alias) {
    QStringList parts;
    if (!alias.name.isEmpty())
        parts << alias.name;
    if (!alias.replyTo.isEmpty())
        parts << QStringLiteral("responder para ") + alias.replyTo;
    return parts.join(QStringLiteral(" · "));
}

QString templatePreview(const QString& body) {
    QString line = body;
    line.replace(u'\n', u' ');
    return line;
}

QString senderChoiceLabel(const QString& name, const QString& fallbackName, const QString& address) {
    return (name.isEmpty() ? fallbackName : name) + QStringLiteral(" · ") + address;
}

// Moves two indices inward, so inner blanks stay: " \ta b " gives "a b". For all-blank text
// `start` reaches `end`, and the second loop is skipped.
QString trimmedOfSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool aliasSaveEnabled(const QString& address) {
    return !trimmedOfSpacesAndTabs(address).isEmpty();
}

bool templateSaveEnabled(const QString& name, const QString& body) {
    return !trimmedOfSpacesAndTabs(name).isEmpty() && textSavable(body);
}

bool textSavable(const QString& text) {
    return !text.trimmed().isEmpty();
}

} // namespace corvella::app
