/*
 * Turns the composer's markup into an HTML body and a plain-text body. to_html and to_plain cut
 * the text with split_lines, classify each line with line_kind and hand what follows the marker to
 * render_inline, which walks the characters with its own stack of open spans and looks up closing
 * positions in a Partners index built once per call. One walk serves both outputs through its
 * plain flag, so they agree on what counts as markup. has_formatting uses that walk for its counts
 * alone. Malformed markup is not an error: it comes out as literal text.
 */
#include "content/compose/markup.h"

#include "base/text/unicode.h"
#include "content/compose/inline_images.h"

#include <algorithm>
#include <array>
#include <vector>

namespace corvella::content::compose::markup {

namespace {

// The opening tags carry their styling inline; to_html writes the matching end tags itself.
constexpr std::string_view container_open =
    R"(<div style="font-family: -apple-system, Helvetica, Arial, sans-serif; font-size: 14px; line-height: 1.5;">)";
constexpr std::string_view paragraph_open = R"(<p style="margin: 0 0 12px 0;">)";
constexpr std::string_view bullet_list_open = R"(<ul style="margin: 0 0 12px 0;">)";
constexpr std::string_view numbered_list_open = R"(<ol style="margin: 0 0 12px 0;">)";
constexpr std::string_view image_style = "max-width:100%;height:auto;";
constexpr std::string_view bullet_sign = "\xE2\x80\xA2"; // U+2022 BULLET

// text stands on both sides of a span and element is the HTML tag it becomes. An entry's position
// in the table below is also its index into Partners::closings_.
struct Marker {
    std::string_view text;
    std::string_view element;
};

// Tried in this order at every position: the longer markers first so "**" is bold, not two italics.
constexpr std::array<Marker, 4> markers{{{"**", "strong"}, {"~~", "s"}, {"*", "em"}, {"_", "em"}}};
// Index of "_" in markers, used for the word-boundary rule in render_inline; it has to follow the
// entry if the table is reordered.
constexpr std::size_t underscore = 3;

// at must not exceed text.size(), because substr throws beyond it; at equal to the size is fine
// and simply fails to match a non-empty prefix.
bool starts_with(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at).starts_with(prefix);
}

// The positions of every candidate closing marker and bracket of one text, so that each opening
// attempt finds its partner by binary search instead of a scan (a long line of unmatched markers
// would otherwise cost quadratic time).
class Partners {
public:
    // Walks from left to right, so every list comes out ascending, which the binary search in
    // first_from relies on.
    explicit Partners(std::string_view text) {
        for (std::size_t at = 0; at < text.size(); ++at) {
            const char c = text[at];
            if (c == ']')
                closing_brackets_.push_back(at);
            else if (c == ')')
                closing_parens_.push_back(at);
            for (std::size_t m = 0; m < markers.size(); ++m) {
                // A marker can close only if the character before it is not white space, so in "2
                // * 3 * 4" neither asterisk is a candidate. Position 0 has nothing before it and
                // can only open.
                if (at > 0 && starts_with(text, at, markers[m].text) &&
                    !text::is_white_space(text::char_before(text, at)))
                    closings_[m].push_back(at);
            }
        }
    }

    // The first position >= from in the list, or npos.
    static std::size_t first_from(const std::vector<std::size_t>& list, std::size_t from) {
        const auto it = std::lower_bound(list.begin(), list.end(), from);
        return it == list.end() ? std::string_view::npos : *it;
    }

