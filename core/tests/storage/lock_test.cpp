/*
 * Checks what lock_data_dir answers for a folder: an error when the lock file cannot be used, an
 * empty optional when the lock is already held, and a value that holds the lock for as long as it
 * lives. The last test plants unsuitable files under the lock's name and calls the function on a
 * second thread, so that a call that blocks is reported rather than hanging the run.
 */
#include "storage/lock.h"
#include "support.h"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella::storage {
namespace {

TEST(DataDirLock, ASecondLockIsRefusedUntilTheFirstFileCloses) {
    testing::TempDir dir;
    auto first = lock_data_dir(dir.path());
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->has_value());
    // The refusal comes within one process, so the lock belongs to the opened file and not to the
    // process as a whole.
    auto second = lock_data_dir(dir.path());
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_FALSE(second->has_value());
    first->reset();
    auto third = lock_data_dir(dir.path());
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->has_value());
    // The file outlives its locks and nothing is written into it.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "corvella.lock"), 0u);
}

TEST(DataDirLock, AFolderThatCannotHoldTheFileIsAnError) {
    testing::TempDir dir;
    // The missing folder is not created on the way.
    auto missing = lock_data_dir(dir.path() / "not-there");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

// What the lock's own open finds in place of its file, where it was planted after the start's
// check: it neither waits on a FIFO (with or without a reader) nor takes a file with a second name
// or another user's file, and leaves that file's mode alone.
TEST(DataDirLock, OnlyTheUsersOwnRegularFileWithOneNameIsTaken) {
    namespace fs = std::filesystem;
    // plant receives the lock's path and a second folder for files that must lie outside the data
    // folder.
    struct Case {
        const char* name;
        std::function<void(const fs::path& lock, const fs::path& elsewhere)> plant;
        std::errc error;
        bool needs_root = false;
    };
    // A non-blocking open for writing fails with ENXIO on a FIFO without a reader. With a reader
    // that open succeeds, so the refusal has to come from looking at the opened file, hence the
    // other error code.
    const Case cases[] = {
        {"a FIFO nobody reads", [](const fs::path& at, const fs::path&) { ::mkfifo(at.c_str(), 0600); },
         std::errc::no_such_device_or_address},
        {"a FIFO with a reader",
         [](const fs::path& at, const fs::path&) {
             ::mkfifo(at.c_str(), 0600);
             (void)::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // held to the end of the test
         },
         std::errc::invalid_argument},
        {"a second name of a file",
         [](const fs::path& at, const fs::path& elsewhere) {
             // The file is regular and the user's own; only its link count of two sets it apart.
             std::ofstream(elsewhere / "other") << "";
             fs::create_hard_link(elsewhere / "other", at);
         },
         std::errc::invalid_argument},
        {"another user's file",
         [](const fs::path& at, const fs::path&) {
             std::ofstream(at) << "";
             fs::permissions(at, fs::perms(0666));
             (void)::chown(at.c_str(), 65534, 65534);
         },
         std::errc::invalid_argument, true},
    };
    for (const Case& c : cases) {
        // Giving a file to another user takes root, so the case is skipped otherwise.
        if (c.needs_root && ::geteuid() != 0)
            continue;
        testing::TempDir dir, elsewhere;
        const fs::path lock = dir.path() / "corvella.lock";
        c.plant(lock, elsewhere.path());
        // Read after planting, so the later comparison shows whether the refused call changed the
        // mode.
        const auto mode = fs::symlink_status(lock).permissions();
        auto taken = std::async(std::launch::async, [&] { return lock_data_dir(dir.path()); });
        if (taken.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the lock did not answer";
            // Opening the FIFO for both reading and writing supplies the missing peer, which lets
            // a blocked open return. Without it wait() would never end; fd stays open until then.
            const int fd = ::open(lock.c_str(), O_RDWR | O_NONBLOCK);
            taken.wait();
            ::close(fd);
            continue;
        }
        auto result = taken.get();
        ASSERT_FALSE(result) << c.name;
        EXPECT_TRUE(result.error() == c.error) << c.name << ": " << result.error().message();
        EXPECT_EQ(fs::symlink_status(lock).permissions(), mode) << c.name;
    }
}

} // namespace
} // namespace corvella::storage
