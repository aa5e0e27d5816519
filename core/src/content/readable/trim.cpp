/*
 * Splits the lines of a message into what was written, the quoted conversation and the signature.
 * split_reply first cleans every line, because the later steps take an empty vector to mean a
 * blank line. It then cuts a quote or forwarded block off the end, looks for a signature at the
 * end of what is left, and joins the remaining lines into segments. The finders only answer the
 * index where a cut starts; line_texts does the removal. A cut with no content before it is not
 * made, so a message that is all quote or signature keeps its text.
 */
#include "content/readable/trim.h"

#include "base/text/unicode.h"

#include <array>

namespace corvella::content::readable::trim {
namespace {

// White space plus the invisible characters mail programs scatter in blank lines: zero-width space,
// zero-width non-joiner, combining grapheme joiner and the byte-order mark.
bool is_blank(char32_t c) {
    return text::is_white_space(c) || c == 0x200B || c == 0x200C || c == 0x034F || c == 0xFEFF;
}

std::string_view trim_blank_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_blank(text::next_char(text, next))) {
            break;
        }
        pos = next;
    }
    return text.substr(pos);
}

// The byte length of the character before end is worked out from its value: U+00A0 takes 2 bytes
// and U+200B takes 3.
std::string_view trim_blank_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const char32_t c = text::char_before(text, end);
        if (!is_blank(c)) {
            break;
        }
        end -= c < 0x80 ? 1 : c < 0x800 ? 2 : 3; // every blank character lies in the BMP
    }
    return text.substr(0, end);
}

std::string line_text(const Line& line) {
    std::string text;
    for (const auto& segment : line) {
        text += segment.text;
    }
    return text;
}

// Blank characters leave the ends of the line; a line of blanks becomes empty.
void clean_ends(Line& line) {
    // Trimmed in place: most segments have nothing to trim, and copying each would cost a long
    // message as much as reading it again.
    while (!line.empty()) {
        // A segment left empty is removed and the next one trimmed in turn, so blanks spread over
        // several segments go too. Blanks inside the line stay.
        auto& first = line.front().text;
        first.erase(0, first.size() - trim_blank_start(first).size());
        if (!first.empty()) {
            break;
        }
        line.erase(line.begin());
    }
    while (!line.empty()) {
        auto& last = line.back().text;
        last.resize(trim_blank_end(last).size());
        if (!last.empty()) {
            break;
        }
        line.pop_back();
    }
}

// Rows of "*", "-", "=", "_", "~" or box-drawing lines that mail programs put between sections.
bool is_separator(const Line& line) {
    // Most lines start with a character that no separator has: answered without joining the line.
    for (const auto& segment : line) {
        if (segment.text.empty()) {
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(segment.text.front());
        // Bytes from 0x80 up go on to the full check, since the box-drawing characters start with
        // one in UTF-8.
        if (c < 0x80 && c != '*' && c != '-' && c != '=' && c != '_' && c != '~') {
            return false;
        }
        break;
    }
    const std::string text = line_text(line);
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t next = pos;
        const char32_t c = text::next_char(text, next);
        const std::size_t length = next - pos;
        // The characters may be mixed, but one other character, even a space, makes the line
        // ordinary text. "-----Original Message-----" is therefore kept for forwarded_header.
        if (c != U'*' && c != U'-' && c != U'=' && c != U'_' && c != U'~' && c != 0x2500 && c != 0x2501) {
            return false;
        }
        ++count;
        pos += length;
    }
    // Counts characters, not bytes. The minimum of 8 leaves short rows alone, among them the "--"
    // that signature_start looks for.
    return count >= 8;
}

