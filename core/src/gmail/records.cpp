#include "gmail/records.h"

#include "base/json/reader.h"

#include <functional>
#include <utility>

namespace corvella::gmail {
namespace {

using Json = nlohmann::json;

ReadResult fault(std::string text) {
    return std::unexpected(std::move(text));
}

ReadResult read_text(const Json& value, std::string& out) {
    if (!value.is_string())
        return fault("expected a string");
    out = value.get<std::string>();
    return {};
}

ReadResult read_size(const Json& value, std::uint64_t& out) {
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        return {};
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        out = static_cast<std::uint64_t>(value.get<std::int64_t>());
        return {};
    }
    return fault("expected an unsigned integer");
}

ReadResult read_texts(const Json& value, std::vector<std::string>& out) {
    if (!value.is_array())
        return fault("expected an array of strings");
    out.clear();
    out.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_string())
            return fault("expected an array of strings");
        out.push_back(element.get<std::string>());
    }
    return {};
}

template <class T> ReadResult read_list(const Json& value, std::vector<T>& out) {
    if (!value.is_array())
        return fault("expected an array");
    out.clear();
    out.reserve(value.size());
    for (const auto& element : value) {
        T item{};
        if (auto done = read(element, item); !done)
            return done;
        out.push_back(std::move(item));
    }
    return {};
}

// One listed key of a record: how its value is read, and whether it must be present.
struct Key {
    std::string_view name;
    bool required;
    std::function<ReadResult(const Json&)> read;
};

// Reads the listed keys of an object. Keys given twice never reach here: the answer parser refuses
// them.
ReadResult read_object(const Json& value, std::string_view record, const std::vector<Key>& keys) {
    if (!value.is_object())
        return fault("expected an object for " + std::string(record));
    for (const Key& key : keys) {
        auto found = value.find(key.name);
        if (found == value.end()) {
            if (key.required)
                return fault("missing field `" + std::string(key.name) + "`");
            continue;
        }
        if (auto done = key.read(*found); !done)
            return done;
    }
    return {};
}

} // namespace

ReadResult read(const Json& value, Header& out) {
    return read_object(value, "Header",
                       {{"name", true,
                         [&](const Json& v) {
                             return read_text(v, out.name);
                         }},
                        {"value", true, [&](const Json& v) {
                             return read_text(v, out.value);
                         }}});
}

ReadResult read(const Json& value, Body& out) {
    return read_object(value, "Body",
                       {{"size", false,
                         [&](const Json& v) {
                             return read_size(v, out.size);
                         }},
                        {"data", false,
                         [&](const Json& v) {
                             return read_text(v, out.data);
                         }},
                        {"attachmentId", false, [&](const Json& v) {
                             return read_text(v, out.attachment_id);
                         }}});
}

// Recursion follows the parsed value, whose depth the answer parser already bounded.
ReadResult read(const Json& value, Part& out) {
    return read_object(value, "Part",
                       {{"partId", false,
                         [&](const Json& v) {
                             return read_text(v, out.part_id);
                         }},
                        {"mimeType", false,
                         [&](const Json& v) {
                             return read_text(v, out.mime_type);
                         }},
                        {"filename", false,
                         [&](const Json& v) {
                             return read_text(v, out.filename);
                         }},
                        {"headers", false,
                         [&](const Json& v) {
                             return read_list(v, out.headers);
                         }},
                        {"body", false,
                         [&](const Json& v) {
                             return read(v, out.body);
                         }},
                        {"parts", false, [&](const Json& v) {
                             return read_list(v, out.parts);
                         }}});
}

ReadResult read(const Json& value, Message& out) {
    return read_object(value, "Message",
                       {{"id", true,
                         [&](const Json& v) {
                             return read_text(v, out.id);
                         }},
                        {"threadId", false,
                         [&](const Json& v) {
                             return read_text(v, out.thread_id);
                         }},
                        {"labelIds", false,
                         [&](const Json& v) {
                             return read_texts(v, out.label_ids);
                         }},
                        {"internalDate", false,
                         [&](const Json& v) {
                             return read_text(v, out.internal_date);
                         }},
                        {"payload", false,
                         [&](const Json& v) {
                             return read(v, out.payload);
                         }},
                        {"raw", false, [&](const Json& v) {
                             return read_text(v, out.raw);
                         }}});
}

