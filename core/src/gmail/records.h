#pragma once
// The JSON records of the Gmail REST interface that the connector reads: messages with their payload
// tree, list and history pages, labels, drafts and the profile. Every record is read from a JSON
// object only (Gmail never sends the array form); a key of the record's table given twice, a value of
// the wrong JSON type (null included) or a missing required key rejects the whole answer, and
// every other key is skipped whatever it holds. Answers are parsed with a nesting limit, and the
// payload reader descends at most as deep as that limit allows.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvella::gmail {

// The one failure of reading an answer, and of most of the connector's own checks.
inline constexpr std::string_view invalid_response = "gmail_invalid_response";

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

struct Body {
    std::uint64_t size = 0;
    std::string data;          // base64url, when Gmail included the content
    std::string attachment_id; // "attachmentId": the handle of a separate fetch
    bool operator==(const Body&) const = default;
};

struct Part {
    std::string part_id;
    std::string mime_type;
    std::string filename;
    std::vector<Header> headers;
    Body body;
    std::vector<Part> parts;
    bool operator==(const Part&) const = default;
};

struct Message {
    std::string id;
    std::string thread_id;
    std::vector<std::string> label_ids;
    std::string internal_date; // milliseconds since 1970 as decimal text
    Part payload;
    std::string raw; // base64url of the whole message (raw fetch)
    bool operator==(const Message&) const = default;
};

// One page of "messages".
struct Page {
    std::vector<Message> messages;
    std::string next_page_token;
};

// The answer to "profile".
struct Profile {
    std::string email_address;
    std::string history_id;
};

// The answer to "threads/{id}".
struct Thread {
    std::vector<Message> messages;
};

struct Change {
    Message message;
};

struct History {
    std::vector<Change> messages_added;
    std::vector<Change> messages_deleted;
    std::vector<Change> labels_added;
    std::vector<Change> labels_removed;
};

struct HistoryPage {
    std::vector<History> history;
    std::string history_id;
    std::string next_page_token;
};

struct Label {
    std::string id;
    std::string name;
    std::string type; // "user", "system"; empty when absent
    bool operator==(const Label&) const = default;
};

struct Labels {
    std::vector<Label> labels;
};

struct Draft {
    std::string id;
    Message message; // empty when absent
};

struct DraftPage {
    std::vector<Draft> drafts;
    std::string next_page_token;
};

// Readers of a parsed value; the failure text says what was wrong (for tests), callers report
// "gmail_invalid_response".
using ReadResult = std::expected<void, std::string>;
ReadResult read(const nlohmann::json& value, Header& out);
ReadResult read(const nlohmann::json& value, Body& out);
ReadResult read(const nlohmann::json& value, Part& out);
ReadResult read(const nlohmann::json& value, Message& out);
ReadResult read(const nlohmann::json& value, Page& out);
ReadResult read(const nlohmann::json& value, Profile& out);
ReadResult read(const nlohmann::json& value, Thread& out);
ReadResult read(const nlohmann::json& value, Change& out);
ReadResult read(const nlohmann::json& value, History& out);
ReadResult read(const nlohmann::json& value, HistoryPage& out);
ReadResult read(const nlohmann::json& value, Label& out);
ReadResult read(const nlohmann::json& value, Labels& out);
ReadResult read(const nlohmann::json& value, Draft& out);
ReadResult read(const nlohmann::json& value, DraftPage& out);

// Parses answer text: one JSON value, white space around it, objects nested at most
// `answer_depth` deep, no object naming a key twice. Fails with "gmail_invalid_response".
inline constexpr std::size_t answer_depth = 160;
std::expected<nlohmann::json, std::string> parse_answer(std::string_view text);

// Answer text read as record T, or "gmail_invalid_response".
template <class T> std::expected<T, std::string> read_answer(std::string_view text) {
    auto parsed = parse_answer(text);
    if (!parsed)
        return std::unexpected(parsed.error());
    T out{};
    if (!read(*parsed, out))
        return std::unexpected(std::string(invalid_response));
    return out;
}

// Whether an error answer names `reason` in "/error/errors" (an entry whose "reason" is that exact
// string). Never fails: any other shape names nothing.
bool names_reason(const nlohmann::json& answer, std::string_view reason);

} // namespace corvella::gmail
