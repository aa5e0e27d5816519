/*
 * Builds the bytes of an outgoing mail, and the envelope to send it with, from a send operation
 * and its parts. build and build_as share one path: validate the texts, choose the sender, set the
 * headers, sort the parts into alternatives, referenced images and attachments, nest them with
 * GMime and serialise the result in to_bytes. Attachments wrap the body in multipart/mixed,
 * alternatives form a multipart/alternative, and an HTML part with images sits in a
 * multipart/related. Failures are answered as short codes, without a partial message. GMime must
 * be initialised before its objects are made, so build_as does that first.
 */
#include "content/compose/message.h"

#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "content/compose/inline_images.h"
#include "content/compose/markup.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <gmime/gmime.h>
#include <memory>
#include <mutex>

namespace corvella::content::compose {

namespace {

// call_once lets several threads build messages at the same time: one runs the initialisation and
// the others wait until it is done.
void ensure_gmime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GObjectUnref {
    void operator()(void* object) const {
        if (object != nullptr)
            g_object_unref(object);
    }
};
// Owns exactly one reference. The GMime calls here that attach a part, stream, filter or wrapper
// take their own reference, so passing get() and letting the GPtr go afterwards is correct, even
// for a temporary.
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

constexpr std::string_view kPlainType = "text/plain; charset=utf-8";

// RFC 5322 atext, with bytes above ASCII allowed for internationalised addresses (RFC 6532).
bool is_atext(unsigned char c) {
    if (c >= 0x80)
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Atoms separated by single dots: empty text, a dot at either end and two dots in a row are
// refused. A single atom without a dot passes.
bool is_dot_atom(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.') {
            // Reading i + 1 stays in range because the last character is known not to be a dot.
            if (text[i + 1] == '.')
                return false;
        } else if (!is_atext(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

bool is_quoted_local(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            // A backslash directly before the final quotation mark would escape that mark and
            // leave the string open, so it is refused: in the four characters "a\" the backslash
            // is at 2, and 2 + 2 reaches the size.
            if (i + 2 >= text.size())
                return false;
            ++i;
        } else if (c == '"' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// A literal in square brackets may hold any printable ASCII except brackets and backslash; its
// content is not checked to be an IP address.
bool is_domain(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        const std::string_view inner = text.substr(1, text.size() - 2);
        return !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
            const unsigned char u = static_cast<unsigned char>(c);
            return u > 0x20 && u < 0x7F && c != '[' && c != ']' && c != '\\';
        });
    }
    return is_dot_atom(text);
}

// An addr-spec (RFC 5322 section 3.4.1): a dot-atom or quoted local part, "@", a dot-atom domain
// or a domain literal.
bool is_address(std::string_view text) {
    // The last "@" divides the address, because a quoted local part may contain one itself.
    const auto at = text.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == text.size())
        return false;
    const std::string_view local = text.substr(0, at);
    return (is_dot_atom(local) || is_quoted_local(local)) && is_domain(text.substr(at + 1));
}

// A display name as written: a quoted string loses its quotes and escapes; any other text stays,
// except that it must not hold characters that end or open an address.
std::optional<std::string> display_name(std::string_view text) {
    // The answer has three cases: no value for a malformed name, an empty string for an empty one,
    // otherwise the text. Inside quotation marks a backslash gives way to the character after it,
    // so "a \"b\"" reads as a "b", and a bare quotation mark in the middle is refused.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::string out;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            if (text[i] == '\\' && i + 2 < text.size())
                ++i;
            else if (text[i] == '"')
                return std::nullopt;
            out += text[i];
        }
        return out;
    }
    // Refusing angle brackets also rejects two mailboxes in one entry: in "<x@y>, <z@y>" the last
    // "<" opens the address and the first one is left in the name.
    if (text.find_first_of("<>\"") != std::string_view::npos)
        return std::nullopt;
    return std::string(text);
}

