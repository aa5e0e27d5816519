/*
 * Turns a message's body into lines of text runs with optional links and hands them to
 * trim::split_reply, which makes the final Readable. readable chooses the text or the HTML body
 * and gathers the lines of its parts, with an empty line between parts. HTML goes through the
 * renderer, after which its links are checked and its markers changed; plain text is only cut at
 * line feeds. Both ways add runs through push_segment, and the helpers for joining lines and
 * checking links are shared with the trimming steps.
 */
#include "content/readable/text.h"

#include "base/text/unicode.h"
#include "content/readable/render.h"
#include "content/readable/trim.h"

#include <algorithm>
#include <array>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace corvella::content::readable {
namespace {

// Full lower-casing with ICU's context rules (a final capital sigma becomes "ς"), which the
// context-free text::lower does not apply; the comparison keys of quoted-reply markers use it.
std::string lower_in_context(std::string_view text) {
    // ASCII has no context rules; most lines of a long message are ASCII and skip ICU's round trip.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return text::ascii_lower(text);
    }
    icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result the same on every system; Turkish rules, for one, would
    // turn "I" into a dotless "ı" and miss the markers.
    wide.toLower(icu::Locale::getRoot());
    std::string out;
    wide.toUTF8String(out);
    return out;
}

} // namespace

std::string Readable::text() const {
    std::string out;
    for (const auto& segment : segments) {
        out += segment.text;
    }
    return out;
}

bool looks_like_html(std::string_view text) {
    static constexpr std::array<std::string_view, 9> markers{"<p>",     "</p>", "<br",    "<div", "</div>",
                                                             "<a href", "</a>", "<table", "<span"};
    const std::string lower = text::ascii_lower(text);
    int found = 0;
    for (auto marker : markers) {
        // A marker counts once however often it occurs: "<br>" used twice gives 1 and false, while
        // "<p>Hi</p>" has two markers and gives true.
        if (lower.find(marker) != std::string::npos && ++found >= 2) {
            return true;
        }
    }
    return false;
}

// Lines built only through this function have no empty segment and no two neighbours with the same
// href, so a line without text is an empty vector.
void push_segment(Line& line, Segment segment) {
    if (segment.text.empty()) {
        return;
    }
    if (!line.empty() && line.back().href == segment.href) {
        line.back().text += segment.text;
        return;
    }
    line.push_back(std::move(segment));
}

// The segments are joined before the comparison because a link inside a line splits it, and a
// marker may run across the pieces.
std::string joined_lower(const Line& line) {
    std::string joined;
    for (const auto& segment : line) {
        joined += segment.text;
    }
    return lower_in_context(text::trim(joined));
}

// Empty lines between the removed ones stay as line feeds in the answer; those at either end go
// with the trim.
std::string line_texts(std::vector<Line>& lines, std::size_t from) {
    std::string joined;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (i > from) {
            joined.push_back('\n');
        }
        for (const auto& segment : lines[i]) {
            joined += segment.text;
        }
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end());
    return std::string(text::trim(joined));
}

std::optional<std::string> safe_link(std::string_view text) {
    const std::string_view link = text::trim(text);
    if (link.empty()) {
        return std::nullopt;
    }
    const std::string lower = text::ascii_lower(link.substr(0, 8));
    if (!lower.starts_with("https://") && !lower.starts_with("http://") && !lower.starts_with("mailto:")) {
        return std::nullopt;
    }
    for (std::size_t pos = 0; pos < link.size();) {
        std::size_t next = pos;
        const char32_t c = text::next_char(link, next);
        const std::size_t length = next - pos;
        // The first test covers the space and the control characters below it, the second DEL and
        // the C1 controls. One such character anywhere rejects the whole address.
        if (c < 0x21 || (c >= 0x7F && c <= 0x9F) || text::is_white_space(c)) {
            return std::nullopt;
        }
        pos += length;
    }
    return std::string(link);
}

std::vector<Line> plain_lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = text.size();
        }
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty() && piece.back() == '\r') {
            piece.remove_suffix(1);
        }
        Line line;
        push_segment(line, {std::string(piece), std::nullopt});
        lines.push_back(std::move(line));
        // On the last line this moves start past the end and stops the loop. A final line feed
        // adds no line: "a\n" gives one line, "a\n\nb" three.
        start = end + 1;
    }
    return lines;
}

std::vector<Line> html_lines(std::string_view html, const rich::document::Document* parsed) {
    auto rendered = parsed != nullptr ? render::annotated(*parsed) : render::annotated(html);
    if (!rendered) {
        return plain_lines(render::strip_tags(html));
    }
    std::vector<Line> lines;
    lines.reserve(rendered->size());
    for (auto& pieces : *rendered) {
        Line line;
        for (auto& piece : pieces) {
            // A refused target costs only the link: the text stays and merges with the plain runs
            // beside it.
            std::optional<std::string> href = piece.link ? safe_link(*piece.link) : std::nullopt;
            push_segment(line, {std::move(piece.text), std::move(href)});
        }
        // The renderer writes markers without a link, so a linked first segment has none. "##
        // Title" has 2 signs and a space, and erasing 3 characters leaves "Title"; "#tag" stays
        // whole. A title that is all link leaves an empty first segment, which split_reply
        // removes.
        if (!line.empty() && !line.front().href) {
            std::string& first = line.front().text;
            std::size_t hashes = 0;
            while (hashes < first.size() && first[hashes] == '#') {
                ++hashes;
            }
            if (hashes > 0 && hashes < first.size() && first[hashes] == ' ') {
                first.erase(0, hashes + 1);
            } else if (first.starts_with("* ")) {
                first.replace(0, 2, "\u2022 ");
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

std::vector<Line> part_lines(const message::Part& part, const rich::document::Document* tree) {
    return part.is_html() || looks_like_html(part.body) ? html_lines(part.body, tree)
                                                        : plain_lines(part.body);
}

} // namespace

Readable readable(const message::Message& message, ParsedBody parsed) {
    // The tree the rich view already parsed serves the part it was parsed from.
    auto tree_of = [&](const message::Part* part) {
        // Parts are compared by address, so parsed.part must point into this message's own parts;
        // for a copy the body would be parsed again.
        return part == parsed.part ? parsed.document : nullptr;
    };
    std::vector<Line> lines;
    const message::Part* text = message.first_text();
    const message::Part* html = message.first_html();
    // The text body when its first part has text, else the HTML body; a first part that is blank
    // in both still lets the inline text parts after it be read.
    const bool text_first = text != nullptr && text->is_plain() && !text::trim(text->body).empty();
    const bool html_first = !text_first && html != nullptr && html->is_html();
    const auto& shown = html_first ? message.html_body : message.text_body;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const message::Part& part = message.parts[shown[i]];
        if (i > 0 && text::trim(part.body).empty()) {
            continue;
        }
        if (i == 0 && !text_first && !html_first) {
            continue;
        }
        // Each part after the first follows an empty line.
        if (!lines.empty()) {
            lines.emplace_back();
        }
        for (auto& line : part_lines(part, tree_of(&part))) {
            lines.push_back(std::move(line));
        }
    }
    // All parts are split as one text, so a quote or signature in the last part is found behind
    // the parts before it.
    return trim::split_reply(std::move(lines));
}

} // namespace corvella::content::readable
