/*
 * Splits the byte stream of an IMAP server into responses and turns each one into a typed value.
 * Framing comes first: it looks for the CRLF that really ends a response, stepping over literals,
 * and reports a length of zero while more bytes are needed. Parsing then takes exactly those
 * framed bytes and chooses by their start between continuation, untagged and tagged responses. The
 * readers share one cursor, which moves forward through the bytes and keeps the first error. A
 * response is accepted when the cursor ends exactly on the final CRLF, and fixed limits bound what
 * a server can make the client store.
 */
#include "imap/response.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace corvella::imap::response {
namespace {

using Error = std::unexpected<std::string>;

// Covers ASCII letters and ignores the locale, so bytes of UTF-8 text pass unchanged and protocol
// words compare the same on every system.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string to_upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

// Lists nested deeper than this in a value we only skip (ENVELOPE, body extensions) are refused.
constexpr int max_skip_depth = 256;

// A cursor over one framed response. Every reader returns false (or none) on malformed input and
// leaves `error` set; callers stop at the first failure.
class Cursor {
public:
    // Holds a view and not a copy: the bytes must outlive the cursor and the views that `atom`
    // returns.
    explicit Cursor(std::string_view bytes) : s_(bytes) {}

    bool at_crlf() const { return s_.substr(pos_, 2) == "\r\n"; }
    // The CRLF must be the last two bytes. One inside a literal does not count as the end.
    bool done() const { return pos_ + 2 == s_.size() && at_crlf(); }
    // The '\0' at the end lets callers look ahead without a bounds check. A real NUL byte in the
    // input reads the same.
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    bool eat(char c) {
        if (peek() != c)
            return false;
        ++pos_;
        return true;
    }
    bool expect(char c) { return eat(c) || fail(std::string("expected '") + c + "'"); }
    bool sp() { return expect(' '); }
    // Keeps the first message, since later ones are mostly consequences of it. Returning false
    // lets a reader end with `return fail(...)`.
    bool fail(std::string why) {
        if (error.empty())
            error = why + " at byte " + std::to_string(pos_);
        return false;
    }

    // Everything up to the final CRLF (response text).
    std::string rest_of_line() {
        // Stops in front of the CRLF and does not consume it, because `done` expects to find it
        // there. The search succeeds because `parse` has refused input without a final CRLF.
        const auto end = s_.find("\r\n", pos_);
        std::string out(s_.substr(pos_, end - pos_));
        pos_ = end;
        return out;
    }

    // An atom in the lenient sense servers need: anything up to SP, parentheses, CR, LF or a quote.
    // `stop_at_bracket` also ends it at "]" (inside a response code).
    std::optional<std::string_view> atom(bool stop_at_bracket = false) {
        const auto start = pos_;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            // The cast matters where char is signed: a byte of 0x80 or more would be negative,
            // compare below 0x20 and cut a UTF-8 name short. Backslash and "*" are not in the
            // list, so flags such as "\Seen" and "\*" are read whole.
            if (c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n' || c == '"' || c == '{' ||
                (stop_at_bracket && c == ']') || static_cast<unsigned char>(c) < 0x20)
                break;
            ++pos_;
        }
        if (pos_ == start) {
            fail("expected an atom");
            return std::nullopt;
        }
        return s_.substr(start, pos_ - start);
    }

    template <typename T> std::optional<T> number() {
        const auto start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
            ++pos_;
        T value{};
        const auto [ptr, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, value);
        // A value too large for T is a failure and does not wrap: "4294967296" read as 32 bits
        // sets the error. The test of `pos_` against `start` catches a missing number.
        if (pos_ == start || ec != std::errc{} || ptr != s_.data() + pos_) {
            fail("expected a number");
            return std::nullopt;
        }
        return value;
    }

