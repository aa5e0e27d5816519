/*
 * Deletes the staging folder through the error_code overload of remove_all, so a filesystem
 * failure throws nothing.
 */
#include "connectors/gmail/outgoing.h"

#include <system_error>

namespace corvella::connectors::gmail::outgoing {

void clear_staging(const host::Core& core) {
    std::error_code ignored;
    std::filesystem::remove_all(core.data_dir / "outgoing" / "staging", ignored);
}

} // namespace corvella::connectors::gmail::outgoing
