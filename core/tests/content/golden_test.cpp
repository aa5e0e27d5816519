#include "ingest/record.h"
#include "record_json.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

// Each fixture is a raw message of our own making; its golden file is the record it must parse to.
// Set CORVELLA_UPDATE_GOLDENS=1 to rewrite the goldens, then review every change by eye.
namespace corvella::ingest {
namespace {

const std::filesystem::path fixtures = CORVELLA_CONTENT_FIXTURES;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Fixture {
    const char* name;
    std::optional<std::uint64_t> gmail_id;
    std::optional<std::uint64_t> thread_id;
    std::optional<std::uint32_t> size;
    std::uint32_t uid;

    friend void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }
};

class Golden : public ::testing::TestWithParam<Fixture> {
protected:
    // The fixtures carry dates and zone names; whatever reads them must not depend on the machine.
    void SetUp() override {
        setenv("TZ", "America/Sao_Paulo", 1);
        tzset();
    }
};

TEST_P(Golden, ParsesToTheReviewedRecord) {
    const Fixture& fixture = GetParam();
    FetchedMessage fetched;
    fetched.raw = read_file(fixtures / (std::string(fixture.name) + ".eml"));
    ASSERT_FALSE(fetched.raw.empty()) << fixture.name;
    fetched.gmail_message_id = fixture.gmail_id;
    fetched.gmail_thread_id = fixture.thread_id;
    fetched.size = fixture.size;
    fetched.uid = fixture.uid;
    fetched.uid_validity = 7;
    fetched.received_at = "2024-06-14T12:00:00Z";

    const auto record = ingest::record(fetched, "maria@corvella.test");
    ASSERT_TRUE(record.has_value()) << fixture.name;
    const std::string actual = testing::to_json(*record).dump(2) + "\n";

    const auto golden_path = fixtures / (std::string(fixture.name) + ".json");
    if (const char* update = std::getenv("CORVELLA_UPDATE_GOLDENS");
        update != nullptr && std::string(update) == "1") {
        std::ofstream(golden_path, std::ios::binary) << actual;
    }
    EXPECT_EQ(actual, read_file(golden_path)) << fixture.name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Golden,
                         ::testing::Values(Fixture{"newsletter", std::nullopt, std::nullopt, 5200, 101},
                                           Fixture{"reply-gmail", 0x18f2a3b4c5d6e7f8ULL,
                                                   0x18f2a3b4c5d60000ULL, std::nullopt, 102},
                                           Fixture{"reply-outlook", std::nullopt, std::nullopt, 1100, 103},
                                           Fixture{"reply-apple", std::nullopt, std::nullopt, 900, 104},
                                           Fixture{"reply-thunderbird", std::nullopt, std::nullopt, 900, 105},
                                           Fixture{"forward", std::nullopt, std::nullopt, 1200, 106},
                                           Fixture{"truncated", std::nullopt, std::nullopt, 400'000, 107},
                                           Fixture{"nested-rfc822", std::nullopt, std::nullopt, 1500, 108},
                                           Fixture{"invite-tzid", std::nullopt, std::nullopt, 1500, 109},
                                           Fixture{"invite-windows", std::nullopt, std::nullopt, 1500, 110},
                                           Fixture{"invite-floating", std::nullopt, std::nullopt, 900, 111}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (auto& c : name) {
                                 if (c == '-') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
} // namespace corvella::ingest
