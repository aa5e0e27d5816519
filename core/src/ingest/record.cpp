/*
 * Fills the stored record in an order where later fields depend on earlier ones. The raw text is
 * parsed first; the sender's address and the authentication verdict then settle whether the
 * account's owner wrote it, and that answer steers the presentation, the verdict kept with the
 * record and whether it gets a category. References are gathered before the ids, since the thread
 * id may come from the first of them. Classification runs last because it reads the subject, body,
 * time and mailing-list data.
 */
#include "ingest/record.h"

#include "base/text/unicode.h"
#include "content/readable/text.h"
#include "content/rich/view.h"
#include "ingest/seams.h"
#include "message/lists.h"
#include "message/sender_auth.h"

#include <nlohmann/json.hpp>

namespace corvella::ingest {
namespace {

using text::ascii_lower;

bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// The ordered JSON type keeps insertion order, so "text" comes before "href", and a segment
// without a link has no "href" key at all. No segments give "[]".
std::optional<std::string> segments_json(const std::vector<content::readable::Segment>& segments) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& segment : segments) {
        nlohmann::ordered_json item;
        item["text"] = segment.text;
        if (segment.href) {
            item["href"] = *segment.href;
        }
        array.push_back(std::move(item));
    }
    try {
        return array.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // texts are repaired UTF-8 before this point; kept for safety
    }
}

} // namespace

std::string identifier_hash(std::string_view identifier) {
    // Unsigned multiplication wraps modulo 2^64, which the hash relies on. Message and thread ids
    // are built from the result, so a changed constant or trimming would give the same mail
    // different ids.
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char byte : text::trim(identifier)) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = digits[hash & 0xF];
        hash >>= 4;
    }
    return out;
}

std::vector<domain::MailAddress> addresses(const std::vector<message::Mailbox>& mailboxes) {
    std::vector<domain::MailAddress> out;
    for (const auto& mailbox : mailboxes) {
        const std::string address(text::trim(mailbox.address));
        if (address.empty()) {
            continue;
        }
        bool seen = false;
        for (const auto& taken : out) {
            seen = seen || iequals_ascii(taken.address, address);
        }
        if (!seen) {
            out.push_back({std::string(text::trim(mailbox.name)), address});
        }
    }
    return out;
}

std::optional<domain::MailRecord> record(const FetchedMessage& fetched, std::string_view account_address) {
    auto parsed = message::read_message(fetched.raw);
    if (!parsed) {
        return std::nullopt;
    }
    const message::Message& message = *parsed;
    domain::MailRecord record;

    record.sender_address = message.from.empty() ? std::string{} : message.from.front().address;
    // A From field that names more than one sender ("<a@x.example> <b@y.example>", two From fields)
    // cannot be trusted whatever a server said about it: the reader is warned as for a failed check.
    const std::optional<std::string> verdict =
        message::sender_auth::from_names_several(message)
            ? std::optional<std::string>("failed")
            : message::sender_auth::verdict(message, record.sender_address);
    // From alone is the sender's claim: a message that names the account's own address but whose
    // authentication failed is somebody else's forgery and is treated as received mail.
    record.author_self = iequals_ascii(record.sender_address, account_address) && verdict != "failed";

    // An unknown size leaves this false, and the limit itself still passes: 262,144 bytes is not
    // truncated, 262,145 is.
    record.truncated = fetched.size && *fetched.size > truncation_limit;

    // Needs both flags set above. The readable text below borrows the parsed tree through a raw
    // pointer, so the presentation has to stay alive until that call returns; its rich part is
    // moved out afterwards.
    auto presentation = content::rich::present(message, record.author_self, record.truncated);
    const content::readable::Readable readable =
        content::readable::readable(message, {presentation.source, presentation.parsed.get()});
    record.layout = presentation.designed() ? "designed" : "chat";
    record.rich = std::move(presentation.rich);

    record.rfc_message_id = message.message_id;
    // References go before In-Reply-To, so the front entry, used for the thread id, comes from
    // References when there are some: [a, b] with In-Reply-To [b, c] gives a, b, c.
    for (const auto* list : {&message.references, &message.in_reply_to}) {
        for (const auto& id : *list) {
            if (std::find(record.references.begin(), record.references.end(), id) ==
                record.references.end()) {
                record.references.push_back(id);
            }
        }
    }

    if (!record.author_self) {
        record.sender_auth = verdict;
    }

    if (fetched.gmail_message_id) {
        record.id = std::to_string(*fetched.gmail_message_id);
        record.thread_id = std::to_string(fetched.gmail_thread_id.value_or(*fetched.gmail_message_id));
    } else if (record.rfc_message_id) {
        record.id = "m" + identifier_hash(*record.rfc_message_id);
        // A root message hashes its own identifier and a reply hashes its first reference, so both
        // reach the same thread id: for root r, "t" plus the hash of r.
        record.thread_id = "t" + identifier_hash(record.references.empty() ? *record.rfc_message_id
                                                                           : record.references.front());
    } else {
        // A UID identifies a message just within one UIDVALIDITY, so both go in, as in
        // "INBOX:7:42". Unless a Gmail thread is known, the message becomes a thread of its own.
        record.id = "INBOX:" + std::to_string(fetched.uid_validity) + ":" + std::to_string(fetched.uid);
        record.thread_id = fetched.gmail_thread_id ? std::to_string(*fetched.gmail_thread_id) : record.id;
    }

    record.subject = message.subject;
    record.sender_name = !message.from.empty() && !message.from.front().name.empty()
                             ? message.from.front().name
                             : record.sender_address;
    record.to = addresses(message.to);
    record.cc = addresses(message.cc);
    record.reply_to = addresses(message.reply_to);
    record.sent_at = fetched.received_at.value_or("1970-01-01T00:00:00Z");

    record.body = readable.text();
    auto json = segments_json(readable.segments);
    if (!json) {
        return std::nullopt;
    }
    record.segments = std::move(*json);
    record.quoted = readable.quoted;
    record.signature = readable.signature;
    record.attachments = fetched.attachments;
    record.remote_uid = fetched.uid;

    record.list = message::lists::read(message, record.sender_address);
    record.invite = seams::read_invite(message);

    if (!record.author_self) {
        const bool alert = seams::has_signin_code(record.subject, record.body) ||
                           seams::has_alert(record.subject, record.body, record.sent_at);
        record.category =
            seams::classify(record.sender_address, record.subject, record.body, record.list, alert);
    }
    return record;
}

} // namespace corvella::ingest
