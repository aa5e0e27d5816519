#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

struct GumboInternalNode;
using GumboNode = GumboInternalNode;

namespace corvella::content::rich::document {
class Document;
}

// The HTML rules of the rich view: which elements, attributes and URL schemes survive, and the
// attribute filter that cleans links, embeds inline images and filters inline styles.
namespace corvella::content::rich::sanitize {

// Shared by one sanitising run: content id -> data URI, the style attributes rewritten before
// the run (by element of the parsed tree), and the number of links rewritten.
struct FilterContext {
    std::map<std::string, std::string> inline_images;
    std::unordered_map<const GumboNode*, std::string> styles;
    std::atomic<std::uint32_t> cleaned_links{0};
};

struct Keep {};
struct Remove {};
using Replace = std::string;
using Decision = std::variant<Keep, Remove, Replace>;

// `element` and `attribute` are lower case.
Decision filter_attribute(FilterContext& context, std::string_view element, std::string_view attribute,
                          std::string_view value);

// Query keys that only serve to track the reader (utm_*, mc_*, _hs*, click identifiers).
bool is_tracking_parameter(std::string_view key);

// The link without its tracking parameters, or nothing when it has none to remove.
std::optional<std::string> clean_link(std::string_view value);

// What the sanitiser writes of an element: the element with its content, the element without an
// end tag, its content alone, or nothing. Elements outside HTML go with their content.
enum class Treatment : std::uint8_t { keep, keep_void, unwrap, remove };
Treatment treatment(const GumboNode& element);

// Whether the sanitiser keeps an attribute (lower-case names) with this value on this element.
bool attribute_kept(const std::string& element, const std::string& attribute, std::string_view value);

// Parses `html` as a fragment, keeps what the policy allows, runs the attribute filter and
// serialises the result. Comments go; script, style, head, title, template, svg and math go with
// their content; other elements that are not allowed go but their content stays.
std::string clean(std::string_view html, FilterContext& context);
// The same over a document parsed already (see document::parse), which stays unchanged.
std::string clean(const document::Document& parsed, FilterContext& context);

} // namespace corvella::content::rich::sanitize
