#pragma once

// Local organisation of conversations: tags (global, table tags) with their assignments to threads
// (conversation_tags, per account), and archive marks (mail_archive: a thread taken out of the inbox
// locally as of an anchor message, and where it went). The operations are members of Storage
// (storage.h, section "Queues"). Threads are named by their thread id, without foreign keys.

#include "storage/error.h"
#include "storage/sql.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvella::storage::organize {

// Invalid-state texts; kTagTaken is passed on to the interface as a code.
inline constexpr const char* kBadTagName = "nome de etiqueta inválido";
inline constexpr const char* kBadTagId = "ID de etiqueta inválido";
inline constexpr const char* kTagTaken = "tag_taken";
inline constexpr const char* kBadArchive = "arquivo inválido";

inline constexpr std::size_t kMaxTagNameChars = 40;
inline constexpr std::size_t kMaxTagIdBytes = 64;

struct TagRecord {
    std::string id;
    std::string name;

    bool operator==(const TagRecord&) const = default;
};

struct ConversationTagRecord {
    std::string tag_id;
    std::string account_id;
    std::string thread_id;

    bool operator==(const ConversationTagRecord&) const = default;
};

struct ArchiveMarkRecord {
    std::string account_id;
    std::string thread_id;
    std::string anchor;
    std::string destination; // "archive", "trash", "spam" or "folder"

    bool operator==(const ArchiveMarkRecord&) const = default;
};

// The stored form of a tag name: trimmed of white space, 1 to 40 characters, no control character;
// anything else fails with kBadTagName.
StorageResult<std::string> clean_tag_name(std::string_view name);

// Archive-mark writes inside the caller's transaction, shared with the remote-action queue.

// Marks the thread as taken out of the inbox as of `anchor`, gone to `destination`; an existing mark
// gets the new anchor, time and destination.
StorageResult<void> put_archive_mark(Connection db, std::string_view account_id, std::string_view thread_id,
                                     std::string_view anchor, std::string_view destination);

// Deletes the thread's mark; a thread without one is no failure.
StorageResult<void> clear_archive_mark(Connection db, std::string_view account_id,
                                       std::string_view thread_id);

} // namespace corvella::storage::organize
