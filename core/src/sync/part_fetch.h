#pragma once
// Reading the bytes of one message on the server: one MIME part, or the whole message, of the UID
// in the folder the session has open. Both read with BODY.PEEK, so nothing is marked seen, and run
// under the download limit (180 s unless a test shrank it). Bytes come back as the server sent
// them, still in their transfer encoding: decoding is the caller's step.

#include "imap/session.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::sync::mailbox {

// "UID FETCH {uid} (UID BODY.PEEK[{section}])" (RFC 3501 section 6.4.5). "attachment_missing" for
// a section that is not dotted part numbers (nothing sent); "download_failed" for a failed FETCH;
// "message_moved" when no answer for that UID holds the part; the network time-out text.
asio::awaitable<std::expected<std::string, std::string>> fetch_part(imap::Session& session, std::uint32_t uid,
                                                                    std::string section);

// Takes each slice of a part in order; answers an error text to stop the download with it.
using SliceSink = std::function<std::optional<std::string>(std::string_view)>;

// The part fetch_part reads, asked for a slice of `slice` bytes at a time
// ("UID FETCH {uid} (UID BODY.PEEK[{section}]<{offset}.{slice}>)", RFC 3501 section 6.4.5) and
// handed to `sink` slice by slice, so that no more than one slice is held at once however large the
// part. A slice shorter than asked is the last. The same failures as fetch_part, plus the sink's
// own; the download limit bounds the whole, not each slice.
asio::awaitable<std::expected<void, std::string>> fetch_part_slices(imap::Session& session, std::uint32_t uid,
                                                                    std::string section, std::uint32_t slice,
                                                                    SliceSink sink);

// "UID FETCH {uid} (UID BODY.PEEK[])": the whole message, with the same failures.
asio::awaitable<std::expected<std::string, std::string>> fetch_message(imap::Session& session,
                                                                       std::uint32_t uid);

} // namespace corvella::sync::mailbox
