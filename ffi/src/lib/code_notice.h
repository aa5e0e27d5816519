#pragma once
// The JSON notice that a sign-in code notification carries and that comes back when the
// user takes its "Copiar código" action.

#include "host/host.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvella::engine {

// {"a":…,"m":…,"t":…,"c":…[,"sender":…][,"account":…]}: compact, the last two only when
// not empty.
std::string write_code_notice(const host::CodeNotice& notice);

// Reads a notice written by write_code_notice, or the array of its values in field order
// (the first four required). Other keys are ignored; a repeated key, a missing required key
// or a value that is not a string (null included) make it unreadable.
std::optional<host::CodeNotice> read_code_notice(std::string_view text);

} // namespace corvella::engine
