#pragma once

#include <cstddef>
#include <cstdint>

namespace corvella::fuzz {

// Feeds one input through everything that reads received mail: the record parser (MIME, readable
// text, designed decision and sanitiser) and, with the same bytes taken as an HTML body, the
// sanitiser, the text renderer and the tag and style scanners.
void content_one_input(const std::uint8_t* data, std::size_t size);

} // namespace corvella::fuzz
