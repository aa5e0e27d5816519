#include "content_entry.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

// Every input of the fuzzing corpus (and the content fixtures) goes through the fuzz entry in the
// normal build, so a crash the fuzzer once found stays fixed under the sanitizer build as well.
namespace corvella::fuzz {
namespace {

TEST(ContentFuzzCorpus, ReplaysWithoutFaults) {
    std::size_t replayed = 0;
    for (const char* folder : {CORVELLA_FUZZ_CORPUS, CORVELLA_CONTENT_FIXTURES}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().extension() == ".json") {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            content_one_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 10u);
}

} // namespace
} // namespace corvella::fuzz
