// Trusted domains, and the domains an account has written to.

#include "storage/mail_trust.h"

#include "base/text/unicode.h"
#include "storage/mail.h"
#include "storage/storage.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace corvella::storage {

namespace {

StorageError unreadable_list() {
    return StorageError::sqlite("recipient list column is not a JSON array of addresses");
}

// Adds the domain of every element of one recipient list. Elements are {"name", "address"} objects
// (stored messages) or plain address strings (the send queue).
StorageResult<void> add_domains(std::string_view list, std::set<std::string>& domains) {
    auto parsed = nlohmann::json::parse(list, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array())
        return std::unexpected(unreadable_list());
    for (const auto& element : parsed) {
        const nlohmann::json* address = &element;
        if (element.is_object()) {
            auto name = element.find("name");
            auto found = element.find("address");
            if (name == element.end() || found == element.end() || !name->is_string() || !found->is_string())
                return std::unexpected(unreadable_list());
            address = &*found;
        } else if (!element.is_string()) {
            return std::unexpected(unreadable_list());
        }
        if (auto domain = mail_trust::address_domain(address->get_ref<const std::string&>()))
            domains.insert(std::move(*domain));
    }
    return {};
}

} // namespace

std::optional<std::string> mail_trust::address_domain(std::string_view address) {
    auto trimmed = text::trim(address);
    auto at = trimmed.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    auto domain = text::trim(trimmed.substr(at + 1));
    while (!domain.empty() && domain.back() == '>')
        domain.remove_suffix(1);
    if (domain.empty())
        return std::nullopt;
    return text::ascii_lower(domain);
}

namespace {

// Appends both list columns of every row `sql` gives for its bound values.
template <class... Values>
StorageResult<void> read_lists(Connection& db, const char* sql, mail_trust::RecipientLists& lists,
                               const Values&... values) {
    auto statement = db.prepare(sql);
    if (!statement)
        return std::unexpected(statement.error());
    statement->bind(values...);
    for (;;) {
        auto has_row = statement->step();
        if (!has_row)
            return std::unexpected(has_row.error());
        if (!*has_row)
            return {};
        for (int column = 0; column < 2; ++column) {
            auto text = statement->row().text(column);
            if (!text)
                return std::unexpected(text.error());
            lists.texts.push_back(std::move(*text));
        }
    }
}

// Blind copies are never read: a Bcc recipient is not somebody the thread shows as written to.
constexpr const char* kOwnListsSql =
    "SELECT to_json, cc_json FROM messages WHERE account_id = ?1 AND author_self = 1";
constexpr const char* kSendListsSql = "SELECT to_json, cc_json FROM send_operations WHERE account_id = ?1";
// The unary plus keeps SQLite from walking the account's index for every slice: the slice is a
// range of the table's own rowids, so each slice costs its rows, not the account's.
constexpr const char* kOwnListsSliceSql =
    "SELECT to_json, cc_json FROM messages"
    " WHERE rowid >= ?2 AND rowid < ?3 AND +account_id = ?1 AND +author_self = 1";

} // namespace

StorageResult<mail_trust::RecipientLists> mail_trust::read_recipient_lists(Connection& db,
                                                                           std::string_view account_id) {
    RecipientLists lists;
    for (const char* sql : {kOwnListsSql, kSendListsSql})
        if (auto read = read_lists(db, sql, lists, account_id); !read)
            return std::unexpected(read.error());
    return lists;
}

StorageResult<void> mail_trust::read_send_lists(Connection& db, std::string_view account_id,
                                                RecipientLists& lists) {
    return read_lists(db, kSendListsSql, lists, account_id);
}

StorageResult<void> mail_trust::read_own_lists(Connection& db, std::string_view account_id, std::int64_t from,
                                               std::int64_t until, RecipientLists& lists) {
    return read_lists(db, kOwnListsSliceSql, lists, account_id, from, until);
}

StorageResult<std::optional<std::set<std::string>>>
mail_trust::kept_domains(Connection& db, std::string_view account_id, std::int64_t generation) {
    auto text = db.query_row(
        "SELECT domains_json FROM mail_written_domains WHERE account_id = ?1 AND generation = ?2",
        [](const Row& row) { return row.text(0); }, account_id, generation);
    if (!text)
        return std::unexpected(text.error());
    if (!*text)
        return std::nullopt;
    // The row is only a copy of what the messages say: one that does not read is worked out again.
    auto parsed = nlohmann::json::parse(**text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array())
        return std::nullopt;
    std::set<std::string> domains;
    for (auto& element : parsed) {
        if (!element.is_string())
            return std::nullopt;
        domains.insert(std::move(element.get_ref<std::string&>()));
    }
    return domains;
}

StorageResult<void> mail_trust::keep_domains(Connection& db, std::string_view account_id,
                                             std::int64_t generation, const std::set<std::string>& domains) {
    std::string text;
    try {
        text = nlohmann::json(domains).dump();
    } catch (const nlohmann::json::exception& failure) {
        // Domains come from parsed JSON, so they are UTF-8; should one not be, nothing is kept.
        return std::unexpected(StorageError::sqlite(failure.what()));
    }
    auto kept = db.execute("INSERT INTO mail_written_domains (account_id, generation, domains_json)"
                           " VALUES (?1, ?2, ?3) ON CONFLICT (account_id) DO UPDATE"
                           " SET generation = excluded.generation, domains_json = excluded.domains_json"
                           " WHERE excluded.generation >= mail_written_domains.generation",
                           account_id, generation, text);
    if (!kept)
        return std::unexpected(kept.error());
    return {};
}

