/*
 * Turns Gmail payload trees into MIME text and attachment records, and prepares composed messages
 * for sending. Serializing writes each part's headers, then decodes a leaf's base64url data and
 * encodes it again as wrapped Base64, while parts with children get generated boundaries. The
 * section text that describe gives an attachment is the form find_part searches for, so the two
 * must change together. Tree traversals keep their own stack of pending parts, and those that
 * promise pre-order push children in reverse.
 */
#include "gmail/mime.h"

#include "gmail/ids.h"
#include "message/mime.h"
#include "net/transport.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace corvella::gmail::mime {
namespace {

int url_digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

// Strict base64url: `padded` demands canonical "=" padding, otherwise none is allowed. Leftover bits
// must be zero either way.
std::optional<std::string> decode_url(std::string_view text, bool padded) {
    std::size_t pad = 0;
    if (padded) {
        if (text.size() % 4 != 0)
            return std::nullopt;
        while (pad < 2 && !text.empty() && text.back() == '=') {
            text.remove_suffix(1);
            ++pad;
        }
        if (pad > 0 && (text.size() + pad) % 4 != 0)
            return std::nullopt;
    }
    // Four digits carry three bytes, so a single digit left over holds only 6 bits and cannot make
    // a byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    // The padding must be exactly what the length calls for: two leftover digits need two "=",
    // three need one, and none need none.
    if (padded && pad != (4 - text.size() % 4) % 4)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int digit = url_digit(c);
        if (digit < 0)
            return std::nullopt;
        // Old bits fall off the top of the 32-bit buffer. At most 12 low bits are still unread at
        // this point, so nothing needed is lost.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // "QUI" decodes to "AB" with two zero bits left over. "QUJ" would give the same two bytes but
    // leaves the bits 01, so it is refused and each byte string keeps one spelling.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

bool header_name_ok(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The first of several equal names wins. The pointer refers into `part.headers` and lasts only
// while that vector is unchanged.
const Header* first_header(const Part& part, std::string_view name) {
    for (const Header& h : part.headers)
        if (ascii_iequals(h.name, name))
            return &h;
    return nullptr;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_multipart_type(std::string_view type) {
    return type.size() >= 10 && type.starts_with("multipart/");
}

// At depth 2, part id "1.2" gives "corvella-api-2-1-2". Including the depth and the id keeps
// nested boundaries apart.
std::string boundary_for(const Part& part, std::size_t depth) {
    std::string id = part.part_id;
    std::ranges::replace(id, '.', '-');
    return "corvella-api-" + std::to_string(depth) + "-" + id;
}

void write_headers(const Part& part, std::string& out) {
    for (const Header& h : part.headers) {
        // The two content headers are left out because the body is encoded anew and its boundary
        // replaced; write_leaf and serialize write their own. Copying the received ones would
        // contradict the bytes that follow.
        if (!header_name_ok(h.name) || ascii_iequals(h.name, "Content-Type") ||
            ascii_iequals(h.name, "Content-Transfer-Encoding"))
            continue;
        // A value that still holds a CR or LF after unfolding is dropped with its header, since it
        // would otherwise start a new line in the output.
        auto value = header_value(h.value);
        if (!value)
            continue;
        out += h.name;
        out += ": ";
        out += *value;
        out += "\r\n";
    }
}

std::expected<void, std::string> write_leaf(const Part& part, std::string& out) {
    std::string type;
    if (const Header* h = first_header(part, "Content-Type"))
        if (auto value = header_value(h->value))
            type = std::move(*value);
    // The part's own header comes first because it can carry parameters such as the charset; the
    // bare MIME type is the next choice.
    if (type.empty())
        type = part.mime_type;
    if (type.empty())
        type = "text/plain; charset=utf-8";
    auto bytes = decode(part.body.data);
    if (!bytes)
        return std::unexpected(bytes.error());
    out += "Content-Type: ";
    out += type;
    out += "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const std::string encoded = net::encode_base64(*bytes);
    // Lines hold 76 characters, the MIME limit. A body of 100 bytes encodes to 136 characters and
    // so makes lines of 76 and 60; an empty body makes none.
    for (std::size_t at = 0; at < encoded.size(); at += 76) {
        out.append(encoded, at, 76);
        out += "\r\n";
    }
    return {};
}

} // namespace

std::expected<std::string, std::string> decode(std::string_view text) {
    // "=" is not a digit, so padded text fails this first try and is left to the second. Text that
    // needs no padding passes here.
    if (auto bytes = decode_url(text, false))
        return std::move(*bytes);
    if (auto bytes = decode_url(text, true))
        return std::move(*bytes);
    return std::unexpected(std::string(invalid_response));
}

std::string encode_url(std::string_view bytes) {
    std::string out = net::encode_base64(bytes);
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (char& c : out) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return out;
}

std::optional<std::string> header_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Both folds in one left-to-right sweep give the same text as the two replacements in turn: a
    // CR LF TAB never overlaps a CR LF SPACE.
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Only one blank after the line break is consumed, so "a", CR LF, two spaces, "b" keeps
        // two spaces between the letters. The bounds check comes before the two look-ahead reads.
        if (value[i] == '\r' && i + 2 < value.size() && value[i + 1] == '\n' &&
            (value[i + 2] == '\t' || value[i + 2] == ' ')) {
            out += ' ';
            i += 2;
            continue;
        }
        if (value[i] == '\r' || value[i] == '\n')
            return std::nullopt;
        out += value[i];
    }
    return out;
}

std::string with_correlation(std::string_view raw, std::string_view id) {
    if (!valid_correlation(id))
        return std::string(raw);
    std::string out;
    // The 6 covers the three characters of ": <" and the three of ">" with CR LF.
    out.reserve(raw.size() + id.size() + correlation_header.size() + 6);
    out += correlation_header;
    out += ": <";
    out += id;
    out += ">\r\n";
    out += raw;
    return out;
}

std::string for_send(const std::vector<std::string>& recipients, std::string_view bytes) {
    // Headers only: the body is never looked at.
    std::string_view head = bytes;
    // Adding 2 keeps the line end of the last header but not the blank line; the CR LF appended
    // for read_message supplies that again. With bare LF line ends the same cut needs only 1.
    // Without a blank line, all the bytes count as headers.
    if (const auto end = bytes.find("\r\n\r\n"); end != std::string_view::npos)
        head = bytes.substr(0, end + 2);
    else if (const auto bare = bytes.find("\n\n"); bare != std::string_view::npos)
        head = bytes.substr(0, bare + 1);
    const auto parsed = message::read_message(std::string(head) + "\r\n");
    std::vector<std::string> named;
    if (parsed) {
        for (const auto& m : parsed->to)
            named.push_back(lower_ascii(m.address));
        for (const auto& m : parsed->cc)
            named.push_back(lower_ascii(m.address));
    }
    // These views point into `recipients`, which outlives them. When the headers cannot be parsed,
    // `named` is empty and every recipient goes into the Bcc line.
    std::vector<std::string_view> hidden;
    for (const std::string& r : recipients)
        if (std::ranges::none_of(named, [&](const std::string& n) { return ascii_iequals(n, r); }))
            hidden.push_back(r);
    std::string body =
        parsed && parsed->message_id ? with_correlation(bytes, *parsed->message_id) : std::string(bytes);
    if (hidden.empty())
        return body;
    // The new headers go in front, which leaves the composed bytes themselves untouched.
    std::string out = "Bcc: ";
    for (std::size_t i = 0; i < hidden.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += hidden[i];
    }
    out += "\r\n";
    out += body;
    return out;
}

// The "gmail:" form searches the whole tree for an equal part id. The dotted form steps down by
// child numbers counted from 1, so "2.1" is the first child of the second child. The result points
// into `top`.
const Part* find_part(const Part& top, std::string_view section) {
    if (section.starts_with("gmail:")) {
        const std::string_view id = section.substr(6);
        std::vector<const Part*> pending{&top};
        while (!pending.empty()) {
            const Part* part = pending.back();
            pending.pop_back();
            if (part->part_id == id)
                return part;
            for (auto child = part->parts.rbegin(); child != part->parts.rend(); ++child)
                pending.push_back(&*child);
        }
        return nullptr;
    }
    const Part* current = &top;
    bool first = true;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = section.find('.', start);
        std::string_view piece = section.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // One leading "+" is accepted, so "+2" means 2; from_chars would not take the sign itself.
        if (piece.starts_with('+'))
            piece.remove_prefix(1);
        // Empty pieces, as in "1." or "1..2", name no part.
        if (piece.empty() || !std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; }))
            return nullptr;
        std::uint64_t n = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
        if (error != std::errc() || end != piece.data() + piece.size() || n == 0)
            return nullptr;
        // Only the first number may stand for the top part itself. On a message without children
        // "1" finds that part, while "1.1" finds nothing.
        if (first && n == 1 && current->parts.empty()) {
            // A single-part message: section 1 is the message's own part.
        } else if (n > current->parts.size()) {
            return nullptr;
        } else {
            current = &current->parts[n - 1];
        }
        first = false;
        if (dot == std::string_view::npos)
            return current;
        start = dot + 1;
    }
}

