#pragma once

#include <string>
#include <string_view>

namespace corvella::content::rich::document {
class Document;
}

// The style sheet of a message: gathered from its <style> elements, without dark-scheme blocks,
// and stripped of constructs that run code or load outside resources.
namespace corvella::content::rich::styles {

// Text of the <style> elements of the parsed message, each followed by a line feed; stops after
// about 64 KiB. Read from the parser's tree, so a comment, attribute value or script that merely
// holds "<style" adds nothing, and a style element that a comment form hides from a naive scan is
// still found.
std::string collect_styles(const document::Document& parsed);

// Removes every @media block whose prefers-color-scheme query names "dark".
std::string remove_dark_blocks(std::string sheet);

// Drops "<", backslashes and comments, then expression(, javascript:, vbscript:, behavior:,
// -moz-binding, @import and @charset, matched with ASCII case and white space ignored.
std::string sanitize_css(std::string_view text);

} // namespace corvella::content::rich::styles