ReadResult read(const Json& value, Page& out) {
    return read_object(value, "Page",
                       {{"messages", false,
                         [&](const Json& v) {
                             return read_list(v, out.messages);
                         }},
                        {"nextPageToken", false, [&](const Json& v) {
                             return read_text(v, out.next_page_token);
                         }}});
}

ReadResult read(const Json& value, Profile& out) {
    return read_object(value, "Profile",
                       {{"emailAddress", true,
                         [&](const Json& v) {
                             return read_text(v, out.email_address);
                         }},
                        {"historyId", true, [&](const Json& v) {
                             return read_text(v, out.history_id);
                         }}});
}

ReadResult read(const Json& value, Thread& out) {
    return read_object(value, "Thread", {{"messages", false, [&](const Json& v) {
                                              return read_list(v, out.messages);
                                          }}});
}

ReadResult read(const Json& value, Change& out) {
    return read_object(value, "Change", {{"message", true, [&](const Json& v) {
                                              return read(v, out.message);
                                          }}});
}

ReadResult read(const Json& value, History& out) {
    return read_object(value, "History",
                       {{"messagesAdded", false,
                         [&](const Json& v) {
                             return read_list(v, out.messages_added);
                         }},
                        {"messagesDeleted", false,
                         [&](const Json& v) {
                             return read_list(v, out.messages_deleted);
                         }},
                        {"labelsAdded", false,
                         [&](const Json& v) {
                             return read_list(v, out.labels_added);
                         }},
                        {"labelsRemoved", false, [&](const Json& v) {
                             return read_list(v, out.labels_removed);
                         }}});
}

ReadResult read(const Json& value, HistoryPage& out) {
    return read_object(value, "HistoryPage",
                       {{"history", false,
                         [&](const Json& v) {
                             return read_list(v, out.history);
                         }},
                        {"historyId", true,
                         [&](const Json& v) {
                             return read_text(v, out.history_id);
                         }},
                        {"nextPageToken", false, [&](const Json& v) {
                             return read_text(v, out.next_page_token);
                         }}});
}

ReadResult read(const Json& value, Label& out) {
    return read_object(value, "Label",
                       {{"id", true,
                         [&](const Json& v) {
                             return read_text(v, out.id);
                         }},
                        {"name", true,
                         [&](const Json& v) {
                             return read_text(v, out.name);
                         }},
                        {"type", false, [&](const Json& v) {
                             return read_text(v, out.type);
                         }}});
}

ReadResult read(const Json& value, Labels& out) {
    return read_object(value, "Labels", {{"labels", false, [&](const Json& v) {
                                              return read_list(v, out.labels);
                                          }}});
}

ReadResult read(const Json& value, Draft& out) {
    return read_object(value, "Draft",
                       {{"id", true,
                         [&](const Json& v) {
                             return read_text(v, out.id);
                         }},
                        {"message", false, [&](const Json& v) {
                             return read(v, out.message);
                         }}});
}

ReadResult read(const Json& value, DraftPage& out) {
    return read_object(value, "DraftPage",
                       {{"drafts", false,
                         [&](const Json& v) {
                             return read_list(v, out.drafts);
                         }},
                        {"nextPageToken", false, [&](const Json& v) {
                             return read_text(v, out.next_page_token);
                         }}});
}

std::expected<nlohmann::json, std::string> parse_answer(std::string_view text) {
    json::ReadOptions options;
    options.max_depth = answer_depth;
    options.refuse_duplicate_keys = true;
    auto parsed = json::read_value(text, options);
    if (!parsed)
        return std::unexpected(std::string(invalid_response));
    return std::move(*parsed);
}

bool names_reason(const nlohmann::json& answer, std::string_view reason) {
    if (!answer.is_object())
        return false;
    const auto error = answer.find("error");
    if (error == answer.end() || !error->is_object())
        return false;
    const auto errors = error->find("errors");
    if (errors == error->end() || !errors->is_array())
        return false;
    for (const auto& entry : *errors) {
        if (!entry.is_object())
            continue;
        const auto named = entry.find("reason");
        if (named != entry.end() && named->is_string() && named->get_ref<const std::string&>() == reason)
            return true;
    }
    return false;
}

} // namespace corvella::gmail
