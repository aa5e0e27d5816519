#pragma once

#include "message/mime.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The readable form of a received message: what the person wrote, as runs of text with optional
// links, with the quoted earlier conversation and the signature split off. Computed once when a
// message is stored; the conversation view only reads it.
namespace corvella::content::rich::document {
class Document;
}

namespace corvella::content::readable {

// One run of text. `href` is always an http(s) or mailto address that passed `safe_link`.
struct Segment {
    std::string text;
    std::optional<std::string> href;

    bool operator==(const Segment&) const = default;
};

using Line = std::vector<Segment>;

struct Readable {
    std::vector<Segment> segments; // line breaks travel inside the texts as "\n" or "\n\n"
    std::optional<std::string> quoted;
    std::optional<std::string> signature;

    // All segment texts concatenated, nothing added between them.
    std::string text() const;

    bool operator==(const Readable&) const = default;
};

// True when at least two different common HTML markers occur in `text` (ASCII case ignored).
// Used to treat a part declared as text/plain that is really HTML as HTML.
bool looks_like_html(std::string_view text);

// Appends `segment` to `line`: empty texts are dropped, and a run with the same link as the last
// one (both absent, or equal) is merged into it.
void push_segment(Line& line, Segment segment);

// The line's texts joined, trimmed of Unicode white space and lower-cased with full Unicode case
// mapping: the form compared against reply markers.
std::string joined_lower(const Line& line);

// Removes lines [from, end) from `lines` and answers their texts joined by line feeds, trimmed.
// `from` must not exceed lines.size().
std::string line_texts(std::vector<Line>& lines, std::size_t from);

// The trimmed text when it is an http(s) or mailto address free of control characters and white
// space; nothing otherwise.
std::optional<std::string> safe_link(std::string_view text);

// The lines of an HTML body as the text renderer lays them out: headings lose their "#" markers and
// list items start with a bullet. `parsed`, when given, is `html` parsed already.
std::vector<Line> html_lines(std::string_view html, const rich::document::Document* parsed = nullptr);

// Plain lines of a text: split at line feeds, one trailing CR dropped per line.
std::vector<Line> plain_lines(std::string_view text);

// A body that the rich view has parsed already. Parsing a large designed message costs more than
// everything else done with it, so the readable form reuses the rich view's tree rather than parse
// the same body again. The tree may lack the tracking images the rich view cut out, which lay out
// as nothing.
struct ParsedBody {
    const message::Part* part = nullptr;
    const rich::document::Document* document = nullptr;
};

// The readable form of a parsed message. Never fails: no usable body gives an empty result.
Readable readable(const message::Message& message, ParsedBody parsed = {});

} // namespace corvella::content::readable
