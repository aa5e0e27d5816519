#include "message/mime.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"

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
std::string unfold(const char* raw) {
    std::string out;
    if (raw == nullptr) {
        return out;
    }
    for (const char* p = raw; *p != '\0'; ++p) {
        if (*p != '\r' && *p != '\n') {
            out.push_back(*p);
        }
    }
    return text::to_valid_utf8(out);
}

// Mailboxes of a list with every group replaced by its members. GMime lets groups nest, so the
// walk keeps its own stack.
std::vector<Mailbox> mailboxes(InternetAddressList* list) {
    std::vector<Mailbox> out;
    if (list == nullptr) {
        return out;
    }
    struct Frame {
        InternetAddressList* list;
        int next;
        int depth;
    };
    std::vector<Frame> stack{{list, 0, 0}};
    while (!stack.empty()) {
        auto& frame = stack.back();
        if (frame.next >= internet_address_list_length(frame.list)) {
            stack.pop_back();
            continue;
        }
        InternetAddress* address = internet_address_list_get_address(frame.list, frame.next++);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            out.push_back({safe_text(internet_address_get_name(address)),
                           safe_text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)))});
        } else if (INTERNET_ADDRESS_IS_GROUP(address) && frame.depth < 8) {
            const int depth = frame.depth + 1;
            stack.push_back({internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), 0, depth});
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

Part leaf(GMimeObject* object) {
    Part part;
    part.has_content_type = g_mime_object_get_header(object, "Content-Type") != nullptr;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    part.type =
        type != nullptr ? text::ascii_lower(safe_text(g_mime_content_type_get_media_type(type))) : "text";
    part.subtype =
        type != nullptr ? text::ascii_lower(safe_text(g_mime_content_type_get_media_subtype(type))) : "plain";
    if (const char* id = g_mime_object_get_header(object, "Content-ID")) {
        part.content_id = unfold(id);
    }
    if (const char* disposition = g_mime_object_get_disposition(object)) {
        part.disposition = text::ascii_lower(safe_text(disposition));
    }
    if (GMIME_IS_TEXT_PART(object)) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
        part.body = safe_text(text);
        g_free(text);
    } else if (GMIME_IS_PART(object)) {
        part.body = decoded_content(GMIME_PART(object));
        part.binary = part.type != "text";
    }
    if (GMIME_IS_PART(object)) {
        if (const char* name = g_mime_part_get_filename(GMIME_PART(object))) {
            part.filename = safe_text(name);
        }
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
        const bool body_candidate = GMIME_IS_TEXT_PART(frame.object) && part.disposition != "attachment" &&
                                    (part.subtype == "plain" || part.subtype == "html");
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

std::optional<Message> read_message(std::string_view raw) {
    ensure_gmime();
    if (raw.empty()) {
        return std::nullopt;
    }
    // The memory stream copies the bytes, so `raw` need not outlive the parse.
    GPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(raw.data()), raw.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!parsed) {
        return std::nullopt;
    }
    GMimeObject* object = GMIME_OBJECT(parsed.get());
    Message message;
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    const int count = list != nullptr ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
        std::string value = unfold(g_mime_header_get_raw_value(header));
        message.headers.emplace_back(safe_text(g_mime_header_get_name(header)), std::move(value));
    }
    message.subject = safe_text(g_mime_message_get_subject(parsed.get()));
    message.from = mailboxes(g_mime_message_get_from(parsed.get()));
    message.to = mailboxes(g_mime_message_get_to(parsed.get()));
    message.cc = mailboxes(g_mime_message_get_cc(parsed.get()));
    message.reply_to = mailboxes(g_mime_message_get_reply_to(parsed.get()));
    if (const char* id = g_mime_message_get_message_id(parsed.get())) {
        message.message_id = safe_text(id);
    }
    message.references = identifiers(object, "References");
    message.in_reply_to = identifiers(object, "In-Reply-To");
    collect_parts(g_mime_message_get_mime_part(parsed.get()), message);
    return message;
}

std::optional<std::string> decode_header_words(std::string_view value) {
    ensure_gmime();
    std::string text = "Subject: ";
    text.append(value);
    text.append("\r\n\r\n");
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!parsed) {
        return std::nullopt;
    }
    const char* subject = g_mime_message_get_subject(parsed.get());
    if (subject == nullptr) {
        return std::nullopt;
    }
    return safe_text(subject);
}

} // namespace corvella::message
