/*
 * Keeps the bytes of outgoing files on disk from the moment they are picked until their send is
 * released. The stage functions write a data file and a meta file under a fresh id; `prepare`
 * later takes those ids, checks them together and moves the data into the send's folder. `store`
 * skips staging and writes parts held in memory straight to a folder. Both return records whose
 * paths `load` reads back once storage holds them. No state is kept in memory between calls, so
 * the folder layout and the stored rows are the whole link between the steps.
 */
#include "content/compose/outgoing.h"

#include "base/private_files.h"
#include "base/text/utf8.h"
#include "content/compose/inline_images.h"
#include "host/local_files.h"
#include "net/transport.h"
#include "storage/storage.h"

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <uuid/uuid.h>

namespace corvella::content::compose::outgoing {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";

fs::path outgoing_dir(const fs::path& data_dir) {
    return data_dir / "outgoing";
}

fs::path staging_dir(const fs::path& data_dir) {
    return outgoing_dir(data_dir) / "staging";
}

fs::path meta_path(const fs::path& data_dir, std::string_view id) {
    return staging_dir(data_dir) / (std::string(id) + ".meta");
}

bool write_whole(const fs::path& path, std::string_view bytes) {
    return private_files::write_file(path, bytes);
}

// An empty file gives an empty string, not nullopt, so callers can tell it from one that did not
// open.
std::optional<std::string> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// A path as text for the stored records; bytes that are not UTF-8 become replacement characters.
std::string path_text(const fs::path& path) {
    return text::to_valid_utf8(path.string());
}

// Writes the data file and then its meta file under a new id; the data stays when the meta fails.
Result<StagedAttachment> write_staged(const fs::path& data_dir, std::string_view name, std::string_view mime,
                                      std::string_view data) {
    StagedAttachment staged{new_uuid(), std::string(name), std::string(mime), data.size()};
    // The data goes first because `prepare` looks for the meta file first: an id whose writing
    // stopped halfway has no complete pair and is never returned to the caller.
    if (!write_whole(staging_dir(data_dir) / staged.id, data))
        return std::unexpected("storage_failed");
    if (!write_whole(meta_path(data_dir, staged.id), staged.name + "\n" + staged.mime))
        return std::unexpected("storage_failed");
    return staged;
}

// Skips `check_file` and takes name, type and size from the record. The size is informative here,
// since `prepare` measures the file on disk again.
Result<StagedAttachment> copy_staged(const fs::path& data_dir, const domain::SendFile& file) {
    StagedAttachment staged{new_uuid(), file.name, file.mime, static_cast<std::uint64_t>(file.size)};
    std::error_code failed;
    if (!fs::copy_file(file.path, staging_dir(data_dir) / staged.id, failed) || failed)
        return std::unexpected("attachment_missing");
    // `copy_file` writes the data without going through `private_files`, so the copy is restricted
    // in a step of its own.
    private_files::restrict(staging_dir(data_dir) / staged.id);
    if (!write_whole(meta_path(data_dir, staged.id), staged.name + "\n" + staged.mime))
        return std::unexpected("storage_failed");
    return staged;
}

// The wrapped call gives a value that tests true on failure; the negation makes true mean that the
// folder is ready.
bool make_folder(const fs::path& folder) {
    return !private_files::make_folder(folder);
}

} // namespace

// An accepted text has no "/" or "." in it, so joined to a folder it names exactly one entry
// there. The version digit is not examined.
bool is_uuid(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The groups are 8-4-4-4-12 digits long, which puts the hyphens at indexes 8, 13, 18 and
        // 23.
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hyphen_place ? c != '-' : !hex)
            return false;
    }
    return true;
}

std::string new_uuid() {
    uuid_t id;
    uuid_generate_random(id);
    // 36 characters and the terminating zero that `uuid_unparse_lower` writes.
    std::array<char, 37> text{};
    uuid_unparse_lower(id, text.data());
    return text.data();
}

Result<std::pair<std::string, std::string>> check_file(std::string_view name, std::string_view mime,
                                                       std::uint64_t size) {
    std::string safe = host::local_files::safe_name(name, "anexo");
    // Judged on the cleaned name, because that is the name the file will carry.
    if (host::local_files::risky(safe))
        return std::unexpected("attachment_blocked");
    if (size == 0)
        return std::unexpected("attachment_empty");
    // The limit is inclusive: 18,874,368 bytes pass, one more is refused.
    if (size > max_file_bytes)
        return std::unexpected("attachment_too_large");
    bool ascii = true;
    for (char c : mime)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Parameters stay: "text/calendar; method=REPLY" is kept whole, while "pdf" or an empty type
    // has no "/" and becomes the octet-stream type.
    const bool kept = ascii && mime.size() <= max_mime_bytes && mime.find('/') != std::string_view::npos;
    return std::pair{std::move(safe), std::string(kept ? mime : kOctetStream)};
}

