// Send-as aliases, reply templates and the sender identity of a queued send.

#include "storage/identities.h"

#include "base/text/unicode.h"
#include "storage/storage.h"

namespace corvella::storage {

namespace {

// The longest address SMTP carries: 64 bytes of local part, "@" and 255 of domain (RFC 5321 4.5.3.1).
constexpr std::size_t kMaxAddressBytes = 320;
// The limits named in characters are measured with char_count, while the body limit is compared
// with the string's size and so counts bytes.
constexpr std::size_t kMaxAliasNameChars = 120;
constexpr std::size_t kMaxAliasSignatureChars = 2000;
constexpr std::size_t kMaxTemplateNameChars = 80;
constexpr std::size_t kMaxTemplateBodyBytes = 65536;

// Counts by letting text::next_char move `at` past one character per round, so a character of
// several bytes adds one to the total. Empty text gives 0.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count)
        text::next_char(text, at);
    return count;
}

// Lowering ASCII letters leaves the length unchanged, so texts of different sizes cannot match and
// are turned away before either is lowered.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && text::ascii_lower(a) == text::ascii_lower(b);
}

// Row reader shared by alias_identity and send_identity. Both queries must select address, name
// and reply-to in this order, because the columns are read by position.
StorageResult<domain::SenderIdentity> sender_identity(const Row& row) {
    auto address = row.text(0);
    auto name = row.text(1);
    auto reply_to = row.text(2);
    if (!address || !name || !reply_to)
        return std::unexpected(!address ? address.error() : !name ? name.error() : reply_to.error());
    return domain::SenderIdentity{std::move(*address), std::move(*name), std::move(*reply_to)};
}

} // namespace

// Trims for its own test but answers only yes or no, so a caller that stores the text has to trim
// it as well, as save_alias does for both of its addresses.
bool identities::valid_address(std::string_view text) {
    auto address = text::trim(text);
    // The size is taken after trimming and in bytes: 320 pass, 321 do not.
    if (address.size() > kMaxAddressBytes)
        return false;
    auto at = address.find('@');
    // The first two tests reject text without "@" and text such as "@x.org". With "ana@" the "@"
    // is at 3 and the size is 4, so 3 + 1 == 4 rejects it. The last search starts behind the first
    // "@" and catches "a@b@c".
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string_view::npos)
        return false;
    // The loop header has no increment because next_char advances `i`. Testing whole characters
    // rather than bytes also finds white space that takes several bytes.
    for (std::size_t i = 0; i < address.size();)
        if (text::is_white_space(text::next_char(address, i)))
            return false;
    return true;
}

