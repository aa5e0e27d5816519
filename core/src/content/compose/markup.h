#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The composer's light markup for outgoing bodies: headings, bullet and numbered lists, bold,
// italic and struck-through text, links and pasted inline images. It becomes the HTML body of an
// outgoing message (fixed inline styles, every literal escaped) and its plain-text twin.
namespace corvella::content::compose::markup {

enum class LineKind { heading1, heading2, bullet, numbered, text };

struct Line {
    LineKind kind = LineKind::text;
    std::string_view rest;   // the line after its marker (the whole line for text)
    std::string_view digits; // the number written before ". " or ") " of a numbered item
};

// Classifies one line by its first characters, as written (no trimming).
Line line_kind(std::string_view line);

// What one inline rendering found. A span counts itself and is counted before what it holds.
struct InlineCounts {
    std::size_t spans = 0;  // "**", "~~", "*" and "_" spans, nested ones included
    std::size_t links = 0;  // links to http(s) and mailto addresses
    std::size_t images = 0; // references to the composer's own inline images

    std::size_t total() const { return spans + links + images; }
};

// Appends the rendering of one line's inline markup to `out`: HTML when `plain` is false, plain
// text when it is true. Emphasis may nest to any depth; the walk keeps its own stack.
InlineCounts render_inline(std::string_view text, std::string& out, bool plain);

// Replaces "&", "<", ">" and the double quotation mark by their entities; nothing else.
std::string escape(std::string_view text);

// The HTML body of an outgoing message: one styled div, no line feeds of its own.
std::string to_html(std::string_view text);

// The plain-text body: list markers normalised, inline markup reduced to its text.
std::string to_plain(std::string_view text);

// One line of the plain-text body.
std::string plain_item(std::string_view line);

// Whether the text uses markup that only an HTML part can show: a heading or list line, an
// emphasis span, or an inline image (without the HTML part the image would not be sent at all).
// Links alone do not count: the plain body keeps their address.
bool has_formatting(std::string_view text);

} // namespace corvella::content::compose::markup
