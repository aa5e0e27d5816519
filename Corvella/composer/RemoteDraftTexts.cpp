/*
 * Builds the Portuguese labels and the one-line preview for a draft begun on another device,
 * keeping no state: the caller passes in `now`, which goes with the parsed engine date to
 * shortDateLabel.
 */
#include "composer/RemoteDraftTexts.h"

#include "model/session/EngineDates.h"

#include <QStringList>

namespace corvella::app::RemoteDraftTexts {

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

} // namespace

// A line is stored only when it holds a character, so "a\r\n\r\nb" gives "a b". A line of spaces
// counts as text and stays.
QString preview(const QString& body) {
    QStringList lines;
    QString line;
    for (const QChar c : body) {
        if (isLineBreak(c)) {
            if (!line.isEmpty())
                lines.append(line);
            line.clear();
        } else {
            line.append(c);
        }
    }
    // The last line has no break after it to store it.
    if (!line.isEmpty())
        lines.append(line);
    return lines.join(QLatin1Char(' '));
}

QString heading(const QString& at, const QDateTime& now) {
    return QStringLiteral("Rascunho começado em outro aparelho · ") +
           shortDateLabel(parseEngineDate(at), now);
}

QString menuTitle(int count) {
    return QStringLiteral("Rascunhos (") + QString::number(count) + QLatin1Char(')');
}

QString menuSubject(const QString& subject) {
    return subject.isEmpty() ? QStringLiteral("(sem assunto)") : subject;
}

// An empty account name leaves the separator in front: " · " and the date.
QString menuDetail(const QString& accountName, const QString& at, const QDateTime& now) {
    return accountName + QStringLiteral(" · ") + shortDateLabel(parseEngineDate(at), now);
}

} // namespace corvella::app::RemoteDraftTexts
