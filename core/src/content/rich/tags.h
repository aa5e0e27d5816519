#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A lenient scanner for the start tags of one element in raw HTML, with their attributes and byte
// ranges. It does not parse HTML: it only finds less when the markup is broken.
namespace corvella::content::rich::tags {

struct Tag {
    std::vector<std::pair<std::string, std::string>> attributes; // names lower case, values as written
    std::size_t start = 0;                                       // the "<"
    std::size_t end = 0;                                         // just after the closing ">"

    const std::string* attribute(std::string_view name) const;
};

// Tags named `name` (given in lower case) in document order.
std::vector<Tag> find(std::string_view html, std::string_view name);

} // namespace corvella::content::rich::tags
