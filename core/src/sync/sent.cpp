#include "sync/sent.h"

#include "base/text/unicode.h"

#include <algorithm>
#include <unordered_set>

namespace corvella::sync::sent {

namespace {

constexpr std::size_t kMaxRootBytes = 250;

} // namespace

bool searchable(std::string_view root) {
    if (root.empty() || root.size() > kMaxRootBytes)
        return false;
    return std::ranges::all_of(root, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 33 && byte <= 126 && c != '"' && c != '<' && c != '>' && c != '\\';
    });
}

std::vector<std::string> roots(const std::vector<Chain>& chains, std::size_t limit) {
    std::vector<std::string> found;
    std::unordered_set<std::string_view> seen;
    for (const auto& [own, chain] : chains) {
        if (found.size() >= limit)
            break;
        const std::string_view root =
            text::trim_ascii(chain.empty() ? std::string_view(own) : std::string_view(chain.front()));
        if (!searchable(root) || seen.contains(root))
            continue;
        seen.insert(root); // views into `chains`, which outlives this call
        found.emplace_back(root);
    }
    return found;
}

} // namespace corvella::sync::sent
