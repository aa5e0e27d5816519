#include "content/rich/styles.h"

#include "base/text/unicode.h"
#include "content/rich/document.h"

#include <algorithm>
#include <array>
#include <unordered_map>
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

// Read as the view reads an address: without the tabs and line breaks that URL parsing drops, so
// "/\t/host" is "//host", and with or without the slashes after the web scheme.
bool is_web_address(std::string_view address) {
    std::string probe;
    for (char c : address) {
        if (probe.size() == 6) {
            break;
        }
        if (c != '\t' && c != '\n' && c != '\r') {
            probe.push_back(c);
        }
    }
    return probe.starts_with("//") || starts_with_lower(probe, 0, "http:") ||
           starts_with_lower(probe, 0, "https:");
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
    std::string_view keyframes; // the animation this block, or an enclosing one, defines
};

// Where the declaration that begins at `start` ends: its ";" or the brace that closes or opens a
// block, outside strings and parentheses (a ";" inside url(...) or another call is a value's).
std::size_t declaration_end(std::string_view css, std::size_t start) {
    int depth = 0;
    for (std::size_t i = start; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '"' || c == '\'') {
            i = string_end(css, i);
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if ((c == ';' && depth == 0) || c == '{' || c == '}') {
            return i;
        }
    }
    return css.size();
}

// The property a declaration sets, as written (custom property names keep their case).
std::string_view declared_name(std::string_view declaration) {
    const std::size_t colon = declaration.find(':');
    return colon == std::string_view::npos ? std::string_view() : text::trim(declaration.substr(0, colon));
}

std::string_view declared_value(std::string_view declaration) {
    const std::size_t colon = declaration.find(':');
    return colon == std::string_view::npos ? std::string_view() : declaration.substr(colon + 1);
}

bool is_custom(std::string_view name) {
    return name.size() > 2 && name.starts_with("--");
}

// The custom properties a value reads through var(), in any case of "var" and with white space
// before the name.
std::vector<std::string_view> used_properties(std::string_view value) {
    std::vector<std::string_view> names;
    for (std::size_t at = find_lower(value, "var(", 0); at != std::string_view::npos;
         at = find_lower(value, "var(", at + 4)) {
        if (at > 0 && is_name_char(value[at - 1])) {
            continue;
        }
        std::size_t start = at + 4;
        while (start < value.size() && is_ignorable(value[start])) {
            ++start;
        }
        std::size_t end = start;
        while (end < value.size() && is_name_char(value[end])) {
            ++end;
        }
        if (is_custom(value.substr(start, end - start))) {
            names.push_back(value.substr(start, end - start));
        }
    }
    return names;
}

// The name an @keyframes prelude gives its animation (vendor prefixes too), or "".
std::string_view keyframes_name(std::string_view prelude) {
    if (!prelude.starts_with('@')) {
        return {};
    }
    std::size_t end = 1;
    while (end < prelude.size() && is_name_char(prelude[end])) {
        ++end;
    }
    const std::string rule = ascii_lower(prelude.substr(1, end - 1));
    if (rule != "keyframes" && !(rule.starts_with('-') && rule.ends_with("-keyframes"))) {
        return {};
    }
    std::string_view name = text::trim(prelude.substr(end));
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front()) {
        name = name.substr(1, name.size() - 2);
    }
    return name;
}

// The words of a value, split at white space and commas: animation names among them.
std::vector<std::string_view> value_words(std::string_view value) {
    std::vector<std::string_view> found;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        const bool split = i == value.size() || is_ignorable(value[i]) || value[i] == ',' ||
                           value[i] == '"' || value[i] == '\'';
        if (split) {
            if (start != std::string_view::npos) {
                found.push_back(value.substr(start, i - start));
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = i;
        }
    }
    return found;
}

