/*
 * Finds the parts of a message structure to offer as attachments and decodes their names and
 * content. `list` starts `collect` at the root, which walks the multiparts depth first and has
 * `describe` turn the leaves into attachments with dotted section numbers; names come from
 * `parameter`, which undoes RFC 2231 and encoded-word forms. `section_path` reads such a section
 * number back into its parts. Content goes through `decode` in one go or through a `BodyDecoder`
 * in pieces: repeated `feed` calls, then `finish`, which handles what is still held back.
 */
#include "message/attachments.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "message/charset.h"
#include "message/encoded_words.h"

#include <charconv>

namespace corvella::message::attachments {
namespace {

using text::ascii_lower;

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

const std::string* find_parameter(const BodyPart::Parameters& parameters, std::string_view name) {
    for (const auto& [key, value] : parameters) {
        if (iequals(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

// The readable text shows text/plain and text/html, the rich view shows the images the HTML names by
// Content-ID, and one alternative of a multipart/alternative stands for the others. Any other part
// (an unknown type such as text/x-one, or application/pdf sent without a name) is shown nowhere but
// in the attachment list, so it is listed even without a name or an attachment disposition.
bool shown_in_the_message(const BodyPart& part, bool in_alternative) {
    const std::string type = ascii_lower(part.type);
    const std::string subtype = ascii_lower(part.subtype);
    return in_alternative || part.content_id.has_value() ||
           (type == "text" && (subtype == "plain" || subtype == "html"));
}

domain::MailAttachment describe(const BodyPart& part, const std::vector<std::uint32_t>& path,
                                bool in_alternative, bool& listed) {
    const bool message = part.kind == BodyPart::Kind::message;
    std::optional<std::string> name;
    // Sources in order of preference: the disposition's filename, the content type's name, and a
    // fixed name for an attached message. A blank name counts as missing, because `parameter` then
    // answers nothing.
    if (part.disposition) {
        name = parameter(part.disposition->parameters, "filename");
    }
    if (!name) {
        name = parameter(part.parameters, "name");
    }
    if (!name && message) {
        name = "mensagem.eml";
    }
    const std::string disposition = part.disposition ? ascii_lower(part.disposition->type) : std::string{};
    listed = disposition == "attachment" || name.has_value() || message ||
             !shown_in_the_message(part, in_alternative);

    domain::MailAttachment attachment;
    attachment.name = name.value_or("");
    attachment.mime = ascii_lower(part.type);
    attachment.mime.push_back('/');
    attachment.mime.append(ascii_lower(part.subtype));
    attachment.encoding = ascii_lower(part.encoding);
    // Estimated from the encoded size, four characters for three bytes: 1,000 gives 750. Line
    // breaks and padding are counted in, so it tends to come out a little high.
    attachment.size = attachment.encoding == "base64" ? part.size * 3 / 4 : part.size;
    // A message that is a single part has no path, and IMAP numbers that part 1; the path {2, 1}
    // becomes "2.1".
    if (path.empty()) {
        // push_back: assigning the literal trips a g++ 12 -Wstringop-overflow false alarm here.
        attachment.section.push_back('1');
    } else {
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (i > 0) {
                attachment.section.push_back('.');
            }
            attachment.section.append(std::to_string(path[i]));
        }
    }
    attachment.is_inline = disposition == "inline" || (!part.disposition && part.content_id.has_value());
    return attachment;
}

} // namespace

void collect(const BodyPart& part, std::vector<std::uint32_t> path,
             std::vector<domain::MailAttachment>& out) {
    struct Frame {
        const BodyPart* part;
        std::size_t next_child;
        bool in_alternative;
    };
    // The path on entry belongs to the caller and prefixes the sections; popping stops at this
    // length, so finishing the root leaves it intact.
    const std::size_t base = path.size();
    std::vector<Frame> stack{{&part, 0, false}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const BodyPart& current = *frame.part;
        if (current.kind != BodyPart::Kind::multipart) {
            bool listed = false;
            // A part too deep for the reader is known by nothing but its place: no file to offer.
            auto attachment = describe(current, path, frame.in_alternative, listed);
            if (listed && !current.opaque) {
                out.push_back(std::move(attachment));
            }
            stack.pop_back();
            if (path.size() > base) {
                path.pop_back();
            }
            continue;
        }
        // A message/rfc822 part is listed whole; its inner structure is never walked.
        if (frame.next_child >= current.children.size() || stack.size() > BodyPart::max_depth) {
            // The children have all been visited, or the stack is beyond the depth limit and the
            // rest are left out. Dropping the last path number returns to the parent's place.
            stack.pop_back();
            if (path.size() > base) {
                path.pop_back();
            }
            continue;
        }
        // What is needed from `frame` is read and advanced before the push below, which can
        // reallocate the stack and leave the reference dangling.
        const std::size_t index = frame.next_child++;
        // Inherited downwards, so an image in a multipart/related inside a multipart/alternative
        // also counts as belonging to an alternative.
        const bool alternative = frame.in_alternative || ascii_lower(current.subtype) == "alternative";
        path.push_back(static_cast<std::uint32_t>(index + 1));
        stack.push_back({&current.children[index], 0, alternative});
    }
}

std::vector<domain::MailAttachment> list(const BodyPart& root) {
    std::vector<domain::MailAttachment> out;
    collect(root, {}, out);
    return out;
}

std::string decode_words(std::string_view value) {
    return message::decode_encoded_words(value);
}

namespace {

std::string percent_decoded(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Anything but "%" with two hex digits stays as written: "%41" gives "A", while "%4" and
        // "%zz" pass through. The result is bytes in the declared charset, not yet UTF-8.
        if (text[i] == '%' && i + 2 < text.size() && text::hex_digit_value(text[i + 1]) >= 0 &&
            text::hex_digit_value(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(text::hex_digit_value(text[i + 1]) * 16 +
                                              text::hex_digit_value(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

// An RFC 2231 extended value split into its charset and the text after "charset'language'".
std::pair<std::string, std::string_view> split_extended(std::string_view value) {
    // "utf-8'pt'relat%C3%B3rio" splits into "utf-8" and "relat%C3%B3rio"; the language is dropped.
    // With fewer than two quotes the whole value is text and the charset is empty. The second half
    // is a view into `value`.
    const std::size_t first = value.find('\'');
    const std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    if (second == std::string_view::npos) {
        return {std::string{}, value};
    }
    return {std::string(value.substr(0, first)), value.substr(second + 1)};
}

} // namespace

std::string decode_extended(std::string_view value, bool extended) {
    if (!extended) {
        return decode_words(value);
    }
    auto [charset, text] = split_extended(value);
    return message::without_controls(message::to_utf8(percent_decoded(text), charset));
}

std::optional<std::string> parameter(const BodyPart::Parameters& parameters, std::string_view name) {
    std::optional<std::string> result;
    const std::string base(name);
    if (const std::string* extended = find_parameter(parameters, base + "*")) {
        result = decode_extended(*extended, true);
    } else {
        // RFC 2231 section 4.1: the charset comes with the first piece, and only the pieces whose
        // names end in "*" are percent-encoded; the others are taken as written.
        std::string bytes;
        std::string charset;
        bool any = false;
        bool any_extended = false;
        // Pieces are looked up by number, so their order in the header does not matter. The first
        // gap ends the value, and without a piece 0 the plain parameter is used.
        for (std::uint32_t i = 0; i < 1000; ++i) {
            const std::string index = std::to_string(i);
            if (const std::string* piece = find_parameter(parameters, base + "*" + index + "*")) {
                std::string_view text = *piece;
                if (i == 0) {
                    auto split = split_extended(text);
                    charset = std::move(split.first);
                    text = split.second;
                }
                // Bytes are collected and converted once at the end, as a character may be split
                // between pieces: "%C3" in one and "%B3" in the next make "ó".
                bytes += percent_decoded(text);
                any_extended = true;
            } else if (const std::string* plain = find_parameter(parameters, base + "*" + index)) {
                bytes += *plain;
            } else {
                break;
            }
            any = true;
        }
        if (any) {
            result = any_extended ? message::without_controls(message::to_utf8(bytes, charset))
                                  : decode_words(bytes);
        } else if (const std::string* plain = find_parameter(parameters, base)) {
            result = decode_words(*plain);
        }
    }
    if (!result) {
        return std::nullopt;
    }
    // Direction controls go before the trim, so a name made of them and blanks ends up empty and
    // is reported as missing.
    std::string trimmed(text::trim(message::without_bidi_controls(*result)));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<std::vector<std::uint32_t>> section_path(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> path;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        const bool last = dot == std::string_view::npos;
        std::string_view piece = text.substr(start, last ? std::string_view::npos : dot - start);
        // `from_chars` accepts no plus sign, so one is skipped here; "+2" reads as 2 and "++2" is
        // refused.
        if (piece.starts_with('+')) {
            piece.remove_prefix(1);
        }
        // Refuses empty pieces, as in "1..2", and a seventeenth number.
        if (piece.empty() || path.size() == 16) {
            return std::nullopt;
        }
        std::uint32_t number = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        // Trailing characters ("2a"), values beyond 32 bits and 0 are refused, since sections
        // count from 1.
        if (error != std::errc{} || end != piece.data() + piece.size() || number == 0) {
            return std::nullopt;
        }
        path.push_back(number);
        if (last) {
            return path;
        }
        start = dot + 1;
    }
}

namespace {

// Strict: an "=" that starts neither a soft break nor a hex pair fails the whole input.
// "caf=C3=A9=" before a line break gives "café" with no break.
std::optional<std::string> decode_quoted_printable(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '=') {
            out.push_back(bytes[i]);
            continue;
        }
        // Soft line break: "=" then optional trailing blanks then CRLF or LF (RFC 2045 6.7).
        std::size_t k = i + 1;
        while (k < bytes.size() && (bytes[k] == ' ' || bytes[k] == '\t')) {
            ++k;
        }
        if (k < bytes.size() &&
            (bytes[k] == '\n' || (bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n'))) {
            i = bytes[k] == '\r' ? k + 1 : k;
            continue;
        }
        if (k == bytes.size()) {
            i = k;
            continue;
        }
        if (i + 2 < bytes.size() && text::hex_digit_value(bytes[i + 1]) >= 0 &&
            text::hex_digit_value(bytes[i + 2]) >= 0) {
            out.push_back(static_cast<char>(text::hex_digit_value(bytes[i + 1]) * 16 +
                                            text::hex_digit_value(bytes[i + 2])));
            i += 2;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

} // namespace

// The encoding is compared as given, so it has to be lower case, as `describe` stores it. An
// unknown one returns the bytes unchanged.
std::optional<std::string> decode(std::string_view encoding, std::string_view bytes) {
    if (encoding == "quoted-printable") {
        return decode_quoted_printable(bytes);
    }
    if (encoding != "base64") {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() * 3 / 4);
    BodyDecoder decoder(encoding);
    if (!decoder.feed(bytes, out) || !decoder.finish(out)) {
        return std::nullopt;
    }
    return out;
}

BodyDecoder::BodyDecoder(std::string_view encoding)
    : kind_(encoding == "base64"             ? Kind::base64
            : encoding == "quoted-printable" ? Kind::quoted_printable
                                             : Kind::plain) {}

// A failure is final: later calls answer false. `out` may already hold bytes decoded before it, so
// on false its content is incomplete.
bool BodyDecoder::feed(std::string_view piece, std::string& out) {
    if (failed_) {
        return false;
    }
    switch (kind_) {
    case Kind::plain:
        out.append(piece);
        return true;
    case Kind::quoted_printable: {
        // Every escape and soft line break ends within its line, so whole lines decode alone.
        pending_.append(piece);
        const auto end = pending_.rfind('\n');
        if (end == std::string::npos) {
            return true;
        }
        // The unfinished line stays in `pending_`: "a=C3" and then "=A9" with a line feed are
        // decoded together in the second call.
        auto decoded = decode_quoted_printable(std::string_view(pending_).substr(0, end + 1));
        if (!decoded) {
            failed_ = true;
            return false;
        }
        out += *decoded;
        pending_.erase(0, end + 1);
        return true;
    }
    case Kind::base64:
        break;
    }
    for (char c : piece) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') {
            continue;
        }
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=') {
            ++padding_;
            continue;
        }
        if (value < 0 || padding_ > 0) { // a foreign character, or data after padding
            failed_ = true;
            return false;
        }
        // Each character adds six bits, and a byte leaves once eight are there. "TWFu" brings the
        // count to 6, 12, 10 and 8, giving "M", "a" and "n" with 0 left. The state lives in
        // members, so pieces may split a group anywhere.
        buffer_ = (buffer_ << 6) | static_cast<std::uint32_t>(value);
        bits_ += 6;
        if (bits_ >= 8) {
            bits_ -= 8;
            out.push_back(static_cast<char>((buffer_ >> bits_) & 0xFF));
        }
    }
    return true;
}

bool BodyDecoder::finish(std::string& out) {
    if (failed_) {
        return false;
    }
    // The last line may lack a line feed, and `feed` has held it back until now.
    if (kind_ == Kind::quoted_printable) {
        auto decoded = decode_quoted_printable(pending_);
        pending_.clear();
        if (!decoded) {
            failed_ = true;
            return false;
        }
        out += *decoded;
        return true;
    }
    // Leftover bits show the length of the last group: two characters leave 4, three leave 2, and
    // a lone one leaves 6, too few for a byte. Missing padding is accepted, more than two "=" is
    // not.
    if (kind_ == Kind::base64 && (padding_ > 2 || bits_ >= 6)) {
        failed_ = true;
        return false;
    }
    return true;
}

} // namespace corvella::message::attachments
