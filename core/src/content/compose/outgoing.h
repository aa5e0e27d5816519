#pragma once
// Files of outgoing mail under the data folder's "outgoing" folder.

#include <filesystem>

namespace corvella::content::compose::outgoing {

// Removes "outgoing/staging" under `data_dir` with everything in it: files staged for messages
// that a previous run never sent. Any failure (such as a missing folder) is ignored.
void clear_staging(const std::filesystem::path& data_dir);

} // namespace corvella::content::compose::outgoing
