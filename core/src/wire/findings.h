#pragma once
// What the readers find in a stored message (sign-in code, alert, deadline, bill PDF), read once
// and kept with the message by the message view: these two let a sync pass read it before the
// snapshot that follows asks for it.

#include "domain/mail.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvella::storage {
class Storage;
}

namespace corvella::wire::snapshot {

// The conversations of each account a snapshot shows, the most recent.
inline constexpr std::uint32_t kShownConversations = 100;

// Reads now what the readers find in `messages` of `account_id` and keeps it with each message, as
// making the message's view would: the snapshot after a sync pass then takes the new messages'
// findings as they were kept and does not read them again. A pass calls it beside its fetching,
// before the messages are stored. A view shows the same whether its findings were read ahead, kept
// from an earlier view or read when it is made: kept findings are used only while the message's
// subject, body, date, list, invitation, attachments and the local zone are what they were read from.
void read_ahead(std::string_view account_id, const std::vector<domain::MailRecord>& messages);

// Reads the conversations of `account_id` a snapshot shows from the store (which keeps them decoded
// for the snapshot while their rows stay as they are) and reads ahead their messages' findings: the
// older messages of the conversations new mail brings into view. A read that fails leaves it all to
// the snapshot.
void read_shown_ahead(storage::Storage& storage, std::string_view account_id);

// How many times the readers have read a message's marks in this process.
std::int64_t findings_read();

} // namespace corvella::wire::snapshot
