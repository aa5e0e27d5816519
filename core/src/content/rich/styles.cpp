#include "content/rich/styles.h"

#include "base/text/unicode.h"
#include "content/rich/document.h"

#include <array>
#include <vector>

namespace corvella::content::rich::styles {

using text::ascii_lower;

std::string collect_styles(const document::Document& parsed) {
    std::string sheet;
    document::for_each_element(parsed.root(), [&](const GumboNode& node) {
        if (node.v.element.tag != GUMBO_TAG_STYLE || sheet.size() > 65536) {
            return;
        }
        const GumboVector& children = node.v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
                child->type == GUMBO_NODE_CDATA) {
                sheet.append(child->v.text.text);
            }
        }
        sheet.push_back('\n');
    });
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

namespace {

// Bytes a pattern may be split by and still mean the same to a browser: CSS white space, and the
// tab, line breaks and control characters that URL parsing drops or trims.
bool is_ignorable(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::array<std::string_view, 7> patterns{
    "expression(", "javascript:", "vbscript:", "behavior:", "-moz-binding", "@import", "@charset"};

} // namespace

std::string sanitize_css(std::string_view text) {
    // One pass that works like a stack: each kept character is pushed, and a pattern that the top
    // of the stack now ends with is popped at once. Removing a match joins its neighbours, and they
    // can form a match of the same pattern ("javajavascript:script:") or of another one
    // ("@imp@charsetort"); what stays below the top never changes again and was checked when it was
    // the top, so the result holds no pattern at all, and the pass is linear in the text.
    //
    // A browser reads "expr/**/ession(", "behavior :" and "java<TAB>script:" as the words they
    // spell, so the patterns are matched the same way: comments are removed (each leaves a space,
    // so it never joins its neighbours into a new comment opener), "<" and backslashes (which start
    // every CSS escape) are dropped, and white space between the characters of a pattern is not
    // counted; a match goes with the white space inside it.
    std::string reduced;
    reduced.reserve(text.size());
    std::vector<std::size_t> counted; // where in `reduced` each character that counts for a match is
    bool in_comment = false;
    char previous = 0; // the previous byte read inside a comment
    for (char c : text) {
        if (c == '<' || c == '\\') {
            continue;
        }
        if (in_comment) {
            if (previous == '*' && c == '/') {
                in_comment = false;
                reduced.push_back(' ');
            }
            previous = c;
            continue;
        }
        if (c == '*' && !reduced.empty() && reduced.back() == '/') {
            reduced.pop_back();
            counted.pop_back();
            in_comment = true;
            previous = 0; // "/*/" does not close the comment it opens
            continue;
        }
        reduced.push_back(c);
        if (is_ignorable(c)) {
            continue;
        }
        counted.push_back(reduced.size() - 1);
        for (auto pattern : patterns) {
            if (counted.size() < pattern.size()) {
                continue;
            }
            const std::size_t first = counted.size() - pattern.size();
            bool match = true;
            for (std::size_t k = 0; k < pattern.size() && match; ++k) {
                match = lower(reduced[counted[first + k]]) == pattern[k];
            }
            if (match) {
                reduced.resize(counted[first]);
                counted.resize(first);
                break;
            }
        }
    }
    return reduced;
}

} // namespace corvella::content::rich::styles
