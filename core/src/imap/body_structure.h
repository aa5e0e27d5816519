#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvella::imap {

// One part of a message as the IMAP server describes it in BODYSTRUCTURE (RFC 3501 section 7.4.2).
// The IMAP response reader builds it; attachment listing walks it. Trees coming from a server are
// outside input: the reader bounds their depth, and every walk over them must be iterative or
// bounded by `max_depth`.
struct BodyPart {
    enum class Kind { multipart, message, single };

    using Parameters = std::vector<std::pair<std::string, std::string>>;

    struct Disposition {
        std::string type; // as sent, e.g. "attachment" or "INLINE"
        Parameters parameters;
    };

    Kind kind = Kind::single;
    std::string type;      // media type as sent ("TEXT", "image"); "multipart" for a multipart
    std::string subtype;   // as sent ("PLAIN", "mixed")
    Parameters parameters; // Content-Type parameters, names and values as sent
    std::optional<std::string> content_id;
    std::string encoding;   // Content-Transfer-Encoding as sent; empty for a multipart
    std::uint64_t size = 0; // transfer size in octets
    std::optional<Disposition> disposition;
    std::vector<BodyPart> children; // ordered children of a multipart; empty otherwise
    // A part nested at `max_depth`: the reader skipped its description, and nothing of it (type,
    // parameters, children) is known.
    bool opaque = false;

    // The reader keeps a part nested this deep as an opaque leaf; no real message nests this far.
    static constexpr int max_depth = 64;
};

} // namespace corvella::imap