    // A backslash makes the next byte count as itself, so "a\"b" between quotes yields a"b. A bare
    // CR or LF means that the closing quote is missing.
    std::optional<std::string> quoted() {
        if (!expect('"'))
            return std::nullopt;
        std::string out;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"')
                return out;
            if (c == '\r' || c == '\n')
                break;
            if (c == '\\') {
                if (pos_ >= s_.size())
                    break;
                out.push_back(s_[pos_++]);
            } else {
                out.push_back(c);
            }
        }
        fail("unterminated quoted string");
        return std::nullopt;
    }

    // "{n}" CRLF and n bytes; `frame` has already checked that they are all here.
    std::optional<std::string> literal() {
        if (!expect('{'))
            return std::nullopt;
        const auto n = number<std::size_t>();
        if (!n || !expect('}') || !expect('\r') || !expect('\n'))
            return std::nullopt;
        // Compares with what is left instead of adding to `pos_`, so a huge count cannot overflow
        // the sum. The bytes themselves are taken unread and may hold CRLF, quotes or parentheses.
        if (*n > s_.size() - pos_) {
            fail("literal runs past the response");
            return std::nullopt;
        }
        std::string out(s_.substr(pos_, *n));
        pos_ += *n;
        return out;
    }

    // NIL is refused here. Fields that may be absent go through `nstring`.
    std::optional<std::string> string() {
        if (peek() == '"')
            return quoted();
        if (peek() == '{')
            return literal();
        fail("expected a string");
        return std::nullopt;
    }

    // Looks without consuming. The byte after the three letters must end the word, or an atom such
    // as "NILS" would be taken for NIL.
    bool is_nil() const {
        return s_.size() - pos_ >= 3 && upper(s_[pos_]) == 'N' && upper(s_[pos_ + 1]) == 'I' &&
               upper(s_[pos_ + 2]) == 'L' &&
               (pos_ + 3 == s_.size() || s_[pos_ + 3] == ' ' || s_[pos_ + 3] == ')' || s_[pos_ + 3] == '\r');
    }

    // nstring: NIL or a string. The outer optional is the failure; the inner one NIL.
    std::optional<std::optional<std::string>> nstring() {
        if (is_nil()) {
            pos_ += 3;
            return std::optional<std::string>{};
        }
        auto s = string();
        if (!s)
            return std::nullopt;
        return std::optional<std::string>{std::move(*s)};
    }

    // Does not treat NIL specially: a mailbox or flag spelled that way comes back as the text
    // "NIL".
    std::optional<std::string> astring() {
        if (peek() == '"' || peek() == '{')
            return string();
        auto a = atom();
        if (!a)
            return std::nullopt;
        return std::string(*a);
    }

    // One value of any shape (atom, number, string, NIL or a parenthesised list), skipped without
    // recursion.
    bool skip_value(int max_depth = max_skip_depth) {
        // Counts the lists still open; the value is complete when the count is back at 0. For "(a
        // (b))" it goes 1, 2, 1, 0. The `continue` statements jump to the loop condition, which
        // holds there because a list is open.
        int depth = 0;
        do {
            const char c = peek();
            if (c == '(') {
                if (++depth > max_depth)
                    return fail("list nested too deeply");
                ++pos_;
                continue;
            }
            if (c == ')') {
                if (depth == 0)
                    return fail("unexpected ')'");
                --depth;
                ++pos_;
            } else if (c == ' ' && depth > 0) {
                ++pos_;
                continue;
            } else if (c == '"') {
                // Strings go through their own readers, so a parenthesis inside a quoted string or
                // a literal does not change the depth.
                if (!quoted())
                    return false;
            } else if (c == '{') {
                if (!literal())
                    return false;
            } else {
                // Atoms may carry brackets (BODY[HEADER.FIELDS (A B)] never appears inside a value,
                // but "[" does in some flags); take what `atom` takes.
                if (!atom())
                    return false;
            }
        } while (depth > 0);
        return true;
    }

    // A parenthesised list of flags or atoms: "(" [x *(SP x)] ")".
    std::optional<std::vector<std::string>> atom_list() {
        if (!expect('('))
            return std::nullopt;
        std::vector<std::string> out;
        while (!eat(')')) {
            // Each pass adds one element, so an empty `out` marks the first item, which has no
            // space before it. "()" gives an empty list, while "(a )" fails because an item must
            // follow the space.
            if (!out.empty() && !sp())
                return std::nullopt;
            if (out.size() == max_list_items) {
                fail("list too long");
                return std::nullopt;
            }
            auto a = astring();
            if (!a)
                return std::nullopt;
            out.push_back(std::move(*a));
        }
        return out;
    }

    std::string error;

    // Public because `fetch_item_name` and `parse_untagged` move it themselves. It must never
    // exceed the size of the input: `substr` throws beyond that, and the subtractions from the
    // size would wrap.
    std::size_t pos_ = 0;

