#pragma once

// An engine on a real database file in a fresh temporary folder, with commands run through the
// command bus exactly as the application sends them.

#include "commands/result.h"
#include "domain/account.h"
#include "domain/mail.h"
#include "host/core.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace corvella::testing {

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The command's answer as the interface receives it.
    commands::Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object());
    // The answer's JSON; a failed command fails the test and gives null.
    nlohmann::json ok(const std::string& name, nlohmann::json args = nlohmann::json::object());
    // The failure code of a command that must fail; a success fails the test.
    std::string code(const std::string& name, nlohmann::json args = nlohmann::json::object());

    storage::Storage& store() { return core->storage; }
    // Runs SQL on the store's connection; a failure fails the test.
    void sql(const std::string& batch);
    std::string scalar(const std::string& query);

    void add_account(const std::string& id, const std::string& provider, const std::string& address,
                     const std::string& state = "connected");
    // Stores the messages under the account's INBOX scope (IMAP accounts).
    void add_inbox(const std::string& account, const std::vector<domain::MailRecord>& messages);
    // Stores the messages of a Gmail REST account with the given labels.
    void add_gmail(const std::string& account, const std::vector<domain::MailRecord>& messages,
                   const std::vector<std::string>& labels = {"INBOX"});

    std::filesystem::path folder;
    std::shared_ptr<host::Core> core;
};

// A received message of `thread`.
domain::MailRecord mail(const std::string& id, const std::string& thread, const std::string& sent_at,
                        const std::string& subject = "Oi", const std::string& body = "Tudo bem?");

} // namespace corvella::testing