    // marker is an index into markers. Like bracket and paren, this answers an offset into the
    // whole text, so the caller must still compare it with the end of its own span.
    std::size_t closing(std::size_t marker, std::size_t from) const {
        return first_from(closings_[marker], from);
    }
    std::size_t bracket(std::size_t from) const { return first_from(closing_brackets_, from); }
    std::size_t paren(std::size_t from) const { return first_from(closing_parens_, from); }

private:
    std::array<std::vector<std::size_t>, markers.size()> closings_;
    std::vector<std::size_t> closing_brackets_;
    std::vector<std::size_t> closing_parens_;
};

// The scheme may be in any letter case; the lowered copy serves that test only, and the caller
// writes the address as typed.
bool is_link_address(std::string_view address) {
    const std::string lower = [&] {
        std::string s(address);
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    }();
    if (!lower.starts_with("https://") && !lower.starts_with("http://") && !lower.starts_with("mailto:"))
        return false;
    // White space, a double quotation mark or "<" anywhere in the address makes it no link, and
    // render_inline then treats the opening bracket as a literal.
    for (std::size_t at = 0; at < address.size();) {
        const char32_t c = text::next_char(address, at);
        if (text::is_white_space(c) || c == '"' || c == '<')
            return false;
    }
    return true;
}

bool is_inline_image_address(std::string_view address) {
    // 59 is "cid:" (4) plus "corvella-image-" (15), a hyphenated UUID (36) and ".png" (4); the
    // number has to change with the form of the identifier.
    return address.size() == 59 && address.starts_with("cid:") &&
           content::compose::inline_images::valid_cid(address.substr(4));
}

void append_literal(std::string& out, std::string_view text, bool plain) {
    if (plain)
        out.append(text);
    else
        out.append(escape(text));
}

// The views point into text, which must outlive them. "a\n\n" gives "a" and "", while an empty
// text gives no lines at all.
std::vector<std::string_view> split_lines(std::string_view text) {
    // A final line feed ends the last line rather than starting an empty one.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::size_t content_end = end;
        // A carriage return is dropped only directly before a line feed; one at the very end of
        // the text stays in the last line.
        if (feed != std::string_view::npos && content_end > start && text[content_end - 1] == '\r')
            --content_end;
        lines.push_back(text.substr(start, content_end - start));
        if (feed == std::string_view::npos)
            break;
        start = feed + 1;
    }
    return lines;
}

} // namespace