// Each frame on the stack is a multipart still being written, and `next` is the child to write
// when control returns to it. Text is appended as the tree is walked, so after an error `out`
// holds a partial message that must not be used.
std::expected<void, std::string> serialize(const Part& top, std::string& out, std::size_t depth) {
    struct Frame {
        const Part* part;
        std::size_t depth;
        std::size_t next = 0;
        std::string boundary;
    };
    std::vector<Frame> stack;
    // Writes a part's head; a multipart is pushed to have its children written, a leaf is written
    // whole.
    auto open = [&](const Part& part, std::size_t at) -> std::expected<void, std::string> {
        if (at > max_depth)
            return std::unexpected(std::string(invalid_response));
        write_headers(part, out);
        // Having children, not the declared type, decides the form: a part without children is
        // written as a leaf even if its type is multipart, and one with children but another type
        // becomes multipart/mixed.
        if (part.parts.empty()) {
            if (auto done = write_leaf(part, out); !done)
                return done;
            return {};
        }
        Frame frame{&part, at, 0, boundary_for(part, at)};
        out += "Content-Type: ";
        out += is_multipart_type(part.mime_type) ? std::string_view(part.mime_type) : "multipart/mixed";
        out += "; boundary=\"";
        out += frame.boundary;
        out += "\"\r\n\r\n";
        stack.push_back(std::move(frame));
        return {};
    };
    if (auto done = open(top, depth); !done)
        return done;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.part->parts.size()) {
            const Part& child = frame.part->parts[frame.next++];
            out += "--";
            out += frame.boundary;
            out += "\r\n";
            // Opening the child may grow the stack and move its frames, so `frame` must not be
            // read after that call. `child` lives in the tree and stays valid.
            const bool leaf = child.parts.empty();
            if (auto done = open(child, frame.depth + 1); !done)
                return done;
            // This line break belongs to the boundary that follows. A nested multipart gets its
            // own only once it is closed, below.
            if (leaf)
                out += "\r\n";
            continue;
        }
        out += "--";
        out += frame.boundary;
        out += "--\r\n";
        stack.pop_back();
        if (!stack.empty())
            out += "\r\n";
    }
    return {};
}

