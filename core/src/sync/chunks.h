#pragma once
// Splitting a long list into parts of a bounded size, so that no single IMAP command line (a UID
// set, a search of many keys) grows with the size of a mailbox.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace corvella::sync {

// `items` in order, `size` at a time (the last part may be shorter); none for no items.
template <class T> std::vector<std::vector<T>> chunks(const std::vector<T>& items, std::size_t size) {
    std::vector<std::vector<T>> out;
    for (std::size_t i = 0; i < items.size(); i += size)
        out.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(i),
                         items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), i + size)));
    return out;
}

} // namespace corvella::sync
