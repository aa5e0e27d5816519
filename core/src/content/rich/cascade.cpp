#include "content/rich/cascade.h"

#include "base/text/unicode.h"
#include "content/rich/document.h"
#include "content/rich/sanitize.h"
#include "content/rich/styles.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvella::content::rich::cascade {

std::optional<float> read_size(std::string_view text) {
    std::string_view value = text::trim(text);
    while (value.ends_with("px")) {
        value.remove_suffix(2);
    }
    value = text::trim(value);
    if (value.starts_with('+')) {
        value.remove_prefix(1);
        if (value.starts_with('-') || value.starts_with('+')) {
            return std::nullopt;
        }
    }
    if (value.empty()) {
        return std::nullopt;
    }
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E' && c != '-' &&
            c != '+') {
            return std::nullopt; // no "inf", "nan" or hexadecimal
        }
    }
    float number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return number;
}

std::optional<float> read_length(std::string_view value) {
    if (value.ends_with("pt")) {
        const auto points = read_size(value.substr(0, value.size() - 2));
        return points ? std::optional<float>(*points * 4.0f / 3.0f) : std::nullopt;
    }
    return read_size(value);
}

namespace {

using text::ascii_lower;

// The properties that decide whether an image shows; shorthands are spread over them when read.
enum Property : std::uint8_t {
    width,
    height,
    min_width,
    min_height,
    max_width,
    max_height,
    display,
    visibility,
    opacity,
    overflow_x,
    overflow_y,
    transform,
    scale,
    clip_path,
    position,
    left,
    top,
    right,
    margin_left,
    margin_top,
    text_indent,
    padding_top,
    padding_right,
    padding_bottom,
    padding_left,
    background_image, // of `background` too: what loads like an image
    font_size,
    filter,
    zoom,
    clip,
    property_count,
    custom_property // a "--name", kept apart from the others: `Declaration::name` says which
};

constexpr std::array<std::pair<std::string_view, Property>, 33> longhands{{
    {"width", width},
    {"height", height},
    {"min-width", min_width},
    {"min-height", min_height},
    {"max-width", max_width},
    {"max-height", max_height},
    {"display", display},
    {"visibility", visibility},
    {"opacity", opacity},
    {"overflow-x", overflow_x},
    {"overflow-y", overflow_y},
    {"transform", transform},
    {"-webkit-transform", transform},
    {"scale", scale},
    {"clip-path", clip_path},
    {"-webkit-clip-path", clip_path},
    {"position", position},
    {"left", left},
    {"top", top},
    {"right", right},
    {"margin-left", margin_left},
    {"margin-top", margin_top},
    {"text-indent", text_indent},
    {"padding-top", padding_top},
    {"padding-right", padding_right},
    {"padding-bottom", padding_bottom},
    {"padding-left", padding_left},
    {"background-image", background_image},
    {"font-size", font_size},
    {"filter", filter},
    {"-webkit-filter", filter},
    {"zoom", zoom},
    {"clip", clip},
}};

struct Declaration {
    Property property;
    std::string value; // lower case, trimmed, without "!important"
    bool important;
    // Where the block it stands in opens in the sheet (its "{"); npos for a style attribute's.
    std::size_t block = std::string_view::npos;
    std::string name = {}; // of a custom property, lower case
};

bool is_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Whether a lower-case value holds an address that may reach another host.
bool remote(std::string_view value) {
    return value.find("//") != std::string_view::npos || value.find("http:") != std::string_view::npos ||
           value.find("https:") != std::string_view::npos;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Where the string opened at `open` ends (its closing quote, or the end of the line or text).
std::size_t string_end(std::string_view text, std::size_t open) {
    std::size_t end = open + 1;
    while (end < text.size() && text[end] != text[open] && text[end] != '\n') {
        ++end;
    }
    return end;
}

// `text` cut at every `separator` outside strings, brackets and parentheses.
std::vector<std::string_view> split_top(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = string_end(text, i);
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (c == separator && depth == 0) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// The white-space separated words of a value, a function call with its arguments counting as one.
std::vector<std::string_view> words(std::string_view value) {
    std::vector<std::string_view> found;
    int depth = 0;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        const char c = i < value.size() ? value[i] : ' ';
        if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        }
        if (is_space(c) && depth == 0) {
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

// Which of the one to four values of a box shorthand (top, right, bottom, left) gives side `side`.
std::size_t side_of(std::size_t values, std::size_t side) {
    switch (side) {
    case 0:
        return 0;
    case 1:
        return values > 1 ? 1 : 0;
    case 2:
        return values > 2 ? 2 : 0;
    default:
        return values > 3 ? 3 : side_of(values, 1);
    }
}

// The declarations of a block (or a style attribute) that bear on whether an image shows.
std::vector<Declaration> read_declarations(std::string_view block) {
    std::vector<Declaration> found;
    for (std::string_view piece : split_top(block, ';')) {
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos || piece.find('{') != std::string_view::npos) {
            continue;
        }
        const std::string name = ascii_lower(text::trim(piece.substr(0, colon)));
        std::string value = ascii_lower(text::trim(piece.substr(colon + 1)));
        bool important = false;
        if (value.ends_with("important")) {
            std::string_view rest = std::string_view(value).substr(0, value.size() - 9);
            rest = text::trim(rest);
            if (rest.ends_with('!')) {
                important = true;
                value = std::string(text::trim(rest.substr(0, rest.size() - 1)));
            }
        }
        const auto spread = [&](std::initializer_list<std::pair<Property, std::size_t>> targets) {
            const auto parts = words(value);
            if (parts.empty() || parts.size() > 4) {
                return;
            }
            for (const auto& [property, side] : targets) {
                found.push_back({property, std::string(parts[side_of(parts.size(), side)]), important});
            }
        };
        if (name.size() > 2 && name.starts_with("--")) {
            found.push_back({custom_property, std::move(value), important, std::string_view::npos, name});
        } else if (name == "overflow") {
            const auto parts = words(value);
            if (!parts.empty()) {
                found.push_back({overflow_x, std::string(parts[0]), important});
                found.push_back({overflow_y, std::string(parts.size() > 1 ? parts[1] : parts[0]), important});
            }
        } else if (name == "margin") {
            spread({{margin_top, 0}, {margin_left, 3}});
        } else if (name == "inset") {
            spread({{top, 0}, {right, 1}, {left, 3}});
        } else if (name == "padding") {
            spread({{padding_top, 0}, {padding_right, 1}, {padding_bottom, 2}, {padding_left, 3}});
        } else if (name == "background") {
            // The shorthand sets the image too: "none" unless it names one.
            const bool image =
                value.find("url(") != std::string::npos || value.find("image-set(") != std::string::npos;
            found.push_back({background_image, image ? std::move(value) : std::string("none"), important});
        } else {
            for (const auto& [longhand, property] : longhands) {
                if (name == longhand) {
                    found.push_back({property, std::move(value), important});
                    break;
                }
            }
        }
    }
    return found;
}

struct AttributeTest {
    std::string name;
    char match = 0; // 0 for presence, else '=', '~', '|', '^', '$' or '*'
    std::string value;
    bool fold = false; // the "i" flag
};

struct Compound {
    std::string tag;                // lower case; "" for any
    GumboTag type = GUMBO_TAG_LAST; // the tag's number; GUMBO_TAG_LAST for any
    bool root = false;              // ":root": the document's html element
    std::vector<std::string> classes;
    std::vector<AttributeTest> attributes;
};

// A 256-bit filter of names (tags and classes): a name's two bits set mean it may be among them.
struct Names {
    std::array<std::uint64_t, 4> bits{};

    void add(std::string_view name) {
        const std::size_t hash = std::hash<std::string_view>{}(name);
        for (const std::size_t bit : {hash & 255, (hash >> 8) & 255}) {
            bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
    }
    void add(const Names& other) {
        for (std::size_t i = 0; i < bits.size(); ++i) {
            bits[i] |= other.bits[i];
        }
    }
    bool holds(const Names& wanted) const {
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if ((bits[i] & wanted.bits[i]) != wanted.bits[i]) {
                return false;
            }
        }
        return true;
    }
};

struct Selector {
    std::vector<Compound> compounds; // left to right
    std::vector<char> combinators;   // between compounds[i] and compounds[i + 1]: ' ', '>', '+', '~'
    std::uint32_t specificity = 0;   // classes and attributes, then types
    std::uint32_t block = 0;         // its declarations
    std::uint32_t order = 0;         // of its rule in the sheet, from 1
    // The names that its other compounds need among an element's ancestors, when all of them are
    // ancestors (no sibling combinator): a quick way to pass over rules that cannot match.
    Names ancestors;
};

std::string_view read_name(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && is_name_char(text[at])) {
        ++at;
    }
    return text.substr(start, at - start);
}

bool read_attribute(std::string_view text, std::size_t& at, AttributeTest& test) {
    ++at; // "["
    const auto skip = [&] {
        while (at < text.size() && is_space(text[at])) {
            ++at;
        }
    };
    skip();
    test.name = ascii_lower(read_name(text, at));
    skip();
    if (test.name.empty() || at >= text.size()) {
        return false;
    }
    if (text[at] == ']') {
        ++at;
        return true;
    }
    if (text[at] == '=') {
        test.match = '=';
        ++at;
    } else if (std::string_view("~|^$*").find(text[at]) != std::string_view::npos && at + 1 < text.size() &&
               text[at + 1] == '=') {
        test.match = text[at];
        at += 2;
    } else {
        return false;
    }
    skip();
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const std::size_t end = string_end(text, at);
        test.value = std::string(text.substr(at + 1, end - at - 1));
        at = std::min(end + 1, text.size());
    } else {
        test.value = std::string(read_name(text, at));
    }
    skip();
    if (at < text.size() && (text[at] == 'i' || text[at] == 'I')) {
        test.fold = true;
        ++at;
        skip();
    } else if (at < text.size() && (text[at] == 's' || text[at] == 'S')) {
        ++at;
        skip();
    }
    if (at >= text.size() || text[at] != ']') {
        return false;
    }
    ++at;
    return true;
}

// A complex selector this reading can match; nothing for one it cannot (a pseudo-class, a
// pseudo-element, an identifier, which the sanitiser never keeps, or anything malformed).
std::optional<Selector> read_selector(std::string_view text) {
    Selector selector;
    std::uint32_t classes = 0;
    std::uint32_t types = 0;
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at])) {
        ++at;
    }
    while (true) {
        Compound compound;
        bool any = false;
        if (at < text.size() && text[at] == '*') {
            ++at;
            any = true;
        } else if (at < text.size() && is_name_char(text[at])) {
            compound.tag = ascii_lower(read_name(text, at));
            compound.type = gumbo_tag_enum(compound.tag.c_str());
            if (compound.type == GUMBO_TAG_UNKNOWN) {
                return std::nullopt; // the sanitiser keeps no element of a tag the parser does not know
            }
            any = true;
            ++types;
        }
        while (at < text.size()) {
            const char c = text[at];
            if (c == '.') {
                ++at;
                const auto name = read_name(text, at);
                if (name.empty()) {
                    return std::nullopt;
                }
                compound.classes.emplace_back(name);
            } else if (c == '[') {
                AttributeTest test;
                if (!read_attribute(text, at, test)) {
                    return std::nullopt;
                }
                compound.attributes.push_back(std::move(test));
            } else if (c == ':' && ascii_lower(text.substr(at, 5)) == ":root" &&
                       (at + 5 >= text.size() || !is_name_char(text[at + 5]))) {
                at += 5;
                compound.root = true;
            } else if (c == '#' || c == ':') {
                return std::nullopt;
            } else {
                break;
            }
            any = true;
            ++classes;
        }
        if (!any) {
            return std::nullopt;
        }
        selector.compounds.push_back(std::move(compound));
        bool space = false;
        while (at < text.size() && is_space(text[at])) {
            ++at;
            space = true;
        }
        if (at >= text.size()) {
            break;
        }
        char combinator = ' ';
        if (text[at] == '>' || text[at] == '+' || text[at] == '~') {
            combinator = text[at++];
            while (at < text.size() && is_space(text[at])) {
                ++at;
            }
        } else if (!space) {
            return std::nullopt;
        }
        selector.combinators.push_back(combinator);
    }
    // Longer selectors are not worth their matching cost; the few that reach this reading are
    // left to the browser.
    if (selector.compounds.size() > 32) {
        return std::nullopt;
    }
    selector.specificity =
        std::min<std::uint32_t>(classes, 1023) << 10 | std::min<std::uint32_t>(types, 1023);
    if (std::all_of(selector.combinators.begin(), selector.combinators.end(),
                    [](char c) { return c == ' ' || c == '>'; })) {
        for (std::size_t i = 0; i + 1 < selector.compounds.size(); ++i) {
            const Compound& compound = selector.compounds[i];
            if (!compound.tag.empty()) {
                selector.ancestors.add(compound.tag);
            }
            for (const std::string& name : compound.classes) {
                selector.ancestors.add(name);
            }
        }
    }
    return selector;
}