// Expects trimmed text, as both callers pass it, because a space after ">" would send it to the
// bare-address branch.
std::optional<Mailbox> read_mailbox(std::string_view text) {
    if (text.ends_with('>')) {
        const auto open = text.rfind('<');
        if (open == std::string_view::npos)
            return std::nullopt;
        // Takes what lies between the brackets: "Team <x@y>" has 10 characters with "<" at 5, so
        // 10 - 5 - 2 = 3 characters from 6 on. Spaces inside the brackets are not trimmed and make
        // the address invalid.
        const std::string_view address = text.substr(open + 1, text.size() - open - 2);
        if (!is_address(address))
            return std::nullopt;
        auto name = display_name(text::trim(text.substr(0, open)));
        if (!name)
            return std::nullopt;
        return Mailbox{std::move(*name), std::string(address)};
    }
    if (!is_address(text))
        return std::nullopt;
    return Mailbox{"", std::string(text)};
}

// A MIME type that reads as "type/subtype" with optional parameters; none otherwise.
GPtr<GMimeContentType> parse_type(std::string_view mime) {
    const auto slash = mime.find('/');
    if (slash == std::string_view::npos || slash == 0)
        return nullptr;
    const std::string text(mime);
    GPtr<GMimeContentType> type(g_mime_content_type_parse(nullptr, text.c_str()));
    if (!type)
        return nullptr;
    const char* media = g_mime_content_type_get_media_type(type.get());
    const char* sub = g_mime_content_type_get_media_subtype(type.get());
    if (media == nullptr || sub == nullptr || *media == '\0' || *sub == '\0')
        return nullptr;
    // GMime reads anything it cannot parse as text/plain or application/octet-stream: accept the
    // answer only when the text itself named that type.
    const std::string named = std::string(media) + "/" + sub;
    // Only the part before ";" is compared, without regard to letter case; the parameters stay in
    // the type that is returned.
    const std::string given = text::ascii_lower(text::trim_ascii(mime.substr(0, mime.find(';'))));
    if (text::ascii_lower(named) != given)
        return nullptr;
    return type;
}

// The memory stream copies the bytes, so data may be a temporary. DEFAULT on the wrapper says that
// they are not encoded yet; the encoding set on the part is applied when the message is written.
void set_content(GMimePart* part, std::string_view data, GMimeContentEncoding encoding) {
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.data(), data.size()));
    GPtr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
    g_mime_part_set_content_encoding(part, encoding);
}

// Scans the part's content, so call it after set_content. The 7-bit constraint keeps the written
// form within ASCII whatever the text holds.
GMimeContentEncoding best_encoding(GMimePart* part) {
    return g_mime_part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_7BIT);
}

