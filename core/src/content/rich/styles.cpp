#include "content/rich/styles.h"

#include "base/text/unicode.h"
#include "content/rich/document.h"

#include <algorithm>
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

namespace corvella::content::rich::styles {
namespace {

bool starts_with_lower(std::string_view text, std::size_t at, std::string_view needle) {
    return find_lower(text.substr(at, needle.size()), needle, 0) == 0;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_web_address(std::string_view address) {
    return starts_with_lower(address, 0, "http://") || starts_with_lower(address, 0, "https://") ||
           address.starts_with("//");
}

// A string from its opening quote; CSS ends an unclosed string at the line's end.
std::size_t string_end(std::string_view css, std::size_t open) {
    std::size_t end = open + 1;
    while (end < css.size() && css[end] != css[open] && css[end] != '\n') {
        ++end;
    }
    return end;
}

struct Block {
    std::size_t open = 0;
    std::size_t close = 0;
    bool attribute_rule = false;
    bool interaction_rule = false;
};

struct Token {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view address;
    bool url = false;
    std::ptrdiff_t block = -1;
};

} // namespace

bool names_interaction(std::string_view selector) {
    static constexpr std::array<std::string_view, 8> names{
        "hover", "active", "focus", "focus-within", "focus-visible", "target", "target-within", "visited"};
    for (std::size_t colon = selector.find(':'); colon != std::string_view::npos;
         colon = selector.find(':', colon + 1)) {
        // White space after the colon makes the selector invalid, and a browser then drops the
        // rule; it is read as the name all the same, so no spelling of the rule is let through.
        std::size_t start = colon + 1;
        while (start < selector.size() && is_ignorable(selector[start])) {
            ++start;
        }
        std::size_t end = start;
        while (end < selector.size() && is_name_char(selector[end])) {
            ++end;
        }
        const std::string name = ascii_lower(selector.substr(start, end - start));
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            return true;
        }
    }
    return false;
}

std::string cut_references(std::string_view css, const std::function<bool(const Reference&)>& cut) {
    std::vector<Block> blocks;
    std::vector<std::size_t> open;
    std::vector<Token> tokens;
    std::size_t prelude = 0; // where the text that would become the next rule's selector begins
    int brackets = 0;        // inside an attribute selector, strings are values to match, not loads
    const auto current = [&] {
        return open.empty() ? std::ptrdiff_t{-1} : std::ptrdiff_t(open.back());
    };
    for (std::size_t i = 0; i < css.size();) {
        const char c = css[i];
        if (c == '"' || c == '\'') {
            const std::size_t end = string_end(css, i);
            const std::size_t after = end < css.size() ? end + 1 : end;
            const std::string_view address = text::trim(css.substr(i + 1, end - i - 1));
            if (brackets == 0 && is_web_address(address)) {
                tokens.push_back({i, after, address, false, current()});
            }
            i = after;
            continue;
        }
        if ((c == 'u' || c == 'U') && starts_with_lower(css, i, "url(") &&
            (i == 0 || !is_name_char(css[i - 1]))) {
            std::size_t at = i + 4;
            while (at < css.size() && is_ignorable(css[at])) {
                ++at;
            }
            std::string_view address;
            if (at < css.size() && (css[at] == '"' || css[at] == '\'')) {
                const std::size_t end = string_end(css, at);
                address = css.substr(at + 1, end - at - 1);
                at = end;
            } else {
                const std::size_t close = std::min(css.find(')', at), css.size());
                address = css.substr(at, close - at);
                at = close;
            }
            const std::size_t close = css.find(')', at);
            const std::size_t end = close == std::string_view::npos ? css.size() : close + 1;
            tokens.push_back({i, end, text::trim(address), true, current()});
            i = end;
            continue;
        }
        if (c == '{') {
            const Block* outer = open.empty() ? nullptr : &blocks[open.back()];
            const std::string_view selector = text::trim(css.substr(prelude, i - prelude));
            const bool tests_attribute = selector.find('[') != std::string_view::npos;
            // An at-rule's prelude is no selector: "@media (hover: hover)" asks what the device can do.
            const bool interaction = !selector.starts_with('@') && names_interaction(selector);
            blocks.push_back({i, css.size(), (outer != nullptr && outer->attribute_rule) || tests_attribute,
                              (outer != nullptr && outer->interaction_rule) || interaction});
            open.push_back(blocks.size() - 1);
        } else if (c == '}' && !open.empty()) {
            blocks[open.back()].close = i;
            open.pop_back();
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']' && brackets > 0) {
            --brackets;
        }
        if (c == '{' || c == '}' || c == ';') {
            prelude = i + 1;
            brackets = 0;
        }
        ++i;
    }
    std::string out;
    out.reserve(css.size());
    std::size_t copied = 0;
    for (const Token& token : tokens) {
        Reference reference{token.address, css, false};
        if (token.block >= 0) {
            const Block& block = blocks[static_cast<std::size_t>(token.block)];
            reference.declarations = css.substr(block.open + 1, block.close - block.open - 1);
            reference.attribute_rule = block.attribute_rule;
            reference.interaction_rule = block.interaction_rule;
        }
        if (!cut(reference)) {
            continue;
        }
        out.append(css.substr(copied, token.begin - copied));
        out.append(token.url ? "none" : "\"\"");
        copied = token.end;
    }
    out.append(css.substr(copied));
    return out;
}

} // namespace corvella::content::rich::styles
