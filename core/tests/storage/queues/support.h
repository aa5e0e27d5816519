#pragma once

// A real database file in a temp folder, opened at the current schema, with helpers that insert the
// accounts, conversations, messages and folder states the queue tests stand on.

#include "storage/storage.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace corvella::storage::testing {

// The value of a storage result; a failure fails the test and gives a default value.
template <class T> T ok(StorageResult<T> result) {
    EXPECT_TRUE(result) << result.error().message();
    return result ? std::move(*result) : T{};
}

// A database file in a fresh temp folder; the folder goes when the fixture goes.
class QueueDb {
public:
    QueueDb();
    ~QueueDb();
    QueueDb(const QueueDb&) = delete;
    QueueDb& operator=(const QueueDb&) = delete;

    Storage& storage() { return *storage_; }

    void exec(const std::string& sql);
    std::int64_t count(const std::string& sql);
    // The first column of the first row as text ("NULL" for NULL, "<none>" for no row).
    std::string scalar(const std::string& sql);

    void add_account(const std::string& id, const std::string& provider = "imap");
    // A mail conversation "thread:<thread_id>" with that external id.
    void add_thread(const std::string& account, const std::string& thread_id);
    struct Message {
        std::string id;
        std::optional<std::string> scope = "INBOX";
        std::optional<std::int64_t> uid;
        std::string sent_at = "2025-01-15T09:00:00Z";
        std::optional<std::string> rfc_message_id;
        bool author_self = false;
        bool flagged = false;
    };
    // Adds the message to "thread:<thread_id>" (which must exist).
    void add_message(const std::string& account, const std::string& thread_id, const Message& message);
    // The remote identity of the account's INBOX scope (none: a scope row without identity).
    void set_inbox_identity(const std::string& account, const std::optional<std::string>& identity);

private:
    std::filesystem::path dir_;
    std::optional<Storage> storage_;
};

} // namespace corvella::storage::testing