// A marker needs its following space, so "* a" is a bullet while "*a*" is a text line left to the
// emphasis rules. The views in the answer point into line.
Line line_kind(std::string_view line) {
    if (line.starts_with("## "))
        return {LineKind::heading2, line.substr(3), {}};
    if (line.starts_with("# "))
        return {LineKind::heading1, line.substr(2), {}};
    if (line.starts_with("- ") || line.starts_with("* "))
        return {LineKind::bullet, line.substr(2), {}};
    if (line.starts_with(bullet_sign) && starts_with(line, bullet_sign.size(), " "))
        return {LineKind::bullet, line.substr(bullet_sign.size() + 1), {}};
    // Counting up to four digits is enough to see that a number is too long: "12) x" gives digits
    // "12" and skips 2 + 2 = 4 characters to "x", while "2024. x" stays text.
    std::size_t digits = 0;
    while (digits < line.size() && digits < 4 && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    if (digits >= 1 && digits <= 3 && (starts_with(line, digits, ". ") || starts_with(line, digits, ") ")))
        return {LineKind::numbered, line.substr(digits + 2), line.substr(0, digits)};
    return {LineKind::text, line, {}};
}

// Works byte by byte, since the four characters are ASCII and never occur inside a multi-byte
// UTF-8 sequence. The apostrophe passes unchanged, so an attribute value made from the answer must
// stand in double quotation marks. Pass raw text once: a second call would turn "&lt;" into
// "&amp;lt;".
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Each turn tries emphasis, then an image, then a link, and otherwise copies one character, so it
// moves a frame forward, opens a shorter one or pops a finished one. In "**bold**" the marker at 0
// finds its partner at 6: the parent resumes at 8 and a new frame covers 2 up to 6.
InlineCounts render_inline(std::string_view text, std::string& out, bool plain) {
    const Partners partners(text);
    InlineCounts counts;

    // One frame per open span: the slice of text it covers, where the walk stands in it, and
    // where its parent resumes after the span's closing marker.
    struct Frame {
        std::size_t begin;
        std::size_t end;
        std::size_t at;
        std::string_view element; // empty for the whole line
    };
    std::vector<Frame> frames{{0, text.size(), 0, {}}};

    while (!frames.empty()) {
        // This reference holds only until the next push_back, which may move the frames.
        Frame& frame = frames.back();
        if (frame.at >= frame.end) {
            if (!plain && !frame.element.empty())
                out.append("</").append(frame.element).append(">");
            frames.pop_back();
            continue;
        }
        const std::size_t at = frame.at;
        const std::size_t end = frame.end;

        // 1. Emphasis.
        bool opened = false;
        // A marker that fails one of the tests gives way to the next in the table, so "*" is still
        // tried where "**" has no partner.
        for (std::size_t m = 0; m < markers.size() && !opened; ++m) {
            const auto& marker = markers[m];
            const std::size_t length = marker.text.size();
            if (at + length > end || !starts_with(text, at, marker.text))
                continue;
            // An underscore after a letter or digit does not open a span, so snake_case_name stays
            // as typed. The comparison with begin also avoids asking for a character before
            // position 0.
            if (m == underscore && at > frame.begin && text::is_alphanumeric(text::char_before(text, at)))
                continue;
            const std::size_t inner = at + length;
            if (inner >= end)
                continue;
            // The span's first character must not be white space, and the search for the partner
            // starts after it, so a span is never empty.
            std::size_t after_first = inner;
            if (text::is_white_space(text::next_char(text, after_first)))
                continue;
            // Only the nearest candidate is considered. If it reaches past the enclosing span, so
            // do all later ones, and refusing it keeps the output tags properly nested.
            const std::size_t close = partners.closing(m, after_first);
            if (close == std::string_view::npos || close + length > end)
                continue;
            // A closing underscore must not run into a word: in "_a_b" the one at 2 is followed by
            // "b", so the first one stays literal.
            if (m == underscore && close + length < end) {
                std::size_t next = close + length;
                if (text::is_alphanumeric(text::next_char(text, next)))
                    continue;
            }
            ++counts.spans;
            if (!plain)
                out.append("<").append(marker.element).append(">");
            // Set before push_back, after which frame may dangle.
            frame.at = close + length;
            frames.push_back({inner, close, inner, marker.element});
            opened = true;
        }
        if (opened)
            continue;

        // 2. Inline image: "![alt](cid:corvella-image-<uuid>.png)".
        if (text[at] == '!' && at + 1 < end && text[at + 1] == '[') {
            // The first "]" ends the alt text and the first ")" after it ends the address, both
            // within the current span. With any other address the "!" is copied as a literal and
            // the "[" is tried as a link on the next turn.
            const std::size_t bracket = partners.bracket(at + 2);
            if (bracket != std::string_view::npos && bracket + 1 < end && text[bracket + 1] == '(') {
                const std::size_t paren = partners.paren(bracket + 2);
                if (paren != std::string_view::npos && paren < end) {
                    const auto alt = text.substr(at + 2, bracket - at - 2);
                    const auto address = text.substr(bracket + 2, paren - bracket - 2);
                    if (is_inline_image_address(address)) {
                        ++counts.images;
                        if (plain) {
                            out.append("[").append(alt).append("]");
                        } else {
                            out.append(R"(<img src=")").append(escape(address));
                            out.append(R"(" alt=")").append(escape(alt));
                            out.append(R"(" style=")").append(image_style).append(R"(">)");
                        }
                        frame.at = paren + 1;
                        continue;
                    }
                }
            }
        }

        // 3. Link: "[text](address)".
        if (text[at] == '[') {
            const std::size_t bracket = partners.bracket(at + 1);
            if (bracket != std::string_view::npos && bracket + 2 < end && text[bracket + 1] == '(') {
                const std::size_t paren = partners.paren(bracket + 2);
                if (paren != std::string_view::npos && paren < end) {
                    const auto label = text.substr(at + 1, bracket - at - 1);
                    const auto address = text.substr(bracket + 2, paren - bracket - 2);
                    // The label is written without looking for markup inside it; the plain form of
                    // "[text](address)" is "text (address)".
                    if (!label.empty() && is_link_address(address)) {
                        ++counts.links;
                        if (plain) {
                            out.append(label).append(" (").append(address).append(")");
                        } else {
                            out.append(R"(<a href=")").append(escape(address)).append(R"(">)");
                            out.append(escape(label)).append("</a>");
                        }
                        frame.at = paren + 1;
                        continue;
                    }
                }
            }
        }

        // 4. A literal character.
        std::size_t next = at;
        text::next_char(text, next);
        next = std::min(next, end);
        append_literal(out, text.substr(at, next - at), plain);
        frame.at = next;
    }
    return counts;
}

// Text lines wait in paragraph until something ends the run, while list items are written at once
// and open_list remembers the end tag still owed. Inside the div, "a\nb\n\n- c" becomes a
// paragraph of "a" and "b" joined by a line break, then a bullet list holding "c".
std::string to_html(std::string_view text) {
    enum class List { none, bullet, numbered };
    std::string out(container_open);
    std::vector<std::string> paragraph;
    List open_list = List::none;

    const auto close_list = [&] {
        if (open_list == List::bullet)
            out += "</ul>";
        else if (open_list == List::numbered)
            out += "</ol>";
        open_list = List::none;
    };
    const auto flush_paragraph = [&] {
        if (paragraph.empty())
            return;
        out += paragraph_open;
        for (std::size_t i = 0; i < paragraph.size(); ++i) {
            if (i > 0)
                out += "<br>";
            out += paragraph[i];
        }
        out += "</p>";
        paragraph.clear();
    };

    for (const std::string_view raw : split_lines(text)) {
        const Line line = line_kind(raw);
        switch (line.kind) {
        case LineKind::bullet:
        case LineKind::numbered: {
            flush_paragraph();
            const List wanted = line.kind == LineKind::bullet ? List::bullet : List::numbered;
            // Neighbouring items of one kind share a list; a change of kind closes it and opens
            // the other. The typed number is not written here, unlike in plain_item.
            if (open_list != wanted) {
                close_list();
                out += wanted == List::bullet ? bullet_list_open : numbered_list_open;
                open_list = wanted;
            }
            out += "<li>";
            render_inline(line.rest, out, false);
            out += "</li>";
            break;
        }
        case LineKind::heading1:
        case LineKind::heading2:
            flush_paragraph();
            close_list();
            out += R"(<p style="margin: 0 0 10px 0; font-size: )";
            out += line.kind == LineKind::heading1 ? "20" : "17";
            out += R"(px; font-weight: 600;">)";
            render_inline(line.rest, out, false);
            out += "</p>";
            break;
        case LineKind::text:
            // Even a blank line ends the list, so items separated by one land in two lists.
            close_list();
            if (text::trim(raw).empty()) {
                flush_paragraph();
            } else {
                std::string rendered;
                render_inline(raw, rendered, false);
                paragraph.push_back(std::move(rendered));
            }
            break;
        }
    }
    // At most one of these two calls writes anything: a list item flushes the paragraph and a text
    // line closes the list, so both are never pending together.
    close_list();
    flush_paragraph();
    out += "</div>";
    return out;
}

