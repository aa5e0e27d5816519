#include "storage/lock.h"
#include "support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvella::storage {
namespace {

TEST(DataDirLock, ASecondLockIsRefusedUntilTheFirstFileCloses) {
    testing::TempDir dir;
    auto first = lock_data_dir(dir.path());
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->has_value());
    auto second = lock_data_dir(dir.path());
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_FALSE(second->has_value());
    first->reset();
    auto third = lock_data_dir(dir.path());
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->has_value());
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "corvella.lock"), 0u);
}

TEST(DataDirLock, AFolderThatCannotHoldTheFileIsAnError) {
    testing::TempDir dir;
    auto missing = lock_data_dir(dir.path() / "not-there");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace corvella::storage