Result<StagedAttachment> stage(const fs::path& data_dir, std::string_view name, std::string_view mime,
                               std::string_view base64) {
    auto data = net::decode_base64(base64);
    if (!data)
        return std::unexpected("attachment_empty");
    // The size checked is that of the decoded bytes, about three quarters of the Base64 length.
    // The folder is made after this, so a refused file leaves nothing on disk.
    auto checked = check_file(name, mime, data->size());
    if (!checked)
        return std::unexpected(checked.error());
    if (!make_folder(staging_dir(data_dir)))
        return std::unexpected("storage_failed");
    return write_staged(data_dir, checked->first, checked->second, *data);
}

void unstage(const fs::path& data_dir, std::string_view id) {
    if (!is_uuid(id))
        return;
    std::error_code ignored;
    // Meta first: if the second removal fails, the id is already unusable, because `prepare` needs
    // the meta file.
    fs::remove(meta_path(data_dir, id), ignored);
    fs::remove(staging_dir(data_dir) / std::string(id), ignored);
}

Result<std::vector<StagedAttachment>> stage_received(const fs::path& data_dir,
                                                     const std::vector<OutgoingPart>& parts) {
    if (!make_folder(staging_dir(data_dir)))
        return std::unexpected("storage_failed");
    std::vector<StagedAttachment> staged;
    // Each part is checked alone; the count and total limits wait for `prepare`. The meta file
    // holds just name and type, so a part's `alternative` mark is not carried into staging.
    for (const auto& part : parts) {
        auto checked = check_file(part.name, part.mime, part.data.size());
        if (!checked)
            return std::unexpected(checked.error());
        auto one = write_staged(data_dir, checked->first, checked->second, part.data);
        if (!one)
            return std::unexpected(one.error());
        staged.push_back(std::move(*one));
    }
    return staged;
}

Result<std::vector<StagedAttachment>> stage_copies(const fs::path& data_dir,
                                                   const std::vector<domain::SendFile>& files) {
    if (!make_folder(staging_dir(data_dir)))
        return std::unexpected("storage_failed");
    std::vector<StagedAttachment> staged;
    for (const auto& file : files) {
        auto one = copy_staged(data_dir, file);
        if (!one)
            return std::unexpected(one.error());
        staged.push_back(std::move(*one));
    }
    return staged;
}

Result<std::vector<domain::SendFile>> prepare(const fs::path& data_dir, std::string_view operation_id,
                                              const std::vector<std::string>& staged_ids,
                                              std::string_view body) {
    if (staged_ids.size() > max_files)
        return std::unexpected("attachment_too_large");
    for (const auto& id : staged_ids)
        if (!is_uuid(id))
            return std::unexpected("attachment_too_large");

    std::vector<domain::SendFile> files;
    std::vector<inline_images::AttachmentSize> sizes;
    std::uint64_t total = 0;
    // This pass only reads, so a refusal up to the inline image check leaves every staged file
    // where it was and the same ids can be tried again.
    for (const auto& id : staged_ids) {
        auto meta = read_whole(meta_path(data_dir, id));
        if (!meta)
            return std::unexpected("attachment_missing");
        // The first line feed splits the two fields: in "a.pdf\napplication/pdf" it is at index 5,
        // so the name is the first 5 characters and the type starts at 6.
        const auto feed = meta->find('\n');
        if (feed == std::string::npos)
            return std::unexpected("attachment_missing");
        std::error_code failed;
        const auto size = fs::file_size(staging_dir(data_dir) / id, failed);
        if (failed)
            return std::unexpected("attachment_missing");
        total += size;
        files.push_back({meta->substr(0, feed), meta->substr(feed + 1), static_cast<std::int64_t>(size), ""});
        sizes.emplace_back(files.back().name, size);
    }
    // Files that passed one by one can fail together: two of 10 MiB make 20,971,520 bytes, over
    // the limit of 18,874,368.
    if (!files.empty() && total > max_file_bytes)
        return std::unexpected("attachment_too_large");
    // Runs before the return for an empty list, since a body without attachments can still refer
    // to inline images.
    if (auto assets = inline_images::validate_assets(data_dir, body, sizes); !assets)
        return std::unexpected(assets.error());
    if (files.empty())
        return files;

    const fs::path folder = outgoing_dir(data_dir) / std::string(operation_id);
    if (!make_folder(folder))
        return std::unexpected("storage_failed");
    for (std::size_t n = 0; n < files.size(); ++n) {
        // Numbers serve as file names because two attachments may share a name; the real one lives
        // in the record.
        const fs::path target = folder / std::to_string(n);
        std::error_code failed;
        fs::rename(staging_dir(data_dir) / staged_ids[n], target, failed);
        if (failed)
            return std::unexpected("storage_failed");
        std::error_code ignored;
        // The meta file goes after the data has moved. If it cannot be removed, the leftover does
        // no harm: `prepare` would find no data beside it and answer "attachment_missing".
        fs::remove(meta_path(data_dir, staged_ids[n]), ignored);
        files[n].path = path_text(target);
    }
    return files;
}

