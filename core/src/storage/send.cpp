#include "storage/send.h"

namespace corvella::storage::send {

StorageResult<std::uint64_t> interrupt_pending_sends(Storage& storage, std::string_view now) {
    return storage.transaction([&](Connection& db) -> StorageResult<std::uint64_t> {
        auto changed =
            db.execute("UPDATE send_operations SET state = 'uncertain', checked_at = NULL, updated_at = ?1 "
                       "WHERE state = 'pending'",
                       now);
        if (!changed)
            return std::unexpected(changed.error());
        return static_cast<std::uint64_t>(*changed);
    });
}

} // namespace corvella::storage::send
