#pragma once
// Files of outgoing mail under the data folder's "outgoing" folder.
//
// A file passes through three places: staging ("outgoing/staging/<uuid>" with its meta file
// "<uuid>.meta": the name, one line feed, the MIME type, no trailing line feed), a send's own
// folders ("outgoing/<op>", "<op>-html", "<op>-inline", files numbered 0, 1, ... in order) and, for
// prepared replies, "outgoing/prepared/<id>". Every staged file and every send has a name of its own
// (a fresh UUID), so concurrent commands never write the same file and nothing here takes a lock.
//
// Operations stop at the first failure and leave what they already wrote or moved in place; the
// caller cleans up with `release`, and the engine's start empties staging. Removals never fail.
// Codes: "attachment_blocked", "attachment_empty", "attachment_too_large", "attachment_missing",
// "storage_failed".

#include "domain/mail.h"
#include "domain/outbox.h"
#include "domain/send.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::storage {
class Storage;
}

namespace corvella::content::compose::outgoing {

// One file of a send, and one send's files together.
inline constexpr std::uint64_t max_file_bytes = 18'874'368; // 18 MiB
inline constexpr std::size_t max_files = 20;
inline constexpr std::size_t max_mime_bytes = 100;

using StagedAttachment = domain::outbox::StagedFile;

// One part of an outgoing message held in memory: the file name (or an inline image's
// identifier), the MIME type with any parameters, the bytes.
struct OutgoingPart {
    std::string name;
    std::string mime;
    std::string data;
    bool alternative = false; // the program's own alternative of the text (see domain::SendFile)

    bool operator==(const OutgoingPart&) const = default;
};

template <class T> using Result = std::expected<T, std::string>;

// Whether `text` is a UUID in its 36-character hyphenated form (hexadecimal digits in either case).
// Braces, "urn:uuid:" and the 32 digits without hyphens are refused: the id names folders and is the
// local part of a Message-ID.
bool is_uuid(std::string_view text);
// A fresh random (version 4) UUID, lower case, hyphenated.
std::string new_uuid();

// The name and MIME type a file is kept under: the name made safe ("anexo" when nothing is left),
// a MIME type that is not ASCII, longer than 100 bytes or without "/" replaced by
// "application/octet-stream". Refuses risky extensions, empty files and files over 18 MiB.
Result<std::pair<std::string, std::string>> check_file(std::string_view name, std::string_view mime,
                                                       std::uint64_t size);

// "mail_attachment_stage": `data` is standard Base64 (data that does not decode is
// "attachment_empty").
Result<StagedAttachment> stage(const std::filesystem::path& data_dir, std::string_view name,
                               std::string_view mime, std::string_view base64);
// "mail_attachment_unstage": removes the meta file and the data of a staged id; an id that is not a
// UUID removes nothing. Never fails.
void unstage(const std::filesystem::path& data_dir, std::string_view id);

// Stages parts received in memory (a forward's attachments), each checked with `check_file`; the
// files staged before a failure stay.
Result<std::vector<StagedAttachment>> stage_received(const std::filesystem::path& data_dir,
                                                     const std::vector<OutgoingPart>& parts);
// Stages copies of a send's stored files (an undone send) under their recorded names, types and sizes.
Result<std::vector<StagedAttachment>> stage_copies(const std::filesystem::path& data_dir,
                                                   const std::vector<domain::SendFile>& files);

// Moves staged files into the send's folder "outgoing/<op>", numbered in the ids' order, after
// checking the count, the total size and the body's inline images against the limits (before any
// file is touched). No ids: the empty list and no folder.
Result<std::vector<domain::SendFile>> prepare(const std::filesystem::path& data_dir,
                                              std::string_view operation_id,
                                              const std::vector<std::string>& staged_ids,
                                              std::string_view body);

// Writes parts made in memory to "outgoing/<key>" (key: an operation id, optionally with "-html" or
// "-inline", or `prepared_folder`). Every part must pass `check_file`: a part that fails it fails the
// whole store with its code, so no part of a message is silently left out. Each file keeps its
// part's `alternative`.
Result<std::vector<domain::SendFile>> store(const std::filesystem::path& data_dir, std::string_view key,
                                            const std::vector<OutgoingPart>& parts);

// Reads a send's files back in position order; a file that cannot be read is "attachment_missing".
Result<std::vector<OutgoingPart>> load(storage::Storage& storage, std::string_view operation_id);

// Removes "outgoing/<op>", "<op>-html" and "<op>-inline"; an id that is not a UUID does nothing.
void release(const std::filesystem::path& data_dir, std::string_view operation_id);
void release_prepared(const std::filesystem::path& data_dir, std::string_view prepared_id);
// "prepared/" followed by the id: the `store` key of a prepared reply's files.
std::string prepared_folder(std::string_view prepared_id);

// Removes "outgoing/staging" under `data_dir` with everything in it: files staged for messages
// that a previous run never sent. Any failure (such as a missing folder) is ignored.
void clear_staging(const std::filesystem::path& data_dir);

} // namespace corvella::content::compose::outgoing
