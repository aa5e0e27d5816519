#pragma once
// Downloads: the bytes of a received message or of one of its attachments, fetched from the server
// and put on the local disk. "gmail_attachment" shows ("preview"), opens ("open") or saves ("save")
// one attachment; "gmail_original" saves the whole message as an ".eml" file. The steps they share
// (finding where a message lives, reading its folder, fetching parts, naming and saving files) are
// used by forwarded files and the routines too.
//
// A message is found in the store, else in a remembered listing (a folder view or a server
// search), so listed messages can be downloaded while their listing lives. Nothing here changes the
// store. Each download opens its own IMAP session (or REST client) and takes no lock, so it may run
// beside a sync of the same account. Every failure is a code the screens know, or a text that
// `ui_error` turns into "network_failed".

#include "base/outcome.h"
#include "domain/account.h"
#include "domain/mail.h"
#include "imap/session.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host {
struct Core;
}
namespace corvella::storage {
class Storage;
}

namespace corvella::outbox::download {

// Where a message lives: its stored scope and that scope's remote identity (or the located form of
// a listing: "FOLDER" and "<uidvalidity>:<folder>"), its record and its UID there.
struct Located {
    std::string kind;
    std::string value;
    domain::MailRecord record;
    std::uint32_t uid = 0;
};

// The stored message, else the listed one; "storage_failed" or "message_moved".
Outcome<Located> locate(storage::Storage& storage, std::string_view account_id, std::string_view message_id);

struct ServerFolder {
    std::string name;
    std::uint32_t uid_validity = 0;

    bool operator==(const ServerFolder&) const = default;
};

// The server folder of a location: "INBOX" with the whole value as UIDVALIDITY; "FOLDER", "CONTEXT"
// and the offline index's "INDEX:..." scopes with "<uidvalidity>:<folder>" split at the first ":".
// The UIDVALIDITY is decimal digits (one leading "+" allowed) fitting 32 bits. Anything else:
// "message_moved".
Outcome<ServerFolder> folder(std::string_view kind, std::string_view value);

// "anexo" with the extension of a few exact MIME types ("application/pdf" gives "anexo.pdf").
std::string fallback_name(std::string_view mime);
// The cache folder for a scratch copy, else the downloads folder.
std::filesystem::path app_dir(const host::Core& core, bool scratch);
// The path's last component as text (invalid UTF-8 repaired); empty when there is none.
std::string file_name(const std::filesystem::path& path);
// Writes a new file into the downloads folder ("name (1).ext" when taken), asks the host to reveal
// it and answers the name written; "file_failed".
Outcome<std::string> save(host::Core& core, std::string_view name, std::string_view bytes);

// A session positioned read-only on the located message's folder, its UIDVALIDITY checked: the
// texts of `folder`, of the login and of EXAMINE; "message_moved" (after a logout) when the folder's
// UIDVALIDITY changed.
asio::awaitable<Outcome<imap::Session>> open_folder(std::shared_ptr<host::Core> core,
                                                    domain::AccountRecord account, std::string kind,
                                                    std::string value);

// One fetched attachment, named safely (the sender's name, else the MIME type's fallback).
struct FetchedFile {
    std::string name;
    std::string mime;
    std::string bytes;
};

// The decoded bytes of `attachments` of the located message, in order, over one connection (the
// REST client, or one IMAP session logged out at the end). "attachment_missing" for a section of
// the wrong form for the account's transport (nothing is fetched); "attachment_too_large" for a
// fetched attachment over the limit; "download_failed" for bytes that do not decode; the session's
// and the REST client's codes.
asio::awaitable<Outcome<std::vector<FetchedFile>>>
fetch_parts(std::shared_ptr<host::Core> core, domain::AccountRecord account, Located located,
            std::vector<domain::MailAttachment> attachments);

// "gmail_attachment" {accountId, messageId, section, action}: the scratch path ("preview"), the
// opened file's name ("open") or the saved file's name ("save").
asio::awaitable<Outcome<std::string>> gmail_attachment(std::shared_ptr<host::Core> core,
                                                       std::string account_id, std::string message_id,
                                                       std::string section, std::string action);
// "gmail_original" {accountId, messageId}: the name of the ".eml" file saved.
asio::awaitable<Outcome<std::string>> gmail_original(std::shared_ptr<host::Core> core, std::string account_id,
                                                     std::string message_id);

} // namespace corvella::outbox::download
