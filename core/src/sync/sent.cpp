/*
 * Picks thread roots out of message chains, turns them into one IMAP search, and then chooses
 * which of the headers found are still to be fetched. The functions are pure: they keep no state
 * and talk to no server.
 */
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
        // Only accepted roots count towards the limit; unsearchable and repeated ones are passed
        // over.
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

imap::SearchKeys query(std::span<const std::string> roots) {
    imap::SearchKeys keys;
    // IMAP's OR takes exactly two keys, so n terms need n - 1 ORs in front. Three roots give OR OR
    // t1 t2 t3, read as (t1 or t2) or t3.
    for (std::size_t i = 1; i < roots.size(); ++i)
        keys.atom("OR");
    for (const auto& root : roots) {
        const std::string quoted = "<" + root + ">";
        keys.atom("OR").atom("HEADER").atom("Message-ID").string(quoted);
        keys.atom("HEADER").atom("References").string(quoted);
    }
    return keys;
}

std::vector<std::uint32_t> missing(const std::vector<HeaderKey>& headers, const std::set<std::string>& stored,
                                   std::size_t n) {
    std::vector<std::uint32_t> uids;
    for (const auto& header : headers)
        if (!stored.contains(header.key))
            uids.push_back(header.uid);
    // Sorted downwards so that the cut keeps the highest: 5, 9, 7 with n = 2 becomes 9, 7 and is
    // returned as 7, 9.
    std::ranges::sort(uids, std::ranges::greater{});
    if (uids.size() > n)
        uids.resize(n);
    std::ranges::reverse(uids);
    return uids;
}

} // namespace corvella::sync::sent