// A media feature that holds for every screen: a minimum size of nothing, a maximum beyond any
// screen, colour.
bool always_true(std::string_view feature) {
    if (feature == "(color)" || feature == "(min-color:0)" || feature == "(width>=0)" ||
        feature == "(width>=0px)" || feature == "(height>=0)" || feature == "(height>=0px)") {
        return true;
    }
    for (std::string_view name : {"(min-width:", "(min-height:", "(max-width:", "(max-height:",
                                  "(min-device-width:", "(max-device-width:"}) {
        if (feature.starts_with(name) && feature.ends_with(')')) {
            std::string_view value = feature.substr(name.size(), feature.size() - name.size() - 1);
            for (std::string_view unit : {"px", "em", "rem"}) {
                if (value.ends_with(unit)) {
                    value.remove_suffix(unit.size());
                    break;
                }
            }
            const auto number = read_size(value);
            if (!number) {
                return false;
            }
            return name.starts_with("(min") ? *number <= 0.0f : *number >= 100000.0f;
        }
    }
    return false;
}

// Whether a media query list holds a query that is certainly true for the view: a screen, with no
// condition but the light colour scheme and features every screen has.
bool media_applies(std::string_view prelude) {
    const std::string lower = ascii_lower(prelude.substr(std::string_view("@media").size()));
    for (std::string_view query : split_top(lower, ',')) {
        auto parts = words(query);
        std::size_t at = 0;
        if (at < parts.size() && parts[at] == "only") {
            ++at;
        }
        bool certain = true;
        bool expect_type = true;
        for (; at < parts.size() && certain; ++at) {
            std::string compact;
            for (char c : parts[at]) {
                if (!is_space(c)) {
                    compact.push_back(c);
                }
            }
            if (expect_type && (compact == "screen" || compact == "all")) {
                expect_type = false;
            } else if (compact == "and") {
                expect_type = false;
            } else if (compact == "(prefers-color-scheme:light)" || always_true(compact)) {
                expect_type = false;
            } else if (expect_type && compact == "not" && at + 1 < parts.size() &&
                       (parts[at + 1] == "print" || parts[at + 1] == "speech")) {
                ++at; // "not print": the screen
                expect_type = false;
            } else {
                certain = false;
            }
        }
        if (certain) {
            return true;
        }
    }
    return false;
}