private:
    std::string_view s_;
};

// None means "not a status word" and is no error by itself: `parse_untagged` uses it to tell
// status responses from data.
std::optional<Status> status_word(std::string_view word) {
    const auto w = to_upper(word);
    if (w == "OK")
        return Status::ok;
    if (w == "NO")
        return Status::no;
    if (w == "BAD")
        return Status::bad;
    if (w == "PREAUTH")
        return Status::preauth;
    if (w == "BYE")
        return Status::bye;
    return std::nullopt;
}

// resp-text = ["[" resp-text-code "]" SP] text, read leniently: a missing text or a missing SP
// after the code is accepted.
bool read_resp_text(Cursor& c, StatusResponse& out) {
    if (c.at_crlf())
        return true;
    if (!c.sp())
        return false;
    if (c.eat('[')) {
        auto name = c.atom(true);
        if (!name)
            return false;
        // "[PERMANENTFLAGS (\Seen \*)] Limited" gives the name PERMANENTFLAGS, the arguments
        // "(\Seen \*)" as raw text, and the text "Limited". The name is upper-cased for
        // comparison, the arguments stay as sent.
        ResponseCode code{to_upper(*name), {}};
        if (c.eat(' ')) {
            // The test for '\0' stops the loop at the end of the input, where `eat(peek())` would
            // match and push the position past it.
            while (c.peek() != ']' && !c.at_crlf() && c.peek() != '\0') {
                code.arguments.push_back(c.peek());
                c.eat(c.peek());
            }
        }
        if (!c.expect(']'))
            return false;
        c.eat(' ');
        out.code = std::move(code);
    }
    out.text = c.rest_of_line();
    return true;
}

// body-fld-param = "(" string SP string *(SP string SP string) ")" / nil
bool read_parameters(Cursor& c, BodyPart::Parameters& out) {
    // `is_nil` does not move the cursor, so `skip_value` consumes the word. NIL and "()" both
    // leave `out` empty.
    if (c.is_nil())
        return c.skip_value();
    if (!c.expect('('))
        return false;
    while (!c.eat(')')) {
        if (!out.empty() && !c.sp())
            return false;
        if (out.size() == max_parameters)
            return c.fail("too many parameters");
        auto name = c.string();
        if (!name || !c.sp())
            return false;
        auto value = c.nstring();
        if (!value)
            return false;
        // A NIL value is stored as an empty string, so the parameter's name is not lost. Repeated
        // names are kept in the order sent.
        out.emplace_back(std::move(*name), value->value_or(""));
    }
    return true;
}

// body-fld-dsp = "(" string SP body-fld-param ")" / nil
bool read_disposition(Cursor& c, std::optional<BodyPart::Disposition>& out) {
    if (c.is_nil())
        return c.skip_value();
    if (!c.expect('('))
        return false;
    BodyPart::Disposition d;
    auto type = c.string();
    if (!type || !c.sp() || !read_parameters(c, d.parameters) || !c.expect(')'))
        return false;
    // The result is assembled in a local and handed over at the end, so a failure halfway leaves
    // `out` untouched.
    d.type = std::move(*type);
    out = std::move(d);
    return true;
}

// Whatever extension data is left before the part's ")" (language, location, future fields).
bool skip_extensions(Cursor& c) {
    // Leaves the ")" unread, because the caller checks that it closes the part.
    while (c.eat(' '))
        if (!c.skip_value())
            return false;
    return true;
}

