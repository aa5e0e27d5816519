#pragma once

#include "model/mail/Conversation.h"

#include <QString>
#include <QUrl>
#include <optional>

// The plain body of a message as the text that shows it: the engine's runs, links made clickable and
// bare addresses shortened. The result is rich text built here from escaped pieces only: the mail's
// own text never becomes markup, and an href is always an escaped attribute, so nothing in a message
// can add an image, a style or any other resource that would load from the network.
namespace corvella::app {

// The label of a link run: its own text, or the short form when the text is the address itself
// (then at most 42 characters: 40 and "…").
QString linkRunLabel(const QString& text, const QUrl& url);

// The rich text of the body; `tint` ("#rrggbb") colours the links, empty keeps the standard colour.
QString messageTextHtml(const ConversationMessage& message, const QString& tint = {});

// The body as plain text, when a text view draws it exactly as it draws `messageTextHtml`: no run is
// a link, and the text holds no carriage return (the rich text's parser reads "\r\n" as two line
// breaks, the plain one as one). None otherwise: the body is then shown as rich text. A body given
// as plain text skips building and parsing the markup of every card.
std::optional<QString> messageTextPlain(const ConversationMessage& message);

// The visible text of a clicked link: the text of the first run whose href equals the URL's absolute
// text; none when no run has it.
std::optional<QString> linkVisibleText(const ConversationMessage& message, const QUrl& url);

} // namespace corvella::app
