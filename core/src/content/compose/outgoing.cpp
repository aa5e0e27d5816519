#include "content/compose/outgoing.h"

#include <system_error>

namespace corvella::content::compose::outgoing {

void clear_staging(const std::filesystem::path& data_dir) {
    std::error_code ignored;
    std::filesystem::remove_all(data_dir / "outgoing" / "staging", ignored);
}

} // namespace corvella::content::compose::outgoing
