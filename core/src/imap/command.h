#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// IMAP commands built from typed parts (RFC 3501 section 9, the formal syntax), never from pasted
// text. Each part checks its value against the grammar of its kind and writes it in the one form
// the server must read back as that same value: an atom stays an atom, a string is quoted or sent
// as a literal, a set of UIDs is a sequence set. A value a part cannot carry refuses the whole
// command, which the session then declines to write (`Failure::argument`, nothing sent).
//
// The builder knows nothing of the session: it cuts a command into text runs and literals, and the
// session decides when it writes each literal whether to wait for the server's continuation
// request (RFC 3501 section 7.5) or announce it as non-synchronising (LITERAL+, RFC 7888).
// The session is also the one place that refuses CR, LF and NUL in the text it writes.
namespace corvella::imap {

// Strings longer than this go as literals: a server may cut a long command line (RFC 7162
// section 4 asks clients to keep lines under 8192 octets), but it counts a literal by its header.
inline constexpr std::size_t max_quoted = 1024;

// One run of a command as the session writes it.
struct Segment {
    enum class Kind {
        text,    // command line text; a literal that follows ends it with its "{n}" header
        literal, // the bytes of a literal (RFC 3501 section 4.3)
    };
    Kind kind = Kind::text;
    std::string bytes;

    bool operator==(const Segment&) const = default;
};

// How the session announces a literal: "{n}" and wait for "+", or "{n+}" and go on (RFC 7888).
enum class Literals { synchronising, non_synchronising };

// A literal's header with its CRLF: "{n}" or, non-synchronising, "{n+}" (RFC 7888 section 3).
std::string literal_header(std::size_t size, Literals literals);

class Command {
public:
    // Parts only, to be spliced into a command with `parts` (search keys, for one).
    Command() = default;
    // A command word, or words separated by single spaces ("UID SEARCH"), each an atom.
    explicit Command(std::string_view verb);

    // An atom (RFC 3501 section 9, "atom"): at least one ATOM-CHAR; keywords, search keys, dates.
    Command& atom(std::string_view text);
    // A number (RFC 3501 section 9, "number").
    Command& number(std::uint64_t value);
    // An IMAP string (RFC 3501 section 4.3): quoted, with every backslash and double quote escaped,
    // while it can be; a literal when it holds 8-bit bytes, CR or LF, or is longer than
    // `max_quoted`. A NUL is refused: neither form may carry one.
    Command& string(std::string_view text);
    // As `string`, but a CR or LF is refused: for values that are one line by nature (user names,
    // passwords), where a line break can only be a mistake or an attack.
    Command& line(std::string_view text);
    // Always a literal: message bytes for APPEND. A NUL is refused (RFC 3501 CHAR8).
    Command& literal(std::string_view bytes);
    // A mailbox name in the form the server knows it by, exactly as LIST spelled it: modified
    // UTF-7 (RFC 3501 section 5.1.3) or, on a UTF8=ACCEPT session, UTF-8. A name a person typed
    // becomes that form through `folders::folder_key` first; nothing here encodes. Sent as a
    // string even when it would pass as an atom; CR and LF are refused as in `line`.
    Command& mailbox(std::string_view raw);
    // A sequence set of UIDs or message numbers (RFC 3501 section 9, "sequence-set") in the given
    // order, each run of consecutive ascending numbers written as a range ("1:3,7,9"). Empty sets
    // and zero are refused: the grammar has no empty set, and numbers start at 1.
    Command& set(std::span<const std::uint32_t> numbers);
    // "first:*": from `first` to the last message (RFC 3501 section 6.4.8's "UID n:*").
    Command& set_from(std::uint32_t first);
    // "first:last", every number between the two (RFC 3501 section 9, "seq-range"); one number
    // when they are equal. Zero and a reversed pair are refused.
    Command& range(std::uint32_t first, std::uint32_t last);
    // A parenthesised flag list (RFC 3501 section 9, "flag-list"): system flags ("\Seen") and
    // keywords, each checked as one.
    Command& flags(std::span<const std::string> flags);
    // A parenthesised list of FETCH items (RFC 3501 section 6.4.5): an item name with an optional
    // "[section]" and "<origin.length>" ("UID", "X-GM-THRID", "BODY.PEEK[HEADER]").
    Command& fetch_items(std::span<const std::string> items);
    // The parts of `more`, in order (its refusal, too).
    Command& parts(const Command& more);

    // A part was refused; the session writes nothing of this command.
    bool refused() const { return refused_; }
    // Text runs and literals as the session writes them, without the tag and the final CRLF.
    const std::vector<Segment>& segments() const { return segments_; }
    // The whole command as it goes on the wire after "<tag> ", literal headers written as
    // `literals` says (the bytes of a synchronising literal follow its server's "+").
    std::string wire(Literals literals) const;

private:
    Command& text(std::string_view bytes);
    Command& refuse();

    std::vector<Segment> segments_;
    bool refused_ = false;
};

// Search keys (RFC 3501 section 6.4.4) are parts of a command without a verb of their own.
using SearchKeys = Command;

} // namespace corvella::imap
