/*
 * Stores PNG images as files under outgoing/inline in the data folder and ties them to message
 * text through generated names, cited as ![...](cid:name). An image enters through stage, which
 * checks it and returns its name. Later, references collects the names from a text, and
 * draft_parts, validate_assets and freeze read the files to build draft parts, check limits or
 * extend a send's file list. A name must pass valid_cid before it becomes a path, and failures are
 * returned as short error codes.
 */
#include "content/compose/inline_images.h"

#include "base/private_files.h"
#include "content/compose/markup.h"
#include "content/compose/outgoing.h"
#include "net/transport.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <system_error>
#include <uuid/uuid.h>

namespace corvella::content::compose::inline_images {

namespace {

constexpr std::string_view cid_prefix = "corvella-image-";
constexpr std::string_view cid_suffix = ".png";
constexpr std::size_t uuid_length = 36;
constexpr std::string_view png_signature{"\x89PNG\r\n\x1A\n", 8};

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Checks only the 8-4-4-4-12 layout of hex digits; the version and variant digits are not
// examined, and upper case is accepted.
bool is_hyphenated_uuid(std::string_view text) {
    if (text.size() != uuid_length)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? text[i] != '-' : !is_hex(text[i]))
            return false;
    }
    return true;
}

std::string new_cid() {
    uuid_t id;
    uuid_generate_random(id);
    // Holds 36 characters plus the terminating zero that uuid_unparse_lower writes.
    std::array<char, 37> text{};
    uuid_unparse_lower(id, text.data());
    return std::string(cid_prefix) + text.data() + std::string(cid_suffix);
}

} // namespace

// The exact length, 15 + 36 + 4 = 55, is tested first, so prefix, UUID and suffix cannot overlap.
// The middle admits only hex digits and hyphens, so a valid name contains no path separator.
bool valid_cid(std::string_view text) {
    return text.size() == cid_prefix.size() + uuid_length + cid_suffix.size() &&
           text.starts_with(cid_prefix) && text.ends_with(cid_suffix) &&
           is_hyphenated_uuid(text.substr(cid_prefix.size(), uuid_length));
}

std::expected<std::filesystem::path, std::string> image_path(const std::filesystem::path& data_folder,
                                                             std::string_view cid) {
    if (!valid_cid(cid))
        return std::unexpected("attachment_missing");
    return data_folder / "outgoing" / "inline" / std::string(cid);
}

