#pragma once

#include "imap/response.h"
#include "imap/session.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// An IMAP account's folders and the one operation that changes where messages live on the server.
// Folder names stay in their raw server form (modified UTF-7, RFC 3501 section 5.1.3) everywhere;
// `display_name` is the one decoder to text for people.
namespace corvella::imap::folders {

// "MOVE" (RFC 6851), "UIDPLUS" (RFC 4315) and "UTF8=ACCEPT" (RFC 6855), when announced exactly so.
asio::awaitable<std::expected<std::set<std::string>, std::string>> capabilities(imap::Session& session);

// Modified UTF-7 to UTF-8, leniently: malformed runs vanish, an unterminated "&" stays as it is.
std::string display_name(std::string_view raw);
// UTF-8 to modified UTF-7: printable ASCII stays (with "&" as "&-"), every other character joins a
// run of UTF-16 in modified Base64 between "&" and "-". Ill-formed UTF-8 becomes U+FFFD first.
// `display_name(folder_key(name)) == name` for every well-formed name.
std::string folder_key(std::string_view name);

struct Folders {
    std::vector<std::string> folders; // the user's own folders, sorted for display
    std::string prefix;               // "INBOX." when every folder lives under INBOX, else empty
    char delimiter = '/';             // of the hierarchy, as LIST gave it ("." on Courier)
    std::optional<std::string> all;
    std::optional<std::string> archive;
    std::optional<std::string> trash;
    std::optional<std::string> drafts;
    std::optional<std::string> sent;
    std::optional<std::string> spam;
    std::optional<std::string> label; // the app's own label folder

    // LIST "" "*" and the folder map built from it.
    static asio::awaitable<std::expected<Folders, std::string>> load(imap::Session& session);
    // The map built from LIST answers in server order.
    static Folders from_list(const std::vector<imap::response::ListEntry>& list);
    // What people read for the folder `raw`: without the personal prefix ("INBOX.Projetos.Ação" on
    // Courier reads "Projetos/Ação"), decoded, with "/" between levels whatever the server's
    // delimiter. The server's name stays `raw` for every command.
    std::string title(std::string_view raw) const;
    // The folder that is to hold the app's state when `label` is empty.
    static std::string state_name(const Folders& folders);
};

struct SpecialNames {
    std::optional<std::string> archive, trash, drafts, sent, spam;
};

// The user's own folders among the LIST answers, in LIST order.
std::vector<std::string> visible_folders(const std::vector<imap::response::ListEntry>& list,
                                         const SpecialNames& special);

bool is_app_label(std::string_view name);

// Flags added or removed without the server echoing them back ("+FLAGS.SILENT (\Flagged)",
// RFC 3501 section 6.4.6).
struct FlagChange {
    enum class Sign { add, remove };
    Sign sign = Sign::add;
    std::vector<std::string> flags; // system flags ("\Seen") and keywords
};
struct Store {
    bool newest_only = false;
    FlagChange flags;
};
struct Move {
    std::string target; // raw folder name
};
struct Copy {
    std::string target;
};
using UidAction = std::variant<Store, Move, Copy>;

// Runs `action` on `uids` in the selected folder. A move uses MOVE when announced, else UID COPY,
// UID STORE \Deleted and UID EXPUNGE of the same UIDs (UIDPLUS), else fails with
// "move_unsupported" without sending anything.
asio::awaitable<std::expected<void, std::string>> move_messages(imap::Session& session,
                                                                std::set<std::string> capabilities,
                                                                UidAction action,
                                                                std::vector<std::uint32_t> uids);

// Which of `uids` in the selected folder still carry one of `message_ids` (without their angle
// brackets), in one UID SEARCH (RFC 3501 section 6.4.4). UIDVALIDITY alone does not prove a UID still
// names the message it was stored for: a server rebuilt from an old UID list numbers new mail from 1
// again under the same value, and a server that hands out a UID it does not keep (Courier, for mail
// delivered while the folder is open read-only) gives it to the next message too. Every flag, move
// or deletion of stored UIDs asks this first and acts only on the UIDs it vouches for. None when
// there is nothing to look for (no IDs, a message without one, an ID that a search cannot carry
// plainly, or too many): the UIDs then stand as they are.
using Vouched = std::optional<std::set<std::uint32_t>>;
asio::awaitable<std::expected<Vouched, std::string>>
carrying(imap::Session& session, std::optional<std::set<std::string>> message_ids,
         std::vector<std::uint32_t> uids);
// The UIDs of `uids`, in their order, that `carrying` vouches for: all of them when nothing can be
// checked. A UID left out names another message on the server now and must not be acted on.
asio::awaitable<std::expected<std::vector<std::uint32_t>, std::string>>
vouched_only(imap::Session& session, std::optional<std::set<std::string>> message_ids,
             std::vector<std::uint32_t> uids);
// The most Message-IDs one check searches for.
inline constexpr std::size_t max_checked_ids = 100;

// What a server message is known by besides its Message-ID, for mail that has none: a digest of its
// RFC822.SIZE, its INTERNALDATE as the server wrote it and its header (the lines before the first
// empty one; `message` may be the whole message, its first bytes, or BODY[HEADER]). None when the
// size or the date is missing, or `message` ends before the header does.
std::optional<std::string> witness(std::optional<std::uint32_t> size,
                                   const std::optional<std::string>& internal_date, std::string_view message);

// One message as it was stored, for `carried`.
struct StoredMessage {
    std::optional<std::string> message_id; // without its angle brackets
    std::optional<std::string> witness;
};
struct Carried {
    bool checked = false;         // false: no stored message to check against; the UIDs stand as they are
    std::set<std::uint32_t> uids; // those whose server messages are one of the stored ones
    bool unsure = false;          // a stored message has neither a searchable Message-ID nor a witness:
                                  // a UID left out may still be it
};
// Which of `uids` in the selected folder carry one of the `stored` messages: by Message-ID in UID
// SEARCH (at most `max_checked_ids` a search), and where a message has none (or one no search can
// carry plainly) by its witness, read with one UID FETCH of the UIDs still unvouched.
asio::awaitable<std::expected<Carried, std::string>>
carried(imap::Session& session, std::vector<StoredMessage> stored, std::vector<std::uint32_t> uids);

// True when retrying cannot help.
bool permanent(std::string_view failure);

} // namespace corvella::imap::folders