// The index just past the block that opens at `open`, or the text's end.
std::size_t block_end(std::string_view sheet, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < sheet.size(); ++i) {
        const char c = sheet[i];
        if (c == '"' || c == '\'') {
            i = string_end(sheet, i);
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return sheet.size();
}

struct Sheet {
    std::size_t longest = 1; // the most compounds of any selector
    std::vector<std::vector<Declaration>> blocks;
    std::vector<Selector> selectors;
    std::unordered_map<std::string, std::vector<std::uint32_t>> by_class; // the last compound's first class
    std::array<std::vector<std::uint32_t>, GUMBO_TAG_LAST + 1> by_tag;    // else its type
    std::vector<std::uint32_t> universal;                                 // else
};

Sheet read_sheet(std::string_view css) {
    Sheet sheet;
    std::uint32_t order = 0;
    std::size_t prelude = 0;
    std::size_t groups = 0; // @media blocks open around the reading position
    for (std::size_t i = 0; i < css.size();) {
        const char c = css[i];
        if (c == '"' || c == '\'') {
            i = std::min(string_end(css, i) + 1, css.size());
            continue;
        }
        if (c == '}') {
            groups -= groups > 0 ? 1 : 0;
            prelude = ++i;
            continue;
        }
        if (c == ';') {
            prelude = ++i;
            continue;
        }
        if (c != '{') {
            ++i;
            continue;
        }
        const std::string_view head = text::trim(css.substr(prelude, i - prelude));
        if (head.starts_with('@')) {
            if (ascii_lower(head.substr(0, 6)) == "@media" && media_applies(head)) {
                ++groups;
                prelude = ++i;
            } else {
                prelude = i = block_end(css, i);
            }
            continue;
        }
        const std::size_t end = block_end(css, i);
        const std::size_t inner_end = end > i + 1 && css[end - 1] == '}' ? end - 1 : end;
        std::vector<Declaration> declarations = read_declarations(css.substr(i + 1, inner_end - i - 1));
        for (Declaration& declaration : declarations) {
            declaration.block = i;
        }
        ++order;
        if (!declarations.empty()) {
            const auto block = static_cast<std::uint32_t>(sheet.blocks.size());
            sheet.blocks.push_back(std::move(declarations));
            for (std::string_view text : split_top(head, ',')) {
                if (auto selector = read_selector(text)) {
                    selector->block = block;
                    selector->order = order;
                    const auto index = static_cast<std::uint32_t>(sheet.selectors.size());
                    const Compound& last = selector->compounds.back();
                    if (!last.classes.empty()) {
                        sheet.by_class[last.classes.front()].push_back(index);
                    } else if (last.type != GUMBO_TAG_LAST) {
                        sheet.by_tag[last.type].push_back(index);
                    } else {
                        sheet.universal.push_back(index);
                    }
                    sheet.longest = std::max(sheet.longest, selector->compounds.size());
                    sheet.selectors.push_back(std::move(*selector));
                }
            }
        }
        prelude = i = end;
    }
    return sheet;
}

// An element as the sanitiser writes it: the unwrapped ones give their children to the nearest
// kept ancestor, so the parents and siblings here are the ones the browser's selectors see.
struct Node {
    const GumboNode* element = nullptr; // null for the document's html and body
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    std::int32_t parent = -1;
    std::int32_t previous = -1; // the element sibling before it
    std::int32_t last_child = -1;
    std::uint32_t first_class = 0; // its class names, in the tree's list of them
    std::uint32_t class_count = 0;
};

// The elements that the sanitiser writes, in document order, so that every parent comes before
// its children; `classes` receives their class names, which stay views into the parsed tree.
std::vector<Node> written_tree(const document::Document& parsed, std::vector<std::string_view>& classes) {
    std::vector<Node> nodes(2);
    nodes[0].tag = GUMBO_TAG_HTML;
    nodes[1].tag = GUMBO_TAG_BODY;
    nodes[1].parent = 0;
    nodes[0].last_child = 1;
    const GumboNode* root = parsed.root();
    if (root == nullptr) {
        return nodes;
    }
    std::vector<std::pair<const GumboNode*, std::int32_t>> stack{{root, 1}};
    std::vector<unsigned> next{0};
    while (!stack.empty()) {
        const auto [node, parent] = stack.back();
        const GumboVector& children = node->v.element.children;
        if (next.back() >= children.length) {
            stack.pop_back();
            next.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[next.back()++]);
        if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEMPLATE) {
            continue;
        }
        const sanitize::Treatment treated = sanitize::treatment(*child);
        if (treated == sanitize::Treatment::remove) {
            continue;
        }
        if (treated == sanitize::Treatment::unwrap) {
            stack.emplace_back(child, parent);
            next.push_back(0);
            continue;
        }
        Node written;
        written.element = child;
        written.tag = child->v.element.tag;
        written.parent = parent;
        written.previous = nodes[static_cast<std::size_t>(parent)].last_child;
        if (const GumboAttribute* names = gumbo_get_attribute(&child->v.element.attributes, "class")) {
            written.first_class = static_cast<std::uint32_t>(classes.size());
            for (std::string_view name : words(names->value)) {
                classes.push_back(name);
            }
            written.class_count = static_cast<std::uint32_t>(classes.size()) - written.first_class;
        }
        const auto index = static_cast<std::int32_t>(nodes.size());
        nodes[static_cast<std::size_t>(parent)].last_child = index;
        nodes.push_back(std::move(written));
        if (treated == sanitize::Treatment::keep) {
            stack.emplace_back(child, index);
            next.push_back(0);
        }
    }
    return nodes;
}

