#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>

struct GumboInternalNode;
using GumboNode = GumboInternalNode;

namespace corvella::content::rich::document {
class Document;
}

// What the view will make of an image once the style sheet, the inline styles and the image's
// ancestors apply: a static reading of the cascade over the tree the sanitiser writes, enough to
// tell a pixel hidden by its surroundings from an image a reader sees.
namespace corvella::content::rich::cascade {

// A size as e-mail HTML writes it: "1", "1px", " 2.0 px". Plain decimal only.
std::optional<float> read_size(std::string_view text);

// A length in CSS pixels: unitless and "px" as e-mail HTML writes them, "pt" converted.
std::optional<float> read_length(std::string_view value);

// The images among those `examined` answers true for (each an `img` element of `parsed`) that the
// view would show nothing of, with `sheet` (sanitised already: no comments, no escapes) as the
// message's style sheet: hidden, transparent, scaled or clipped away or placed off screen by a rule
// of the sheet, its own inline style or one of its ancestors', or shown no larger than 2 by 2
// pixels, or with no height or no width, once those apply and clipping ancestors bound it.
//
// Read as far as a static reading can tell: selectors of types, classes, attributes and the four
// combinators; specificity, order, "!important" and inline styles; @media blocks for the screen
// without conditions. A selector with any other pseudo-class matches nothing, and so does a rule
// under any other at-rule. The walk is iterative and its matching work is bounded, so a hostile
// document costs no more than a fixed budget; past it, no further image is judged hidden.
std::unordered_set<const GumboNode*> hidden_images(const document::Document& parsed, std::string_view sheet,
                                                   const std::function<bool(const GumboNode&)>& examined);

} // namespace corvella::content::rich::cascade
