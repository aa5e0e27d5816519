#pragma once

// A mail store on a real database file in a temporary folder, with plain-SQL helpers that put
// accounts, conversations, message rows and inbox scopes in place for the operations under test.

#include "storage/storage.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace corvella::storage::testing {

// One message row as the fixture inserts it. The conversation "thread:<thread>" is created when
// missing, with `thread` as its external id.
struct MessageRow {
    std::string account = "a";
    std::string thread = "t1";
    std::string id;
    std::optional<std::string> scope = "INBOX";
    std::optional<std::uint32_t> uid = std::nullopt;
    std::string sent_at = "2025-01-15T09:30:00Z";
    std::string subject = "Assunto";
    std::string sender_name = "Ana";
    std::string sender_address = "ana@example.com";
    std::string body = "corpo";
    bool unread = false;
};

// The operation's value; a failure fails the test and gives T{}.
template <class T> T value_of(StorageResult<T> result) {
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
    return result ? std::move(*result) : T{};
}

class MailStoreTest : public ::testing::Test {
protected:
    MailStoreTest();
    ~MailStoreTest() override;

    Storage& store() { return *storage_; }

    // Runs statements on the store's connection; fails the test on error.
    void sql(const std::string& statements);
    // The first column of the first row as text ("NULL", or "<none>" without a row).
    std::string scalar(const std::string& query);
    std::int64_t count(const std::string& query) { return std::stoll(scalar(query)); }

    void add_account(const std::string& id);
    // A conversation of kind "email"; `external_id` none leaves the column NULL.
    void add_conversation(const std::string& account, const std::string& key,
                          std::optional<std::string> external_id);
    void add_message(const MessageRow& row);
    // Begins (or re-begins) a scope with `identity`, as the folder-scope sync records it.
    void set_scope_identity(const std::string& account, const std::string& scope,
                            std::optional<std::string> identity);

private:
    std::filesystem::path dir_;
    std::optional<Storage> storage_;
};

} // namespace corvella::storage::testing