bool attribute_matches(const AttributeTest& test, const Node& node) {
    if (node.element == nullptr) {
        return false;
    }
    const GumboAttribute* found = gumbo_get_attribute(&node.element->v.element.attributes, test.name.c_str());
    if (found == nullptr ||
        !sanitize::attribute_kept(gumbo_normalized_tagname(node.tag), test.name, found->value)) {
        return false;
    }
    const std::string held = test.fold ? ascii_lower(found->value) : std::string(found->value);
    const std::string wanted = test.fold ? ascii_lower(test.value) : test.value;
    switch (test.match) {
    case 0:
        return true;
    case '=':
        return held == wanted;
    case '^':
        return !wanted.empty() && held.starts_with(wanted);
    case '$':
        return !wanted.empty() && held.ends_with(wanted);
    case '*':
        return !wanted.empty() && held.find(wanted) != std::string::npos;
    case '|':
        return held == wanted || held.starts_with(wanted + "-");
    default: // '~'
        for (std::string_view word : words(held)) {
            if (word == wanted) {
                return true;
            }
        }
        return false;
    }
}

bool compound_matches(const Compound& compound, const Node& node,
                      const std::vector<std::string_view>& classes) {
    if ((compound.type != GUMBO_TAG_LAST && compound.type != node.tag) ||
        (compound.root && node.parent >= 0)) {
        return false;
    }
    const auto first = classes.begin() + node.first_class;
    const auto last = first + node.class_count;
    for (const std::string& name : compound.classes) {
        if (std::find(first, last, name) == last) {
            return false;
        }
    }
    for (const AttributeTest& test : compound.attributes) {
        if (!attribute_matches(test, node)) {
            return false;
        }
    }
    return true;
}

// Matching work for one message: enough for the largest designed mail many times over, and a
// bound on what a sheet of ten thousand descendant selectors over a deep tree could ask.
constexpr std::uint64_t match_budget = 4'000'000;

// The most (compound, element) pairs one message keeps track of while matching: 8 MiB.
constexpr std::size_t memo_limit = 2'000'000;

// Matches right to left with a stack of (compound, element) trials instead of recursion. A trial
// under a descendant or general sibling combinator also stands for the same compound at the next
// ancestor (or earlier sibling), tried when this one fails. Whether a compound and what lies left
// of it match at an element does not depend on the way there, so each pair is tried once: `seen`
// holds the pairs tried in this call (those stamped `stamp`), which keeps the work within the
// selector's length times the elements it can reach; an empty `seen` keeps no track.
struct Trial {
    std::size_t compound;
    std::int32_t node;
    char walk; // ' ' or '~' to go on to the next ancestor or earlier sibling, else 0
};

bool selector_matches(const Selector& selector, const std::vector<Node>& nodes,
                      const std::vector<std::string_view>& classes, std::int32_t node, std::uint64_t& budget,
                      std::vector<std::uint32_t>& seen, std::uint32_t stamp, std::vector<Trial>& trials) {
    trials.assign(1, {selector.compounds.size() - 1, node, 0});
    while (!trials.empty()) {
        if (budget == 0) {
            return false;
        }
        --budget;
        const Trial trial = trials.back();
        trials.pop_back();
        const Node& here = nodes[static_cast<std::size_t>(trial.node)];
        if (trial.walk != 0) {
            const std::int32_t next = trial.walk == ' ' ? here.parent : here.previous;
            if (next >= 0) {
                trials.push_back({trial.compound, next, trial.walk});
            }
        }
        if (!seen.empty()) {
            std::uint32_t& mark = seen[trial.compound * nodes.size() + static_cast<std::size_t>(trial.node)];
            if (mark == stamp) {
                continue;
            }
            mark = stamp;
        }
        if (!compound_matches(selector.compounds[trial.compound], here, classes)) {
            continue;
        }
        if (trial.compound == 0) {
            return true;
        }
        const char combinator = selector.combinators[trial.compound - 1];
        const std::int32_t next = combinator == '>' || combinator == ' ' ? here.parent : here.previous;
        if (next >= 0) {
            trials.push_back(
                {trial.compound - 1, next, combinator == ' ' || combinator == '~' ? combinator : char{0}});
        }
    }
    return false;
}

// The declared value of every property for one element, as the cascade picks it.
struct Computed {
    std::array<const Declaration*, property_count> value{};
    std::array<std::uint64_t, property_count> rank{};
    // A value that read custom properties, with them put in; "" where one was missing and the
    // declaration is void (the property then takes its initial value).
    std::array<std::optional<std::string>, property_count> substituted{};
    std::vector<std::pair<const Declaration*, std::uint64_t>> customs; // this element's own
    bool font_zero = false; // the element's font size is 0: lengths in em, ex, ch and lh are 0

