// Replays the fuzz corpus through the gcc build (and its sanitizers), so every input the fuzzer
// once found interesting keeps being read safely.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(ImapResponseFuzzCorpus, EveryInputIsReadSafely) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CORVELLA_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  0)
            << entry.path();
        ++count;
    }
    EXPECT_GT(count, 0u);
}
