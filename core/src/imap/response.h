#pragma once

#include "imap/body_structure.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The IMAP response reader (RFC 3501 section 7 and 9, with the Gmail FETCH items of the X-GM-EXT-1
// extension). Pure: bytes in, typed responses out. The session reads bytes from the wire, asks
// `frame` how long the next complete response is (its literals included), and hands exactly those
// bytes to `parse`. Everything here treats its input as hostile: sizes are bounded, nesting is
// bounded, and nothing recurses deeper than `BodyPart::max_depth`.
namespace corvella::imap::response {

// Largest literal accepted in one response. A message part bigger than this cannot be fetched in
// one piece; a server announcing one is treated as broken rather than allowed to exhaust memory.
inline constexpr std::size_t max_literal = 256u * 1024 * 1024;
// Longest run of response text outside literals (a SEARCH over a huge mailbox is the worst case).
inline constexpr std::size_t max_line = 32u * 1024 * 1024;

// How far `frame` got with the bytes seen so far.
struct Framed {
    std::size_t length = 0; // bytes of the complete response including its final CRLF; 0 = need more
    // When more is needed: where the unfinished line begins, or, inside a literal, where the
    // literal ends and the line after it begins. Bytes past this offset are line text, which may
    // not grow beyond max_line before a CRLF arrives.
    std::size_t line_start = 0;
};
// The next response in `bytes` is complete (its length), incomplete (0), or malformed (an
// unexpected literal header or a size over the limits above).
std::expected<Framed, std::string> frame(std::string_view bytes);

enum class Status { ok, no, bad, preauth, bye };

// "[NAME arguments]" after a status word (RFC 3501 section 7.1).
struct ResponseCode {
    std::string name;      // upper-cased: "UIDVALIDITY", "CAPABILITY", "ALERT", ...
    std::string arguments; // raw text between the name and "]" (may be empty)
};

// A tagged completion, or an untagged OK/NO/BAD/PREAUTH/BYE.
struct StatusResponse {
    std::optional<std::string> tag; // none for an untagged "*" response
    Status status = Status::ok;
    std::optional<ResponseCode> code;
    std::string text;
};

// "+ text": the server waits for more of the current command (RFC 3501 section 7.5).
struct Continuation {
    std::string text;
};

struct Capability {
    std::vector<std::string> names; // as sent
};

struct ListEntry {
    std::vector<std::string> attributes; // as sent, e.g. "\HasNoChildren", "\Sent"
    std::optional<char> delimiter;       // none for NIL
    std::string name;                    // raw (modified UTF-7 or UTF-8), exactly as sent
};

struct Search {
    std::vector<std::uint32_t> numbers;
};

struct Flags {
    std::vector<std::string> flags;
};

// "* n EXISTS", "* n RECENT", "* n EXPUNGE".
struct Count {
    enum class Kind { exists, recent, expunge };
    Kind kind = Kind::exists;
    std::uint32_t number = 0;
};

// One BODY[section]<origin> item of a FETCH answer.
struct BodySection {
    std::string section;                 // text between the brackets, as sent ("", "HEADER", "1.2")
    std::optional<std::uint32_t> origin; // the "<n>" after the brackets
    std::optional<std::string> data;     // none for NIL
};

struct Fetch {
    std::uint32_t sequence = 0;
    std::optional<std::uint32_t> uid;
    std::optional<std::vector<std::string>> flags;
    std::optional<std::string> internal_date; // as sent, e.g. "17-Jul-1996 02:44:25 -0700"
    std::optional<std::uint32_t> size;        // RFC822.SIZE
    std::optional<BodyPart> body_structure;   // BODYSTRUCTURE or BODY (non-extensible form)
    std::vector<BodySection> sections;
    std::optional<std::uint64_t> gmail_message_id;        // X-GM-MSGID
    std::optional<std::uint64_t> gmail_thread_id;         // X-GM-THRID
    std::optional<std::vector<std::string>> gmail_labels; // X-GM-LABELS, astrings and flags as sent
    std::optional<std::uint64_t> modseq;
};

// Any other untagged response (STATUS, ENABLED, NAMESPACE, ...): only its keyword is kept.
struct Other {
    std::string keyword;
};

using Response =
    std::variant<StatusResponse, Continuation, Capability, ListEntry, Search, Flags, Count, Fetch, Other>;

// Parses one complete response as delimited by `frame` (its final CRLF included). The error text
// says where it went wrong; callers never show it to a person.
std::expected<Response, std::string> parse(std::string_view bytes);

bool iequals(std::string_view a, std::string_view b);

} // namespace corvella::imap::response