// body (RFC 3501 section 9). Recursion only through nested parts, and never deeper than
// BodyPart::max_depth, so a hostile server cannot exhaust the stack.
bool read_body(Cursor& c, BodyPart& part, int depth, std::size_t& parts) {
    if (depth >= BodyPart::max_depth) {
        // A part this deep is kept as one opaque leaf, its description skipped without recursion
        // (however deep, the skip needs no stack): the message is stored with what is above it, and
        // the rest of the answer is read.
        part.kind = BodyPart::Kind::single;
        part.opaque = true;
        return c.peek() == '(' && c.skip_value(std::numeric_limits<int>::max());
    }
    // One counter is passed by reference through the whole tree, so it bounds wide structures as
    // the depth bounds deep ones. Opaque parts have returned above and are not counted.
    if (++parts > max_body_parts)
        return c.fail("body structure has too many parts");
    if (!c.expect('('))
        return false;
    // A second "(" right after the first means that a child part follows, hence a multipart. A
    // single part has its type as a string in this place.
    if (c.peek() == '(') {
        part.kind = BodyPart::Kind::multipart;
        part.type = "multipart";
        while (c.peek() == '(') {
            // The reference to the new child stays valid during the recursion, since the call adds
            // to the child's own list and no sibling is added before it returns.
            part.children.emplace_back();
            if (!read_body(c, part.children.back(), depth + 1, parts))
                return false;
            // The space is optional, so children may follow each other directly or be separated,
            // and the same call consumes the space before the subtype.
            c.eat(' ');
            if (c.peek() != '(')
                break;
        }
        auto subtype = c.string();
        if (!subtype)
            return false;
        part.subtype = std::move(*subtype);
        // Extension fields come in a fixed order and may stop after any of them. A missing space
        // means that the list has ended, which is no failure; the final ")" is then checked below.
        if (c.eat(' ') && !read_parameters(c, part.parameters))
            return false;
        if (c.eat(' ') && !read_disposition(c, part.disposition))
            return false;
        return skip_extensions(c) && c.expect(')');
    }

    auto type = c.string();
    if (!type || !c.sp())
        return false;
    auto subtype = c.string();
    if (!subtype || !c.sp())
        return false;
    part.type = std::move(*type);
    part.subtype = std::move(*subtype);
    if (!read_parameters(c, part.parameters) || !c.sp())
        return false;
    auto id = c.nstring();
    if (!id || !c.sp())
        return false;
    part.content_id = std::move(*id);
    // Read to reach the next field and then dropped. The fields have no names, so each must be
    // consumed in its place.
    auto description = c.nstring();
    if (!description || !c.sp())
        return false;
    auto encoding = c.nstring();
    if (!encoding || !c.sp())
        return false;
    part.encoding = encoding->value_or("");
    auto size = c.number<std::uint64_t>();
    if (!size)
        return false;
    part.size = *size;

    // The look at the next byte lets an enclosed message that ends right after its size pass as a
    // part without children.
    if (iequals(part.type, "MESSAGE") && iequals(part.subtype, "RFC822") && c.peek() == ' ') {
        // envelope SP body SP body-fld-lines; the enclosed message's body is the one child.
        part.kind = BodyPart::Kind::message;
        // The envelope is skipped as one value and the line count after the body is read and
        // dropped. What is kept of the enclosed message is its body, as the single child.
        if (!c.sp() || !c.skip_value() || !c.sp())
            return false;
        part.children.emplace_back();
        if (!read_body(c, part.children.back(), depth + 1, parts) || !c.sp() || !c.number<std::uint64_t>())
            return false;
    } else if (iequals(part.type, "TEXT")) {
        if (!c.sp() || !c.number<std::uint64_t>())
            return false;
    }
    // body-ext-1part = body-fld-md5 [SP body-fld-dsp [SP body-fld-lang [SP body-fld-loc ...]]]
    if (c.eat(' ')) {
        // The first extension field of a single part is its MD5, which is not kept. The
        // disposition comes second.
        if (!c.skip_value())
            return false;
        if (c.eat(' ') && !read_disposition(c, part.disposition))
            return false;
    }
    return skip_extensions(c) && c.expect(')');
}