// The body's UTF-8 bytes as they are. g_mime_text_part_set_text would convert the text to the
// "best" charset it finds (ISO-8859-1 whenever every character fits) and label the part with it, so
// labelling the part utf-8 afterwards sent Latin-1 bytes under a UTF-8 label. Ill-formed bytes are
// repaired first so that the label holds for every byte.
GPtr<GMimeObject> text_part(std::string_view text) {
    GPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_charset(part.get(), "utf-8");
    set_content(GMIME_PART(part.get()), text::to_valid_utf8(text), GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content_encoding(GMIME_PART(part.get()), best_encoding(GMIME_PART(part.get())));
    return GPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

// A leaf of the given type (which must parse) holding `data`.
GPtr<GMimeObject> data_part(GMimeContentType* type, std::string_view data) {
    GPtr<GMimePart> part(g_mime_part_new());
    g_mime_object_set_content_type(GMIME_OBJECT(part.get()), type);
    set_content(part.get(), data, GMIME_CONTENT_ENCODING_DEFAULT);
    // Text gets whichever encoding suits it; everything else is Base64, which also keeps the
    // line-end filters in to_bytes from altering binary data.
    const bool textual = g_mime_content_type_is_type(type, "text", "*");
    g_mime_part_set_content_encoding(part.get(),
                                     textual ? best_encoding(part.get()) : GMIME_CONTENT_ENCODING_BASE64);
    return GPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

// The fallback itself must parse, or the answer is null and data_part cannot use it.
GPtr<GMimeContentType> type_or(std::string_view mime, std::string_view fallback) {
    auto type = parse_type(mime);
    if (!type)
        type = parse_type(fallback);
    return type;
}

GPtr<GMimeObject> attachment_part(const OutgoingPart& part) {
    auto type = type_or(part.mime, "application/octet-stream");
    auto leaf = data_part(type.get(), part.data);
    GMimePart* mime_part = GMIME_PART(leaf.get());
    g_mime_object_set_disposition(leaf.get(), GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_filename(mime_part, part.name.c_str());
    // GMime guesses iso-8859-1 for Latin-1 names; the name is UTF-8 text.
    if (auto* disposition = g_mime_object_get_content_disposition(leaf.get())) {
        auto* params = g_mime_content_disposition_get_parameters(disposition);
        if (auto* param = g_mime_param_list_get_parameter(params, "filename"))
            g_mime_param_set_charset(param, "UTF-8");
    }
    // g_mime_part_set_filename writes the name twice, as "filename" of the disposition and as
    // "name" of the content type, so both parameters need the charset.
    if (auto* params = g_mime_content_type_get_parameters(g_mime_object_get_content_type(leaf.get())))
        if (auto* param = g_mime_param_list_get_parameter(params, "name"))
            g_mime_param_set_charset(param, "UTF-8");
    return leaf;
}

GPtr<GMimeObject> multipart(const char* subtype) {
    return GPtr<GMimeObject>(GMIME_OBJECT(g_mime_multipart_new_with_subtype(subtype)));
}

void add(GMimeObject* parent, GMimeObject* child) {
    g_mime_multipart_add(GMIME_MULTIPART(parent), child);
}

// The plain text comes first because multipart/alternative lists its forms from least to most
// preferred. Every other alternative follows in the order given.
GPtr<GMimeObject> alternative_body(const std::vector<const OutgoingPart*>& alternatives,
                                   std::string_view plain,
                                   const std::vector<const OutgoingPart*>& inline_images) {
    auto body = multipart("alternative");
    add(body.get(), text_part(plain).get());
    for (const OutgoingPart* part : alternatives) {
        auto type = type_or(part->mime, kPlainType);
        auto leaf = data_part(type.get(), part->data);
        // Images are bundled only with HTML, since that is the part that refers to them; other
        // alternatives are added bare.
        if (!part->mime.starts_with("text/html") || inline_images.empty()) {
            add(body.get(), leaf.get());
            continue;
        }
        // The HTML leaf goes in before the images because the first part of multipart/related is
        // its root by default.
        auto related = multipart("related");
        add(related.get(), leaf.get());
        for (const OutgoingPart* image : inline_images) {
            auto png = parse_type(inline_images::image_type);
            auto image_leaf = data_part(png.get(), image->data);
            g_mime_object_set_disposition(image_leaf.get(), GMIME_DISPOSITION_INLINE);
            // The identifier is given without angle brackets, which GMime adds in the header. It
            // must equal the text after "cid:" in the HTML for the image to be found.
            g_mime_object_set_content_id(image_leaf.get(), image->name.c_str());
            add(related.get(), image_leaf.get());
        }
        add(body.get(), related.get());
    }
    return body;
}

// The caller owns the returned reference. A blank name is passed as null, so the address is
// written alone.
InternetAddress* new_mailbox(const Mailbox& mailbox) {
    const std::string name(text::trim(mailbox.name));
    InternetAddress* address =
        internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(), mailbox.address.c_str());
    internet_address_set_charset(address, "UTF-8");
    return address;
}

void add_mailboxes(GMimeMessage* message, GMimeAddressType kind, const std::vector<Mailbox>& mailboxes) {
    // The list belongs to the message and must not be released here; adding to it fills the header
    // of that kind.
    InternetAddressList* list = g_mime_message_get_addresses(message, kind);
    for (const auto& mailbox : mailboxes) {
        InternetAddress* address = new_mailbox(mailbox);
        internet_address_list_add(list, address);
        // The list has taken its own reference, so the one from new_mailbox is given up.
        g_object_unref(address);
    }
}

// The newline option covers what GMime writes itself, and the two filters cover the rest.
std::string to_bytes(GMimeObject* object) {
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    GPtr<GMimeStream> filtered(g_mime_stream_filter_new(stream.get()));
    // Bodies are written with the line ends they hold; the filter makes every line end CRLF, as
    // SMTP and IMAP APPEND expect.
    GPtr<GMimeFilter> crlf(g_mime_filter_dos2unix_new(FALSE));
    GPtr<GMimeFilter> dos(g_mime_filter_unix2dos_new(FALSE));
    // The order matters: CRLF is first reduced to LF and then every LF is expanded, so "a\r\nb\n"
    // becomes "a\r\nb\r\n" without a doubled carriage return.
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), crlf.get());
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), dos.get());
    g_mime_object_write_to_stream(object, options, filtered.get());
    // Without the flush, bytes still held by the filter stream could be absent from the array read
    // below.
    g_mime_stream_flush(filtered.get());
    g_mime_format_options_free(options);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    // The array belongs to the memory stream, so the bytes are copied out before that stream is
    // released; the explicit length keeps any zero bytes.
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

} // namespace

