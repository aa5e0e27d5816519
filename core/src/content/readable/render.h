#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::content::rich::document {
class Document;
}

// HTML to text: lays out an HTML body as lines of text pieces, each piece with the target of the
// link it sits in. Headings are written with "#" markers ("## Title"), list items with "* " and
// quoted blocks with "> ", the way mail readers expect plain text to look.
namespace corvella::content::readable::render {

struct Piece {
    std::string text;
    std::optional<std::string> link; // the raw href of the enclosing <a>, unchecked
};

using Line = std::vector<Piece>;

// Nothing when the HTML parser gives no tree.
std::optional<std::vector<Line>> annotated(std::string_view html);
// The same over a document parsed already.
std::optional<std::vector<Line>> annotated(const content::rich::document::Document& parsed);

// The fallback converter: tags dropped, a few block tags turned into line feeds, the common
// character references decoded. No links.
std::string strip_tags(std::string_view html);

} // namespace corvella::content::readable::render
