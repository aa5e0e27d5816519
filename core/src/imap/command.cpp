/*
 * Builds an IMAP command as alternating text runs and literals, checking each value before it is
 * appended. Part methods append through `text` or `literal`, and `text` places the separating
 * space, so callers never add their own. A value that fails its check sets a lasting flag through
 * `refuse`, so a chain of calls can run to its end and be tested once. `parts` splices one command
 * into another, and `wire` flattens the segments into bytes.
 */
#include "imap/command.h"

namespace corvella::imap {
namespace {

// RFC 3501 section 9: ATOM-CHAR is any 7-bit CHAR except atom-specials, which are "(", ")", "{",
// SP, CTL, list-wildcards ("%", "*"), quoted-specials ('"', "\") and resp-specials ("]").
bool atom_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F)
        return false;
    return std::string_view("(){%*\"\\]").find(c) == std::string_view::npos;
}

bool is_atom(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (!atom_char(c))
            return false;
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// RFC 3501 section 9: flag = "\" atom (system flags and flag-extension) / flag-keyword (atom).
bool is_flag(std::string_view flag) {
    // A lone backslash leaves an empty name, which `is_atom` rejects; "\*" fails too, since '*' is
    // no atom character.
    if (flag.starts_with('\\'))
        flag.remove_prefix(1);
    return is_atom(flag);
}

// RFC 3501 section 9, "fetch-att", loosely enough for the extensions' items (X-GM-THRID,
// BINARY.PEEK[1]): a name, then an optional "[section]" whose text may hold spaces and a
// parenthesised header list, then an optional "<origin>" or "<origin.length>".
bool is_fetch_item(std::string_view item) {
    // `i` walks all three pieces. In "BODY[HEADER.FIELDS (TO)]<0.512>" the name stops at '[', the
    // section at ']', the digit runs are 0 and 512, and `i` ends at the item's size.
    std::size_t i = 0;
    // '[' and '<' are atom characters too, so the name has to stop at them explicitly or it would
    // swallow the section and origin.
    while (i < item.size() && atom_char(item[i]) && item[i] != '[' && item[i] != '<')
        ++i;
    if (i == 0)
        return false;
    if (i < item.size() && item[i] == '[') {
        ++i;
        while (i < item.size() && item[i] != ']') {
            const char c = item[i];
            if (!atom_char(c) && c != ' ' && c != '(' && c != ')')
                return false;
            ++i;
        }
        if (i == item.size())
            return false;
        ++i;
    }
    if (i < item.size() && item[i] == '<') {
        // Moves the shared `i` past a digit run and tells whether it held at least one digit, so
        // "<>" and "<0.>" fail.
        const auto digits = [&] {
            const auto start = i;
            while (i < item.size() && is_digit(item[i]))
                ++i;
            return i > start;
        };
        ++i;
        if (!digits())
            return false;
        if (i < item.size() && item[i] == '.') {
            ++i;
            if (!digits())
                return false;
        }
        if (i == item.size() || item[i] != '>')
            return false;
        ++i;
    }
    // Leftover text refuses the item: "UID FLAGS" stops at the space and cannot pass as one name.
    return i == item.size();
}

} // namespace

std::string literal_header(std::size_t size, Literals literals) {
    return "{" + std::to_string(size) + (literals == Literals::non_synchronising ? "+}" : "}") + "\r\n";
}