// Each entry holds one mailbox. Blank entries are skipped, duplicates are kept, and the first
// unreadable entry fails the whole list.
std::expected<std::vector<Mailbox>, std::string> recipients(const std::vector<std::string>& texts) {
    std::vector<Mailbox> out;
    for (const auto& entry : texts) {
        const std::string_view trimmed = text::trim(entry);
        if (trimmed.empty())
            continue;
        auto mailbox = read_mailbox(trimmed);
        if (!mailbox)
            return std::unexpected("invalid_recipient");
        out.push_back(std::move(*mailbox));
    }
    return out;
}

// The checks run in a fixed order and the first failure decides the code. Recipients are counted
// over all three lists together, so a message with only bcc recipients passes.
std::expected<void, std::string> validate(const std::vector<std::string>& to,
                                          const std::vector<std::string>& cc,
                                          const std::vector<std::string>& bcc, std::string_view subject,
                                          std::string_view body) {
    std::size_t count = 0;
    for (const auto* list : {&to, &cc, &bcc}) {
        auto parsed = recipients(*list);
        if (!parsed)
            return std::unexpected(parsed.error());
        count += parsed->size();
    }
    if (count == 0)
        return std::unexpected("no_recipient");
    if (count > max_recipients)
        return std::unexpected("too_many_recipients");
    // A line break would end the header early, so it is refused. The subject limit counts
    // characters, whereas the body limit below counts bytes.
    if (subject.find_first_of("\r\n") != std::string_view::npos ||
        text::decode(subject).size() > max_subject_chars)
        return std::unexpected("invalid_subject");
    if (text::trim(body).empty())
        return std::unexpected("empty_body");
    if (body.size() > max_body_bytes)
        return std::unexpected("body_too_large");
    return {};
}

// The answer has no angle brackets; angle_id adds them where a header needs them.
std::string new_message_id(std::string_view unique, std::string_view sender) {
    const auto at = sender.rfind('@');
    const std::string_view domain = at == std::string_view::npos ? "localhost" : sender.substr(at + 1);
    return std::string(unique) + "@" + std::string(domain);
}

// Accepts an identifier with or without brackets and answers exactly one pair: "a", "<a>" and
// "<<a>>" all give "<a>".
std::string angle_id(std::string_view id) {
    std::string_view rest = text::trim(id);
    while (rest.starts_with('<'))
        rest.remove_prefix(1);
    while (rest.ends_with('>'))
        rest.remove_suffix(1);
    return "<" + std::string(rest) + ">";
}

