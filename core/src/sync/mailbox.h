#pragma once
// Reading operations on an authenticated IMAP session: open a folder read-only, search UIDs, find
// new or most recent UIDs, find the sent folder and the folder that holds whole conversations,
// fetch header sections, fetch partial messages into stored records. Nothing here changes the
// mailbox: folders are opened with EXAMINE and every body is read with BODY.PEEK. Each operation
// ends with its result or one fixed text; the server's own words are dropped.

#include "domain/mail.h"
#include "imap/commands.h"
#include "imap/response.h"
#include "imap/session.h"
#include "sync/chunks.h"

#include <algorithm>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::sync::mailbox {

template <typename T> using Outcome = std::expected<T, std::string>;

inline constexpr std::string_view batch_text = "lote de UIDs inválido";
inline constexpr std::uint32_t partial_length = 262'144;

struct MailboxState {
    std::uint32_t uid_validity = 0;
    std::optional<std::uint32_t> uid_next;
    std::uint32_t exists = 0;

    bool operator==(const MailboxState&) const = default;
};

asio::awaitable<Outcome<MailboxState>> examine(imap::Session& session, std::string folder);
// Each UID once, ascending.
asio::awaitable<Outcome<std::vector<std::uint32_t>>> search(imap::Session& session,
                                                            imap::SearchKeys criteria);
// `items` searched a part of `size` at a time with the keys `query` makes of each part; the answered
// UIDs ascending and once each.
template <class T>
asio::awaitable<Outcome<std::vector<std::uint32_t>>>
search_in_parts(imap::Session& session, const std::vector<T>& items, std::size_t size,
                imap::SearchKeys (*query)(std::span<const T>)) {
    std::vector<std::uint32_t> found;
    for (const auto& part : chunks(items, size)) {
        auto uids = co_await search(session, query(part));
        if (!uids)
            co_return std::unexpected(std::move(uids.error()));
        found.insert(found.end(), uids->begin(), uids->end());
    }
    std::ranges::sort(found);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    co_return found;
}
// The UIDs above `cursor`, ascending.
asio::awaitable<Outcome<std::vector<std::uint32_t>>> new_uids(imap::Session& session, std::uint32_t cursor);

// Every message's UID and marks from `first` on ("UID FETCH first:* (UID FLAGS)").
struct Marks {
    std::uint32_t first = 0;
    std::set<std::uint32_t> uids;
    std::set<std::uint32_t> unseen;
    std::set<std::uint32_t> flagged;
};
asio::awaitable<Outcome<Marks>> marks_from(imap::Session& session, std::uint32_t first);

// The new mail above `cursor` of a mailbox holding `exists` messages, whose next UID is
// `uid_next` when the server said it. "UID SEARCH UID n:*" always answers the last message's UID
// in a mailbox that is not empty (RFC 3501 section 6.4.8); a server that answers nothing there
// (GNU imap4d), or none above the cursor while UIDNEXT says there is, is read with
// `marks_from(from)` instead, whose marks come back with the UIDs so the pass need not search for
// them (those searches would answer nothing as well).
struct NewMail {
    std::vector<std::uint32_t> uids;
    std::optional<Marks> marks;
};
asio::awaitable<Outcome<NewMail>> new_mail(imap::Session& session, std::uint32_t cursor, std::uint32_t exists,
                                           std::optional<std::uint32_t> uid_next, std::uint32_t from);
// The UIDs of the newest `wanted` messages by sequence number, ascending.
asio::awaitable<Outcome<std::vector<std::uint32_t>>> latest_uids(imap::Session& session, std::uint32_t exists,
                                                                 std::uint32_t wanted);
// The sent folder's name as listed, or none.
asio::awaitable<Outcome<std::optional<std::string>>> list(imap::Session& session);
// The \All folder, else the \Sent folder, else none.
asio::awaitable<Outcome<std::optional<std::string>>> context_folder(imap::Session& session);
// The first folder (in server order) whose attributes hold `attribute` exactly.
std::optional<std::string> folder_with(const std::vector<imap::response::ListEntry>& folders,
                                       std::string_view attribute);
// The sent folder among `folders` by the attribute, then by whole names (ASCII case ignored).
std::optional<std::string> sent_folder(const std::vector<imap::response::ListEntry>& folders);

using SectionPair = std::pair<std::uint32_t, std::string>;
// Header sections of at most 100 messages ("HEADER" or "HEADER.FIELDS (...)").
asio::awaitable<Outcome<std::vector<SectionPair>>>
fetch_section(imap::Session& session, std::vector<std::uint32_t> uids, std::string section);
// Partial messages (first 262144 bytes) of at most 20 UIDs, as stored records ascending by UID.
asio::awaitable<Outcome<std::vector<domain::MailRecord>>> fetch_headers(imap::Session& session,
                                                                        std::vector<std::uint32_t> uids,
                                                                        std::uint32_t uid_validity,
                                                                        std::string address, bool gmail);

// Gmail thread identifiers by UID, for `read_fetch`.
using ThreadTable = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

// `fetch_headers` in its two halves: the answers as read from the session (with the Gmail thread
// identifiers when `gmail`), and their records, which need no session and so can be made on
// another thread while the session goes on.
struct Fetched {
    std::vector<imap::response::Fetch> answers;
    ThreadTable threads;
};
asio::awaitable<Outcome<Fetched>> fetch_answers(imap::Session& session, std::vector<std::uint32_t> uids,
                                                bool gmail);
std::vector<domain::MailRecord> records_of(const Fetched& fetched, std::uint32_t uid_validity,
                                           std::string_view address);
// One FETCH answer to a record; nothing without a UID, without the partial body, or unreadable.
std::optional<domain::MailRecord> read_fetch(const imap::response::Fetch& fetch, std::uint32_t uid_validity,
                                             std::string_view address, const ThreadTable& threads);

// INTERNALDATE ("17-Jul-1996 02:44:25 -0700") as YYYY-MM-DDTHH:MM:SSZ in UTC: the store orders and
// compares these texts, so every one must be in the same zone. Nothing for an unreadable date.
std::optional<std::string> utc_date(std::string_view internal_date);

} // namespace corvella::sync::mailbox
