// Trusted domains, and the domains an account has written to.

#include "storage/mail_trust.h"

#include "base/text/unicode.h"
#include "storage/mail.h"
#include "storage/storage.h"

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

StorageResult<mail_trust::RecipientLists> mail_trust::read_recipient_lists(Connection& db,
                                                                           std::string_view account_id) {
    RecipientLists lists;
    // Blind copies are never read: a Bcc recipient is not somebody the thread shows as written to.
    for (const char* sql : {"SELECT to_json, cc_json FROM messages WHERE account_id = ?1 AND author_self = 1",
                            "SELECT to_json, cc_json FROM send_operations WHERE account_id = ?1"}) {
        auto statement = db.prepare(sql);
        if (!statement)
            return std::unexpected(statement.error());
        statement->bind(account_id);
        for (;;) {
            auto has_row = statement->step();
            if (!has_row)
                return std::unexpected(has_row.error());
            if (!*has_row)
                break;
            for (int column = 0; column < 2; ++column) {
                auto text = statement->row().text(column);
                if (!text)
                    return std::unexpected(text.error());
                lists.texts.push_back(std::move(*text));
            }
        }
    }
    return lists;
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
    // Both tables are read in one transaction, so the lists belong to one state of the store; the
    // JSON is parsed once the lock is released, so other operations are not kept waiting for it.
    struct Read {
        std::int64_t generation = 0;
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
        auto lists = mail_trust::read_recipient_lists(db, account_id);
        if (!lists)
            return std::unexpected(lists.error());
        read.lists = std::move(*lists);
        return read;
    });
    if (!read)
        return std::unexpected(read.error());
    if (read->kept)
        return std::move(*read->kept);
    auto domains = mail_trust::recipient_domains(read->lists);
    if (!domains)
        return std::unexpected(domains.error());
    // The lists belong to the counter read with them; a change since then has a higher counter and
    // is read again by the next call, whatever order two callers store their results in.
    std::lock_guard kept_guard(state_->kept_lock);
    auto& kept = state_->kept_written[std::string(account_id)];
    if (kept.generation <= read->generation)
        kept = Kept<std::set<std::string>>{read->generation, *domains};
    return domains;
}

} // namespace corvella::storage
