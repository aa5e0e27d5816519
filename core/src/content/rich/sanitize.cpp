/*
 * Writes a parsed message out again as new HTML made of listed elements and attributes. `clean`
 * walks the tree with its own stack and asks `treatment` whether an element goes with its content,
 * loses just its tags or stays. For a kept element, each attribute passes `attribute_kept`, which
 * looks at the name and the URL scheme, and then `filter_attribute`, which may keep, replace or
 * remove the value. Text and attribute values are escaped as they are written. The `FilterContext`
 * supplies the inline images and rewritten styles and collects the count of cleaned links.
 */
#include "content/rich/sanitize.h"

#include "base/text/unicode.h"
#include "content/rich/document.h"
#include "content/rich/styles.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvella::content::rich::sanitize {
namespace {

using text::ascii_lower;

// The comparison is case-sensitive, so callers lower the text first and give lower-case prefixes.
bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (auto prefix : prefixes) {
        if (text.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// An element outside this list loses its tags but not its children, unless `removed_with_content`
// names it: the text inside a form stays, the form does not.
const std::unordered_set<std::string>& allowed_elements() {
    static const std::unordered_set<std::string> set{
        "a",       "abbr",   "address", "article",    "aside",  "b",        "big",    "blockquote", "br",
        "caption", "center", "cite",    "code",       "col",    "colgroup", "dd",     "del",        "div",
        "dl",      "dt",     "em",      "figcaption", "figure", "font",     "footer", "h1",         "h2",
        "h3",      "h4",     "h5",      "h6",         "header", "hr",       "i",      "img",        "ins",
        "kbd",     "li",     "main",    "mark",       "ol",     "p",        "pre",    "q",          "s",
        "section", "small",  "span",    "strike",     "strong", "sub",      "sup",    "table",      "tbody",
        "td",      "tfoot",  "th",      "thead",      "tr",     "tt",       "u",      "ul",         "wbr"};
    return set;
}

// Unwrapping these would spill their content, such as the rules of a style element, into the
// message as readable text.
const std::unordered_set<std::string>& removed_with_content() {
    static const std::unordered_set<std::string> set{"script",   "style", "title", "head",
                                                     "template", "svg",   "math"};
    return set;
}

// A subset of `allowed_elements`: they get a start tag and no end tag, and `clean` does not look
// at their children.
const std::unordered_set<std::string>& void_elements() {
    static const std::unordered_set<std::string> set{"br", "col", "hr", "img", "wbr"};
    return set;
}

const std::unordered_set<std::string>& generic_attributes() {
    static const std::unordered_set<std::string> set{"style", "class", "align",   "valign", "dir",
                                                     "lang",  "title", "bgcolor", "width",  "height"};
    return set;
}

// These come on top of `generic_attributes`, so an img may carry width and height although they
// are not repeated here.
const std::unordered_map<std::string, std::unordered_set<std::string>>& element_attributes() {
    static const std::unordered_map<std::string, std::unordered_set<std::string>> map{
        {"a", {"href"}},
        {"img", {"src", "alt", "border"}},
        {"table", {"cellpadding", "cellspacing", "border"}},
        {"td", {"colspan", "rowspan", "nowrap"}},
        {"th", {"colspan", "rowspan", "nowrap"}},
        {"font", {"face", "size", "color"}},
        {"col", {"span"}},
        {"ol", {"start", "type"}},
        {"li", {"value"}},
    };
    return map;
}

// Removal is tested first and so wins over the allowed list. The void list is consulted for
// allowed names alone, so a name missing from the allowed list is unwrapped even if HTML treats it
// as void.
Treatment treatment_by_name(std::string_view name) {
    const std::string tag(name);
    if (removed_with_content().contains(tag)) {
        return Treatment::remove;
    }
    if (!allowed_elements().contains(tag)) {
        return Treatment::unwrap;
    }
    return void_elements().contains(tag) ? Treatment::keep_void : Treatment::keep;
}

const document::ByTag<Treatment>& treatment_table() {
    static const document::ByTag<Treatment> table(&treatment_by_name);
    return table;
}

bool attribute_allowed(const std::string& element, const std::string& attribute) {
    if (generic_attributes().contains(attribute)) {
        return true;
    }
    const auto it = element_attributes().find(element);
    return it != element_attributes().end() && it->second.contains(attribute);
}

// The scheme a browser would see: it strips leading C0 controls and spaces and ignores tabs and
// line breaks anywhere in a URL (WHATWG URL), so "java\tscript:" is javascript:. Nothing for a
// relative URL.
std::optional<std::string> url_scheme(std::string_view value) {
    std::string scheme;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Blanks and controls are skipped just while the scheme is empty; a space later on ends
        // the search with no scheme, whereas tabs and line breaks are passed over throughout.
        if (c == '\t' || c == '\n' || c == '\r' || (scheme.empty() && byte <= 0x20)) {
            continue;
        }
        if (c == ':') {
            if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) {
                return std::nullopt;
            }
            return ascii_lower(scheme);
        }
        // A slash, question mark or hash before the first colon means a relative URL: "img/a:b"
        // stops at the slash and has no scheme.
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
        scheme.push_back(c);
    }
    return std::nullopt;
}

// A first, coarse test that refuses relative URLs. It lets cid and data through for both href and
// src; `filter_attribute` then narrows the choice for each element.
bool url_allowed(std::string_view value) {
    const auto scheme = url_scheme(value);
    return scheme && (*scheme == "http" || *scheme == "https" || *scheme == "mailto" || *scheme == "cid" ||
                      *scheme == "data");
}

bool is_url_attribute(std::string_view attribute) {
    return attribute == "href" || attribute == "src";
}

// Gumbo has already decoded character references, so an escaped "<" in the message arrives here as
// the bare character and has to be escaped again, or it would turn into markup.
void escape_into(std::string& out, std::string_view text, bool attribute) {
    // Runs without a character to escape are copied whole.
    auto special = [attribute](char c) {
        return c == '&' || c == '<' || c == '>' || (attribute && c == '"');
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t at = start;
        while (at < text.size() && !special(text[at])) {
            ++at;
        }
        out.append(text.substr(start, at - start));
        if (at == text.size()) {
            return;
        }
        switch (text[at]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // The quote is the one special character left for this branch, and it is special in
        // attribute values alone.
        default:
            out += "&quot;";
        }
        start = at + 1;
    }
}

std::string_view trim_leading_white(std::string_view value) {
    std::size_t pos = 0;
    while (pos < value.size()) {
        std::size_t next = pos;
        if (!text::is_white_space(text::next_char(value, next))) {
            break;
        }
        pos = next;
    }
    return value.substr(pos);
}

} // namespace