// The name of one FETCH item, with its "[section]" (which may hold spaces and parentheses) and
// its "<origin>".
std::optional<std::string_view> fetch_item_name(Cursor& c, std::string_view s) {
    // `s` must be the bytes that `c` reads, because the two share positions. `Cursor::atom` cannot
    // be used: it would end "BODY[HEADER.FIELDS (DATE FROM)]" at the space.
    const auto start = c.pos_;
    while (c.pos_ < s.size()) {
        const char ch = s[c.pos_];
        if (ch == '[') {
            const auto close = s.find(']', c.pos_);
            // The search for "]" runs over the rest of the response, so without the test for CR a
            // missing bracket could be matched by one inside a later literal.
            if (close == std::string_view::npos ||
                s.substr(c.pos_, close - c.pos_).find('\r') != std::string_view::npos) {
                c.fail("unterminated section");
                return std::nullopt;
            }
            c.pos_ = close + 1;
            if (c.peek() == '<') {
                const auto gt = s.find('>', c.pos_);
                if (gt == std::string_view::npos) {
                    c.fail("unterminated origin");
                    return std::nullopt;
                }
                c.pos_ = gt + 1;
            }
            break;
        }
        if (ch == ' ' || ch == '(' || ch == ')' || ch == '\r')
            break;
        ++c.pos_;
    }
    if (c.pos_ == start) {
        c.fail("expected a FETCH item");
        return std::nullopt;
    }
    return s.substr(start, c.pos_ - start);
}

bool read_fetch_item(Cursor& c, std::string_view s, Fetch& f) {
    const auto name = fetch_item_name(c, s);
    if (!name || !c.sp())
        return false;
    // Without a bracket `find` gives npos, and `substr(0, npos)` is then the whole name. The
    // bracket also separates "BODY[...]", which carries content, from plain "BODY", which carries
    // the structure.
    const auto bracket = name->find('[');
    const auto key = to_upper(name->substr(0, bracket));
    if (bracket != std::string_view::npos && (key == "BODY" || key == "BINARY")) {
        const auto close = name->find(']');
        BodySection section{std::string(name->substr(bracket + 1, close - bracket - 1)), {}, {}};
        if (close + 1 < name->size()) {
            // For "BODY[1.2]<0>" the bracket closes at 8 and the size is 12: the digits start at
            // 10 and are 12 - 8 - 3 = 1 long, which leaves "0".
            const auto digits = name->substr(close + 2, name->size() - close - 3);
            std::uint32_t origin = 0;
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), origin);
            if (ec != std::errc{} || ptr != digits.data() + digits.size())
                return c.fail("bad section origin");
            section.origin = origin;
        }
        if (c.peek() == '~') // RFC 3516 literal8
            c.eat('~');
        auto data = c.nstring();
        if (!data)
            return false;
        section.data = std::move(*data);
        if (f.sections.size() == max_list_items)
            return c.fail("too many sections");
        f.sections.push_back(std::move(section));
        return true;
    }
    if (key == "UID") {
        auto n = c.number<std::uint32_t>();
        // The comma expression stores the value and yields true. The `&&` keeps an empty result
        // from being dereferenced, and the field then stays as it was. An item sent twice keeps
        // its last value, unlike sections, which accumulate.
        return n && (f.uid = *n, true);
    }
    if (key == "RFC822.SIZE") {
        auto n = c.number<std::uint32_t>();
        return n && (f.size = *n, true);
    }
    if (key == "X-GM-MSGID") {
        auto n = c.number<std::uint64_t>();
        return n && (f.gmail_message_id = *n, true);
    }
    if (key == "X-GM-THRID") {
        auto n = c.number<std::uint64_t>();
        return n && (f.gmail_thread_id = *n, true);
    }
    if (key == "FLAGS") {
        auto list = c.atom_list();
        return list && (f.flags = std::move(*list), true);
    }
    if (key == "X-GM-LABELS") {
        // `atom_list` also accepts quoted strings and literals, so labels with spaces work, and a
        // quoted "\\Inbox" arrives as \Inbox.
        auto list = c.atom_list();
        return list && (f.gmail_labels = std::move(*list), true);
    }
    if (key == "INTERNALDATE") {
        auto date = c.nstring();
        if (!date)
            return false;
        f.internal_date = std::move(*date);
        return true;
    }
    if (key == "BODYSTRUCTURE" || key == "BODY") {
        BodyPart part;
        std::size_t parts = 0;
        if (!read_body(c, part, 0, parts))
            return false;
        f.body_structure = std::move(part);
        return true;
    }
    if (key == "MODSEQ") {
        if (!c.expect('('))
            return false;
        auto n = c.number<std::uint64_t>();
        return n && c.expect(')') && (f.modseq = *n, true);
    }
    // An item that is not kept, such as ENVELOPE, is stepped over so that the items after it can
    // still be read.
    return c.skip_value();
}

