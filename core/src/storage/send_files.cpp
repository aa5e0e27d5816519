// The attachment rows of send operations.

#include "storage/send_files.h"

#include "storage/storage.h"

namespace corvella::storage {

using domain::SendFile;

namespace send_files {

// Stores and reads the attachment rows of send operations, keyed by operation and position. The
// helpers in the inner namespace work on a connection passed in by the caller, so they can join a
// larger transaction, while the Storage methods open a transaction of their own around one helper.
// List order becomes the position column on insert, and loading sorts by it, so files come back in
// the order they were given. The alternative flag travels as 1 or 0.
StorageResult<std::vector<SendFile>> load_send_files(Connection db, std::string_view operation_id) {
    return db.query_rows(
        "SELECT name, mime, size, path, alternative FROM send_attachments WHERE operation_id = ?1"
        " ORDER BY position",
        [](const Row& row) -> StorageResult<SendFile> {
            SendFile file;
            auto name = row.text(0);
            if (!name)
                return std::unexpected(name.error());
            file.name = std::move(*name);
            auto mime = row.text(1);
            if (!mime)
                return std::unexpected(mime.error());
            file.mime = std::move(*mime);
            auto size = row.integer<std::int64_t>(2);
            if (!size)
                return std::unexpected(size.error());
            file.size = *size;
            auto path = row.text(3);
            if (!path)
                return std::unexpected(path.error());
            file.path = std::move(*path);
            auto alternative = row.integer<std::int64_t>(4);
            if (!alternative)
                return std::unexpected(alternative.error());
            file.alternative = *alternative != 0;
            return file;
        },
        operation_id);
}

// Conflicts are decided by position alone, not by file content. With positions 0 and 1 stored and
// a list of three files, keep_existing adds only position 2, even if the first two files now
// differ.
StorageResult<void> insert_send_files(Connection db, std::string_view operation_id,
                                      const std::vector<SendFile>& files, bool keep_existing) {
    auto statement = db.prepare(
        keep_existing
            ? "INSERT INTO send_attachments(operation_id, position, name, mime, size, path, alternative)\n"
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT DO NOTHING"
            : "INSERT INTO send_attachments(operation_id, position, name, mime, size, path, alternative)"
              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!statement)
        return std::unexpected(statement.error());
    std::int64_t position = 0;
    for (const auto& file : files) {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset, so
        // the reset must come before the bind on each pass.
        statement->reset();
        statement->bind(operation_id, position++, file.name, file.mime, file.size, file.path,
                        std::int64_t{file.alternative ? 1 : 0});
        // Rows inserted before the failing one are undone only if the surrounding transaction
        // rolls back, so callers must pass the error on.
        if (auto inserted = statement->run(); !inserted)
            return std::unexpected(inserted.error());
    }
    return {};
}

} // namespace send_files

StorageResult<std::vector<SendFile>> Storage::send_files(std::string_view operation_id) {
    return transaction([&](Connection& db) { return send_files::load_send_files(db, operation_id); });
}

StorageResult<void> Storage::attach_send_files(std::string_view operation_id,
                                               const std::vector<SendFile>& files) {
    return transaction(
        [&](Connection& db) { return send_files::insert_send_files(db, operation_id, files, true); });
}

} // namespace corvella::storage
