#include "message/mime.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "message/attachments.h"
#include "message/charset.h"
#include "message/encoded_words.h"

#include <algorithm>
#include <cstring>
#include <gmime/gmime.h>
#include <memory>
#include <mutex>

namespace corvella::message {
namespace {

void ensure_gmime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GObjectUnref {
    void operator()(void* object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

char lower_char(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower_char(x) == lower_char(y); });
}

std::string safe_text(const char* text) {
    return text == nullptr ? std::string{} : text::to_valid_utf8(text);
}

// Header values keep their encoded words; folding (CR LF before white space) is removed.
std::string unfold_bytes(const char* raw) {
    std::string out;
    if (raw == nullptr) {
        return out;
    }
    for (const char* p = raw; *p != '\0'; ++p) {
        if (*p != '\r' && *p != '\n') {
            out.push_back(*p);
        }
    }
    return out;
}

std::string unfold(const char* raw) {
    return text::to_valid_utf8(unfold_bytes(raw));
}

// The mailboxes of every occurrence of an address header, in order (the parser of the MIME library
// appends them the same way).
std::vector<Mailbox> mailboxes(const std::vector<std::pair<std::string, std::string>>& raw_headers,
                               std::string_view name) {
    std::vector<Mailbox> out;
    for (const auto& [key, value] : raw_headers) {
        if (iequals(key, name)) {
            auto found = read_mailboxes(value);
            out.insert(out.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
        }
    }
    return out;
}

std::vector<std::string> identifiers(GMimeObject* object, const char* header) {
    std::vector<std::string> out;
    const char* value = g_mime_object_get_header(object, header);
    if (value == nullptr) {
        return out;
    }
    GMimeReferences* refs = g_mime_references_parse(nullptr, value);
    if (refs == nullptr) {
        return out;
    }
    for (int i = 0; i < g_mime_references_length(refs); ++i) {
        out.push_back(safe_text(g_mime_references_get_message_id(refs, i)));
    }
    g_mime_references_free(refs);
    return out;
}

std::string decoded_content(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) {
        return {};
    }
    GPtr<GMimeStream> sink(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, sink.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// The parameters of a Content-Type or Content-Disposition value ("type; a=1; b=\"x y\""), names
// and values as written (quotes and backslash escapes removed), for the RFC 2231 and RFC 2047
// decoding that attachment names share with the IMAP path.
attachments::BodyPart::Parameters header_parameters(std::string_view value) {
    attachments::BodyPart::Parameters out;
    std::size_t pos = value.find(';');
    while (pos != std::string_view::npos && pos < value.size()) {
        ++pos;
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) {
            ++pos;
        }
        const std::size_t equals = value.find_first_of("=;", pos);
        if (equals == std::string_view::npos || value[equals] == ';') {
            pos = equals;
            continue;
        }
        std::string name(text::trim(value.substr(pos, equals - pos)));
        pos = equals + 1;
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) {
            ++pos;
        }
        std::string content;
        if (pos < value.size() && value[pos] == '"') {
            for (++pos; pos < value.size() && value[pos] != '"'; ++pos) {
                if (value[pos] == '\\' && pos + 1 < value.size()) {
                    ++pos;
                }
                content.push_back(value[pos]);
            }
            pos = value.find(';', pos);
        } else {
            const std::size_t end = value.find(';', pos);
            content =
                std::string(text::trim(value.substr(pos, end == std::string_view::npos ? end : end - pos)));
            pos = end;
        }
        if (!name.empty()) {
            out.emplace_back(std::move(name), std::move(content));
        }
    }
    return out;
}

// The subtype of an image by its first bytes, for a part that declared "image" alone.
std::string sniffed_image_subtype(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) {
        return "png";
    }
    if (bytes.starts_with("\xff\xd8\xff")) {
        return "jpeg";
    }
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) {
        return "gif";
    }
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
        return "webp";
    }
    return "";
}

// U+FFFD in place of each NUL: a text body is read by its length, and a NUL shown or stored would
// cut the text short further along.
void replace_nul(std::string& body) {
    if (body.find('\0') == std::string::npos) {
        return;
    }
    std::string out;
    out.reserve(body.size() + 8);
    for (char c : body) {
        if (c == '\0') {
            out.append("\xEF\xBF\xBD");
        } else {
            out.push_back(c);
        }
    }
    body = std::move(out);
}