// The gate that every successful parse passes. It refuses a response with bytes left before its
// final CRLF, so a reader that stops early shows up as an error and not as a shortened value.
std::expected<Response, std::string> finish(Cursor& c, Response r) {
    if (!c.error.empty())
        return Error(c.error);
    if (!c.done())
        return Error("trailing bytes at " + std::to_string(c.pos_));
    return r;
}

// Expects "* " to be consumed already and `s` to be the bytes that `c` reads. A leading digit
// means that a message number or count precedes the word, as in "* 3 EXISTS".
std::expected<Response, std::string> parse_untagged(Cursor& c, std::string_view s) {
    if (c.peek() >= '0' && c.peek() <= '9') {
        const auto n = c.number<std::uint32_t>();
        if (!n || !c.sp())
            return Error(c.error);
        const auto word = c.atom();
        if (!word)
            return Error(c.error);
        const auto w = to_upper(*word);
        if (w == "EXISTS" || w == "RECENT" || w == "EXPUNGE") {
            const auto kind = w == "EXISTS"   ? Count::Kind::exists
                              : w == "RECENT" ? Count::Kind::recent
                                              : Count::Kind::expunge;
            return finish(c, Count{kind, *n});
        }
        if (w == "FETCH") {
            Fetch f;
            f.sequence = *n;
            if (!c.sp() || !c.expect('('))
                return Error(c.error);
            // A separate flag is needed because a skipped item leaves no trace in `f` that could
            // show whether one came before.
            bool first = true;
            while (!c.eat(')')) {
                if (!first && !c.sp())
                    return Error(c.error);
                first = false;
                if (!read_fetch_item(c, s, f))
                    return Error(c.error);
            }
            return finish(c, std::move(f));
        }
        c.rest_of_line();
        return finish(c, Other{w});
    }

    const auto word = c.atom();
    if (!word)
        return Error(c.error);
    if (const auto status = status_word(*word)) {
        // The empty tag marks the response as untagged.
        StatusResponse r{std::nullopt, *status, std::nullopt, {}};
        if (!read_resp_text(c, r))
            return Error(c.error);
        return finish(c, std::move(r));
    }
    const auto w = to_upper(*word);
    if (w == "CAPABILITY") {
        Capability cap;
        while (c.eat(' ')) {
            if (c.at_crlf())
                break;
            const auto a = c.atom();
            if (!a)
                return Error(c.error);
            if (cap.names.size() == max_list_items)
                return Error("capability list too long");
            // Names keep the server's spelling, so a comparison that should ignore case has to do
            // so itself.
            cap.names.emplace_back(*a);
        }
        return finish(c, std::move(cap));
    }
    if (w == "SEARCH") {
        Search search;
        // "* SEARCH" and "* SEARCH " with a trailing space both give an empty result, which means
        // no match and is no error.
        while (c.eat(' ')) {
            if (c.at_crlf())
                break;
            if (c.peek() == '(') { // RFC 7162: "(MODSEQ n)" closes the list
                if (!c.skip_value())
                    return Error(c.error);
                continue;
            }
            const auto n = c.number<std::uint32_t>();
            if (!n)
                return Error(c.error);
            if (search.numbers.size() == max_search_hits)
                return Error("search answer too long");
            search.numbers.push_back(*n);
        }
        return finish(c, std::move(search));
    }
    if (w == "ESEARCH") { // RFC 4731: [SP "(" "TAG" SP tag ")"] [SP "UID"] *(SP name SP value)
        Search search;
        search.extended = true;
        while (c.eat(' ')) {
            if (c.at_crlf())
                break;
            if (c.peek() == '(') { // the correlator: every command of ours runs alone
                if (!c.skip_value())
                    return Error(c.error);
                continue;
            }
            const auto name = c.atom();
            if (!name)
                return Error(c.error);
            // "UID" is a bare marker without a value, so it must be passed over before a space and
            // a value are demanded.
            if (iequals(*name, "UID"))
                continue;
            if (!c.sp())
                return Error(c.error);
            if (!iequals(*name, "ALL")) { // MIN, MAX, COUNT, MODSEQ: not asked for
                if (!c.skip_value())
                    return Error(c.error);
                continue;
            }
            // A sequence set of the matches: "2:4,7,9:12".
            do {
                const auto low = c.number<std::uint32_t>();
                if (!low)
                    return Error(c.error);
                std::uint32_t high = *low;
                if (c.eat(':')) {
                    const auto end = c.number<std::uint32_t>();
                    if (!end)
                        return Error(c.error);
                    high = *end;
                }
                // The ends of a range may come in either order: "12:9" means the same as "9:12".
                const auto [first, last] = std::minmax(*low, high);
                // A range holds last - first + 1 numbers. Using >= without the + 1 avoids overflow
                // on the full 32-bit range: "9:12" adds 4 numbers and is refused when 3 places are
                // left, as 3 >= 3. The check precedes the loop, so a few bytes cannot expand into
                // a huge list.
                if (last - first >= max_search_hits - search.numbers.size())
                    return Error("search answer too long");
                // The exit test stands after the push because `n <= last` would hold forever for a
                // range that ends at 4294967295.
                for (std::uint32_t n = first;; ++n) {
                    search.numbers.push_back(n);
                    if (n == last)
                        break;
                }
            } while (c.eat(','));
        }
        return finish(c, std::move(search));
    }
    if (w == "FLAGS") {
        if (!c.sp())
            return Error(c.error);
        auto list = c.atom_list();
        if (!list)
            return Error(c.error);
        return finish(c, Flags{std::move(*list)});
    }
    if (w == "LIST") {
        ListEntry entry;
        if (!c.sp())
            return Error(c.error);
        auto attributes = c.atom_list();
        if (!attributes || !c.sp())
            return Error(c.error);
        entry.attributes = std::move(*attributes);
        auto delimiter = c.nstring();
        if (!delimiter || !c.sp())
            return Error(c.error);
        if (*delimiter) {
            // The size is that of the decoded string, so a backslash delimiter, sent as "\\" in
            // quotes, counts as one character. NIL leaves the entry's delimiter unset.
            if ((*delimiter)->size() != 1)
                return Error("bad hierarchy delimiter");
            entry.delimiter = (**delimiter)[0];
        }
        auto name = c.astring();
        if (!name)
            return Error(c.error);
        entry.name = std::move(*name);
        // RFC 5258 extended data ("CHILDINFO" and the like) is not needed.
        if (c.eat(' ') && !c.skip_value())
            return Error(c.error);
        return finish(c, std::move(entry));
    }
    // Every other untagged answer (STATUS, ENABLED, LSUB, NAMESPACE, ...) is kept by name only;
    // its framing was checked already, so the rest of it can be dropped.
    c.pos_ = s.size() - 2;
    return finish(c, Other{w});
}

} // namespace