template <typename Prefixes> bool any_prefix(std::string_view text, const Prefixes& prefixes) {
    for (auto prefix : prefixes) {
        if (text.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// A braced list has no type that the template could deduce, so this overload names it. The
// explicit template argument makes the call go to the template and not back here.
bool any_prefix(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return any_prefix<std::initializer_list<std::string_view>>(text, prefixes);
}

bool has_content_before(const std::vector<Line>& lines, std::size_t cut) {
    for (std::size_t i = 0; i < cut; ++i) {
        if (!lines[i].empty()) {
            return true;
        }
    }
    return false;
}

// clean_ends has already removed leading blanks, so an indented ">" counts as well.
bool is_quoted(const Line& line) {
    return !line.empty() && line.front().text.starts_with(">");
}

// Step 2: a trailing block of ">" lines, with the attribution line ("On ... wrote:") before it.
std::optional<std::size_t> trailing_quote(const std::vector<Line>& lines) {
    std::size_t start = lines.size();
    bool found = false;
    // Walks up from the end over quoted and empty lines. Empty lines alone are no quote, hence
    // found.
    while (start > 0 && (lines[start - 1].empty() || is_quoted(lines[start - 1]))) {
        --start;
        found = found || is_quoted(lines[start]);
    }
    if (!found) {
        return std::nullopt;
    }
    // Steps back down over the empty lines above the quote. This stops inside the vector because
    // found means that a quoted line lies at or below start.
    while (lines[start].empty()) {
        ++start;
    }
    std::size_t cut = start;
    // Gmail and others leave an empty line between "On ... wrote:" and the quote; the attribution
    // is the last non-empty line before it.
    std::size_t attribution = start;
    while (attribution > 0 && lines[attribution - 1].empty()) {
        --attribution;
    }
    if (attribution > 0) {
        const std::string before(text::trim(line_text(lines[attribution - 1])));
        // A last line ending in ":" is taken as the attribution whatever its words are.
        if (!before.empty() && before.back() == ':') {
            cut = attribution - 1;
            static constexpr std::array<std::string_view, 5> words{"on ", "em ", "el ", "le ", "am "};
            // The attribution may be wrapped over two lines. With "Thanks", "On Monday Ana",
            // "wrote:" and "> hi", start is 3 and cut becomes 2; "wrote:" has none of the opening
            // words but the line above does, so cut moves to 1.
            if (!any_prefix(joined_lower(lines[cut]), words) && cut > 0 &&
                any_prefix(joined_lower(lines[cut - 1]), words)) {
                --cut;
            }
        }
    }
    if (!has_content_before(lines, cut)) {
        return std::nullopt;
    }
    return cut;
}

// Step 3: "-----Original Message-----" style separators, or a From:/De: line followed by at least
// two more header lines (Outlook's forward and reply block).
std::optional<std::size_t> forwarded_header(const std::vector<Line>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string lower = joined_lower(lines[i]);
        bool cut =
            any_prefix(lower, {"-----original message-----", "-----mensagem original-----",
                               "----- forwarded message -----", "---------- forwarded message ---------"});
        if (!cut && any_prefix(lower, {"from:", "de:"})) {
            int headers = 0;
            // Looks at no more than five lines after the first header, empty ones included.
            // "From:", "Sent:" and "To:" in a row give 2 headers and a cut, while a lone "From:"
            // in running text does not.
            for (std::size_t k = i + 1; k < lines.size() && k <= i + 5; ++k) {
                if (any_prefix(joined_lower(lines[k]), {"sent:", "enviado:", "enviada em:", "date:", "data:",
                                                        "to:", "para:", "subject:", "assunto:"})) {
                    ++headers;
                }
            }
            cut = headers >= 2;
        }
        if (cut) {
            // The first block found settles the matter: with nothing written above it, the search
            // ends and the forwarded text stays in the body.
            if (!has_content_before(lines, i)) {
                return std::nullopt;
            }
            return i;
        }
    }
    return std::nullopt;
}

// Compared as prefixes of joined_lower's result, so entries must be in lower case; words after
// them, such as a model number, do not matter.
constexpr std::array<std::string_view, 14> mobile_signatures{
    "enviado do meu iphone",     "sent from my iphone",           "enviado do meu ipad",
    "sent from my ipad",         "enviado do meu android",        "sent from my android",
    "enviado do meu smartphone", "sent from my galaxy",           "get outlook for",
    "obter o outlook para",      "enviado do email para windows", "sent from mail for windows",
    "enviado do yahoo mail",     "sent from yahoo mail"};

std::optional<std::size_t> signature_start(const std::vector<Line>& lines) {
    for (std::size_t i = lines.size(); i > 0; --i) {
        std::string text = line_text(lines[i - 1]);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
            text.pop_back();
        }
        if (std::string_view(trim_blank_end(text)) == "--") {
            // Counts the "--" line and everything below it, so at most 11 lines may follow. With
            // 20 lines, a "--" at index 8 gives 12 and is taken, one at index 7 gives 13 and is
            // not. The lowest "--" decides; those above it are not tried.
            if (lines.size() - (i - 1) < 13) {
                return i - 1;
            }
            break;
        }
    }
    // Only the last line that is not empty is compared, so the same words higher up stay in the
    // body.
    for (std::size_t i = lines.size(); i > 0; --i) {
        if (lines[i - 1].empty()) {
            continue;
        }
        const std::string lower = joined_lower(lines[i - 1]);
        for (auto signature : mobile_signatures) {
            if (lower.starts_with(signature)) {
                return i - 1;
            }
        }
        break;
    }
    return std::nullopt;
}

// Step 5: one segment per run; bare web addresses in plain runs become links.
void append_linked(Line& body, const Segment& segment) {
    if (segment.href) {
        push_segment(body, segment);
        return;
    }
    const std::string_view text = segment.text;
    // One lower-case copy for the whole run; positions are the same in both.
    const std::string lower = text::ascii_lower(text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // npos is the largest value, so min gives the nearer match, or npos when neither scheme is
        // found.
        const std::size_t start = std::min(lower.find("https://", pos), lower.find("http://", pos));
        if (start == std::string::npos) {
            push_segment(body, {std::string(text.substr(pos)), std::nullopt});
            return;
        }
        std::size_t end = start;
        while (end < text.size()) {
            std::size_t next = end;
            const char32_t c = text::next_char(text, next);
            const std::size_t length = next - end;
            if (text::is_white_space(c) || c == U'<' || c == U'"') {
                break;
            }
            end += length;
        }
        // Punctuation after an address belongs to the sentence: one followed by ")." loses both
        // characters. The scheme's final "/" is not in the set, so end stays beyond start and the
        // outer loop moves on.
        while (end > start && std::string_view(",.!'):;>?]").find(text[end - 1]) != std::string_view::npos) {
            --end;
        }
        std::size_t plain_end = start;
        std::size_t resume = end;
        // An address in angle brackets loses both of them. The scan above does not stop at ">",
        // but the trimming takes it off again, so text[end] is the closing bracket here.
        if (start > pos && text[start - 1] == '<' && end < text.size() && text[end] == '>') {
            plain_end = start - 1;
            resume = end + 1;
        }
        push_segment(body, {std::string(text.substr(pos, plain_end - pos)), std::nullopt});
        const std::string address(text.substr(start, end - start));
        // An address that safe_link refuses is still added, as plain text.
        push_segment(body, {address, safe_link(address)});
        pos = resume;
    }
}

} // namespace