    void offer(const Declaration& declaration, std::uint64_t rank_without_importance) {
        const std::uint64_t ranked = rank_without_importance | (declaration.important ? 1ull << 62 : 0);
        if (declaration.property == custom_property) {
            for (auto& [held, held_rank] : customs) {
                if (held->name == declaration.name) {
                    if (ranked >= held_rank) {
                        held = &declaration;
                        held_rank = ranked;
                    }
                    return;
                }
            }
            customs.emplace_back(&declaration, ranked);
            return;
        }
        const auto p = static_cast<std::size_t>(declaration.property);
        if (value[p] == nullptr || ranked >= rank[p]) {
            value[p] = &declaration;
            rank[p] = ranked;
        }
    }
    std::optional<std::string_view> operator[](Property p) const {
        if (substituted[p]) {
            return substituted[p]->empty() ? std::nullopt : std::optional<std::string_view>(*substituted[p]);
        }
        return value[p] != nullptr ? std::optional<std::string_view>(value[p]->value) : std::nullopt;
    }
    std::optional<float> length(Property p) const {
        const auto v = (*this)[p];
        if (!v) {
            return std::nullopt;
        }
        if (font_zero) {
            for (std::string_view unit : {"em", "ex", "ch", "lh"}) {
                if (v->ends_with(unit) && !v->ends_with("rem") && read_size(v->substr(0, v->size() - 2))) {
                    return 0.0f;
                }
            }
        }
        return read_length(*v);
    }
};

// The custom properties an element has, its own and those it inherits: name, value.
using Customs = std::vector<std::pair<std::string, std::string>>;

// What an element passes down to what it holds.
struct Surroundings {
    bool gone = false;      // hidden, transparent, scaled or clipped away, or off screen
    bool invisible = false; // visibility:hidden, which a descendant may undo
    bool font_zero = false; // a font size of 0, which em and the like inherit
    float clip_width = std::numeric_limits<float>::infinity();
    float clip_height = std::numeric_limits<float>::infinity();
    // The width a block of no declared width takes here, where it is known: inside a table cell
    // that holds nothing to widen it beyond its own declared width.
    float fill_width = std::numeric_limits<float>::infinity();
    std::shared_ptr<const Customs> customs; // shared with the parent unless it sets its own
};

// Custom properties held per element, how deep a value may read others through var(), and how long
// a value may grow: past these a value is left unread, as one that names a missing property.
constexpr std::size_t max_customs = 64;
constexpr int max_var_depth = 8;
constexpr std::size_t max_substituted = 1024;
// The var() one value may read in all, however they nest: what a value of empty properties read
// many times over at every depth could ask grows no further.
constexpr std::size_t max_var_reads = 256;

// `value` with each var() replaced by the custom property it names, or else its fallback; none
// where one names neither or the bounds are passed.
std::optional<std::string> substitute(std::string_view value, const Customs* customs, int depth,
                                      std::size_t& reads) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = value.find("var("); found != std::string_view::npos;
         found = value.find("var(", at)) {
        if (depth <= 0 || reads == 0) {
            return std::nullopt;
        }
        --reads;
        out.append(value.substr(at, found - at));
        std::size_t close = found + 4;
        std::size_t comma = std::string_view::npos;
        for (int nesting = 1; close < value.size(); ++close) {
            if (value[close] == '(') {
                ++nesting;
            } else if (value[close] == ')' && --nesting == 0) {
                break;
            } else if (value[close] == ',' && nesting == 1 && comma == std::string_view::npos) {
                comma = close;
            }
        }
        const std::string_view inside = value.substr(found + 4, std::min(close, value.size()) - found - 4);
        const std::string_view name =
            text::trim(comma == std::string_view::npos ? inside : inside.substr(0, comma - found - 4));
        std::optional<std::string> put;
        if (customs != nullptr) {
            for (const auto& [held, held_value] : *customs) {
                if (held == name) {
                    put = substitute(held_value, customs, depth - 1, reads);
                    break;
                }
            }
        }
        if (!put && comma != std::string_view::npos) {
            put = substitute(text::trim(inside.substr(comma - found - 4 + 1)), customs, depth - 1, reads);
        }
        if (!put) {
            return std::nullopt;
        }
        out += *put;
        if (out.size() > max_substituted) {
            return std::nullopt;
        }
        at = std::min(close + 1, value.size());
    }
    out.append(value.substr(at));
    return std::string(text::trim(out));
}

// A number, or a percentage as a fraction when `percent` allows one.
std::optional<float> read_number(std::string_view value, bool percent) {
    if (percent && value.ends_with('%')) {
        const auto number = read_size(value.substr(0, value.size() - 1));
        return number ? std::optional<float>(*number / 100.0f) : std::nullopt;
    }
    return read_size(value);
}

// The arguments of the first call of `function(` in a value.
std::optional<std::vector<std::string_view>> arguments(std::string_view value, std::string_view function,
                                                       std::size_t from = 0) {
    const std::size_t at = value.find(std::string(function) + "(", from);
    if (at == std::string_view::npos || (at > 0 && is_name_char(value[at - 1]))) {
        return std::nullopt;
    }
    const std::size_t open = at + function.size() + 1;
    const std::size_t close = value.find(')', open);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string_view> found;
    for (std::string_view piece : split_top(value.substr(open, close - open), ',')) {
        for (std::string_view word : words(piece)) {
            found.push_back(word);
        }
    }
    return found;
}

bool near_zero(std::string_view value) {
    const auto number = read_number(value, true);
    return number && std::fabs(*number) <= 0.01f;
}

// A transform or scale that leaves nothing of the box: a factor of zero on either axis.
bool scales_away(const Computed& computed) {
    if (const auto value = computed[transform]) {
        for (std::string_view name : {"scale", "scalex", "scaley", "scale3d"}) {
            if (const auto args = arguments(*value, name)) {
                for (std::size_t i = 0; i < args->size() && i < 2; ++i) {
                    if (near_zero((*args)[i])) {
                        return true;
                    }
                }
            }
        }
        if (const auto args = arguments(*value, "matrix"); args && args->size() == 6) {
            if ((near_zero((*args)[0]) && near_zero((*args)[1])) ||
                (near_zero((*args)[2]) && near_zero((*args)[3]))) {
                return true;
            }
        }
    }
    if (const auto value = computed[scale]) {
        const auto parts = words(*value);
        for (std::size_t i = 0; i < parts.size() && i < 2; ++i) {
            if (near_zero(parts[i])) {
                return true;
            }
        }
    }
    return false;
}