// A numbered item keeps its typed number but gets a full stop, so "2) x" becomes "2. x"; a heading
// just loses its marker.
std::string plain_item(std::string_view raw) {
    const Line line = line_kind(raw);
    std::string out;
    if (line.kind == LineKind::bullet)
        out.append(bullet_sign).append(" ");
    else if (line.kind == LineKind::numbered)
        out.append(line.digits).append(". ");
    render_inline(line.rest, out, true);
    return out;
}

std::string to_plain(std::string_view text) {
    std::string out;
    bool first = true;
    for (const std::string_view line : split_lines(text)) {
        // Line feeds go between lines only, so "a\r\nb\n" becomes "a\nb".
        if (!first)
            out += '\n';
        first = false;
        out += plain_item(line);
    }
    return out;
}

bool has_formatting(std::string_view text) {
    const auto lines = split_lines(text);
    for (const std::string_view line : lines) {
        if (line_kind(line).kind != LineKind::text)
            return true;
    }
    // Joined from the split lines, so a carriage return before a line feed is gone; the rendering
    // is thrown away and only its counts matter.
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += lines[i];
    }
    std::string ignored;
    const InlineCounts counts = render_inline(joined, ignored, false);
    return counts.spans > 0 || counts.images > 0;
}

} // namespace corvella::content::compose::markup