// The table goes by tag number, which a foreign element can share with an HTML one, so the
// namespace has to be checked before the lookup.
Treatment treatment(const GumboNode& element) {
    // svg and math go whole, so foreign elements only appear by way of broken nesting.
    return element.v.element.tag_namespace != GUMBO_NAMESPACE_HTML ? Treatment::remove
                                                                   : treatment_table()(element);
}

// The value matters for href and src alone; other attributes pass on their name. `clean` writes a
// rel of its own on links, so one from the message must not be kept beside it.
bool attribute_kept(const std::string& element, const std::string& attribute, std::string_view value) {
    return attribute_allowed(element, attribute) && !(element == "a" && attribute == "rel") &&
           (!is_url_attribute(attribute) || url_allowed(value));
}

// Case is ignored: "UTM_Source" matches by prefix. The names in `exact` must match whole, so
// "gclid2" is not taken for "gclid".
bool is_tracking_parameter(std::string_view key) {
    const std::string lower = ascii_lower(key);
    if (starts_with_any(lower, {"utm_", "mc_", "_hs"})) {
        return true;
    }
    static constexpr std::array<std::string_view, 9> exact{
        "gclid", "dclid", "yclid", "fbclid", "igshid", "msclkid", "mkt_tok", "oly_enc_id", "oly_anon_id"};
    for (auto name : exact) {
        if (lower == name) {
            return true;
        }
    }
    return false;
}

// Answers nothing when there is nothing to take out, so the caller can keep the value exactly as
// written. For the query "id=1&utm_source=x&b=2" there are 3 pieces, 2 are kept, and the link ends
// in "?id=1&b=2".
std::optional<std::string> clean_link(std::string_view value) {
    const std::string_view link = text::trim(value);
    const std::string probe = ascii_lower(link.substr(0, 8));
    if (!probe.starts_with("http://") && !probe.starts_with("https://")) {
        return std::nullopt;
    }
    // The fragment is cut off before the query is looked for, because a "?" after the "#" belongs
    // to the fragment.
    const std::size_t hash = link.find('#');
    const std::string_view base = link.substr(0, hash);
    const std::size_t question = base.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view prefix = base.substr(0, question);
    const std::string_view query = base.substr(question + 1);
    std::vector<std::string_view> kept;
    std::size_t pieces = 0;
    std::size_t start = 0;
    // Equality is allowed so that an empty query or a trailing "&" ends in one last empty piece.
    // Empty pieces are not counted, so "a=1&&b=2" alone is no reason to rewrite the link, though a
    // rewrite for another cause drops them.
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        if (amp == std::string_view::npos) {
            amp = query.size();
        }
        const std::string_view piece = query.substr(start, amp - start);
        if (!piece.empty()) {
            ++pieces;
            const std::string_view key = piece.substr(0, piece.find('='));
            if (key.empty() || !is_tracking_parameter(key)) {
                kept.push_back(piece);
            }
        }
        start = amp + 1;
    }
    if (kept.size() == pieces) {
        return std::nullopt;
    }
    std::string cleaned(prefix);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // The "?" comes with the first kept piece, so a query made up of tracking parameters alone
        // leaves no bare "?" behind.
        cleaned += i == 0 ? "?" : "&";
        cleaned += kept[i];
    }
    if (hash != std::string_view::npos) {
        cleaned += "#";
        cleaned += link.substr(hash + 1);
    }
    return cleaned;
}

