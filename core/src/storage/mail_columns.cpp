// The stored form of a message's JSON columns and the decoding of one message row.

#include "base/text/utf8.h"
#include "domain/invite_json.h"
#include "storage/mail.h"

#include <array>
#include <fmt/core.h>
#include <limits>
#include <set>

namespace corvella::storage::mail {

namespace {

using domain::MailAddress;
using domain::MailAttachment;
using domain::MailRecord;
using nlohmann::json;
using nlohmann::ordered_json;

// Reported by read_address_list when address_from can read an element in none of its forms.
// read_mail passes it through column_error, which puts the column's number and name in front.
constexpr const char* kNoVariant = "data did not match any variant of untagged enum Stored";
constexpr std::string_view kEmptyList = "[]";

// Parses `text` as one JSON value with nothing but white space after it. An object that repeats a
// key is replaced by null, which no reader accepts: nlohmann would silently keep the last value, and
// a record read from such a text could differ from what was meant.
std::expected<json, std::string> parse_strict(std::string_view text) {
    // One entry for each object still open: the keys met in it so far, and whether one of them
    // came twice. Both vectors grow at object_start and shrink at object_end, so back() is always
    // the innermost open object. In {"a":{"a":1}} the inner key goes into a set of its own and
    // counts as no repeat.
    std::vector<std::set<std::string>> keys;
    std::vector<bool> repeated;
    auto watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            keys.emplace_back();
            repeated.push_back(false);
            break;
        case json::parse_event_t::key:
            if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
                repeated.back() = true;
            break;
        case json::parse_event_t::object_end:
            if (!repeated.empty()) {
                // The swap waits for the end of the object, because the parser is still filling it
                // before that. {"name":"x","name":"y"} becomes null here, and a list holding it is
                // then refused by its reader.
                if (repeated.back())
                    parsed = nullptr;
                keys.pop_back();
                repeated.pop_back();
            }
            break;
        default:
            break;
        }
        // True keeps the value in the result; false would make the parser drop it.
        return true;
    };
    // Malformed text makes the parser throw. The exception stops here and goes on as plain text,
    // to which callers add the column.
    try {
        return json::parse(text, watch);
    } catch (const json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// A stored record may hold a nested object as an array of its values in key order (an older
// writer's compact form). Turns an array of exactly the record's length into the object form.
void object_from_array(json& value, std::initializer_list<const char*> keys) {
    // Any other shape or length is left as it is, for the later reader to judge. With the keys
    // name and address, ["Ann","x"] becomes {"name":"Ann","address":"x"}, while an array of three
    // stays an array.
    if (!value.is_array() || value.size() != keys.size())
        return;
    json object = json::object();
    std::size_t index = 0;
    for (const char* key : keys)
        object[key] = std::move(value[index++]);
    // Assigned last, since the loop still moves elements out of the old array.
    value = std::move(object);
}

// The invitation with every nested record in object form, ready for the invitation reader.
void invite_objects(json& invite) {
    // The outer record comes first: its nested records can be looked up by key once it is an
    // object. The order of the names is the order of the positions in the stored array, so moving
    // one here would give values to the wrong fields.
    object_from_array(invite, {"method", "uid", "sequence", "summary", "start", "end", "allDay", "timeZone",
                               "location", "description", "conference", "organizer", "attendees", "recurring",
                               "lines"});
    if (!invite.is_object())
        return;
    if (auto organizer = invite.find("organizer"); organizer != invite.end())
        object_from_array(*organizer, {"name", "address"});
    // The attendees value is a real list and not a compact record, so its elements are converted
    // and the list itself stays an array. Without the array test, the loop would also walk the
    // values of an object stored in its place.
    if (auto attendees = invite.find("attendees"); attendees != invite.end() && attendees->is_array())
        for (json& attendee : *attendees)
            object_from_array(attendee, {"name", "address", "status"});
    if (auto lines = invite.find("lines"); lines != invite.end())
        object_from_array(*lines, {"dtstart", "dtend", "organizer", "recurrenceId"});
}

// The serializer throws on a string that is not valid UTF-8. The column writers below all end
// here, so such text comes back as a StorageError and not as an exception.
StorageResult<std::string> dump(const ordered_json& value) {
    try {
        return value.dump();
    } catch (const json::exception& e) {
        return std::unexpected(StorageError::serialization(e.what()));
    }
}

// Accepts {"name":..,"address":..}, a pair of strings, or a bare string, which becomes the address
// with an empty name. An object that lacks a key or holds a non-string falls through the later
// tests to nullopt; other keys in it are ignored.
std::optional<MailAddress> address_from(const json& element) {
    if (element.is_object()) {
        auto name = element.find("name");
        auto address = element.find("address");
        if (name != element.end() && address != element.end() && name->is_string() && address->is_string())
            return MailAddress{name->get<std::string>(), address->get<std::string>()};
    }
    if (element.is_array() && element.size() == 2 && element[0].is_string() && element[1].is_string())
        return MailAddress{element[0].get<std::string>(), element[1].get<std::string>()};
    if (element.is_string())
        return MailAddress{"", element.get<std::string>()};
    return std::nullopt;
}

// kNames follows the column positions used in read_mail, so a column added or moved there must be
// added or moved here too. The index is not checked: `column` must lie between 0 and
// kMailColumnCount - 1. Column 6 gives "conversion error from type TEXT at column 6 (to_json):
// ...".
StorageError column_error(int column, std::string_view what) {
    static constexpr std::array<std::string_view, kMailColumnCount> kNames = {
        "id",
        "external_id",
        "remote_uid",
        "subject",
        "sender_name",
        "sender_address",
        "to_json",
        "cc_json",
        "sent_at",
        "body",
        "segments_json",
        "quoted",
        "truncated",
        "author_self",
        "attachments_json",
        "rfc_message_id",
        "references_json",
        "reply_to_json",
        "signature",
        "layout",
        "list_id",
        "list_name",
        "list_unsubscribe",
        "list_one_click",
        "sender_auth",
        "invite_json",
        "category",
    };
    return StorageError::sqlite(fmt::format("conversion error from type TEXT at column {} ({}): {}", column,
                                            kNames[static_cast<std::size_t>(column)], what));
}

// A TEXT column that must also be UTF-8.
StorageResult<std::string> utf8_text(const Row& row, int column) {
    // A failed read is returned unchanged; the encoding is checked only when there is a value.
    auto value = row.text(column);
    if (value && !text::is_valid_utf8(*value))
        return std::unexpected(column_error(column, "invalid UTF-8"));
    return value;
}

// Keeps NULL apart from an empty string: NULL gives nullopt, while '' gives an optional holding
// "".
StorageResult<std::optional<std::string>> optional_utf8_text(const Row& row, int column) {
    if (row.is_null(column))
        return std::optional<std::string>{};
    auto value = utf8_text(row, column);
    if (!value)
        return std::unexpected(value.error());
    return std::optional<std::string>{std::move(*value)};
}

// For fields where NULL and empty mean the same to the record: both come back as "".
StorageResult<std::string> text_or_empty(const Row& row, int column) {
    auto value = optional_utf8_text(row, column);
    if (!value)
        return std::unexpected(value.error());
    return value->value_or("");
}

// Joins a list reader to a column: `decode` takes the text and returns a T or an error string,
// which gets the column's number and name here. With `null_is_empty` a NULL gives an empty T
// without calling `decode`; otherwise NULL takes the same path through utf8_text as any other
// value.
template <class T, class Decode>
StorageResult<T> decoded(const Row& row, int column, Decode decode, bool null_is_empty) {
    if (null_is_empty && row.is_null(column))
        return T{};
    auto text = utf8_text(row, column);
    if (!text)
        return std::unexpected(text.error());
    auto value = decode(*text);
    if (!value)
        return std::unexpected(column_error(column, value.error()));
    return std::move(*value);
}

} // namespace

// Thread 42 gives "thread:42". kSetAsideMarks builds the same prefix in SQL to match marks with
// conversation ids, so the two have to change together.
std::string conversation_key(std::string_view thread_id) {
    return "thread:" + std::string(thread_id);
}

StorageResult<std::string> address_list_json(const std::vector<MailAddress>& addresses) {
    // Starts as an array and not as a default value, which would be null: an empty vector must be
    // stored as "[]", the text that read_address_list answers without parsing. The ordered type
    // writes the keys in the order they are set, name before address.
    ordered_json list = ordered_json::array();
    for (const MailAddress& a : addresses) {
        ordered_json entry = ordered_json::object();
        entry["name"] = a.name;
        entry["address"] = a.address;
        list.push_back(std::move(entry));
    }
    return dump(list);
}

// read_attachment_list requires all six keys under exactly these names, so renaming one here makes
// new rows unreadable there.
StorageResult<std::string> attachment_list_json(const std::vector<MailAttachment>& attachments) {
    ordered_json list = ordered_json::array();
    for (const MailAttachment& a : attachments) {
        ordered_json entry = ordered_json::object();
        entry["section"] = a.section;
        entry["name"] = a.name;
        entry["mime"] = a.mime;
        entry["size"] = a.size;
        entry["encoding"] = a.encoding;
        entry["inline"] = a.is_inline;
        list.push_back(std::move(entry));
    }
    return dump(list);
}

StorageResult<std::string> text_list_json(const std::vector<std::string>& texts) {
    return dump(ordered_json(texts));
}

// Stores just these two fields of `rich`. Their order matches the positions read_rich_extras uses
// for the array form: cleanedLinks first, trackers second.
StorageResult<std::string> rich_json(const domain::MailRich& rich) {
    ordered_json extras = ordered_json::object();
    extras["cleanedLinks"] = rich.cleaned_links;
    extras["trackers"] = rich.trackers;
    return dump(extras);
}

StorageResult<std::string> invite_json(const domain::invite::Invite& invite) {
    return dump(domain::invite::json::write(invite));
}

// All or nothing: one element that address_from refuses fails the list, and no shortened list is
// returned.
std::expected<std::vector<MailAddress>, std::string> read_address_list(std::string_view text) {
    // Most lists are stored empty; their parse would answer the same empty list.
    if (text == kEmptyList)
        return {};
    auto value = parse_strict(text);
    if (!value)
        return std::unexpected(value.error());
    // Also catches a top-level object, including one that parse_strict replaced by null.
    if (!value->is_array())
        return std::unexpected("invalid type: expected a sequence");
    std::vector<MailAddress> addresses;
    for (const json& element : *value) {
        auto address = address_from(element);
        if (!address)
            return std::unexpected(kNoVariant);
        addresses.push_back(std::move(*address));
    }
    return addresses;
}

// Stricter than the address reader: an element must be an object with all six fields of the right
// type. Unknown keys are ignored.
std::expected<std::vector<MailAttachment>, std::string> read_attachment_list(std::string_view text) {
    // Most lists are stored empty; their parse would answer the same empty list.
    if (text == kEmptyList)
        return {};
    auto value = parse_strict(text);
    if (!value)
        return std::unexpected(value.error());
    if (!value->is_array())
        return std::unexpected("invalid type: expected a sequence");
    std::vector<MailAttachment> attachments;
    for (const json& element : *value) {
        if (!element.is_object())
            return std::unexpected("invalid type: expected an attachment object");
        MailAttachment attachment;
        // Pairs each string key with the member it fills, so the four fields share the same two
        // checks and name themselves in the error.
        for (auto [key, field] :
             {std::pair{"section", &attachment.section}, std::pair{"name", &attachment.name},
              std::pair{"mime", &attachment.mime}, std::pair{"encoding", &attachment.encoding}}) {
            auto it = element.find(key);
            if (it == element.end())
                return std::unexpected(fmt::format("missing field `{}`", key));
            if (!it->is_string())
                return std::unexpected(fmt::format("invalid type for field `{}`", key));
            *field = it->get<std::string>();
        }
        auto size = element.find("size");
        if (size == element.end())
            return std::unexpected("missing field `size`");
        // The parser marks whole numbers without a minus sign as unsigned, so 12 passes while -1
        // and 12.0 are refused.
        if (!size->is_number_unsigned())
            return std::unexpected("invalid type for field `size`");
        attachment.size = size->get<std::uint64_t>();
        auto is_inline = element.find("inline");
        if (is_inline == element.end())
            return std::unexpected("missing field `inline`");
        if (!is_inline->is_boolean())
            return std::unexpected("invalid type for field `inline`");
        attachment.is_inline = is_inline->get<bool>();
        attachments.push_back(std::move(attachment));
    }
    return attachments;
}

// Reads references_json and list_unsubscribe for read_mail, and references_json again for
// Storage::inbox_chains. A null or number among the strings fails the list.
std::expected<std::vector<std::string>, std::string> read_text_list(std::string_view text) {
    // Most lists are stored empty; their parse would answer the same empty list.
    if (text == kEmptyList)
        return {};
    auto value = parse_strict(text);
    if (!value)
        return std::unexpected(value.error());
    if (!value->is_array())
        return std::unexpected("invalid type: expected a sequence");
    std::vector<std::string> texts;
    for (const json& element : *value) {
        if (!element.is_string())
            return std::unexpected("invalid type: expected a string");
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// Reports no error: text it cannot use leaves `rich` with no trackers and zero links. Both fields
// are cleared first and set together at the end, so old values never survive and one is never
// filled without the other.
void read_rich_extras(std::string_view text, domain::MailRich& rich) {
    rich.trackers.clear();
    rich.cleaned_links = 0;
    auto value = parse_strict(text);
    if (!value)
        return;
    // Null pointers stand for an absent value, which is allowed and keeps the default. A key that
    // is present but holds JSON null is different: it fails the type checks below and leaves both
    // fields empty.
    const json* trackers = nullptr;
    const json* cleaned = nullptr;
    if (value->is_object()) {
        if (auto it = value->find("cleanedLinks"); it != value->end())
            cleaned = &*it;
        // The pointers look into `value`, which must outlive their use. In the array form, [3]
        // gives three links and no trackers, and [] gives neither.
        if (auto it = value->find("trackers"); it != value->end())
            trackers = &*it;
    } else if (value->is_array() && value->size() <= 2) {
        // The two values in key order.
        if (value->size() > 0)
            cleaned = &(*value)[0];
        if (value->size() > 1)
            trackers = &(*value)[1];
    } else {
        return;
    }
    std::vector<std::string> list;
    if (trackers) {
        if (!trackers->is_array())
            return;
        for (const json& t : *trackers) {
            if (!t.is_string())
                return;
            list.push_back(t.get<std::string>());
        }
    }
    std::uint32_t links = 0;
    if (cleaned) {
        // Compared at 64 bits before the cast: 4294967296 would otherwise become 0. A bad count
        // also discards the trackers already collected in `list`.
        if (!cleaned->is_number_unsigned() ||
            cleaned->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            return;
        links = static_cast<std::uint32_t>(cleaned->get<std::uint64_t>());
    }
    rich.trackers = std::move(list);
    rich.cleaned_links = links;
}

// Reads by position, so the query must select the columns in this order. Callers put their own
// columns after them, from kMailColumnCount on, as shown_conversations and mail_location do.
StorageResult<MailRecord> read_mail(const Row& row) {
    MailRecord record;
// Unwraps a result into `target`, or returns its error from read_mail at once. The do/while makes
// it a single statement, which the unbraced else for column 10 needs. Commas in an argument must
// stand inside parentheses, or the preprocessor splits it.
#define CORVELLA_READ(target, expression)                                                                    \
    do {                                                                                                     \
        auto value_ = (expression);                                                                          \
        if (!value_)                                                                                         \
            return std::unexpected(value_.error());                                                          \
        target = std::move(*value_);                                                                         \
    } while (false)

    CORVELLA_READ(record.id, utf8_text(row, 0));
    CORVELLA_READ(record.thread_id, text_or_empty(row, 1));
    CORVELLA_READ(record.remote_uid, row.integer<std::uint32_t>(2));
    CORVELLA_READ(record.subject, text_or_empty(row, 3));
    CORVELLA_READ(record.sender_name, text_or_empty(row, 4));
    CORVELLA_READ(record.sender_address, text_or_empty(row, 5));
    // For the recipients and for the attachments in column 14, NULL is not taken as an empty list,
    // unlike references, reply_to and list_unsubscribe.
    CORVELLA_READ(record.to, decoded<std::vector<MailAddress>>(row, 6, read_address_list, false));
    CORVELLA_READ(record.cc, decoded<std::vector<MailAddress>>(row, 7, read_address_list, false));
    CORVELLA_READ(record.sent_at, utf8_text(row, 8));
    CORVELLA_READ(record.body, utf8_text(row, 9));
    // Segments stay JSON text and are not parsed here; NULL becomes the text of an empty list.
    if (row.is_null(10))
        record.segments = "[]";
    else
        CORVELLA_READ(record.segments, utf8_text(row, 10));
    CORVELLA_READ(record.quoted, optional_utf8_text(row, 11));
    CORVELLA_READ(record.truncated, row.integer<bool>(12));
    CORVELLA_READ(record.author_self, row.integer<bool>(13));
    CORVELLA_READ(record.attachments,
                  decoded<std::vector<MailAttachment>>(row, 14, read_attachment_list, false));
    CORVELLA_READ(record.rfc_message_id, optional_utf8_text(row, 15));
    CORVELLA_READ(record.references, decoded<std::vector<std::string>>(row, 16, read_text_list, true));
    CORVELLA_READ(record.reply_to, decoded<std::vector<MailAddress>>(row, 17, read_address_list, true));
    CORVELLA_READ(record.signature, optional_utf8_text(row, 18));
    CORVELLA_READ(record.layout, optional_utf8_text(row, 19));

    // Columns 20 and 22 are read ahead of 21 because they decide whether the record has a list at
    // all. A name or one-click flag alone does not make one.
    std::optional<std::string> list_id;
    std::vector<std::string> unsubscribe;
    CORVELLA_READ(list_id, optional_utf8_text(row, 20));
    CORVELLA_READ(unsubscribe, decoded<std::vector<std::string>>(row, 22, read_text_list, true));
    if (list_id || !unsubscribe.empty()) {
        domain::MailList list;
        list.id = std::move(list_id);
        list.unsubscribe = std::move(unsubscribe);
        // An unreadable name or flag keeps its default and does not fail the message, unlike the
        // reads through the macro.
        if (auto name = optional_utf8_text(row, 21))
            list.name = std::move(*name);
        if (auto one_click = row.integer<bool>(23))
            list.one_click = *one_click;
        record.list = std::move(list);
    }

    CORVELLA_READ(record.sender_auth, optional_utf8_text(row, 24));
    // An invitation that cannot be read, parsed or understood leaves record.invite unset, and the
    // message is still returned. invite_objects has to run before the reader, so that records
    // stored as arrays arrive as objects.
    if (!row.is_null(25)) {
        if (auto text = row.text(25)) {
            auto value = parse_strict(*text);
            if (value)
                invite_objects(*value);
            if (value)
                if (auto invite = domain::invite::json::read(*value))
                    record.invite = std::move(*invite);
        }
    }
    CORVELLA_READ(record.category, optional_utf8_text(row, 26));
#undef CORVELLA_READ
    return record;
}

} // namespace corvella::storage::mail
