#pragma once

#include "domain/mail.h"
#include "imap/body_structure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Attachments of a message fetched over IMAP: listed from BODYSTRUCTURE, file names decoded from
// MIME parameters (RFC 2231, RFC 2047), section texts checked before a fetch, fetched bodies decoded.
namespace corvella::message::attachments {

using imap::BodyPart;

// The attachments in part order.
std::vector<domain::MailAttachment> list(const BodyPart& root);

// Walks `part` (whose section numbers are `path`) depth first and appends what it lists to `out`.
// Iterative: subtrees deeper than BodyPart::max_depth below `part` are not read.
void collect(const BodyPart& part, std::vector<std::uint32_t> path, std::vector<domain::MailAttachment>& out);

// The decoded, trimmed value of parameter `name` (ASCII case ignored), following RFC 2231
// continuations (only the pieces named with a final "*" are percent-decoded) and extended values;
// nothing when absent or empty.
std::optional<std::string> parameter(const BodyPart::Parameters& parameters, std::string_view name);

// An RFC 2231 value: charset'language'percent-encoded text when `extended` (converted from its
// charset by the converter of the bodies), else `decode_words`.
std::string decode_extended(std::string_view value, bool extended);

// RFC 2047 encoded words decoded by message::decode_encoded_words.
std::string decode_words(std::string_view value);

// "1.2.3" -> {1, 2, 3}; nothing for an empty text, a zero, an empty piece, anything but decimal
// numbers up to 4,294,967,295 (a leading "+" allowed), or more than 16 numbers.
std::optional<std::vector<std::uint32_t>> section_path(std::string_view text);

// Decodes a fetched body by its transfer encoding ("base64", "quoted-printable"; other names give
// the bytes unchanged). Nothing when the bytes do not decode.
std::optional<std::string> decode(std::string_view encoding, std::string_view bytes);

// `decode` a piece at a time, for bodies too large to hold whole: feeding the pieces of a body in
// order and then finishing appends exactly what `decode` answers for the joined pieces, or fails
// where it answers nothing. Base64 keeps a few bits between pieces; quoted-printable keeps the
// unfinished last line.
class BodyDecoder {
public:
    explicit BodyDecoder(std::string_view encoding);
    // Appends what `piece` decodes to; false, now and for every later call, when it cannot decode.
    bool feed(std::string_view piece, std::string& out);
    // After the last piece: appends what is left; false when the whole body does not decode.
    bool finish(std::string& out);

private:
    enum class Kind { base64, quoted_printable, plain };
    Kind kind_;
    bool failed_ = false;
    std::uint32_t buffer_ = 0;
    int bits_ = 0;
    std::size_t padding_ = 0;
    std::string pending_;
};

} // namespace corvella::message::attachments