// A clip path that leaves nothing: an inset meeting itself, or a circle or ellipse of no radius.
bool clips_away(const Computed& computed) {
    const auto value = computed[clip_path];
    if (!value) {
        return false;
    }
    if (auto args = arguments(*value, "inset")) {
        const auto end = std::find(args->begin(), args->end(), "round");
        args->erase(end, args->end());
        if (args->empty() || args->size() > 4) {
            return false;
        }
        const auto side = [&](std::size_t i) -> std::optional<float> {
            const std::string_view word = (*args)[side_of(args->size(), i)];
            return word.ends_with('%') ? read_number(word, true) : std::nullopt;
        };
        const auto top_ = side(0), right_ = side(1), bottom_ = side(2), left_ = side(3);
        return (top_ && bottom_ && *top_ + *bottom_ >= 1.0f) || (left_ && right_ && *left_ + *right_ >= 1.0f);
    }
    for (std::string_view shape : {"circle", "ellipse"}) {
        if (const auto args = arguments(*value, shape); args && !args->empty()) {
            const auto radius = read_number((*args)[0], true);
            return radius && *radius <= 0.0f;
        }
    }
    return false;
}

// Made invisible or moved away by what draws it: a filter of no opacity, a zoom to nothing, a
// translation far past the edges, or an absolute box clipped to nothing.
bool drawn_away(const Computed& computed) {
    if (const auto value = computed[filter]) {
        if (const auto args = arguments(*value, "opacity"); args && !args->empty() && near_zero((*args)[0])) {
            return true;
        }
    }
    if (const auto value = computed[zoom]) {
        // A zoom of 0 counts as none; a tiny one leaves nothing.
        if (const auto factor = read_number(*value, true); factor && *factor > 0.0f && *factor <= 0.02f) {
            return true;
        }
    }
    if (const auto value = computed[transform]) {
        const auto far = [](std::string_view word) {
            const auto moved = read_length(word);
            return moved && (*moved <= -1000.0f || *moved >= 2000.0f);
        };
        for (std::string_view name : {"translate", "translatex", "translatey", "translate3d"}) {
            if (const auto args = arguments(*value, name)) {
                for (std::size_t i = 0; i < args->size() && i < 2; ++i) {
                    if (far((*args)[i])) {
                        return true;
                    }
                }
            }
        }
        if (const auto args = arguments(*value, "matrix"); args && args->size() == 6) {
            if (far((*args)[4]) || far((*args)[5])) {
                return true;
            }
        }
    }
    const auto positioned = computed[position];
    if (const auto value = computed[clip];
        value && positioned && (*positioned == "absolute" || *positioned == "fixed")) {
        if (const auto args = arguments(*value, "rect"); args && args->size() == 4) {
            const auto top_ = read_length((*args)[0]), right_ = read_length((*args)[1]);
            const auto bottom_ = read_length((*args)[2]), left_ = read_length((*args)[3]);
            if ((top_ && bottom_ && *bottom_ - *top_ < 1.0f) ||
                (left_ && right_ && *right_ - *left_ < 1.0f)) {
                return true;
            }
        }
    }
    return false;
}

// Placed where the view never shows it: pushed far left, up or right, or far past the right edge.
bool off_screen(const Computed& computed) {
    const auto positioned = computed[position];
    const bool moves = positioned && *positioned != "static";
    for (Property offset : {left, top, right, margin_left, margin_top, text_indent}) {
        const bool applies = moves || offset == margin_left || offset == margin_top || offset == text_indent;
        if (const auto value = computed.length(offset); applies && value) {
            if (*value <= -100.0f) {
                return true;
            }
            if ((offset == left || offset == margin_left) && *value >= 2000.0f) {
                return true;
            }
        }
    }
    return false;
}

// Whether an element of this tag and display clips what overflows it to its own box: blocks and
// the like do, inline boxes and table parts (which grow to fit their content) do not.
bool clips_to_box(GumboTag tag, const Computed& computed) {
    const auto shown = computed[display];
    if (shown) {
        return *shown == "block" || *shown == "inline-block" || *shown == "flex" || *shown == "inline-flex" ||
               *shown == "grid" || *shown == "inline-grid" || *shown == "flow-root" || *shown == "list-item";
    }
    switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_P:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_PRE:
        return true;
    default:
        return false;
    }
}

// The used size along one axis: the declared size (a length, not "auto" or a percentage), else
// the size attribute, capped by the maximum and raised to the minimum.
std::optional<float> box_size(const Computed& computed, Property size, Property minimum, Property maximum) {
    std::optional<float> used = computed.length(size);
    if (const auto cap = computed.length(maximum); cap && (!used || *cap < *used)) {
        used = cap;
    }
    if (const auto floor = computed.length(minimum); floor && used && *floor > *used) {
        used = floor;
    }
    return used;
}

std::optional<float> padding(const Computed& computed, Property a, Property b) {
    float total = 0;
    for (Property p : {a, b}) {
        if (computed[p]) {
            const auto value = computed.length(p);
            if (!value) {
                return std::nullopt; // a percentage or another unit: the box is not known
            }
            total += std::max(*value, 0.0f);
        }
    }
    return total;
}

class Reader {
public:
    Reader(const document::Document& parsed, std::string_view css)
        : sheet_(read_sheet(css)), nodes_(written_tree(parsed, classes_)) {}

