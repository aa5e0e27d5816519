#pragma once
// A Gmail REST account's user labels as IMAP-style folders: the folder list, a folder key back to its
// label, and the listings behind the trash, archive and user-folder views (whole conversations, the
// same listing the server search uses). The engine's own label "Corvella" is never a folder.

#include "base/outcome.h"
#include "domain/account.h"
#include "domain/mail.h"
#include "gmail/client.h"
#include "host/core.h"
#include "imap/folders.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::gmail::labels {

// The user label that marks the engine's own messages.
inline constexpr std::string_view own_label = "Corvella";
// The archive view: everything that is in no other view and not the engine's own.
inline constexpr std::string_view archive_query =
    "-in:inbox -in:sent -in:drafts -in:trash -in:spam -label:Corvella";

// GET "labels".
asio::awaitable<Outcome<std::vector<Label>>> labels(Client client);

// The label name in IMAP's modified UTF-7 (RFC 3501 section 5.1.3).
std::string folder_key(std::string_view name);

// The account's folder record: the keys of its user labels sorted by their upper-cased display
// names; trash, drafts, sent and junk are the system labels, all mail and archive "Gmail API".
asio::awaitable<Outcome<imap::folders::Folders>>
folders(std::shared_ptr<host::Core> core, domain::AccountRecord account, ClientOptions options = {});

// The id of the user label whose name is the key's display name; "folder_missing" when none.
Outcome<std::string> label_id_for(const std::vector<Label>& labels, std::string_view key);

struct ThreadQuery {
    Client client;
    std::string address;
    std::string query;
    std::optional<std::string> label;
    std::uint32_t ids = 60;
    bool whole = true; // every caller asks for whole conversations
};

// Whole conversations of the listed messages (at most 30 newest of each, no further conversation
// once 150 records are gathered), oldest first by `sent_at`, each message once.
asio::awaitable<Outcome<std::vector<domain::MailRecord>>> thread_messages(ThreadQuery query);

// "trash", "archive" or "folder:" + key → the folder text and its records; "invalid_folder" for
// any other text or a key no user label answers to.
asio::awaitable<Outcome<std::pair<std::string, std::vector<domain::MailRecord>>>>
folder_query(std::shared_ptr<host::Core> core, domain::AccountRecord account, std::string folder,
             ClientOptions options = {});

} // namespace corvella::gmail::labels