std::expected<std::string, std::string> read(const std::filesystem::path& data_folder, std::string_view cid) {
    auto path = image_path(data_folder, cid);
    if (!path)
        return std::unexpected(path.error());
    std::error_code error;
    const auto size = std::filesystem::file_size(*path, error);
    if (error)
        return std::unexpected("attachment_missing");
    // Checked before the buffer is allocated, so an oversized file is never loaded.
    if (size > max_image_bytes)
        return std::unexpected("attachment_too_large");
    std::ifstream file(*path, std::ios::binary);
    if (!file)
        return std::unexpected("attachment_missing");
    std::string bytes(size, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    // A short read, for instance because the file shrank after its size was taken, counts as
    // missing rather than returning zero-padded bytes.
    if (file.gcount() != static_cast<std::streamsize>(size))
        return std::unexpected("attachment_missing");
    return bytes;
}

std::expected<std::string, std::string> stage(const std::filesystem::path& data_folder,
                                              std::string_view base64) {
    // Bounds the text before decoding, so the cost of an oversized input is not paid.
    if (base64.size() > max_stage_text)
        return std::unexpected("attachment_too_large");
    const auto bytes = net::decode_base64(base64);
    if (!bytes)
        return std::unexpected("attachment_empty");
    if (bytes->size() > max_image_bytes)
        return std::unexpected("attachment_too_large");
    if (!std::string_view(*bytes).starts_with(png_signature))
        return std::unexpected("attachment_blocked");

    std::string cid = new_cid();
    // Dereferenced below without a check, because new_cid builds names that valid_cid accepts.
    const auto path = image_path(data_folder, cid);
    // The two helpers signal in opposite ways: a true result here means failure, while write_file
    // returns true on success.
    if (private_files::make_folder(path->parent_path()))
        return std::unexpected("storage_failed");
    if (!private_files::write_file(*path, *bytes))
        return std::unexpected("storage_failed");
    return cid;
}

std::expected<std::string, std::string> load(const std::filesystem::path& data_folder, std::string_view cid) {
    auto bytes = read(data_folder, cid);
    if (!bytes)
        return std::unexpected(bytes.error());
    return net::encode_base64(*bytes);
}

// Splits the text at each "![" so that a link is sought only within its own image. In "![a](x)
// ![b](cid:N)" the first part has no cid link and is skipped; the second yields N, kept if it is a
// valid name.
std::vector<std::string> references(std::string_view text) {
    constexpr std::string_view image_open = "![";
    constexpr std::string_view cid_open = "](cid:";
    std::vector<std::string> found;
    std::size_t at = text.find(image_open);
    while (at != std::string_view::npos) {
        const std::size_t part_begin = at + image_open.size();
        const std::size_t next = text.find(image_open, part_begin);
        const std::string_view part = text.substr(
            part_begin, next == std::string_view::npos ? std::string_view::npos : next - part_begin);
        // Advanced before the continue below; otherwise a part without a cid link would repeat
        // forever.
        at = next;

        const std::size_t open = part.find(cid_open);
        if (open == std::string_view::npos)
            continue;
        std::string_view candidate = part.substr(open + cid_open.size());
        candidate = candidate.substr(0, candidate.find(')'));
        // A name cited twice is listed once, at its first position, so callers read and count that
        // image once.
        if (valid_cid(candidate) && std::find(found.begin(), found.end(), candidate) == found.end())
            found.emplace_back(candidate);
    }
    return found;
}

std::expected<std::vector<MessagePart>, std::string> draft_parts(const std::filesystem::path& data_folder,
                                                                 std::string_view text) {
    std::vector<MessagePart> parts;
    std::uint64_t total = 0;
    for (const std::string& cid : references(text)) {
        auto bytes = read(data_folder, cid);
        if (!bytes)
            return std::unexpected(bytes.error());
        total += bytes->size();
        // Tested before the push, so exactly max_draft_images images are allowed.
        if (total > max_image_bytes || parts.size() >= max_draft_images)
            return std::unexpected("attachment_too_large");
        parts.push_back({cid, std::string(image_type), std::move(*bytes)});
    }
    // The HTML part goes last and counts towards neither limit.
    if (content::compose::markup::has_formatting(text))
        parts.push_back({std::string(html_part_name), std::string(html_part_type),
                         content::compose::markup::to_html(text)});
    return parts;
}

std::expected<void, std::string> validate_assets(const std::filesystem::path& data_folder,
                                                 std::string_view text,
                                                 const std::vector<AttachmentSize>& attachments) {
    std::uint64_t total = 0;
    std::size_t count = attachments.size();
    for (const auto& [name, size] : attachments)
        total += size;
    for (const std::string& cid : references(text)) {
        // An attachment bearing the image's name is already in both totals. With three attachments
        // and two cited images, one of them attached, the count ends at 4.
        const bool attached =
            std::any_of(attachments.begin(), attachments.end(),
                        [&](const AttachmentSize& attachment) { return attachment.first == cid; });
        if (attached)
            continue;
        auto bytes = read(data_folder, cid);
        if (!bytes)
            return std::unexpected(bytes.error());
        total += bytes->size();
        ++count;
    }
    if (count > max_send_items || total > max_image_bytes)
        return std::unexpected("attachment_too_large");
    return {};
}

std::expected<void, std::string> freeze(const std::filesystem::path& data_folder,
                                        std::string_view operation_id, std::string_view text,
                                        std::vector<domain::SendFile>& files) {
    std::uint64_t total = 0;
    for (const auto& file : files)
        total += static_cast<std::uint64_t>(file.size);
    std::vector<outgoing::OutgoingPart> images;
    for (const std::string& cid : references(text)) {
        // Name and type must both match, so calling again with the extended list does not store
        // the same image twice.
        const bool present = std::any_of(files.begin(), files.end(), [&](const domain::SendFile& file) {
            return file.name == cid && file.mime == image_type;
        });
        if (present)
            continue;
        auto bytes = read(data_folder, cid);
        if (!bytes)
            return std::unexpected(bytes.error());
        total += bytes->size();
        // The extra 1 is the current image, not yet queued: 5 files and 2 queued images make 8.
        if (total > max_image_bytes || files.size() + images.size() + 1 > max_send_items)
            return std::unexpected("attachment_too_large");
        images.push_back({cid, std::string(image_type), std::move(*bytes)});
    }
    if (images.empty())
        return {};
    auto stored = outgoing::store(data_folder, std::string(operation_id) + "-inline", images);
    if (!stored)
        return std::unexpected(stored.error());
    // The caller's list changes only after storing succeeds, so every error return leaves it as it
    // was.
    files.insert(files.end(), stored->begin(), stored->end());
    return {};
}

} // namespace corvella::content::compose::inline_images
