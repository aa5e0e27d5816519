/*
 * Turns a row of the stored-message select list into a mail record, and checks which folder
 * identity the sync state holds. The decoder first pulls the columns out of the row, then hands
 * the JSON ones to small parsers that turn NULL or malformed text into an empty list instead of an
 * error. Its column numbers are positions in kColumns, so the two must change together. The
 * identity check stands apart and only runs one query.
 */
#include "storage/stored_mail.h"

#include <nlohmann/json.hpp>

namespace corvella::storage::stored_mail {

namespace {

// A recipient list: objects with "name" and "address", or bare address texts.
std::vector<domain::MailAddress> address_list(const std::optional<std::string>& text) {
    std::vector<domain::MailAddress> out;
    if (!text)
        return out;
    // With exceptions off, malformed text parses to a discarded value, which is not an array and
    // so ends as an empty list.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_array())
        return out;
    for (const auto& item : json) {
        if (item.is_string()) {
            out.push_back({"", item.get<std::string>()});
        } else if (item.is_object()) {
            // Each field is optional on its own: an object with only a name still gives an entry,
            // with an empty address, while an item such as 7 is dropped.
            domain::MailAddress address;
            if (auto name = item.find("name"); name != item.end() && name->is_string())
                address.name = name->get<std::string>();
            if (auto addr = item.find("address"); addr != item.end() && addr->is_string())
                address.address = addr->get<std::string>();
            out.push_back(std::move(address));
        }
    }
    return out;
}

std::vector<domain::MailAttachment> attachment_list(const std::optional<std::string>& text) {
    std::vector<domain::MailAttachment> out;
    if (!text)
        return out;
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_array())
        return out;
    for (const auto& item : json) {
        domain::MailAttachment attachment;
        if (item.is_object())
            attachment.name = item.value("name", std::string());
        // An item that is not an object still adds a nameless attachment, so the list keeps the
        // length of the array.
        out.push_back(std::move(attachment));
    }
    return out;
}

std::vector<std::string> text_list(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text)
        return out;
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_array())
        for (const auto& item : json)
            if (item.is_string())
                out.push_back(item.get<std::string>());
    return out;
}

} // namespace

StorageResult<domain::MailRecord> read(const Row& row) {
    domain::MailRecord record;
    // Indexed by column number, so slots 2, 12, 13, 23 and 25 stay empty: the first four are read
    // with their own types below, and column 25 is not read.
    std::optional<std::string> texts[27];
    for (int column : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 26}) {
        auto value = row.optional_text(column);
        if (!value)
            return std::unexpected(value.error());
        texts[column] = std::move(*value);
    }
    auto uid = row.optional_integer<std::uint32_t>(2);
    auto truncated = row.integer<bool>(12);
    auto author_self = row.integer<bool>(13);
    auto one_click = row.optional_integer<bool>(23);
    if (!uid)
        return std::unexpected(uid.error());
    if (!truncated)
        return std::unexpected(truncated.error());
    if (!author_self)
        return std::unexpected(author_self.error());
    record.id = texts[0].value_or("");
    record.thread_id = texts[1].value_or("");
    record.remote_uid = uid->value_or(0);
    record.subject = texts[3].value_or("");
    record.sender_name = texts[4].value_or("");
    record.sender_address = texts[5].value_or("");
    record.to = address_list(texts[6]);
    record.cc = address_list(texts[7]);
    record.sent_at = texts[8].value_or("");
    record.body = texts[9].value_or("");
    record.segments = texts[10].value_or("");
    record.quoted = texts[11];
    record.truncated = *truncated;
    record.author_self = *author_self;
    record.attachments = attachment_list(texts[14]);
    record.rfc_message_id = texts[15];
    record.references = text_list(texts[16]);
    record.reply_to = address_list(texts[17]);
    record.signature = texts[18];
    record.layout = texts[19];
    // An id or an unsubscribe column makes the message a list message; a list name alone does not.
    if (texts[20] || texts[22]) {
        domain::MailList list;
        list.id = texts[20];
        list.name = texts[21];
        list.unsubscribe = text_list(texts[22]);
        // A failed read of column 23 counts as false here, while a failure in the other columns
        // read fails the whole row.
        list.one_click = one_click && one_click->value_or(false);
        record.list = std::move(list);
    }
    record.sender_auth = texts[24];
    record.category = texts[26];
    return record;
}

StorageResult<void> expect_scope(Connection db, std::string_view account, std::string_view scope,
                                 std::string_view identity) {
    auto stored = db.query_row(
        "SELECT remote_identity FROM sync_state WHERE account_id = ?1 AND scope = ?2",
        [](const Row& row) { return row.optional_text(0); }, account, scope);
    if (!stored)
        return std::unexpected(stored.error());
    // Three levels to unwrap after the error check: no sync_state row, a NULL identity, then the
    // text itself. All three mismatches give the same error.
    if (!*stored || !**stored || ***stored != identity)
        return std::unexpected(StorageError::invalid_state(kForeignIdentity));
    return {};
}

} // namespace corvella::storage::stored_mail
