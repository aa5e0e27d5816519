#pragma once
// Reading the bytes of one message on the server: one MIME part, or the whole message, of the UID
// in the folder the session has open. Both read with BODY.PEEK, so nothing is marked seen, and run
// under the download limit (180 s unless a test shrank it). Bytes come back as the server sent
// them, still in their transfer encoding: decoding is the caller's step.

#include "imap/session.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <string>

namespace corvella::sync::mailbox {

// "UID FETCH {uid} (UID BODY.PEEK[{section}])" (RFC 3501 section 6.4.5). "attachment_missing" for
// a section that is not dotted part numbers (nothing sent); "download_failed" for a failed FETCH;
// "message_moved" when no answer for that UID holds the part; the network time-out text.
asio::awaitable<std::expected<std::string, std::string>> fetch_part(imap::Session& session, std::uint32_t uid,
                                                                    std::string section);

// "UID FETCH {uid} (UID BODY.PEEK[])": the whole message, with the same failures.
asio::awaitable<std::expected<std::string, std::string>> fetch_message(imap::Session& session,
                                                                       std::uint32_t uid);

} // namespace corvella::sync::mailbox