Decision filter_attribute(FilterContext& context, std::string_view element, std::string_view attribute,
                          std::string_view value) {
    const std::string_view trimmed = trim_leading_white(value);
    // Sixteen bytes cover the longest prefix compared below, "data:image/jpeg" with 15, without
    // lowering a whole embedded image.
    const std::string lower = ascii_lower(trimmed.substr(0, 16));
    if (element == "a" && attribute == "href") {
        if (!starts_with_any(lower, {"http://", "https://", "mailto:"})) {
            return Remove{};
        }
        // The count goes up just for links that were really changed. It is atomic because the
        // context may be shared, and relaxed because nothing else depends on its order.
        if (auto cleaned = clean_link(value)) {
            context.cleaned_links.fetch_add(1, std::memory_order_relaxed);
            return Replace{std::move(*cleaned)};
        }
        return Keep{};
    }
    if (element == "img" && attribute == "src") {
        if (lower.starts_with("cid:")) {
            // Four bytes, "cid:" in any case, then the identifier.
            const std::string key(text::trim(trimmed.substr(4)));
            const auto it = context.inline_images.find(key);
            if (it == context.inline_images.end()) {
                return Remove{};
            }
            return Replace{it->second};
        }
        if (starts_with_any(lower, {"https://", "http://", "data:image/png", "data:image/jpeg",
                                    "data:image/jpg", "data:image/gif", "data:image/webp"})) {
            return Keep{};
        }
        return Remove{};
    }
    if (attribute == "style") {
        std::string filtered = styles::sanitize_css(value);
        if (filtered == value) {
            return Keep{};
        }
        return Replace{std::move(filtered)};
    }
    return Keep{};
}

std::string clean(std::string_view html, FilterContext& context) {
    // The temporary document lives until the call returns, and the result is a string of its own,
    // so no pointer into the tree is left over.
    return clean(*document::parse(html), context);
}

std::string clean(const document::Document& parsed, FilterContext& context) {
    const GumboNode* root = parsed.root();
    std::string out;
    if (root == nullptr) {
        return out;
    }
    out.reserve(parsed.source().size());
    struct Frame {
        const GumboNode* node;
        unsigned next;
        std::string close; // the end tag to write when the frame is done, "" for none
    };
    std::vector<Frame> stack{{root, 0, ""}};
    while (!stack.empty()) {
        // Pushing to `stack` may move the frames, so `frame` must not be used after a push. `next`
        // is therefore advanced before the child is handled, and the branches that push leave the
        // switch at once.
        Frame& frame = stack.back();
        const GumboVector& children = frame.node->v.element.children;
        if (frame.next >= children.length) {
            // The end tag is written once the children are done, which keeps the output properly
            // nested even where the message left tags unclosed.
            out += frame.close;
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            escape_into(out, child->v.text.text, false);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const Treatment treated = treatment(*child);
            if (treated == Treatment::remove) {
                break;
            }
            const std::string tag = document::tag_name(*child);
            if (treated == Treatment::unwrap) {
                // A frame with no end tag puts the children in the place of the element that is
                // left out.
                stack.push_back({child, 0, ""});
                break;
            }
            out += "<";
            out += tag;
            const GumboVector& attributes = child->v.element.attributes;
            for (unsigned i = 0; i < attributes.length; ++i) {
                const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
                const std::string name = attribute->name;
                std::string_view value = attribute->value;
                if (name == "style") {
                    // The map is keyed by node address, so its entries must come from this same
                    // `parsed`. The new text still goes through the filters below, and an element
                    // without a style attribute never gets one from here.
                    if (const auto rewritten = context.styles.find(child);
                        rewritten != context.styles.end()) {
                        value = rewritten->second;
                    }
                }
                if (!attribute_kept(tag, name, value)) {
                    continue;
                }
                const Decision decision = filter_attribute(context, tag, name, value);
                if (std::holds_alternative<Remove>(decision)) {
                    continue;
                }
                out += " ";
                out += name;
                out += "=\"";
                escape_into(out,
                            std::holds_alternative<Replace>(decision)
                                ? std::string_view(std::get<Replace>(decision))
                                : value,
                            true);
                out += "\"";
            }
            if (tag == "a") {
                out += " rel=\"noopener noreferrer\"";
            }
            out += ">";
            if (treated == Treatment::keep_void) {
                break;
            }
            stack.push_back({child, 0, "</" + tag + ">"});
            break;
        }
        default:
            break; // comments and the document type go
        }
    }
    return out;
}

} // namespace corvella::content::rich::sanitize
