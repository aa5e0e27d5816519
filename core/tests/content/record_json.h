/*
 * Turns one mail record into an ordered JSON value whose text can be compared with a stored
 * golden. to_json sets the keys in a fixed order and sends the long texts (the body, the text of
 * each segment and the rich HTML) through abbreviated, which shortens them the same way on each
 * run, so equal records give equal output.
 */
#pragma once

#include "domain/invite_json.h"
#include "domain/mail.h"

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

// A readable dump of a MailRecord for golden files: every field, in a fixed order, with the
// segments shown as JSON rather than as an escaped string.
namespace corvella::testing {

// Texts longer than this are shown by their start, their length, a hash and their end, so that the golden of
// a 256 KiB message stays readable while any change still shows.
inline constexpr std::size_t golden_text_limit = 4000;

inline std::string abbreviated(const std::string& text) {
    if (text.size() <= golden_text_limit) {
        return text;
    }
    // FNV-1a over the whole text, not just the omitted middle. The bytes are read as unsigned
    // char; a signed char above 0x7F would be sign-extended and alter the high bits. The product
    // wraps modulo 2^64, which the algorithm relies on.
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    // More than 4000 bytes are certain here, so index 600 and size minus 200 are both in range. If
    // a three-byte character fills bytes 599 to 601, cut moves from 600 to 599 and leaves it out
    // whole. The tail moves forward for the same reason: the JSON library throws by default when
    // it dumps a string with a split character.
    std::size_t cut = 600;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut; // keep whole UTF-8 characters
    }
    std::size_t tail = text.size() - 200;
    while (tail < text.size() && (static_cast<unsigned char>(text[tail]) & 0xC0) == 0x80) {
        ++tail;
    }
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
    return text.substr(0, cut) + " [... " + std::to_string(text.size()) + " bytes in all, fnv1a " + digest +
           " ...] " + text.substr(tail);
}

inline nlohmann::ordered_json to_json(const domain::MailRecord& r) {
    using nlohmann::ordered_json;
    auto optional = [](const std::optional<std::string>& v) {
        return v ? ordered_json(*v) : ordered_json(nullptr);
    };
    auto addresses = [](const std::vector<domain::MailAddress>& list) {
        ordered_json out = ordered_json::array();
        for (const auto& a : list) {
            out.push_back({{"name", a.name}, {"address", a.address}});
        }
        return out;
    };
    ordered_json j;
    j["id"] = r.id;
    j["thread"] = r.thread_id;
    j["remote_uid"] = r.remote_uid;
    j["subject"] = r.subject;
    j["sender_name"] = r.sender_name;
    j["sender_address"] = r.sender_address;
    j["to"] = addresses(r.to);
    j["cc"] = addresses(r.cc);
    j["reply_to"] = addresses(r.reply_to);
    j["sent_at"] = r.sent_at;
    j["body"] = abbreviated(r.body);
    // The stored string has to parse, and its entries need a string under "text": parse throws on
    // malformed input, and get throws when the text is missing or of another type. Shortening
    // after the parse measures the decoded text, not its escaped form.
    j["segments"] = ordered_json::parse(r.segments);
    for (auto& segment : j["segments"]) {
        segment["text"] = abbreviated(segment["text"].get<std::string>());
    }
    j["quoted"] = optional(r.quoted);
    j["signature"] = optional(r.signature);
    j["truncated"] = r.truncated;
    j["author_self"] = r.author_self;
    ordered_json attachments = ordered_json::array();
    for (const auto& a : r.attachments) {
        attachments.push_back({{"section", a.section},
                               {"name", a.name},
                               {"mime", a.mime},
                               {"size", a.size},
                               {"encoding", a.encoding},
                               {"inline", a.is_inline}});
    }
    j["attachments"] = attachments;
    j["rfc_message_id"] = optional(r.rfc_message_id);
    j["references"] = r.references;
    j["layout"] = optional(r.layout);
    if (r.rich) {
        j["rich"] = {{"html", abbreviated(r.rich->html)},
                     {"trackers", r.rich->trackers},
                     {"cleanedLinks", r.rich->cleaned_links}};
    } else {
        j["rich"] = nullptr;
    }
    if (r.list) {
        j["list"] = {{"unsubscribe", r.list->unsubscribe},
                     {"id", optional(r.list->id)},
                     {"name", optional(r.list->name)},
                     {"one_click", r.list->one_click}};
    } else {
        j["list"] = nullptr;
    }
    j["sender_auth"] = optional(r.sender_auth);
    j["invite"] =
        r.invite ? ordered_json::parse(domain::invite::json::to_text(*r.invite)) : ordered_json(nullptr);
    j["category"] = optional(r.category);
    return j;
}

} // namespace corvella::testing