    Hidden hidden(const std::function<bool(const GumboNode&)>& examined) {
        // 1: an ancestor, 2: an image examined, 3: an element that may draw a remote background
        std::vector<std::uint8_t> needed(nodes_.size(), 0);
        const bool sheet_backgrounds =
            std::any_of(sheet_.blocks.begin(), sheet_.blocks.end(), [](const auto& block) {
                return std::any_of(block.begin(), block.end(), [](const Declaration& declaration) {
                    return declaration.property == background_image && remote(declaration.value);
                });
            });
        bool any = false;
        for (std::size_t i = 2; i < nodes_.size(); ++i) {
            const GumboNode& element = *nodes_[i].element;
            if (element.v.element.tag == GUMBO_TAG_IMG && examined(element)) {
                needed[i] = 2;
            } else if (const GumboAttribute* style =
                           gumbo_get_attribute(&element.v.element.attributes, "style");
                       sheet_backgrounds || (style != nullptr && remote(ascii_lower(style->value)))) {
                needed[i] = 3;
            } else {
                continue;
            }
            any = true;
            for (std::int32_t up = nodes_[i].parent; up >= 0 && needed[static_cast<std::size_t>(up)] == 0;
                 up = nodes_[static_cast<std::size_t>(up)].parent) {
                needed[static_cast<std::size_t>(up)] = 1;
            }
        }
        Hidden hidden;
        std::unordered_set<const GumboNode*>& found = hidden.images;
        if (!any) {
            return hidden;
        }
        // What widens a table cell beyond its declared width: text, or an element drawn at a size
        // of its own, anywhere inside. Children come after their parents, so a pass from the end
        // sees every child first.
        std::vector<std::uint8_t> widened(nodes_.size(), 0);
        for (std::size_t i = nodes_.size(); i-- > 2;) {
            const GumboNode& element = *nodes_[i].element;
            if (!widened[i]) {
                widened[i] = draws_at_own_size(element) ? 1 : 0;
            }
            if (widened[i] && nodes_[i].parent >= 0) {
                widened[static_cast<std::size_t>(nodes_[i].parent)] = 1;
            }
        }
        // Parents come before their children, so one pass in order sees every ancestor first.
        std::vector<Surroundings> around(nodes_.size());
        ancestors_.resize(nodes_.size());
        // For a huge message the pairs would take more memory than they save work; the budget
        // bounds the matching all the same.
        if (sheet_.longest * nodes_.size() <= memo_limit) {
            seen_.assign(sheet_.longest * nodes_.size(), 0);
        }
        for (std::size_t i = 0; i < nodes_.size() && budget_ > 0; ++i) {
            if (needed[i] == 0) {
                continue;
            }
            const Node& node = nodes_[i];
            if (node.parent >= 0) {
                const auto parent = static_cast<std::size_t>(node.parent);
                ancestors_[i] = ancestors_[parent];
                const Node& above = nodes_[parent];
                ancestors_[i].add(gumbo_normalized_tagname(above.tag));
                for (std::uint32_t c = 0; c < above.class_count; ++c) {
                    ancestors_[i].add(classes_[above.first_class + c]);
                }
            }
            const Surroundings outer =
                node.parent >= 0 ? around[static_cast<std::size_t>(node.parent)] : Surroundings{};
            std::vector<Declaration> inline_declarations;
            std::vector<Declaration> hints;
            Computed computed = compute(i, inline_declarations, hints);
            if (budget_ == 0) {
                break; // some rules were left unmatched: this element is not judged on half of them
            }
            Surroundings& here = around[i];
            here = outer;
            read_customs(computed, here);
            if (const auto size = computed[font_size]) {
                const bool relative = size->ends_with("em") || size->ends_with('%') ||
                                      size->ends_with("ex") || size->ends_with("ch");
                const auto number =
                    relative
                        ? read_number(size->substr(0, size->size() - (size->ends_with('%') ? 1 : 2)), false)
                        : read_length(*size);
                here.font_zero =
                    number && (*number <= 0.0f || (relative && !size->ends_with("rem") && outer.font_zero));
            }
            computed.font_zero = here.font_zero;
            const bool root = i < 2; // the view's script sizes these, and their transform is its own
            if (computed[display] == "none") {
                here.gone = true;
            }
            if (const auto value = computed[opacity]; value) {
                if (const auto number = read_number(*value, true); number && *number <= 0.01f) {
                    here.gone = true;
                }
            }
            if (const auto value = computed[visibility]) {
                here.invisible = *value == "hidden" || *value == "collapse";
            }
            if (clips_away(computed) ||
                (!root && (scales_away(computed) || off_screen(computed) || drawn_away(computed)))) {
                here.gone = true;
            }
            auto width_used = box_size(computed, width, min_width, max_width);
            auto height_used = box_size(computed, height, min_height, max_height);
            here.fill_width = std::numeric_limits<float>::infinity();
            const bool cell = node.tag == GUMBO_TAG_TD || node.tag == GUMBO_TAG_TH;
            if (cell && widened[i]) {
                // A cell grows to what it holds: its declared sizes are only its least.
                width_used.reset();
                height_used.reset();
            } else if (cell && width_used) {
                here.fill_width = std::max(*width_used, 0.0f);
            } else if (!root && !width_used && !computed[width] && clips_to_box(node.tag, computed) &&
                       computed[position] != "absolute" && computed[position] != "fixed") {
                // A block of no declared width is as wide as the cell it fills.
                if (std::isfinite(outer.fill_width)) {
                    width_used = outer.fill_width;
                    here.fill_width = outer.fill_width;
                }
            }
            if (needed[i] == 3) {
                judge_background(node, computed, here, width_used, height_used, hidden);
            }
            if (needed[i] == 2) {
                float shown_width = std::min(width_used.value_or(here.clip_width), here.clip_width);
                float shown_height = std::min(height_used.value_or(here.clip_height), here.clip_height);
                const auto cap_width = computed.length(max_width);
                const auto cap_height = computed.length(max_height);
                const bool tiny = (shown_width <= 2.0f && shown_height <= 2.0f) || shown_width < 1.0f ||
                                  shown_height < 1.0f || (cap_width && *cap_width <= 2.0f) ||
                                  (cap_height && *cap_height <= 2.0f);
                if (here.gone || here.invisible || tiny) {
                    found.insert(node.element);
                }
                continue;
            }
            if (root || !clips_to_box(node.tag, computed)) {
                continue;
            }
            const auto clips = [&](Property axis) {
                const auto value = computed[axis];
                return value &&
                       (*value == "hidden" || *value == "clip" || *value == "scroll" || *value == "auto");
            };
            if (clips(overflow_x) && width_used) {
                if (const auto pad = padding(computed, padding_left, padding_right)) {
                    here.clip_width = std::min(here.clip_width, std::max(*width_used, 0.0f) + *pad);
                }
            }
            if (clips(overflow_y) && height_used) {
                if (const auto pad = padding(computed, padding_top, padding_bottom)) {
                    here.clip_height = std::min(here.clip_height, std::max(*height_used, 0.0f) + *pad);
                }
            }
        }
        return hidden;
    }

private:
    // Custom properties set here, over those inherited, and every value that reads them with
    // them put in.
    void read_customs(Computed& computed, Surroundings& here) {
        const std::size_t inherited = here.customs ? here.customs->size() : 0;
        if (!computed.customs.empty() && custom_budget_ >= inherited + computed.customs.size()) {
            // Each element that sets its own holds a copy: the message's copies are bounded too.
            custom_budget_ -= inherited + computed.customs.size();
            auto own = std::make_shared<Customs>(here.customs ? *here.customs : Customs{});
            for (const auto& [declaration, rank] : computed.customs) {
                // A custom property's var() reads what the element has before it is set.
                std::size_t reads = max_var_reads;
                std::string value = substitute(declaration->value, here.customs.get(), max_var_depth, reads)
                                        .value_or(declaration->value);
                const auto held = std::find_if(own->begin(), own->end(), [&](const auto& pair) {
                    return pair.first == declaration->name;
                });
                if (value.size() > max_substituted) {
                    continue;
                }
                if (held != own->end()) {
                    held->second = std::move(value);
                } else if (own->size() < max_customs) {
                    own->emplace_back(declaration->name, std::move(value));
                }
            }
            here.customs = std::move(own);
        }
        for (std::size_t p = 0; p < property_count; ++p) {
            const Declaration* declared = computed.value[p];
            if (declared != nullptr && declared->value.find("var(") != std::string::npos) {
                std::size_t reads = max_var_reads;
                computed.substituted[p] =
                    substitute(declared->value, here.customs.get(), max_var_depth, reads)
                        .value_or(std::string());
            }
        }
    }