Readable split_reply(std::vector<Line> lines) {
    Readable result;
    for (auto& line : lines) {
        clean_ends(line);
        // A separator row becomes an empty line, so it counts as no content and shows in the body
        // as a paragraph break at most.
        if (is_separator(line)) {
            line.clear();
        }
    }

    // At most one of the two cuts is made; the header search runs only when no trailing quote was
    // cut.
    if (auto cut = trailing_quote(lines)) {
        result.quoted = line_texts(lines, *cut);
    } else if (auto forward = forwarded_header(lines)) {
        result.quoted = line_texts(lines, *forward);
    }

    // Runs after the quote is gone, since a signature often stands just above it and only then is
    // near the end.
    if (auto start = signature_start(lines); start && has_content_before(lines, *start)) {
        std::string text = line_texts(lines, *start);
        // The "--" line itself is not kept. If nothing follows it, the lines are still removed but
        // no signature is set.
        if (text.starts_with("--")) {
            text = std::string(text::trim(std::string_view(text).substr(2)));
        }
        if (!text.empty()) {
            result.signature = std::move(text);
        }
    }

    // The whole body is built as one Line, so push_segment also merges across line breaks: two
    // plain lines become the single segment "a\nb".
    Line body;
    std::size_t empties = 0;
    bool any = false;
    for (const auto& line : lines) {
        if (line.empty()) {
            ++empties;
            continue;
        }
        // A break is written only before a later line with content, so empty lines at the start
        // and end vanish. However many stand between, "a" and "b" are joined as "a\n\nb".
        if (any) {
            push_segment(body, {empties > 0 ? "\n\n" : "\n", std::nullopt});
        }
        any = true;
        empties = 0;
        for (const auto& segment : line) {
            append_linked(body, segment);
        }
    }
    result.segments = std::move(body);
    return result;
}

} // namespace corvella::content::readable::trim