// The returned pointers refer into the tree, so adding or removing parts while using the list can
// leave them dangling.
std::vector<Visit> walk(Part& top) {
    std::vector<Visit> order;
    std::vector<Visit> pending{{&top, 0}};
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        order.push_back(visit);
        for (auto child = visit.part->parts.rbegin(); child != visit.part->parts.rend(); ++child)
            pending.push_back({&*child, visit.depth + 1});
    }
    return order;
}

void describe(const Part& top, std::vector<domain::MailAttachment>& out) {
    std::vector<const Part*> pending{&top};
    while (!pending.empty()) {
        const Part* part = pending.back();
        pending.pop_back();
        const Header* disposition_header = first_header(*part, "Content-Disposition");
        const std::string disposition = disposition_header ? lower_ascii(disposition_header->value) : "";
        // A file name or an attachment disposition is enough for any type. Without either, an
        // image that has an attachment id still counts, but a text part does not.
        const bool attachment = !part->filename.empty() || disposition.starts_with("attachment") ||
                                (!part->mime_type.starts_with("text/") &&
                                 !is_multipart_type(part->mime_type) && !part->body.attachment_id.empty());
        if (attachment) {
            domain::MailAttachment a;
            // find_part takes this text back to the same part by its id.
            a.section = "gmail:" + part->part_id;
            a.name = part->filename;
            a.mime = part->mime_type;
            a.encoding = "binary";
            a.size = part->body.size;
            a.is_inline = disposition.starts_with("inline") || first_header(*part, "Content-ID") != nullptr;
            out.push_back(std::move(a));
        }
        for (auto child = part->parts.rbegin(); child != part->parts.rend(); ++child)
            pending.push_back(&*child);
    }
}

} // namespace corvella::gmail::mime
