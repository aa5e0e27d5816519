#pragma once

#include "imap/command.h"
#include "imap/connect.h"
#include "imap/session.h"
#include "net/transport.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

// The IMAP connector's commands under the network time-out. Each takes the caller's context text
// first: it is the whole failure report of that command (the server's NO, an unreadable answer, a
// closed connection), except for an expired limit, which gives `imap::timeout_text`. Nothing
// is retried. A session abandoned midway is unusable: later commands on it fail at once with
// their own context text and write nothing.
namespace corvella::imap {

template <typename T> using Outcome = std::expected<T, std::string>;

// Runs `op` against a deadline of `limit` fixed when this is first awaited.
template <typename T>
asio::awaitable<Outcome<T>> network_within(net::Duration limit, std::string context,
                                           asio::awaitable<imap::session::Result<T>> op) {
    auto result = co_await net::within(limit, std::move(op));
    if (!result)
        co_return std::unexpected(std::string(imap::timeout_text));
    if (!*result)
        co_return std::unexpected(std::move(context));
    if constexpr (std::is_void_v<T>)
        co_return Outcome<void>{};
    else
        co_return std::move(**result);
}

// `network_within` with the session's network limit (30 s unless a test shrank it).
template <typename T>
asio::awaitable<Outcome<T>> network(const imap::Session& session, std::string context,
                                    asio::awaitable<imap::session::Result<T>> op) {
    return network_within(session.settings().limits.network, std::move(context), std::move(op));
}

// The answer of SELECT and EXAMINE (RFC 3501 sections 6.3.1 and 7.1).
struct SelectResult {
    std::vector<std::string> flags;
    std::uint32_t exists = 0;
    std::uint32_t recent = 0;
    std::optional<std::uint32_t> unseen;
    std::vector<std::string> permanent_flags;
    std::optional<std::uint32_t> uid_next;
    std::optional<std::uint32_t> uid_validity;
    std::optional<std::uint64_t> highest_modseq;
};

// Every `folder` below is a raw name, exactly as LIST spelled it (see `Command::mailbox`); a name
// a person typed goes through `folders::folder_key` first.

// "UID COPY {set} {folder}" (RFC 3501 section 6.4.7); an empty or zero UID is refused.
asio::awaitable<Outcome<void>> uid_copy(std::string context, imap::Session& session,
                                        std::vector<std::uint32_t> uids, std::string folder);
// "UID SEARCH {criteria}" (RFC 3501 section 6.4.4); the UIDs answered.
asio::awaitable<Outcome<std::set<std::uint32_t>>> uid_search(std::string context, imap::Session& session,
                                                             SearchKeys criteria);
// The same UIDs, ascending and each once. With `esearch` (the server announced ESEARCH) it asks
// "UID SEARCH RETURN (ALL) {criteria}" (RFC 4731), whose answer gives runs of UIDs as ranges
// ("1:9800,9802"), rather than every number of a mailbox a pass compares with its store.
asio::awaitable<Outcome<std::vector<std::uint32_t>>>
uid_search_sorted(std::string context, imap::Session& session, SearchKeys criteria, bool esearch);
// The caller's whole command, built from parts.
asio::awaitable<Outcome<void>> command(std::string context, imap::Session& session, Command command);
asio::awaitable<Outcome<void>> create(std::string context, imap::Session& session, std::string folder);
asio::awaitable<Outcome<SelectResult>> select(std::string context, imap::Session& session,
                                              std::string folder);
asio::awaitable<Outcome<SelectResult>> examine(std::string context, imap::Session& session,
                                               std::string folder);
// The capability names of the server's CAPABILITY answer.
asio::awaitable<Outcome<std::set<std::string>>> capabilities(std::string context, imap::Session& session);
// LOGOUT; the server's BYE on the way is expected.
asio::awaitable<Outcome<void>> logout(std::string context, imap::Session& session);

} // namespace corvella::imap
