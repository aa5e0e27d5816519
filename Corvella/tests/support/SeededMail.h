#pragma once

#include <filesystem>
#include <string>

// Fills an engine data folder before the engine starts, through the engine's own storage, as a
// synchronisation would have left it. Plain C++: the engine's headers stay away from Qt's keywords.
namespace corvella::app::test {

// One password account, "acc1", that needs a new sign-in (so no watcher reaches for the network),
// and `messages` received inbox messages spread over `threads` threads, oldest first. The folder is
// created when missing. Answers the storage's failure text, or an empty text.
std::string seedMail(const std::filesystem::path& dataDir, int messages, int threads);

} // namespace corvella::app::test
