#pragma once

// Fixture of the feature-table tests: a storage on a real database file in a temporary folder, with
// helpers that put accounts, conversations and messages in place by plain SQL.

#include "storage/storage.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace corvella::storage::testing {

// One stored message; the defaults describe a received inbox message with its list headers read.
struct MessageRow {
    std::string account = "a1";
    std::string thread = "t1"; // the conversation's external id; the key is "thread:" + thread
    std::string id{};
    std::optional<std::string> scope = "INBOX";
    bool author_self = false;
    std::string sent_at = "2025-01-10T10:00:00Z";
    std::string body = "corpo";
    std::optional<std::string> subject = "assunto";
    std::optional<std::string> sender_name = "Ana";
    std::optional<std::string> sender_address = "ana@example.com";
    std::string to_json = "[]";
    std::string cc_json = "[]";
    std::optional<std::string> list_id{};
    std::optional<std::string> list_unsubscribe{};
    bool list_read = true;
    std::optional<std::int64_t> remote_uid{}; // a fresh UID when none is given, unless no_uid
    bool no_uid = false;
    std::optional<std::string> category{};
};

class FeatureStore : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs statements and fails the test on error.
    void sql(const std::string& statements);
    // The first column of the first row as text ("NULL" for NULL, "<none>" for no row).
    std::string scalar(const std::string& query);
    std::int64_t count(const std::string& query);

    // An e-mail account with its own address.
    void add_account(const std::string& id, const std::string& address, const std::string& service = "email");
    // The conversation "thread:" + thread, created when missing; a null external id when asked.
    void add_conversation(const std::string& account, const std::string& thread,
                          bool with_external_id = true);
    // The message and, when missing, its conversation.
    void add_message(const MessageRow& message);

    Storage& store() { return *storage_; }

private:
    std::filesystem::path dir_;
    std::optional<Storage> storage_;
    std::int64_t next_uid_ = 1000;
};

// SQL text literal of `text` ('' doubled).
std::string quoted(const std::string& text);
std::string quoted(const std::optional<std::string>& text);

} // namespace corvella::storage::testing
