#include "sync/sent.h"

#include <algorithm>
#include <unordered_set>

namespace corvella::sync::sent {

namespace {

constexpr std::size_t kMaxRootBytes = 250;

std::string_view trimmed(std::string_view text) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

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
            trimmed(chain.empty() ? std::string_view(own) : std::string_view(chain.front()));
        if (!searchable(root) || seen.contains(root))
            continue;
        seen.insert(root); // views into `chains`, which outlives this call
        found.emplace_back(root);
    }
    return found;
}

} // namespace corvella::sync::sent