// Alternatives come first in the pair, all others second, each in their original order. The
// pointers refer into parts, which must stay alive and unchanged while they are used.
std::pair<std::vector<const OutgoingPart*>, std::vector<const OutgoingPart*>>
split_parts(const std::vector<OutgoingPart>& parts) {
    std::pair<std::vector<const OutgoingPart*>, std::vector<const OutgoingPart*>> split;
    for (const auto& part : parts)
        (part.alternative ? split.first : split.second).push_back(&part);
    return split;
}

// A part counts as inline only if its type is exactly the PNG type and the body refers to its
// name. An unreferenced PNG goes to the second list and is sent as an ordinary attachment.
std::pair<std::vector<const OutgoingPart*>, std::vector<const OutgoingPart*>>
used_inline_images(const std::vector<const OutgoingPart*>& others,
                   const std::vector<std::string>& referenced) {
    std::pair<std::vector<const OutgoingPart*>, std::vector<const OutgoingPart*>> split;
    for (const OutgoingPart* part : others) {
        const bool inline_image =
            part->mime == inline_images::image_type &&
            std::find(referenced.begin(), referenced.end(), part->name) != referenced.end();
        (inline_image ? split.first : split.second).push_back(part);
    }
    return split;
}

// Converts a decimal number, with an optional leading "+", to lower-case hexadecimal without
// leading zeros: "255" gives "ff" and "+4096" gives "1000".
std::optional<std::string> gmail_thread_id(std::string_view stored_id) {
    std::string_view digits = stored_id;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as value * 10 + digit would otherwise wrap around. The largest
        // number accepted is 18446744073709551615.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0)
        return std::nullopt;
    constexpr std::string_view hex = "0123456789abcdef";
    std::string out;
    // The lowest four bits come off first, so each digit is put in front. Zero would leave the
    // text empty, which is why it is refused above.
    for (; value > 0; value >>= 4)
        out.insert(out.begin(), hex[value & 0xF]);
    return out;
}

