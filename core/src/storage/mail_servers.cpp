// Server settings of password accounts.

#include "storage/mail_servers.h"

#include "storage/storage.h"

namespace corvella::storage {

// Loads and stores the server settings of an account, one row per account_id, each call in its own
// transaction. An account without a row reads as an empty optional, not as an error, while a
// column that cannot be read fails the whole call. Both directions carry the same six fields, so a
// new one has to be added to the SELECT, the row reader and the upsert together.
StorageResult<std::optional<mail_servers::ServerRecord>> Storage::mail_server(std::string_view account_id) {
    return transaction([&](Connection& db) {
        return db.query_row(
            "SELECT imap_host, imap_port, smtp_host, smtp_port, smtp_security, username"
            " FROM mail_servers WHERE account_id = ?1",
            [](const Row& row) -> StorageResult<mail_servers::ServerRecord> {
                mail_servers::ServerRecord server;
                // The numbers are positions in the SELECT list, counted from 0. Positions 1 and 3
                // are missing because the ports are read as integers below; reordering the SELECT
                // means renumbering here too.
                std::pair<int, std::string*> texts[] = {{0, &server.imap_host},
                                                        {2, &server.smtp_host},
                                                        {4, &server.smtp_security},
                                                        {5, &server.username}};
                for (auto [column, field] : texts) {
                    auto value = row.text(column);
                    if (!value)
                        return std::unexpected(value.error());
                    *field = std::move(*value);
                }
                // A stored port outside 0..65535 fails here rather than wrapping around.
                auto imap_port = row.integer<std::uint16_t>(1);
                auto smtp_port = row.integer<std::uint16_t>(3);
                // When both ports fail, the IMAP error is the one reported.
                if (!imap_port || !smtp_port)
                    return std::unexpected(!imap_port ? imap_port.error() : smtp_port.error());
                server.imap_port = *imap_port;
                server.smtp_port = *smtp_port;
                return server;
            },
            account_id);
    });
}

StorageResult<void> Storage::save_mail_server(std::string_view account_id,
                                              const mail_servers::ServerRecord& server) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // A second save for the same account takes the conflict branch and overwrites all six
        // settings, so the caller must pass a complete record: a field left empty replaces the
        // stored value.
        auto written = db.execute(
            "INSERT INTO mail_servers(account_id, imap_host, imap_port, smtp_host, smtp_port, smtp_security,"
            " username) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(account_id) DO UPDATE SET"
            " imap_host = excluded.imap_host, imap_port = excluded.imap_port, smtp_host = excluded.smtp_host,"
            " smtp_port = excluded.smtp_port, smtp_security = excluded.smtp_security,"
            " username = excluded.username",
            account_id, server.imap_host, server.imap_port, server.smtp_host, server.smtp_port,
            server.smtp_security, server.username);
        if (!written)
            return std::unexpected(written.error());
        return {};
    });
}

} // namespace corvella::storage
