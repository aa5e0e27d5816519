#pragma once

#include <string>
#include <string_view>

// What a stranger's text shows once drawn, for the checks that a name or a domain does not pass for
// another one: a sender's display name, the domain of an address.
namespace corvella::text {

// Characters that draw nothing, or draw as nothing but a blank: zero-width spaces and joiners,
// soft hyphens, bidirectional and other format controls, variation selectors, tag characters
// (U+E0000 to U+E007F) and the Hangul fillers (U+115F, U+1160, U+3164, U+FFA0).
bool draws_nothing(char32_t c);

// Characters that read as a full stop: U+2024, U+FE52, U+FF0E, the ideographic full stops U+3002,
// U+FE12 and U+FF61, other dots written on the line, and every character that Unicode's
// confusables data (ICU's spoof checker) folds to "." or to the middle dot "·": the hyphenation
// point U+2027, the katakana middle dot U+30FB and its halfwidth form U+FF65, bullets and more.
// The middle dot U+00B7 itself is not among them. NFKC folds only some of them.
bool reads_as_dot(char32_t c);

// The text as one line that hides nothing: line breaks (CR, LF, NEL, U+2028, U+2029, VT, FF) and
// tabs become spaces, every other control character U+FFFD, the braille blank a space, and what
// draws nothing is removed, except the joiner and the variation selectors that emoji are made of.
std::string shown_on_one_line(std::string_view utf8);

// The form under which texts that look alike compare equal: shown on one line, every character
// that draws nothing removed, NFKC (fullwidth letters and digits as their plain forms, "＠" as "@"),
// then every dot look-alike as ".".
std::string as_seen(std::string_view utf8);

// A domain as it is seen: `as_seen`, with the middle dot U+00B7 read as "." too, except between
// two "l" (the Catalan "l·l" that IDNA allows in a label).
std::string domain_as_seen(std::string_view utf8);

} // namespace corvella::text
