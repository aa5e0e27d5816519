#pragma once
// What an engine operation ends with: its value, or a failure code the application knows
// ("not_connected", "unsupported", ...). Command handlers return it; the dispatcher writes it.

#include <expected>
#include <string>

namespace corvella {

template <class T> using Outcome = std::expected<T, std::string>;

} // namespace corvella