Command::Command(std::string_view verb) {
    std::size_t start = 0;
    while (true) {
        const auto space = verb.find(' ', start);
        // An empty verb, a doubled space or a trailing space gives an empty word here, which
        // refuses the command.
        atom(verb.substr(start, space == std::string_view::npos ? verb.npos : space - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
}

Command& Command::refuse() {
    // Nothing clears this flag; later parts still append, but the command stays refused.
    refused_ = true;
    return *this;
}

// Appends command text, opening a text run after a literal; every part but the first of a
// command starts with the one space that separates arguments.
Command& Command::text(std::string_view bytes) {
    // Read before the push below: afterwards the vector is never empty, and the first word would
    // get a leading space.
    const bool first = segments_.empty();
    if (first || segments_.back().kind == Segment::Kind::literal)
        segments_.push_back({Segment::Kind::text, {}});
    if (!first)
        segments_.back().bytes += ' ';
    segments_.back().bytes += bytes;
    return *this;
}

Command& Command::atom(std::string_view value) {
    if (!is_atom(value))
        return refuse();
    return text(value);
}

Command& Command::number(std::uint64_t value) {
    return text(std::to_string(value));
}

Command& Command::string(std::string_view value) {
    bool needs_literal = value.size() > max_quoted;
    // The scan goes on once a literal is needed, because a NUL further along must still refuse the
    // value.
    for (const char c : value) {
        if (c == '\0')
            return refuse();
        if (c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 0x80)
            needs_literal = true;
    }
    if (needs_literal)
        return literal(value);
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return text(quoted);
}

Command& Command::line(std::string_view value) {
    // Checked before `string`, which would carry a line break as a literal. Long or 8-bit values
    // may still become one.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        return refuse();
    return string(value);
}

Command& Command::literal(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos)
        return refuse();
    // The header goes out with the text before it; the session writes its count and "+" mark.
    text("");
    // The `text` call has put a text run in front, so no command starts with a literal; `parts`
    // relies on this.
    segments_.push_back({Segment::Kind::literal, std::string(bytes)});
    return *this;
}

Command& Command::mailbox(std::string_view raw) {
    return line(raw);
}

Command& Command::set(std::span<const std::uint32_t> numbers) {
    if (numbers.empty())
        return refuse();
    std::string out;
    // Order and duplicates are kept: {4, 5, 5, 9} gives "4:5,5,9".
    for (std::size_t i = 0; i < numbers.size();) {
        if (numbers[i] == 0)
            return refuse();
        std::size_t last = i;
        // Without the UINT32_MAX test the sum would wrap to 0, and a 0 after the largest number
        // would join its run unseen by the zero check.
        while (last + 1 < numbers.size() && numbers[last] != UINT32_MAX &&
               numbers[last + 1] == numbers[last] + 1)
            ++last;
        if (!out.empty())
            out += ',';
        out += std::to_string(numbers[i]);
        if (last > i)
            out += ':' + std::to_string(numbers[last]);
        i = last + 1;
    }
    return text(out);
}

Command& Command::set_from(std::uint32_t first) {
    if (first == 0)
        return refuse();
    return text(std::to_string(first) + ":*");
}

Command& Command::range(std::uint32_t first, std::uint32_t last) {
    if (first == 0 || last < first)
        return refuse();
    return text(first == last ? std::to_string(first) : std::to_string(first) + ":" + std::to_string(last));
}

Command& Command::flags(std::span<const std::string> values) {
    std::string out = "(";
    for (const auto& flag : values) {
        if (!is_flag(flag))
            return refuse();
        // A size above 1 means a flag already follows the parenthesis; an empty list gives "()".
        out += (out.size() > 1 ? " " : "") + flag;
    }
    return text(out + ")");
}

Command& Command::fetch_items(std::span<const std::string> items) {
    if (items.empty())
        return refuse();
    std::string out = "(";
    for (const auto& item : items) {
        if (!is_fetch_item(item))
            return refuse();
        out += (out.size() > 1 ? " " : "") + item;
    }
    return text(out + ")");
}

Command& Command::parts(const Command& more) {
    refused_ = refused_ || more.refused_;
    // Only the first run of `more` needs its separator; its later runs follow literals and begin
    // with theirs already.
    for (std::size_t i = 0; i < more.segments_.size(); ++i) {
        if (i == 0)
            text(more.segments_[i].bytes);
        else
            segments_.push_back(more.segments_[i]);
    }
    return *this;
}

std::string Command::wire(Literals literals) const {
    std::string out;
    for (const auto& segment : segments_) {
        if (segment.kind == Segment::Kind::text) {
            out += segment.bytes;
            continue;
        }
        // The count is in bytes, not characters: "é" in UTF-8 is announced as 2.
        out += literal_header(segment.bytes.size(), literals) + segment.bytes;
    }
    return out;
}

} // namespace corvella::imap
