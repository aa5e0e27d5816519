#pragma once

// A feature-table store on a real database file in a temporary folder, and plain-SQL helpers that
// put accounts, conversations, messages and sends in place the way the mail store and the send queue
// leave them.

#include "storage/storage.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace corvella::storage::testing {

// Expects `result` to have failed with the invalid-state kind carrying `text`.
template <class T> void expect_refused(const StorageResult<T>& result, const std::string& text) {
    ASSERT_FALSE(result.has_value()) << "expected refusal: " << text;
    EXPECT_EQ(result.error().kind, StorageErrorKind::invalid_state);
    EXPECT_EQ(result.error().detail, text);
}

template <class T> void expect_sqlite_failure(const StorageResult<T>& result) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, StorageErrorKind::sqlite) << result.error().message();
}

// UTC instant from its parts.
std::chrono::system_clock::time_point utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0);

struct MessageRow {
    std::string account = "acc";
    std::string conversation = "thread:t1";
    std::string id;
    bool author_self = false;
    std::string sent_at = "2025-01-10T10:00:00Z";
    std::string to_json = "[]";
    std::string cc_json = "[]";
    std::optional<std::string> scope = "INBOX";
    std::optional<std::string> subject = std::nullopt;
    std::optional<std::string> sender_name = std::nullopt;
    std::optional<std::string> sender_address = std::nullopt;
    std::optional<std::string> rfc_message_id = std::nullopt;
    std::optional<std::string> sender_auth = std::nullopt;
    std::optional<std::string> list_id = std::nullopt;
    std::optional<std::string> list_name = std::nullopt;
    std::optional<std::string> list_unsubscribe = std::nullopt;
    bool list_one_click = false;
};

struct SendRow {
    std::string id;
    std::string account = "acc";
    std::string conversation = "thread:t1";
    std::string state = "sent";
    std::string to_json = "[]";
    std::string cc_json = "[]";
    std::string bcc_json = "[]";
    std::string message_id = "";
    std::optional<std::string> remote_reference = std::nullopt;
    std::string subject = "Assunto";
    std::string created_at = "2025-01-10T09:59:00Z";
    std::string updated_at = "2025-01-10T10:00:00Z";
};

class FeatureStore : public ::testing::Test {
protected:
    FeatureStore();
    ~FeatureStore() override;

    // Runs SQL directly on the store's connection (outside any operation).
    void sql(const std::string& statements);
    std::string scalar(const std::string& query);
    std::int64_t count(const std::string& query);

    void add_account(const std::string& id, const std::string& address = "eu@exemplo.com.br",
                     const std::string& provider = "imap");
    // Creates the conversation when it is missing; `external_id` defaults to the key without "thread:".
    void add_conversation(const std::string& account, const std::string& key,
                          std::optional<std::string> external_id = std::nullopt);
    void add_message(const MessageRow& row);
    void add_send(const SendRow& row);

    std::filesystem::path dir_;
    std::optional<Storage> storage_;
};

} // namespace corvella::storage::testing