bool iequals(std::string_view a, std::string_view b) {
    // The sizes are compared first because `std::equal` reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

// Every call must pass the same response from its first byte, with new bytes appended, since the
// saved offsets count from there. They are not reset when a response is complete, so the next one
// has to start from zeroed offsets.
std::expected<Framed, std::string> Framer::frame(std::string_view bytes) {
    while (true) {
        if (line_start_ > bytes.size())
            return Framed{0, line_start_}; // still inside a literal
        // A CR at the end of the last search may be followed by its LF now: search again from it.
        const std::size_t from = line_start_ + (searched_ > 0 ? searched_ - 1 : 0);
        const auto crlf = bytes.find("\r\n", from);
        if (crlf == std::string_view::npos) {
            // The limits also apply while the line is incomplete, so a server that never sends a
            // CRLF is cut off instead of filling the buffer.
            if (bytes.size() - line_start_ > max_line)
                return std::unexpected("response line too long");
            if (bytes.size() > max_response)
                return std::unexpected("response too long");
            // Remembers how much of this line was searched, so that growing input is not scanned
            // again from the start. After "* OK\r" it is 5, and the next search starts at 4, on
            // the CR.
            searched_ = bytes.size() - line_start_;
            return Framed{0, line_start_};
        }
        if (crlf - line_start_ > max_line || crlf > max_response)
            return std::unexpected("response too long");
        // A line that ends with "{n}" announces n bytes of literal data after its CRLF.
        const auto line = bytes.substr(line_start_, crlf - line_start_);
        if (line.empty() || line.back() != '}')
            return Framed{crlf + 2};
        const auto open = line.rfind('{');
        if (open == std::string_view::npos)
            return Framed{crlf + 2};
        const auto digits = line.substr(open + 1, line.size() - open - 2);
        std::size_t n = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (digits.empty() || ec != std::errc{} || ptr != digits.data() + digits.size())
            return Framed{crlf + 2}; // "{...}" that is not a literal header is ordinary text
        // The count is bounded before it enters the sum below.
        if (n > max_literal)
            return std::unexpected("literal too large");
        if (crlf + 2 + n > max_response)
            return std::unexpected("response too long");
        // The response goes on after the literal. For `* LIST () "/" {5}` the CRLF is at 17, so
        // the next line starts at 17 + 2 + 5 = 24. An empty rest of line there has its CRLF at 24
        // and completes the response at 26 bytes.
        line_start_ = crlf + 2 + n;
        searched_ = 0;
    }
}

// Starts from zero on every call, which suits bytes that are already at hand. A buffer that grows
// between calls is better served by keeping one `Framer`.
std::expected<Framed, std::string> frame(std::string_view bytes) {
    return Framer{}.frame(bytes);
}

// Takes exactly one framed response: too few bytes and bytes left over are both errors.
std::expected<Response, std::string> parse(std::string_view bytes) {
    if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n")
        return Error("response does not end with CRLF");
    Cursor c(bytes);
    if (c.eat('+')) {
        c.eat(' ');
        Continuation k{c.rest_of_line()};
        return finish(c, std::move(k));
    }
    if (c.eat('*')) {
        if (!c.sp())
            return Error(c.error);
        return parse_untagged(c, bytes);
    }
    const auto tag = c.atom();
    if (!tag || !c.sp())
        return Error(c.error.empty() ? "bad tag" : c.error);
    const auto word = c.atom();
    if (!word)
        return Error(c.error);
    const auto status = status_word(*word);
    // `status_word` knows PREAUTH and BYE as well, but these are valid in untagged responses and
    // cannot complete a command.
    if (!status || *status == Status::preauth || *status == Status::bye)
        return Error("tagged response without OK, NO or BAD");
    StatusResponse r{std::string(*tag), *status, std::nullopt, {}};
    if (!read_resp_text(c, r))
        return Error(c.error);
    return finish(c, std::move(r));
}

} // namespace corvella::imap::response
