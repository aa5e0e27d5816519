#pragma once

#include "model/session/RemoteDrafts.h"

#include <QDateTime>
#include <QString>

// What the banner and the menu of drafts begun on another device say about one draft.
namespace corvella::app::RemoteDraftTexts {

// The body on one line: cut at every kind of line break, empty lines dropped, joined by spaces.
QString preview(const QString& body);
// "Rascunho começado em outro aparelho · " and the short date of `at` (the distant past when it
// does not read).
QString heading(const QString& at, const QDateTime& now);
// "Rascunhos (3)".
QString menuTitle(int count);
// The subject, or "(sem assunto)" when it is empty (a subject of spaces is kept).
QString menuSubject(const QString& subject);
// The account's name, " · " and the short date of `at`.
QString menuDetail(const QString& accountName, const QString& at, const QDateTime& now);

} // namespace corvella::app::RemoteDraftTexts
