#pragma once

#include "domain/send.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Images pasted into the composer. Each is kept as a PNG file under "outgoing/inline" in the
// engine's data folder, named by its content identifier ("corvella-image-<uuid>.png"); a body
// refers to it as "![alt](cid:<identifier>)" and the image travels with the message as an inline
// part whose Content-ID is that identifier.
//
// Failures are the outbox's attachment codes: "attachment_missing", "attachment_too_large",
// "attachment_empty", "attachment_blocked", "storage_failed".
namespace corvella::content::compose::inline_images {

// One image, and all images of one message together.
inline constexpr std::uint64_t max_image_bytes = 18'874'368; // 18 MiB
// Base64 of a full-size image plus padding slack.
inline constexpr std::size_t max_stage_text = 25'165'828;
inline constexpr std::size_t max_draft_images = 20;
// Attachments and inline images of one send together.
inline constexpr std::size_t max_send_items = 20;

inline constexpr std::string_view html_part_name = "mensagem.html";
inline constexpr std::string_view html_part_type = "text/html; charset=UTF-8";
inline constexpr std::string_view image_type = "image/png";

struct MessagePart {
    std::string file_name;
    std::string media_type;
    std::string bytes;

    bool operator==(const MessagePart&) const = default;
};

// (file name, size in bytes) of an attachment already chosen for a send.
using AttachmentSize = std::pair<std::string, std::uint64_t>;

// Whether `text` is a content identifier: "corvella-image-", a hyphenated UUID (hex digits in
// either case), ".png".
bool valid_cid(std::string_view text);

// Decodes a pasted PNG (standard Base64, padding required, no white space), stores it under a
// new identifier and answers the identifier.
std::expected<std::string, std::string> stage(const std::filesystem::path& data_folder,
                                              std::string_view base64);

// The staged image as standard Base64 with padding.
std::expected<std::string, std::string> load(const std::filesystem::path& data_folder, std::string_view cid);

// The identifiers a body refers to, in order of first appearance, without repeats.
std::vector<std::string> references(std::string_view text);

// The inline parts of a draft mirrored to the server: its images, then the HTML body when the
// text has formatting.
std::expected<std::vector<MessagePart>, std::string> draft_parts(const std::filesystem::path& data_folder,
                                                                 std::string_view text);

// Checks, before a send, that its attachments and the images its body refers to stay within
// the count and size limits; an image that is already one of the attachments counts once.
std::expected<void, std::string> validate_assets(const std::filesystem::path& data_folder,
                                                 std::string_view text,
                                                 const std::vector<AttachmentSize>& attachments);

// Copies the images that a send's body refers to into the send's own files ("outgoing/<op>-inline"),
// so the send no longer needs the staged copies, and appends their records to `files`. An image
// already among `files` as an "image/png" file of that name is not copied again, so a second try
// after a failure adds nothing twice.
std::expected<void, std::string> freeze(const std::filesystem::path& data_folder,
                                        std::string_view operation_id, std::string_view text,
                                        std::vector<domain::SendFile>& files);

// The file of a staged image; "attachment_missing" for a text that is no identifier, so that no
// other name can ever reach the file system.
std::expected<std::filesystem::path, std::string> image_path(const std::filesystem::path& data_folder,
                                                             std::string_view cid);

// The bytes of a staged image (size checked from the file's metadata before reading).
std::expected<std::string, std::string> read(const std::filesystem::path& data_folder, std::string_view cid);

} // namespace corvella::content::compose::inline_images