    // Whether an element is text's parent or is drawn at a size of its own (an image, a control,
    // a frame): what gives a table cell a width of its content.
    static bool draws_at_own_size(const GumboNode& element) {
        switch (element.v.element.tag) {
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_VIDEO:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_CANVAS:
        case GUMBO_TAG_SVG:
        case GUMBO_TAG_HR:
            return true;
        default:
            break;
        }
        const GumboVector& children = element.v.element.children;
        for (unsigned c = 0; c < children.length; ++c) {
            const auto* child = static_cast<const GumboNode*>(children.data[c]);
            if (child->type == GUMBO_NODE_TEXT) {
                return true; // white space is a node type of its own
            }
        }
        return false;
    }

    // A remote background is judged as an image: the element's box with its padding (where the
    // background is drawn), bounded by its clipping ancestors, hidden or transparent with them.
    // The declaration that gives it is noted: its sheet block, or the element's own style.
    static void judge_background(const Node& node, const Computed& computed, const Surroundings& here,
                                 std::optional<float> width_used, std::optional<float> height_used,
                                 Hidden& hidden) {
        const Declaration* image = computed.value[background_image];
        if (image == nullptr || !remote(image->value)) {
            return;
        }
        const auto side = [&](std::optional<float> size, Property a, Property b, float clip_to) {
            const auto pad = padding(computed, a, b);
            if (!pad) {
                return std::numeric_limits<float>::infinity(); // a padding of unknown size shows it
            }
            return std::min(size ? std::max(*size, 0.0f) + *pad : clip_to, clip_to);
        };
        const float shown_width = side(width_used, padding_left, padding_right, here.clip_width);
        const float shown_height = side(height_used, padding_top, padding_bottom, here.clip_height);
        const bool tiny =
            (shown_width <= 2.0f && shown_height <= 2.0f) || shown_width < 1.0f || shown_height < 1.0f;
        if (!here.gone && !here.invisible && !tiny) {
            return;
        }
        if (image->block != std::string_view::npos) {
            hidden.sheet_backgrounds.insert(image->block);
        } else {
            hidden.styles.insert(node.element);
        }
    }

    // The cascade for one element: size attributes as hints below every rule, then the sheet's
    // rules by specificity and order, then the inline style; "!important" above all of those, the
    // inline style's over the sheet's.
    Computed compute(std::size_t index, std::vector<Declaration>& inline_declarations,
                     std::vector<Declaration>& hints) {
        Computed computed;
        const Node& node = nodes_[index];
        if (node.element != nullptr) {
            const GumboVector& attributes = node.element->v.element.attributes;
            for (unsigned a = 0; a < attributes.length; ++a) {
                const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[a]);
                const std::string_view name = attribute->name; // the parser lower-cases names
                if ((name == "width" || name == "height") && read_size(attribute->value)) {
                    hints.push_back({name == "width" ? width : height, attribute->value, false});
                } else if (name == "style") {
                    inline_declarations = read_declarations(styles::sanitize_css(attribute->value));
                }
            }
        }
        for (const Declaration& hint : hints) {
            computed.offer(hint, 0);
        }
        const auto consider = [&](const std::vector<std::uint32_t>& candidates) {
            for (std::uint32_t s : candidates) {
                const Selector& selector = sheet_.selectors[s];
                if (!ancestors_[index].holds(selector.ancestors) ||
                    !selector_matches(selector, nodes_, classes_, static_cast<std::int32_t>(index), budget_,
                                      seen_, ++stamp_, trials_)) {
                    continue;
                }
                const std::uint64_t rank = std::uint64_t{selector.specificity} << 32 | selector.order;
                for (const Declaration& declaration : sheet_.blocks[selector.block]) {
                    computed.offer(declaration, rank);
                }
            }
        };
        consider(sheet_.universal);
        consider(sheet_.by_tag[node.tag]);
        if (!sheet_.by_class.empty()) {
            for (std::uint32_t c = 0; c < node.class_count; ++c) {
                if (const auto it = sheet_.by_class.find(std::string(classes_[node.first_class + c]));
                    it != sheet_.by_class.end()) {
                    consider(it->second);
                }
            }
        }
        for (const Declaration& declaration : inline_declarations) {
            computed.offer(declaration, 1ull << 61);
        }
        return computed;
    }

    Sheet sheet_;
    std::vector<std::string_view> classes_; // of every element, in the parsed tree's text
    std::vector<Node> nodes_;
    std::uint64_t budget_ = match_budget;
    std::size_t custom_budget_ = 1u << 14; // custom properties held, over all elements' copies
    std::vector<Names> ancestors_;    // by element: the names of its ancestors
    std::vector<std::uint32_t> seen_; // by compound and element: the call that last tried the pair
    std::uint32_t stamp_ = 0;
    std::vector<Trial> trials_; // reused by every match
};

} // namespace

Hidden hidden_media(const document::Document& parsed, std::string_view sheet,
                    const std::function<bool(const GumboNode&)>& examined) {
    return Reader(parsed, sheet).hidden(examined);
}

std::unordered_set<const GumboNode*> hidden_images(const document::Document& parsed, std::string_view sheet,
                                                   const std::function<bool(const GumboNode&)>& examined) {
    return hidden_media(parsed, sheet, examined).images;
}

} // namespace corvella::content::rich::cascade
