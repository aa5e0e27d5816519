#include "content/rich/styles.h"

#include "base/text/unicode.h"
#include "content/rich/tags.h"

#include <array>

namespace corvella::content::rich::styles {

using text::ascii_lower;

std::string collect_styles(std::string_view html) {
    std::string sheet;
    const auto found = tags::find(html, "style");
    const std::string lower = ascii_lower(html);
    for (const auto& tag : found) {
        const std::size_t close = lower.find("</style", tag.end);
        if (close == std::string::npos) {
            break;
        }
        sheet.append(html.substr(tag.end, close - tag.end));
        sheet.push_back('\n');
        if (sheet.size() - 1 > 65535) {
            break;
        }
    }
    return sheet;
}

namespace {

// Case-insensitive search for a lower-case needle, without copying the haystack.
std::size_t find_lower(std::string_view haystack, std::string_view needle, std::size_t from) {
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size()) {
            char c = haystack[i + k];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            if (c != needle[k]) {
                break;
            }
            ++k;
        }
        if (k == needle.size()) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::size_t rfind_lower(std::string_view haystack, std::string_view needle, std::size_t before) {
    for (std::size_t i = std::min(before, haystack.size()); i-- > 0;) {
        if (find_lower(haystack.substr(i, needle.size()), needle, 0) == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Whether `text` ends with the lower-case `pattern`, ASCII case ignored.
bool ends_with_lower(std::string_view text, std::string_view pattern) {
    return text.size() >= pattern.size() &&
           find_lower(text.substr(text.size() - pattern.size()), pattern, 0) == 0;
}

} // namespace

std::string remove_dark_blocks(std::string sheet) {
    constexpr std::string_view marker = "prefers-color-scheme";
    std::size_t from = 0;
    while (true) {
        // Nothing before `from` holds the marker: it is where the previous block began, less the
        // length of the marker in case the removal joined one across the gap.
        const std::size_t query = find_lower(sheet, marker, from);
        if (query == std::string::npos) {
            return sheet;
        }
        const std::size_t brace = sheet.find('{', query);
        const std::string_view media = std::string_view(sheet).substr(
            query, brace == std::string::npos ? std::string::npos : brace - query);
        if (find_lower(media, "dark", 0) == std::string_view::npos) {
            return sheet;
        }
        const std::size_t start = rfind_lower(sheet, "@media", query);
        if (start == std::string::npos || brace == std::string::npos) {
            return sheet;
        }
        std::size_t end = sheet.size();
        int depth = 0;
        for (std::size_t i = brace; i < sheet.size(); ++i) {
            if (sheet[i] == '{') {
                ++depth;
            } else if (sheet[i] == '}' && --depth == 0) {
                end = i + 1;
                break;
            }
        }
        sheet.erase(start, end - start);
        from = start > marker.size() ? start - marker.size() : 0;
    }
}

std::string sanitize_css(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '<' && c != '\\') {
            out.push_back(c);
        }
    }
    static constexpr std::array<std::string_view, 6> patterns{
        "expression(", "javascript:", "behavior:", "-moz-binding", "@import", "@charset"};
    // Removing a match joins its neighbours, and they can form a match of the same pattern
    // ("javajavascript:script:") or of another one ("@imp@charsetort"). So every pattern is tried
    // at every step of one pass that works like a stack: each character is pushed, and a pattern
    // that the top of the stack now ends with is popped at once. What stays below the top never
    // changes again and was checked when it was the top, so the result holds no pattern at all,
    // and the pass is linear in the text.
    std::string reduced;
    reduced.reserve(out.size());
    for (char c : out) {
        reduced.push_back(c);
        for (auto pattern : patterns) {
            if (ends_with_lower(reduced, pattern)) {
                reduced.resize(reduced.size() - pattern.size());
                break;
            }
        }
    }
    return reduced;
}

} // namespace corvella::content::rich::styles
