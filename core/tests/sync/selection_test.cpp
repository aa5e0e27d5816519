#include "sync/people.h"
#include "sync/sent.h"
#include "sync/threads.h"

#include <gtest/gtest.h>

namespace corvella::sync {
namespace {

TEST(SentRoots, ChainsGiveSearchableDistinctRoots) {
    const std::string long_root = std::string(251, 'a');
    const std::vector<sent::Chain> chains = {
        {"own-1@x", {"root-1@x", "mid@x"}}, // the chain's first id is the root
        {"own-2@x", {}},                    // an empty chain: the message's own id
        {"own-3@x", {"<bracketed@x>"}},     // angle brackets: skipped
        {"own-4@x", {"with blank@x"}},      // a blank inside: skipped
        {"own-5@x", {long_root}},           // 251 bytes: skipped
        {"own-6@x", {"root-1@x"}},          // already given
        {"own-7@x", {"  padded@x \t"}},     // trimmed
        {"own-8@x", {"quote\"@x"}},
        {"own-9@x", {"back\\slash@x"}},
        {"own-10@x", {"acentuação@x"}},
        {"own-11@x", {std::string(250, 'b')}}, // 250 bytes: kept
    };
    EXPECT_EQ(sent::roots(chains, 100),
              (std::vector<std::string>{"root-1@x", "own-2@x", "padded@x", std::string(250, 'b')}));
    EXPECT_EQ(sent::roots(chains, 2), (std::vector<std::string>{"root-1@x", "own-2@x"}));
    EXPECT_TRUE(sent::roots(chains, 0).empty());
}

TEST(People, EveryAddressButTheOwners) {
    const std::vector<people::AddressEntry> entries = {
        {std::string("Ana"), std::string(" ana@x.org ")},
        {std::string("Eu"), std::string("EU@Exemplo.com.br")},
        {std::nullopt, std::string("  eu@exemplo.com.br ")},
        {std::string("Grupo"), std::nullopt},
        {std::nullopt, std::string("bia@y.org")},
        {std::nullopt, std::string("eu@exemplo.com.br.x")},
    };
    auto found = people::from_addresses(entries, "eu@exemplo.com.br", "2025-03-10T10:00:00Z", 2);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].address, "ana@x.org");
    EXPECT_EQ(found[0].name, "Ana");
    EXPECT_EQ(found[0].at, "2025-03-10T10:00:00Z");
    EXPECT_EQ(found[0].weight, 2u);
    EXPECT_EQ(found[1].address, "bia@y.org");
    EXPECT_EQ(found[1].name, "");
    EXPECT_EQ(found[2].address, "eu@exemplo.com.br.x");
}

struct Header {
    std::uint32_t uid = 0;
    std::optional<std::uint64_t> gmail_thread_id;
};

TEST(ThreadPick, EachThreadOnceAtItsFirstPlace) {
    const std::vector<Header> headers = {{1, 30}, {2, std::nullopt}, {3, 10}, {4, 30},
                                         {5, 20}, {6, 10},           {7, 40}};
    struct Case {
        std::size_t limit;
        std::vector<std::uint64_t> threads;
    };
    for (const auto& c : {Case{0, {}}, Case{2, {30, 10}}, Case{3, {30, 10, 20}}, Case{99, {30, 10, 20, 40}}})
        EXPECT_EQ(threads::pick_threads(std::span<const Header>(headers), c.limit), c.threads) << c.limit;

    const std::vector<Header> none = {{1, std::nullopt}, {2, std::nullopt}};
    EXPECT_TRUE(threads::pick_threads(std::span<const Header>(none), 5).empty());
}

} // namespace
} // namespace corvella::sync