StorageResult<std::set<std::string>> mail_trust::recipient_domains(const RecipientLists& lists) {
    std::set<std::string> domains;
    for (const auto& list : lists.texts)
        if (auto added = add_domains(list, domains); !added)
            return std::unexpected(added.error());
    return domains;
}

StorageResult<void> Storage::trust_domain(std::string_view account_id, std::string_view domain) {
    std::string folded = text::ascii_lower(text::trim(domain));
    if (folded.empty() || folded.size() > mail_trust::kMaxDomainBytes)
        return std::unexpected(StorageError::invalid_state(mail_trust::kInvalidDomain));
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto written = db.execute("INSERT INTO mail_trusted_domains(account_id, domain, trusted_at)"
                                  " VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"
                                  " ON CONFLICT(account_id, domain) DO NOTHING",
                                  account_id, folded);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

StorageResult<std::set<std::string>> Storage::trusted_domains(std::string_view account_id) {
    auto rows = transaction([&](Connection& db) {
        return db.query_rows(
            "SELECT domain FROM mail_trusted_domains WHERE account_id = ?1",
            [](const Row& row) { return row.text(0); }, account_id);
    });
    if (!rows)
        return std::unexpected(rows.error());
    return std::set<std::string>(std::make_move_iterator(rows->begin()),
                                 std::make_move_iterator(rows->end()));
}

StorageResult<std::set<std::string>> Storage::written_domains(std::string_view account_id) {
    return written_domains(account_id, mail_trust::SlicedRead{});
}

StorageResult<std::set<std::string>> Storage::written_domains(std::string_view account_id,
                                                              const mail_trust::SlicedRead& how) {
    // The counter, the send queue and the highest rowid are read in one transaction, then the own
    // messages a slice per transaction, and the JSON is parsed once the lock is released: a mailbox
    // of many thousand own messages does not keep other operations waiting for the whole read. A
    // change while the slices are read moves the counter past the one read first, so the result is
    // kept under the first one and the next call reads again.
    struct Read {
        std::int64_t generation = 0;
        std::int64_t last_rowid = 0;
        std::optional<std::set<std::string>> kept;
        mail_trust::RecipientLists lists;
    };
    auto read = transaction([&](Connection& db) -> StorageResult<Read> {
        Read read;
        auto counter = mail::generation(db, account_id, "written");
        if (!counter)
            return std::unexpected(counter.error());
        read.generation = *counter;
        {
            std::lock_guard kept_guard(state_->kept_lock);
            auto kept = state_->kept_written.find(account_id);
            if (kept != state_->kept_written.end() && kept->second.generation == read.generation) {
                read.kept = kept->second.value;
                return read;
            }
        }
        // Kept by an earlier run of the engine: the first snapshot after a start reads one row
        // instead of every own message.
        auto stored = mail_trust::kept_domains(db, account_id, read.generation);
        if (!stored)
            return std::unexpected(stored.error());
        if (*stored) {
            read.kept = std::move(**stored);
            std::lock_guard kept_guard(state_->kept_lock);
            auto& kept = state_->kept_written[std::string(account_id)];
            if (kept.generation <= read.generation)
                kept = Kept<std::set<std::string>>{read.generation, *read.kept};
            return read;
        }
        if (auto sends = mail_trust::read_send_lists(db, account_id, read.lists); !sends)
            return std::unexpected(sends.error());
        auto last = db.query_row("SELECT max(rowid) FROM messages",
                                 [](const Row& row) { return row.optional_integer<std::int64_t>(0); });
        if (!last)
            return std::unexpected(last.error());
        read.last_rowid = last->value_or(std::nullopt).value_or(0);
        return read;
    });
    if (!read)
        return std::unexpected(read.error());
    if (read->kept)
        return std::move(*read->kept);
    const std::int64_t slice = std::max<std::int64_t>(1, how.slice_rows);
    for (std::int64_t from = 0; from <= read->last_rowid; from += slice) {
        if (from > 0 && how.between_slices)
            how.between_slices();
        auto lists = transaction([&](Connection& db) {
            return mail_trust::read_own_lists(db, account_id, from, from + slice, read->lists);
        });
        if (!lists)
            return std::unexpected(lists.error());
    }
    auto domains = mail_trust::recipient_domains(read->lists);
    if (!domains)
        return std::unexpected(domains.error());
    // The lists belong to the counter read first; a change since then has a higher counter and is
    // read again by the next call, whatever order two callers store their results in.
    {
        std::lock_guard kept_guard(state_->kept_lock);
        auto& kept = state_->kept_written[std::string(account_id)];
        if (kept.generation <= read->generation)
            kept = Kept<std::set<std::string>>{read->generation, *domains};
    }
    // Written for the next start; a failure only means that start works them out again.
    (void)transaction(
        [&](Connection& db) { return mail_trust::keep_domains(db, account_id, read->generation, *domains); });
    return domains;
}

} // namespace corvella::storage
