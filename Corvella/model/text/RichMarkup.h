#pragma once

#include <QString>
#include <optional>
#include <vector>

// The body of every message written here is one text in a small markup: line markers ("# ", "## ",
// "- ") and a few inline marks ("_", "**", "~~", links, and "![Imagem](cid:KEY)" for a pasted
// picture). The engine turns it into the message's HTML; the editors show it as runs of styled text.
// This converts between the two, both ways, without state. Nothing in the markup is escaped.
namespace corvella::app {

// One piece of styled text. An inline image is one U+FFFC whose link is "cid:" and its key; a run of
// ordinary text whose link has the "cid" scheme is written as an image too (its text is lost).
struct RichRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    std::optional<QString> link;
    int title = 0; // 0 body, 1 the smaller title ("## "), 2 the larger ("# ")

    bool sameStyle(const RichRun& other) const {
        return bold == other.bold && italic == other.italic && strike == other.strike && link == other.link &&
               title == other.title;
    }
    // The image's key when this is a picture reference, else none.
    std::optional<QString> imageKey() const;
    bool operator==(const RichRun&) const = default;
};
using RichRuns = std::vector<RichRun>;

inline constexpr QChar objectReplacement = QChar(0xFFFC);

namespace RichMarkup {

// Markup → runs: line feeds are the only line breaks, and a run never holds one except the line feed
// runs between lines (plain, on their own).
RichRuns attributed(const QString& markup);
// Runs → markup. Title levels, bold, italic, strike-through and links are written; nothing else.
QString markup(const RichRuns& runs);

// One line without its marker, read: pictures first, then the inline marks (only when the line holds
// one of "*_~[").
RichRuns inlineRuns(const QString& line);
// One line written from its pieces (none holds a line feed): merged, wrapped, title marker in front.
QString line(const RichRuns& pieces);
// One piece with its marks around the text, never around the spaces at its ends.
QString wrap(const RichRun& piece);
// Whether `key` names a staged picture: "corvella-image-", 36 hex digits or hyphens, ".png".
bool isImageKey(const QString& key);

} // namespace RichMarkup

// The inline marks of one line as runs: CommonMark's emphasis, strong emphasis, links, code spans
// and backslash escapes, and "~~" strike-through. Blocks are never read ("1. x" and "# x" stay text);
// every other construct keeps its characters and gets no mark. Shared by the markup reader, the plain
// editor's preview and the composed-message view.
RichRuns parseInlineMarkdown(const QString& line);

// The runs as HTML for a rich text item: every character escaped, line feeds as <br>, links shown
// but never followed from here, pictures as the word "Imagem". No resource is ever named in it.
QString escapedRunsHtml(const RichRuns& runs);

} // namespace corvella::app
