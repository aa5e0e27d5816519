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

// What the view would show nothing of, images and CSS backgrounds alike.
struct Hidden {
    std::unordered_set<const GumboNode*> images; // as `hidden_images` answers
    // Remote backgrounds judged as images are: where each block of the sheet that gives one to an
    // element that shows nothing of it opens (its "{" in `sheet`), and the elements whose own style
    // attribute gives one.
    std::unordered_set<std::size_t> sheet_backgrounds;
    std::unordered_set<const GumboNode*> styles;
};

// `hidden_images`, with every element's remote background (from `background` or
// `background-image`, in the sheet or its style attribute) judged as an image is. Beside the rules
// above it reads ":root", font sizes of 0 (lengths in em, ex, ch and lh are then 0), a filter of no
// opacity, a zoom to nothing, translations far off screen, absolute boxes clipped to nothing, and
// media features every screen has (a minimum size of 0, colour, "not print").
Hidden hidden_media(const document::Document& parsed, std::string_view sheet,
                    const std::function<bool(const GumboNode&)>& examined);

} // namespace corvella::content::rich::cascade
