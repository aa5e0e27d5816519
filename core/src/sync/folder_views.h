#pragma once
// The folder views: "mail_folders" lists an account's own folders, "mail_folder" the trash or the
// archive of every account at once, "mail_custom_folder" one folder of one account. Listed
// messages are answered as message views and remembered in the listing table, so the user can
// open, download, move and forward them although they are never stored. Nothing changes on the
// server; the only stored change is the folder names of "mail_folders". Failures pass through
// `ui_error`.

#include "base/outcome.h"
#include "domain/account.h"
#include "domain/mail.h"
#include "wire/replies.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}
namespace corvella::storage {
class Storage;
}

namespace corvella::sync::views {

using commands::FolderReply;
using wire::snapshot::FolderHint;
using wire::snapshot::MailView;

// "mail_folders" {accountId}: one entry per folder, `target` "folder:" plus the raw name.
asio::awaitable<Outcome<std::vector<FolderHint>>> mail_folders(std::shared_ptr<host::Core> core,
                                                               std::string account_id);
// "mail_folder" {role}: "trash" or "archive" of every account; a failing account is named in
// `failed` and keeps its earlier remembered listing.
asio::awaitable<Outcome<FolderReply>> mail_folder(std::shared_ptr<host::Core> core, std::string role);
// "mail_custom_folder" {accountId, folder}: "invalid_folder" for an unknown account or a name the
// server does not list; any other failure names the account in `failed`.
asio::awaitable<Outcome<FolderReply>> mail_custom_folder(std::shared_ptr<host::Core> core,
                                                         std::string account_id, std::string folder);

// The message views of one account's listed messages: the account's lookalike guard and confirmed
// sign-in verdicts, and never an unread, flagged or copied mark. "storage_failed" when the guard
// cannot be loaded.
Outcome<std::vector<MailView>> listed_views(storage::Storage& storage, const domain::AccountRecord& account,
                                            std::vector<domain::MailRecord> messages);

} // namespace corvella::sync::views