Part leaf(GMimeObject* object) {
    Part part;
    const char* raw_type = g_mime_object_get_header(object, "Content-Type");
    part.has_content_type = raw_type != nullptr;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    part.type =
        type != nullptr ? text::ascii_lower(safe_text(g_mime_content_type_get_media_type(type))) : "text";
    part.subtype =
        type != nullptr ? text::ascii_lower(safe_text(g_mime_content_type_get_media_subtype(type))) : "plain";
    const std::string content_type = unfold(raw_type);
    const auto type_parameters = header_parameters(content_type);
    // "Content-Type: text" (no subtype) is not a valid type, and the MIME library reads it as
    // application/octet-stream. RFC 2045 section 5.2 makes an unreadable type text/plain; a part
    // that says "image" is still an image, whose subtype its bytes tell.
    const std::string declared =
        text::ascii_lower(text::trim(std::string_view(content_type).substr(0, content_type.find(';'))));
    const bool without_subtype = raw_type != nullptr && declared.find('/') == std::string::npos;
    const bool leaf_part = GMIME_IS_PART(object);
    if (without_subtype && leaf_part) {
        part.type = declared == "image" ? "image" : "text";
        part.subtype = declared == "image" ? "" : "plain";
    }
    if (const char* id = g_mime_object_get_header(object, "Content-ID")) {
        part.content_id = unfold(id);
    }
    if (const char* disposition = g_mime_object_get_disposition(object)) {
        part.disposition = text::ascii_lower(safe_text(disposition));
    }
    if (leaf_part) {
        std::string content = decoded_content(GMIME_PART(object));
        if (part.type == "text") {
            const auto charset = attachments::parameter(type_parameters, "charset");
            part.body = to_utf8(content, charset.value_or(""));
            replace_nul(part.body);
        } else {
            part.body = std::move(content);
            part.binary = true;
            if (part.type == "image" && part.subtype.empty()) {
                part.subtype = sniffed_image_subtype(part.body);
            }
        }
        // File names are decoded by our own RFC 2231 and RFC 2047 readers, the same as on the IMAP
        // path: the disposition's filename first, then the type's name.
        std::optional<std::string> name;
        if (const char* raw_disposition = g_mime_object_get_header(object, "Content-Disposition")) {
            name = attachments::parameter(header_parameters(unfold(raw_disposition)), "filename");
        }
        if (!name) {
            name = attachments::parameter(type_parameters, "name");
        }
        part.filename = std::move(name);
    }
    return part;
}

// Walks the MIME tree depth first without recursion and sorts the inline text parts into the
// HTML and the text body. Inside multipart/alternative each kind goes only to its own list.
void collect_parts(GMimeObject* root, Message& out) {
    struct Frame {
        GMimeObject* object;
        std::size_t depth;
        bool in_alternative;
    };
    std::vector<Frame> stack{{root, 0, false}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        if (frame.object == nullptr) {
            continue;
        }
        if (GMIME_IS_MULTIPART(frame.object)) {
            if (frame.depth >= max_mime_depth) {
                continue;
            }
            GMimeMultipart* multipart = GMIME_MULTIPART(frame.object);
            GMimeContentType* type = g_mime_object_get_content_type(frame.object);
            const bool alternative =
                frame.in_alternative ||
                (type != nullptr && g_mime_content_type_is_type(type, "multipart", "alternative"));
            for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i) {
                stack.push_back({g_mime_multipart_get_part(multipart, i), frame.depth + 1, alternative});
            }
            continue;
        }
        Part part = leaf(frame.object);
        // Inline text parts after the first (a list footer, the parts of a digest or a delivery
        // report) are shown after it; a later part with a file name is a file, not text to show.
        const bool first_body = out.html_body.empty() && out.text_body.empty();
        const bool body_candidate =
            GMIME_IS_PART(frame.object) && part.type == "text" && part.disposition != "attachment" &&
            (part.subtype == "plain" || part.subtype == "html") && (first_body || !part.filename);
        const std::size_t index = out.parts.size();
        if (body_candidate) {
            if (!frame.in_alternative || part.is_html()) {
                out.html_body.push_back(index);
            }
            if (!frame.in_alternative || !part.is_html()) {
                out.text_body.push_back(index);
            }
        }
        out.parts.push_back(std::move(part));
    }
    // A message with only one kind of body shows that kind in both roles.
    if (out.text_body.empty()) {
        out.text_body = out.html_body;
    } else if (out.html_body.empty()) {
        out.html_body = out.text_body;
    }
}

} // namespace

std::optional<std::string_view> Message::header(std::string_view name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
        if (iequals(it->first, name)) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> Message::first_header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

namespace {

// Whether `line` starts a header field: a name of printable characters other than ":", then
// optional blanks and ":" (RFC 5322 section 2.2, with the obsolete blanks before the colon).
bool is_field_line(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] > ' ' && line[i] < 0x7F && line[i] != ':') {
        ++i;
    }
    if (i == 0) {
        return false;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    return i < line.size() && line[i] == ':';
}

// Where the body begins when the header section does not end with an empty line: the first line
// that is neither a field nor the continuation of one. Nothing when the header section is closed
// as it should be (or the text ends inside it). A message that is only text has its body at 0.
std::optional<std::size_t> unclosed_header_end(std::string_view raw) {
    std::size_t pos = 0;
    while (pos < raw.size()) {
        std::size_t end = raw.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? raw.size() : end + 1;
        std::string_view line = raw.substr(pos, (end == std::string_view::npos ? raw.size() : end) - pos);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            return std::nullopt;
        }
        const bool continuation = pos > 0 && (line.front() == ' ' || line.front() == '\t');
        // An mbox "From " separator line before the fields is left to the MIME library.
        const bool separator = pos == 0 && line.starts_with("From ");
        if (!continuation && !separator && !is_field_line(line)) {
            return pos;
        }
        pos = next;
    }
    return std::nullopt;
}

