#pragma once

#include <string>
#include <string_view>

// The style sheet of a message: gathered from its <style> elements, without dark-scheme blocks,
// and stripped of constructs that run code or load outside resources.
namespace corvella::content::rich::styles {

// Contents of the <style> elements, each followed by a line feed; stops after about 64 KiB.
std::string collect_styles(std::string_view html);

// Removes every @media block whose prefers-color-scheme query names "dark".
std::string remove_dark_blocks(std::string sheet);

// Drops "<" and backslashes, then expression(, javascript:, behavior:, -moz-binding, @import and
// @charset (ASCII case ignored).
std::string sanitize_css(std::string_view text);

} // namespace corvella::content::rich::styles
