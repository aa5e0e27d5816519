#pragma once

// A mail store on a real database file in a temporary folder, and small builders of messages.

#include "domain/mail.h"
#include "storage/storage.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace corvella::storage::testing {

class MailStore : public ::testing::Test {
protected:
    MailStore();
    ~MailStore() override;

    // Runs a batch of SQL on the store's connection and fails the test on error.
    void sql(const std::string& batch);
    // The first column of the first row as text ("NULL", "<none>" for no row).
    std::string scalar(const std::string& query);
    std::int64_t count(const std::string& query) { return std::stoll(scalar(query)); }

    // An e-mail account "a1" (or `id`) with provider `provider`.
    void add_account(const std::string& id = "a1", const std::string& provider = "gmail_password");
    // Begins `scope` of a1 under `identity` and fails the test on error.
    void begin(const std::string& scope, const std::string& identity = "7");

    std::filesystem::path folder_;
    std::optional<Storage> store_;
    Storage& store() { return *store_; }
};

// A plain received message of thread `thread` with UID `uid`.
domain::MailRecord message(const std::string& id, const std::string& thread, std::uint32_t uid,
                           const std::string& sent_at = "2025-01-10T10:00:00Z");

} // namespace corvella::storage::testing