struct Token {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view address;
    bool url = false;
    std::ptrdiff_t block = -1;
    std::size_t declaration = 0; // where the declaration it stands in begins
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

namespace {

// One pass over the text: the blocks with what their selectors (and those around them) test, and
// the declarations and the remote references in them. Strings are skipped as the browser skips
// them, so a brace or a bracket inside one changes no rule.
struct Reading {
    std::vector<Block> blocks;
    std::vector<Token> tokens;
};

template <class Declaration> Reading read_style(std::string_view css, Declaration&& declaration) {
    Reading reading;
    std::vector<Block>& blocks = reading.blocks;
    std::vector<std::size_t> open;
    std::size_t prelude = 0; // where the text that would become the next rule's selector begins
    int brackets = 0;        // inside an attribute selector, strings are values to match, not loads
    std::size_t next_declaration = 0; // where the next declaration may begin
    const auto current = [&] {
        return open.empty() ? std::ptrdiff_t{-1} : std::ptrdiff_t(open.back());
    };
    const auto declaration_at = [&](std::size_t start) {
        if (start < next_declaration) {
            return;
        }
        const std::size_t end = declaration_end(css, start);
        next_declaration = end + 1;
        if (end < css.size() && css[end] == '{') {
            return; // a selector or an at-rule's prelude
        }
        const std::string_view text = css.substr(start, end - start);
        if (text.find(':') != std::string_view::npos) {
            declaration(text, open.empty() ? nullptr : &blocks[open.back()]);
        }
    };
    for (std::size_t i = 0; i < css.size();) {
        const char c = css[i];
        if (!is_ignorable(c) && c != ';' && c != '{' && c != '}') {
            declaration_at(prelude);
        }
        if (c == '"' || c == '\'') {
            const std::size_t end = string_end(css, i);
            const std::size_t after = end < css.size() ? end + 1 : end;
            const std::string_view address = text::trim(css.substr(i + 1, end - i - 1));
            if (brackets == 0 && is_web_address(address)) {
                reading.tokens.push_back({i, after, address, false, current(), prelude});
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
            reading.tokens.push_back({i, end, text::trim(address), true, current(), prelude});
            i = end;
            continue;
        }
        if (c == '{') {
            const Block* outer = open.empty() ? nullptr : &blocks[open.back()];
            const std::string_view selector = text::trim(css.substr(prelude, i - prelude));
            const bool tests_attribute = selector.find('[') != std::string_view::npos;
            // An at-rule's prelude is no selector: "@media (hover: hover)" asks what the device can do.
            const bool interaction = !selector.starts_with('@') && names_interaction(selector);
            const std::string_view animation = keyframes_name(selector);
            blocks.push_back({i, css.size(), (outer != nullptr && outer->attribute_rule) || tests_attribute,
                              (outer != nullptr && outer->interaction_rule) || interaction,
                              !animation.empty() || outer == nullptr ? animation : outer->keyframes});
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
    return reading;
}

bool beacon_block(const Block* block) {
    return block != nullptr && (block->attribute_rule || block->interaction_rule);
}

} // namespace

Arming read_arming(std::string_view sheet, const std::vector<std::string_view>& declarations) {
    Arming arming;
    // Custom property by custom property: those its values read, and the words of its values.
    std::unordered_map<std::string_view, std::vector<std::string_view>> reads;
    std::unordered_map<std::string_view, std::vector<std::string_view>> read_by;
    std::unordered_map<std::string_view, std::vector<std::string_view>> values;
    std::vector<std::string_view> armed; // to follow
    std::vector<std::string_view> toggled;
    const auto note = [&](std::string_view declaration, bool beacon) {
        const std::string_view name = declared_name(declaration);
        const std::string_view value = declared_value(declaration);
        const std::vector<std::string_view> used = used_properties(value);
        if (is_custom(name)) {
            auto& out = reads[name];
            out.insert(out.end(), used.begin(), used.end());
            for (std::string_view read : used) {
                read_by[read].push_back(name);
            }
            values[name].push_back(value);
        }
        if (!beacon) {
            return;
        }
        armed.insert(armed.end(), used.begin(), used.end());
        if (is_custom(name)) {
            toggled.push_back(name);
        }
        const std::string property = ascii_lower(name);
        if (property == "animation" || property == "animation-name" || property == "-webkit-animation" ||
            property == "-webkit-animation-name") {
            for (std::string_view word : value_words(value)) {
                arming.keyframes.emplace(word);
            }
        } else if (property.starts_with("animation-") || property.starts_with("-webkit-animation-")) {
            arming.every_keyframes = true; // a paused or delayed animation that the reader sets going
        }
    };
    read_style(sheet, [&](std::string_view declaration, const Block* block) {
        note(declaration, beacon_block(block));
    });
    for (std::string_view list : declarations) {
        read_style(list, [&](std::string_view declaration, const Block* block) {
            if (block == nullptr) {
                note(declaration, false);
            }
        });
    }
    // Each property is followed once, so a chain of any length costs no more than the text it is in.
    while (!armed.empty()) {
        const std::string_view name = armed.back();
        armed.pop_back();
        if (!arming.properties.emplace(name).second) {
            continue;
        }
        if (const auto it = reads.find(name); it != reads.end()) {
            armed.insert(armed.end(), it->second.begin(), it->second.end());
        }
        if (const auto it = values.find(name); it != values.end()) {
            for (std::string_view value : it->second) {
                for (std::string_view word : value_words(value)) {
                    arming.keyframes.emplace(word); // an animation named through the property
                }
            }
        }
    }
    while (!toggled.empty()) {
        const std::string_view name = toggled.back();
        toggled.pop_back();
        if (!arming.toggles.emplace(name).second) {
            continue;
        }
        if (const auto it = read_by.find(name); it != read_by.end()) {
            toggled.insert(toggled.end(), it->second.begin(), it->second.end());
        }
    }
    return arming;
}

std::string cut_references(std::string_view css, const Arming& arming,
                           const std::function<bool(const Reference&)>& cut) {
    const Reading reading = read_style(css, [](std::string_view, const Block*) {});
    std::string out;
    out.reserve(css.size());
    std::size_t copied = 0;
    for (const Token& token : reading.tokens) {
        Reference reference;
        reference.address = token.address;
        reference.declarations = css;
        std::string_view keyframes;
        if (token.block >= 0) {
            const Block& block = reading.blocks[static_cast<std::size_t>(token.block)];
            reference.declarations = css.substr(block.open + 1, block.close - block.open - 1);
            reference.attribute_rule = block.attribute_rule;
            reference.interaction_rule = block.interaction_rule;
            keyframes = block.keyframes;
            reference.block = block.open;
        }
        const std::string_view declaration =
            css.substr(token.declaration, declaration_end(css, token.declaration) - token.declaration);
        const std::string_view name = declared_name(declaration);
        reference.property = name;
        reference.armed = (is_custom(name) && arming.properties.contains(std::string(name))) ||
                          (!keyframes.empty() &&
                           (arming.every_keyframes || arming.keyframes.contains(std::string(keyframes))));
        for (std::string_view used : used_properties(declared_value(declaration))) {
            reference.armed = reference.armed || arming.toggles.contains(std::string(used));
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
