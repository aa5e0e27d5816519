#pragma once

// The send queue's attachment rows, send_attachments: the ordered files of each send operation. The
// contents stay in the outgoing folder; a row only describes its file. Rows go with their operation
// (foreign key cascade). The operations are members of Storage (storage.h, section "Queues").

#include "domain/send.h"
#include "storage/error.h"
#include "storage/sql.h"

#include <string_view>
#include <vector>

namespace corvella::storage::send_files {

// The operation's files in position order, inside the caller's transaction; empty when it has none.
StorageResult<std::vector<domain::SendFile>> load_send_files(Connection db, std::string_view operation_id);

// Inserts one row per file, positions counted from 0 in list order. `keep_existing` leaves a position
// the operation already has as it is; without it such a position fails the insert.
StorageResult<void> insert_send_files(Connection db, std::string_view operation_id,
                                      const std::vector<domain::SendFile>& files, bool keep_existing);

} // namespace corvella::storage::send_files
