// The accounts store. Everything an account owns elsewhere is keyed by its id and goes with it
// through the foreign keys' cascades; its tasks stay, without a source account.

#include "storage/storage.h"

namespace corvella::storage {

namespace {

using domain::AccountRecord;

// A macro, so that the preprocessor can join it with the SQL literals. The order is shared by the
// fields array in read_account and by the values bound in upsert_account; change all three
// together.
#define CORVELLA_ACCOUNT_COLUMNS                                                                             \
    "id, service, provider, external_identity, name, address, color, connection_state"

// Turns a row into a record by position. The first column that cannot be read as text fails the
// whole row with that column's error.
StorageResult<AccountRecord> read_account(const Row& row) {
    AccountRecord account;
    std::string* fields[] = {&account.id,   &account.service, &account.provider, &account.external_identity,
                             &account.name, &account.address, &account.color,    &account.connection_state};
    for (int column = 0; column < 8; ++column) {
        auto value = row.text(column);
        if (!value)
            return std::unexpected(value.error());
        *fields[column] = std::move(*value);
    }
    return account;
}

} // namespace

// The order by id keeps the list the same from call to call, whatever the account names are.
StorageResult<std::vector<AccountRecord>> Storage::mail_accounts() {
    return transaction([](Connection& db) {
        return db.query_rows("SELECT " CORVELLA_ACCOUNT_COLUMNS
                             " FROM accounts WHERE service = 'email' ORDER BY id",
                             read_account);
    });
}

// An unknown id, or one that belongs to another service, gives an empty optional and not an error.
StorageResult<std::optional<AccountRecord>> Storage::mail_account_by_id(std::string_view id) {
    return transaction([&](Connection& db) {
        return db.query_row("SELECT " CORVELLA_ACCOUNT_COLUMNS
                            " FROM accounts WHERE service = 'email' AND id = ?1",
                            read_account, id);
    });
}

// The identity is looked up together with its provider, since two providers may use the same text
// for different accounts.
StorageResult<std::optional<AccountRecord>> Storage::mail_account_by_identity(std::string_view provider,
                                                                              std::string_view identity) {
    return transaction([&](Connection& db) {
        return db.query_row("SELECT " CORVELLA_ACCOUNT_COLUMNS " FROM accounts WHERE service = 'email'"
                            " AND provider = ?1 AND external_identity = ?2",
                            read_account, provider, identity);
    });
}

// Overwrites the seven columns besides the id, so the caller must pass a complete record: an old
// name in it would undo a rename. The existing row is updated in place; replacing it by delete and
// insert would set off the cascades and lose what the account owns.
StorageResult<void> Storage::upsert_account(const AccountRecord& a) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Only a conflict on id is an update: an identity held by another id stays a UNIQUE failure.
        auto written = db.execute("INSERT INTO accounts (" CORVELLA_ACCOUNT_COLUMNS ")"
                                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (id) DO UPDATE SET"
                                  " service = excluded.service, provider = excluded.provider,"
                                  " external_identity = excluded.external_identity, name = excluded.name,"
                                  " address = excluded.address, color = excluded.color,"
                                  " connection_state = excluded.connection_state",
                                  a.id, a.service, a.provider, a.external_identity, a.name, a.address,
                                  a.color, a.connection_state);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

StorageResult<bool> Storage::rename_account(std::string_view id, std::string_view name) {
    return transaction([&](Connection& db) -> StorageResult<bool> {
        auto changed = db.execute("UPDATE accounts SET name = ?2 WHERE id = ?1", id, name);
        if (!changed)
            return std::unexpected(changed.error());
        // False means that no account has this id. Setting the name it already has still counts as
        // a changed row in SQLite.
        return *changed == 1;
    });
}

// Succeeds without effect when the id is unknown, unlike rename_account, which reports it.
StorageResult<void> Storage::set_connection_state(std::string_view id, std::string_view state) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto changed = db.execute("UPDATE accounts SET connection_state = ?2 WHERE id = ?1", id, state);
        if (!changed)
            return std::unexpected(changed.error());
        return {};
    });
}

// The service condition leaves accounts of other services alone; an id that matches nothing is
// still a success, so a repeated removal does no harm.
StorageResult<void> Storage::remove_mail_account(std::string_view id) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        auto removed = db.execute("DELETE FROM accounts WHERE id = ?1 AND service = 'email'", id);
        if (!removed)
            return std::unexpected(removed.error());
        return {};
    });
}

#undef CORVELLA_ACCOUNT_COLUMNS

} // namespace corvella::storage
