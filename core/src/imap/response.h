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
// Most bytes of one response, literals included: one literal of the largest size and a line. A
// response of many literals (each within its own limit) is refused once it passes this, before its
// bytes are waited for.
inline constexpr std::size_t max_response = max_literal + max_line;
// Most items of one list: flags, labels, capability names, the sections of one FETCH answer. Real
// servers send a few dozen; a response with more is refused (the command fails with a parse error),
// which bounds the memory a response of tiny items can cost (each item costs a string of 32 bytes
// however short it is on the wire).
inline constexpr std::size_t max_list_items = 10'000;
// Most numbers of one SEARCH answer: a search over a mailbox of millions of messages may answer
// each one; every number costs 4 bytes of memory and at least 2 of the line.
inline constexpr std::size_t max_search_hits = 10'000'000;
// Most parts of one body structure, nested ones included, and most parameters of one part.
inline constexpr std::size_t max_body_parts = 10'000;
inline constexpr std::size_t max_parameters = 1'000;

// How far `frame` got with the bytes seen so far.
struct Framed {
    std::size_t length = 0; // bytes of the complete response including its final CRLF; 0 = need more
    // When more is needed: where the unfinished line begins, or, inside a literal, where the
    // literal ends and the line after it begins. Bytes past this offset are line text, which may
    // not grow beyond max_line before a CRLF arrives.
    std::size_t line_start = 0;
};
// Frames one response from bytes that arrive in pieces, remembering how far it got: the lines it
// has read, the literals it has stepped over and how much of the current line it has searched, so
// the work over one response is linear in its bytes however it is cut into reads.
class Framer {
public:
    // `bytes` are the bytes of the response not yet handed out, from its first byte; every call
    // until `reset` must see the bytes of the earlier calls first, with more after them. The next
    // response is complete (its length), incomplete (0), or malformed (an unexpected literal
    // header or a size over the limits above).
    std::expected<Framed, std::string> frame(std::string_view bytes);
    // Starts over with the next response (after a complete one was taken).
    void reset() { *this = Framer{}; }

private:
    std::size_t line_start_ = 0; // the line being read: the first, or the one after a literal
    std::size_t searched_ = 0;   // bytes from line_start_ searched for CRLF without finding one
};

// One response framed from the start of `bytes` in one go (the same rules as `Framer`).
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

// A SEARCH answer, or an ESEARCH one (RFC 4731, `extended`) whose ALL set is spelled out in
// `numbers`, in the order the server gave its ranges.
struct Search {
    std::vector<std::uint32_t> numbers;
    bool extended = false;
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
