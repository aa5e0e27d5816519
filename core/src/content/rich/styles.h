#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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

// A remote address the style text would load: a url(...) token, or a quoted string that is an
// absolute or scheme-relative web address (image-set() takes those without url()).
struct Reference {
    std::string_view address;      // as written inside the token, trimmed, without quotes
    std::string_view declarations; // the declaration block the token stands in ("" at the top level)
    bool attribute_rule = false;   // the rule's selector, or an enclosing one, tests an attribute
    // The rule's selector, or an enclosing one, turns on what the reader does: :hover, :active,
    // :focus (and :focus-within, :focus-visible), :target (and :target-within) or :visited.
    bool interaction_rule = false;
    // Such a rule reaches the address from elsewhere: a custom property it uses (through var(),
    // however many properties lie between), one it sets that the address's declaration uses, or
    // the @keyframes the address stands in, which the rule starts or times.
    bool armed = false;
    std::size_t block = std::string_view::npos; // where the block it stands in opens (its "{")
    std::string_view property;                  // the property of its declaration, as written
};

// What the rules that turn on what the reader does (or test an attribute) reach outside their own
// blocks, read from the whole style text of a message: its sheet and its style attributes.
struct Arming {
    std::unordered_set<std::string> properties; // custom properties whose values such a rule uses
    std::unordered_set<std::string> toggles;    // custom properties such a rule sets
    std::unordered_set<std::string> keyframes;  // animations such a rule names
    bool every_keyframes = false;               // such a rule sets how an animation runs
};

// `sheet` (sanitised already) and `declarations`, the style attributes, each a declaration list.
Arming read_arming(std::string_view sheet, const std::vector<std::string_view>& declarations);

// Whether a selector (sanitised already, so free of escapes and comments) names a pseudo-class
// that turns on what the reader does, in any case and however deep inside :is(), :not() or :has().
bool names_interaction(std::string_view selector);

// Rewrites every reference of `css` (sanitised already: no comments nor escapes) for which `cut`
// answers true: a url(...) becomes "none" and a string becomes "". Strings are skipped as the
// browser skips them, so a brace or a bracket inside one changes no rule.
// `arming` tells which references the message's beacon rules reach from elsewhere (see `armed`).
std::string cut_references(std::string_view css, const Arming& arming,
                           const std::function<bool(const Reference&)>& cut);

} // namespace corvella::content::rich::styles