// The longest header field handed to the MIME library, folding included. Real fields stay far below
// it (the longest, References or a long recipient list, run to a few kilobytes); a longer one is cut
// and its tail dropped before parsing, so no parser meets a megabyte of one field.
constexpr std::size_t max_field_bytes = 64 * 1024;

// `raw` with every top-level header field longer than `max_field_bytes` cut to that length (at a
// character boundary, ending with a line break); nothing when no field is that long. Linear.
std::optional<std::string> cut_long_fields(std::string_view raw) {
    std::string out;
    std::size_t copied = 0;                           // raw[copied, ...) still to be copied
    std::size_t field_start = std::string_view::npos; // the field being read
    auto finish_field = [&](std::size_t field_end) {
        if (field_start == std::string_view::npos || field_end - field_start <= max_field_bytes) {
            return;
        }
        std::size_t keep = field_start + max_field_bytes;
        while (keep > field_start && (static_cast<unsigned char>(raw[keep]) & 0xC0) == 0x80) {
            --keep; // not inside a UTF-8 sequence
        }
        std::string_view kept = raw.substr(field_start, keep - field_start);
        while (!kept.empty() &&
               (kept.back() == '\r' || kept.back() == '\n' || kept.back() == ' ' || kept.back() == '\t')) {
            kept.remove_suffix(1);
        }
        out.append(raw.substr(copied, field_start - copied));
        out.append(kept);
        out.append("\r\n");
        copied = field_end;
    };
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t end = raw.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? raw.size() : end + 1;
        std::string_view line = raw.substr(pos, next - pos);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            break; // the body follows
        }
        if (line.front() != ' ' && line.front() != '\t') {
            finish_field(pos);
            field_start = pos;
        }
        pos = next;
    }
    finish_field(pos);
    if (copied == 0) {
        return std::nullopt;
    }
    out.append(raw.substr(copied));
    return out;
}

// Options for every parse. The MIME library's own RFC 2047 decoding of header texts is never read
// (our decoders read the raw values), and in its lenient mode it costs time quadratic in a field
// full of "=?" openings that never close: strict mode reads such a field in linear time.
GMimeParserOptions* parser_options() {
    static GMimeParserOptions* const options = [] {
        GMimeParserOptions* made = g_mime_parser_options_new();
        g_mime_parser_options_set_rfc2047_compliance_mode(made, GMIME_RFC_COMPLIANCE_STRICT);
        return made;
    }();
    return options;
}

} // namespace

std::optional<Message> read_message(std::string_view raw) {
    ensure_gmime();
    if (raw.empty()) {
        return std::nullopt;
    }
    // A header section that runs into the body without an empty line would cost the body its
    // first line (read as a broken field), and text without any field would not read at all: the
    // missing empty line is put where it belongs.
    std::string closed;
    if (const auto body = unclosed_header_end(raw)) {
        closed.reserve(raw.size() + 2);
        closed.append(raw.substr(0, *body));
        closed.append("\r\n");
        closed.append(raw.substr(*body));
        raw = closed;
    }
    std::string bounded;
    if (auto cut = cut_long_fields(raw)) {
        bounded = std::move(*cut);
        raw = bounded;
    }
    // The memory stream copies the bytes, so `raw` need not outlive the parse.
    GPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(raw.data()), raw.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), parser_options()));
    if (!parsed) {
        return std::nullopt;
    }
    GMimeObject* object = GMIME_OBJECT(parsed.get());
    Message message;
    // Values unfolded but otherwise as sent (8-bit bytes included), for our own decoders.
    std::vector<std::pair<std::string, std::string>> raw_headers;
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    const int count = list != nullptr ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
        std::string name = safe_text(g_mime_header_get_name(header));
        std::string value = unfold_bytes(g_mime_header_get_raw_value(header));
        message.headers.emplace_back(name, text::to_valid_utf8(value));
        raw_headers.emplace_back(std::move(name), std::move(value));
    }
    // The last Subject counts, as in the MIME library.
    for (auto it = raw_headers.rbegin(); it != raw_headers.rend(); ++it) {
        if (iequals(it->first, "Subject")) {
            message.subject = std::string(text::trim(decode_encoded_words(it->second)));
            break;
        }
    }
    message.from = mailboxes(raw_headers, "From");
    message.to = mailboxes(raw_headers, "To");
    message.cc = mailboxes(raw_headers, "Cc");
    message.reply_to = mailboxes(raw_headers, "Reply-To");
    if (const char* id = g_mime_message_get_message_id(parsed.get())) {
        message.message_id = safe_text(id);
    }
    message.references = identifiers(object, "References");
    message.in_reply_to = identifiers(object, "In-Reply-To");
    collect_parts(g_mime_message_get_mime_part(parsed.get()), message);
    return message;
}

} // namespace corvella::message
