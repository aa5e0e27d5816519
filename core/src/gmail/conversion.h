#pragma once
// A fully fetched Gmail message becomes the stored record: its text parts completed within a budget,
// the payload tree written out as MIME, its attachments listed, and the result read by the same
// message reader as mail fetched over IMAP.

#include "base/outcome.h"
#include "domain/mail.h"
#include "gmail/client.h"
#include "gmail/records.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::gmail::mime {

// Text accepted per message, by the parts' reported sizes.
inline constexpr std::uint64_t text_budget = 262'144;

// "internalDate" (milliseconds since 1970, within years -9999 to 9999) as "YYYY-MM-DDTHH:MM:SSZ" in
// UTC, the fraction of a second dropped so that the text orders like every other stored time;
// none when it is not such a number.
std::optional<std::string> received_time(std::string_view internal_date);

// The stored record of `message`; "gmail_invalid_response" for a message that cannot be read (a
// payload too deep, bad Base64, a bad date or id, text the reader refuses); the codes of attachment
// fetches otherwise.
asio::awaitable<Outcome<domain::MailRecord>> to_sync_message(const Client& client, Message message,
                                                             std::string address);

} // namespace corvella::gmail::mime
