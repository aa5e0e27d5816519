#pragma once

// Lets accounts synchronised through the Gmail REST interface live in the IMAP-shaped mail store:
// every Gmail message id gets a stable 32-bit number to stand in for its UID, the account's scopes
// get fixed remote identities, and a fetched message's labels decide its scope and flags.

#include "domain/mail.h"
#include "storage/error.h"
#include "storage/sql.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage::gmail_api {

// Invalid-state text of a REST batch for an account that is not a Google browser sign-in.
inline constexpr const char* kNotGoogle = "conta Google ausente";

// The app setting, one per account (this prefix and the account id), that remembers the Gmail ids a
// pass left out because they could not be read: a JSON object of id to the passes that failed on it.
inline constexpr std::string_view kLeftOutSettingPrefix = "gmail_left_out:";

// Fixed remote identities: the inbox's, and that of every other scope of a converted account.
inline constexpr std::string_view kInboxIdentity = "1";
inline constexpr std::string_view kOtherIdentity = "1:Gmail API";

// One fetched message with its Gmail label ids.
struct FetchedMessage {
    domain::MailRecord record;
    std::vector<std::string> labels;
};

// A message the store already holds, refreshed from a metadata fetch: only what the labels and the
// thread decide changes (scope, conversation, category, read and star); its content stays.
struct Refresh {
    std::string id;        // the stored (decimal) message id
    std::string thread_id; // the stored (decimal) thread id
    std::string category;
    std::vector<std::string> labels;

    bool operator==(const Refresh&) const = default;
};

// "INBOX" when the labels hold INBOX and neither SPAM nor TRASH; "CONTEXT" otherwise.
std::string_view scope_for_labels(const std::vector<std::string>& labels);

// The message's number, assigned on first use and never reused (inside the caller's transaction).
StorageResult<std::uint32_t> uid_for(Connection db, std::string_view account, std::string_view message_id);

} // namespace corvella::storage::gmail_api