Result<std::vector<domain::SendFile>> store(const fs::path& data_dir, std::string_view key,
                                            const std::vector<OutgoingPart>& parts) {
    std::vector<std::pair<std::string, std::string>> checked;
    std::uint64_t total = 0;
    // All parts are checked before anything is written. `checked` keeps the order of `parts`, so
    // index n below pairs a cleaned name and type with its own bytes.
    for (const auto& part : parts) {
        auto one = check_file(part.name, part.mime, part.data.size());
        if (!one)
            return std::unexpected(one.error());
        checked.push_back(std::move(*one));
        total += part.data.size();
    }
    if (checked.size() > max_files || total > max_file_bytes)
        return std::unexpected("attachment_too_large");
    const fs::path folder = outgoing_dir(data_dir) / std::string(key);
    // Unlike `prepare`, an empty list still creates the folder.
    if (!make_folder(folder))
        return std::unexpected("storage_failed");
    std::vector<domain::SendFile> files;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        const fs::path target = folder / std::to_string(n);
        if (!write_whole(target, parts[n].data))
            return std::unexpected("storage_failed");
        files.push_back({checked[n].first, checked[n].second, static_cast<std::int64_t>(parts[n].data.size()),
                         path_text(target), parts[n].alternative});
    }
    return files;
}

Result<std::vector<OutgoingPart>> load(storage::Storage& storage, std::string_view operation_id) {
    auto rows = storage.send_files(operation_id);
    if (!rows)
        return std::unexpected("storage_failed");
    std::vector<OutgoingPart> parts;
    for (const auto& row : *rows) {
        // The path comes from the stored row, not from a data folder, so files from any of the
        // send's folders load the same way.
        auto data = read_whole(fs::path(row.path));
        if (!data)
            return std::unexpected("attachment_missing");
        parts.push_back({row.name, row.mime, std::move(*data), row.alternative});
    }
    return parts;
}

void release(const fs::path& data_dir, std::string_view operation_id) {
    // The check guards the recursive removals: an empty id would join to the "outgoing" folder
    // itself and take every send with it.
    if (!is_uuid(operation_id))
        return;
    const std::string id(operation_id);
    std::error_code ignored;
    fs::remove_all(outgoing_dir(data_dir) / id, ignored);
    fs::remove_all(outgoing_dir(data_dir) / (id + "-html"), ignored);
    fs::remove_all(outgoing_dir(data_dir) / (id + "-inline"), ignored);
}

void release_prepared(const fs::path& data_dir, std::string_view prepared_id) {
    // `prepared_folder` does not check its argument, so it is done here; an empty id would name
    // the parent of all prepared replies.
    if (!is_uuid(prepared_id))
        return;
    std::error_code ignored;
    fs::remove_all(outgoing_dir(data_dir) / prepared_folder(prepared_id), ignored);
}

std::string prepared_folder(std::string_view prepared_id) {
    return "prepared/" + std::string(prepared_id);
}

// Ids staged earlier stop working after this, and `prepare` answers "attachment_missing" for them,
// so it must not run while a message is being composed. The next staging call creates the folder
// again.
void clear_staging(const fs::path& data_dir) {
    std::error_code ignored;
    fs::remove_all(staging_dir(data_dir), ignored);
}

} // namespace corvella::content::compose::outgoing