std::expected<BuiltMessage, std::string> build_as(const domain::SendOperation& send,
                                                  std::string_view from_address,
                                                  const std::optional<std::string>& from_name,
                                                  const std::vector<OutgoingPart>& parts,
                                                  const std::optional<domain::SenderIdentity>& identity) {
    ensure_gmime();
    if (auto checked = validate(send.to, send.cc, send.bcc, send.subject, send.body); !checked)
        return std::unexpected(checked.error());

    // An identity supplies the visible From address, while from_address remains the return path in
    // the envelope.
    const std::string address = identity ? identity->address : std::string(from_address);
    if (!is_address(address))
        return std::unexpected("invalid_recipient");
    // The identity's name wins if it is not empty, then from_name; with neither, the From line
    // shows the address alone.
    std::string name;
    if (identity && !identity->name.empty())
        name = identity->name;
    else if (from_name)
        name = *from_name;
    std::optional<Mailbox> reply_to;
    if (identity && !identity->reply_to.empty()) {
        reply_to = read_mailbox(text::trim(identity->reply_to));
        if (!reply_to)
            return std::unexpected("invalid_recipient");
    }
    // validate() has read all three lists already.
    const auto to = *recipients(send.to);
    const auto cc = *recipients(send.cc);
    const auto bcc = *recipients(send.bcc);

    GPtr<GMimeMessage> message(g_mime_message_new(FALSE));
    add_mailboxes(message.get(), GMIME_ADDRESS_TYPE_FROM, {{name, address}});
    g_mime_message_set_subject(message.get(), send.subject.c_str(), "UTF-8");
    // Normalised through angle_id and then stripped again, because GMime wants the bare identifier
    // here. The result of angle_id always has both brackets, so the size is at least 2.
    const std::string bracketed = angle_id(send.message_id);
    g_mime_message_set_message_id(message.get(), bracketed.substr(1, bracketed.size() - 2).c_str());
    if (reply_to)
        add_mailboxes(message.get(), GMIME_ADDRESS_TYPE_REPLY_TO, {*reply_to});
    // Only the to and cc lists become headers. The bcc mailboxes appear in the envelope alone, so
    // the other recipients do not see them.
    add_mailboxes(message.get(), GMIME_ADDRESS_TYPE_TO, to);
    add_mailboxes(message.get(), GMIME_ADDRESS_TYPE_CC, cc);
    if (send.in_reply_to)
        g_mime_object_set_header(GMIME_OBJECT(message.get()), "In-Reply-To",
                                 angle_id(*send.in_reply_to).c_str(), nullptr);
    // The identifiers are joined by single spaces, each in its own brackets; an empty list writes
    // no header.
    if (!send.references.empty()) {
        std::string joined;
        for (const auto& reference : send.references)
            joined += (joined.empty() ? "" : " ") + angle_id(reference);
        g_mime_object_set_header(GMIME_OBJECT(message.get()), "References", joined.c_str(), nullptr);
    }
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);

    auto [alternatives, others] = split_parts(parts);
    const bool has_html = std::any_of(alternatives.begin(), alternatives.end(), [](const OutgoingPart* part) {
        return part->mime.starts_with("text/html");
    });
    // Beside an HTML part the plain text is reduced to its readable form; otherwise the body goes
    // out as typed.
    const std::string plain = has_html ? markup::to_plain(send.body) : send.body;
    // Read from the original body, because to_plain reduces an image to its alt text and drops the
    // identifier.
    const auto referenced = inline_images::references(send.body);
    auto [images, attachments] = used_inline_images(others, referenced);
    // A reference without its image would show as a broken picture, so the build stops instead.
    for (const auto& name_referenced : referenced) {
        const bool present = std::any_of(images.begin(), images.end(), [&](const OutgoingPart* image) {
            return image->name == name_referenced;
        });
        if (!present)
            return std::unexpected("attachment_missing");
    }

    GPtr<GMimeObject> body;
    if (alternatives.empty())
        body = text_part(plain);
    else
        body = alternative_body(alternatives, plain, images);
    // The body built so far becomes the first child, followed by the attachments. mixed holds its
    // own reference to it, so replacing body afterwards does not free it.
    if (!attachments.empty()) {
        auto mixed = multipart("mixed");
        add(mixed.get(), body.get());
        for (const OutgoingPart* attachment : attachments)
            add(mixed.get(), attachment_part(*attachment).get());
        body = std::move(mixed);
    }
    g_mime_message_set_mime_part(message.get(), body.get());

    BuiltMessage built;
    // Receiving servers act on these addresses, not on the headers; with an identity the return
    // path can differ from the From line.
    built.envelope.reverse_path = identity ? std::string(from_address) : address;
    for (const auto* list : {&to, &cc, &bcc})
        for (const auto& mailbox : *list)
            built.envelope.forward_paths.push_back(mailbox.address);
    // With an identity, only the identity's address was checked above, so from_address gets its
    // check here.
    if (!is_address(built.envelope.reverse_path) || built.envelope.forward_paths.empty())
        return std::unexpected("invalid_recipient");
    built.raw = to_bytes(GMIME_OBJECT(message.get()));
    // "thread:" is 7 characters long, so "thread:255" yields "ff"; if the rest is not a positive
    // 64-bit number, thread_id stays without a value.
    if (send.conversation_id.starts_with("thread:"))
        built.thread_id = gmail_thread_id(std::string_view(send.conversation_id).substr(7));
    return built;
}

std::expected<BuiltMessage, std::string> build(const domain::SendOperation& send,
                                               std::string_view from_address,
                                               const std::optional<std::string>& from_name,
                                               const std::vector<OutgoingPart>& parts) {
    // Without an identity, from_address is both the From address and the return path, and no
    // Reply-To is written.
    return build_as(send, from_address, from_name, parts, std::nullopt);
}

} // namespace corvella::content::compose
