#pragma once
// What a send needs besides its staged files before it is queued: the send-as identity of the
// chosen sender and the parts composition makes itself (inline images, the HTML alternative).

#include "base/outcome.h"
#include "domain/send.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage {
class Storage;
}

namespace corvella::outbox {

// None for an absent or blank sender (the account's own address); the account's alias of that
// address, or "invalid_sender"; "storage_failed" when the lookup fails.
Outcome<std::optional<domain::SenderIdentity>> sender_identity(storage::Storage& storage,
                                                               std::string_view account_id,
                                                               const std::optional<std::string>& sender);

// Copies the body's inline images into the send's files and, for a formatted body, stores its HTML
// rendering as "mensagem.html"; answers the files with those added. Files written before a failure
// stay for the caller's `outgoing::release`.
Outcome<std::vector<domain::SendFile>> store_html(const std::filesystem::path& data_dir,
                                                  std::string_view operation_id, std::string_view body,
                                                  std::vector<domain::SendFile> files);

} // namespace corvella::outbox
