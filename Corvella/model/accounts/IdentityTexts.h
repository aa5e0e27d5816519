#pragma once

#include "model/accounts/Identities.h"

#include <QString>

// How sending identities and reply templates read in lists, menus and pickers, and when their
// sheets may save.
namespace corvella::app {

// An alias row's second line: the non-empty ones of its name and "responder para <replyTo>", joined
// by " · "; empty when it has neither.
QString aliasDetailLine(const MailAlias& alias);
// A template's body on one line: every line feed a space.
QString templatePreview(const QString& body);
// A picker row: "name · address"; an alias without a name goes under the account's name.
QString senderChoiceLabel(const QString& name, const QString& fallbackName, const QString& address);

// Trimmed of spaces and tabs only, at both ends.
QString trimmedOfSpacesAndTabs(const QString& text);
// The alias sheet saves once its address holds more than spaces and tabs.
bool aliasSaveEnabled(const QString& address);
// The template sheet saves once its name holds more than spaces and tabs and its body more than
// white space and line breaks.
bool templateSaveEnabled(const QString& name, const QString& body);
// "Salvar este texto como modelo…" needs a text with more than white space and line breaks.
bool textSavable(const QString& text);

} // namespace corvella::app
