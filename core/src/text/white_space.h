#pragma once
// Unicode white space (the White_Space property) on UTF-8 text.

#include <string_view>

namespace corvella::text {

bool is_white_space(char32_t c);
// `s` without leading and trailing white space. Invalid UTF-8 is never white space.
std::string_view trim_white_space(std::string_view s);
bool is_blank(std::string_view s);

} // namespace corvella::text