// Every check runs before the transaction opens, so a refused alias never reaches the database.
// Saving an address the account already has updates that row instead of adding one.
StorageResult<void> Storage::save_alias(const identities::AliasRecord& alias, std::string_view own_address,
                                        std::string_view created_at) {
    using identities::kInvalidAlias;
    std::string address = text::lower(text::trim(alias.address));
    // The account's own address cannot be its alias, whatever the case of its ASCII letters.
    if (!identities::valid_address(address) || equal_ignoring_ascii_case(address, own_address))
        return refusal(kInvalidAlias);
    // Empty means no Reply-To and skips the address test. Unlike the alias address, this one keeps
    // its upper and lower case.
    auto reply_to = text::trim(alias.reply_to);
    if (!reply_to.empty() && !identities::valid_address(reply_to))
        return refusal(kInvalidAlias);
    // The length is taken before trimming, so surrounding white space counts towards the 120.
    // Angle brackets, quotes and line breaks have a meaning of their own in a mail header, where
    // the name stands beside the address.
    if (char_count(alias.name) > kMaxAliasNameChars ||
        alias.name.find_first_of("<>\"\r\n") != std::string::npos)
        return refusal(kInvalidAlias);
    if (char_count(alias.signature) > kMaxAliasSignatureChars)
        return refusal(kInvalidAlias);

    auto name = text::trim(alias.name);
    // Only the end is trimmed, so blank lines or indentation at the start of a signature survive.
    auto signature = text::trim_end(alias.signature);
    return transaction([&](Connection& db) -> StorageResult<void> {
        // The update list leaves out created_at, so saving an existing alias again keeps its first
        // creation time.
        auto written =
            db.execute("INSERT INTO mail_aliases(account_id, address, name, reply_to, signature, created_at)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(account_id, address) DO UPDATE SET"
                       " name = excluded.name, reply_to = excluded.reply_to, signature = excluded.signature",
                       alias.account_id, address, name, reply_to, signature, created_at);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

// Succeeds when no such alias exists, since the number of deleted rows is not looked at.
StorageResult<void> Storage::delete_alias(std::string_view account_id, std::string_view address) {
    auto trimmed = text::trim(address);
    return transaction([&](Connection& db) -> StorageResult<void> {
        // The column's NOCASE collation makes the comparison ignore ASCII case.
        auto deleted = db.execute("DELETE FROM mail_aliases WHERE account_id = ?1 AND address = ?2",
                                  account_id, trimmed);
        if (!deleted)
            return std::unexpected(deleted.error());
        return {};
    });
}

// Lists the aliases of all accounts together, with those of one account next to each other.
StorageResult<std::vector<identities::AliasRecord>> Storage::aliases() {
    return transaction([](Connection& db) {
        return db.query_rows("SELECT account_id, address, name, reply_to, signature FROM mail_aliases"
                             " ORDER BY account_id COLLATE BINARY, address",
                             [](const Row& row) -> StorageResult<identities::AliasRecord> {
                                 identities::AliasRecord alias;
                                 // The pointers follow the column order of the SELECT. A column
                                 // added to one must be added to the other and to the loop's bound
                                 // of 5.
                                 std::string* fields[] = {&alias.account_id, &alias.address, &alias.name,
                                                          &alias.reply_to, &alias.signature};
                                 for (int column = 0; column < 5; ++column) {
                                     auto value = row.text(column);
                                     if (!value)
                                         return std::unexpected(value.error());
                                     *fields[column] = std::move(*value);
                                 }
                                 return alias;
                             });
    });
}

// An unknown alias is an empty optional, not an error. Only a failed query or an unreadable column
// gives an error.
StorageResult<std::optional<domain::SenderIdentity>> Storage::alias_identity(std::string_view account_id,
                                                                             std::string_view address) {
    auto trimmed = text::trim(address);
    return transaction([&](Connection& db) {
        return db.query_row(
            "SELECT address, name, reply_to FROM mail_aliases WHERE account_id = ?1 AND address = ?2",
            sender_identity, account_id, trimmed);
    });
}

// Answers how many messages were newly marked. Rows already at 1 are skipped, so a second call
// with nothing new gives 0, and nothing here sets the mark back. A NULL sender_auth passes,
// because IS NOT 'failed' is true for NULL. The reminders depend on this column: find_sent_message
// wants 1, and followups takes 0 as somebody else's reply.
StorageResult<std::uint64_t> Storage::mark_alias_messages(std::string_view account_id) {
    return transaction([&](Connection& db) -> StorageResult<std::uint64_t> {
        // A message whose sender failed authentication only claims to come from the alias; taking
        // it for the user's own would silence lookalike warnings and feed it to the contacts.
        auto changed = db.execute(
            "UPDATE messages SET author_self = 1 WHERE account_id = ?1 AND author_self = 0"
            " AND sender_address IS NOT NULL AND sender_auth IS NOT 'failed'"
            " AND lower(sender_address) IN (SELECT lower(address) FROM mail_aliases WHERE account_id = ?1)",
            account_id);
        if (!changed)
            return std::unexpected(changed.error());
        return static_cast<std::uint64_t>(*changed);
    });
}

// The caller chooses the id: a known one overwrites name, body and updated_at, a new one adds a
// template. Names need not differ as far as these checks go.
StorageResult<void> Storage::save_template(const identities::TemplateRecord& record,
                                           std::string_view updated_at) {
    using identities::kInvalidTemplate;
    auto name = text::trim(record.name);
    // This name is counted after trimming, so 80 characters with spaces around them still pass.
    if (record.id.empty() || name.empty() || char_count(name) > kMaxTemplateNameChars)
        return refusal(kInvalidTemplate);
    // A body of nothing but white space is refused. The size is that of the untrimmed body, so
    // 65537 bytes fail even if the last one is a blank that would be cut off below.
    if (text::trim(record.body).empty() || record.body.size() > kMaxTemplateBodyBytes)
        return refusal(kInvalidTemplate);
    auto body = text::trim_end(record.body);
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto written =
            db.execute("INSERT INTO mail_templates(id, name, body, updated_at) VALUES (?1, ?2, ?3, ?4)"
                       " ON CONFLICT(id) DO UPDATE SET name = excluded.name, body = excluded.body,"
                       " updated_at = excluded.updated_at",
                       record.id, name, body, updated_at);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

// An id that matches nothing is still a success.
StorageResult<void> Storage::delete_template(std::string_view id) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto deleted = db.execute("DELETE FROM mail_templates WHERE id = ?1", id);
        if (!deleted)
            return std::unexpected(deleted.error());
        return {};
    });
}

// Sorted by name without regard to ASCII case. Names that differ only in that case compare equal,
// so their order among themselves is not fixed.
StorageResult<std::vector<identities::TemplateRecord>> Storage::templates() {
    return transaction([](Connection& db) {
        return db.query_rows(
            "SELECT id, name, body FROM mail_templates ORDER BY name COLLATE NOCASE",
            [](const Row& row) -> StorageResult<identities::TemplateRecord> {
                auto id = row.text(0);
                auto name = row.text(1);
                auto body = row.text(2);
                if (!id || !name || !body)
                    return std::unexpected(!id ? id.error() : !name ? name.error() : body.error());
                return identities::TemplateRecord{std::move(*id), std::move(*name), std::move(*body)};
            });
    });
}

// Looks only in send_identities and never falls back to mail_aliases. An operation without a row
// there gives an empty optional.
StorageResult<std::optional<domain::SenderIdentity>> Storage::send_identity(std::string_view operation_id) {
    return transaction([&](Connection& db) {
        return db.query_row(
            "SELECT from_address, from_name, reply_to FROM send_identities WHERE operation_id = ?1",
            sender_identity, operation_id);
    });
}

} // namespace corvella::storage
