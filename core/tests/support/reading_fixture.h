#pragma once
// What the reading-on-demand suites share: an engine `Core` on a real store, a host that records
// the files it is asked to open and reveal, password accounts on private Dovecots (tests/peers),
// mail seeded over one MULTIAPPEND connection, and commands called through the command bus.

#include "accounts/login.h"
#include "commands/dispatch.h"
#include "host/core.h"
#include "host/credentials.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "support/command_bus.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/reading_limits.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace corvella::testing {

// `op` as an operation with a value, for `run`.
inline asio::awaitable<bool> finished(asio::awaitable<void> op) {
    co_await std::move(op);
    co_return true;
}

class RecordingHost : public host::Host {
public:
    void emit(std::string_view, nlohmann::json) override {}
    bool notify(std::string_view, std::string_view) override { return false; }
    bool notify_code(std::string_view, std::string_view, std::string_view, const host::CodeNotice&) override {
        return false;
    }
    bool open_url(std::string_view) override { return false; }
    bool open_path(const std::filesystem::path& path) override {
        std::lock_guard held(mutex);
        opened.push_back(path);
        return open_answer;
    }
    bool reveal_path(const std::filesystem::path& path) override {
        std::lock_guard held(mutex);
        revealed.push_back(path);
        return true;
    }
    void focus() override {}

    std::mutex mutex;
    bool open_answer = true;
    std::vector<std::filesystem::path> opened;
    std::vector<std::filesystem::path> revealed;
};

inline const std::string dovecot_password = "s3cret \"q\"";

// A simple message; `extra` goes into the header block.
inline std::string plain_message(const std::string& id, const std::string& subject,
                                 const std::string& extra = "") {
    return "From: Bob <bob@example.org>\r\nTo: alice@example.org\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + id + ">\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n" + extra +
           "\r\nbody of " + subject + "\r\n";
}

class ReadingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto host = std::make_unique<RecordingHost>();
        host_ = host.get();
        core_ = std::make_shared<host::Core>(
            storage::LockFile(-1), storage::testing::open_store(dir_.path() / "store.db"), dir_.path(),
            dir_.path() / "cache", dir_.path() / "downloads", std::move(host));
        core_->credentials = credentials_;
        make_certs(dir_.path() / "certs");
        sync::reading_limits(*core_).network.ca_file = (dir_.path() / "certs" / "ca.pem").string();
    }
    void TearDown() override {
        core_.reset();
        for (const auto& d : dovecots_)
            run_peer_script("dovecot.sh", {"stop", d.string()});
    }

    // Starts a Dovecot whose certificates the fixture's CA signed; answers its port.
    std::uint16_t start_dovecot(const std::string& name) {
        auto d = dir_.path() / name;
        std::filesystem::create_directories(d / "certs");
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "certs"))
            std::filesystem::copy_file(entry.path(), d / "certs" / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        dovecots_.push_back(d);
        return static_cast<std::uint16_t>(std::stoi(run_peer_script("dovecot.sh", {"start", d.string()})));
    }
    void stop_dovecot(const std::string& name) {
        run_peer_script("dovecot.sh", {"stop", (dir_.path() / name).string()});
    }

    // A password account of provider "imap" for alice on the Dovecot at `port`.
    // Its SMTP server is the implicit-TLS port `smtp_port`; the keychain holds `password`.
    domain::AccountRecord add_account(const std::string& id, std::uint16_t port,
                                      std::uint16_t smtp_port = 465,
                                      const std::string& password = dovecot_password,
                                      const std::string& name = "") {
        // Two accounts of one mailbox differ in their identity at the provider.
        domain::AccountRecord account{id,
                                      "email",
                                      "imap",
                                      id + "@example.org",
                                      name.empty() ? "Conta " + id : name,
                                      "alice@example.org",
                                      "#336699",
                                      "connected"};
        if (name == "-")
            account.name.clear();
        core_->storage.upsert_account(account).value();
        core_->storage.save_mail_server(id, {"127.0.0.1", port, "127.0.0.1", smtp_port, "tls", "alice"})
            .value();
        credentials_
            ->write(accounts::login::password_key(id),
                    host::credentials::Secret(password.begin(), password.end()))
            .value();
        return account;
    }

    imap::Session session(std::uint16_t port) {
        auto login = domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", port, "127.0.0.1", 465, domain::server::Security::tls},
            dovecot_password);
        net::Settings s;
        s.ca_file = (dir_.path() / "certs" / "ca.pem").string();
        auto opened = run(io_, imap::connect(login, s));
        if (!opened)
            throw std::runtime_error(opened.error());
        return std::move(*opened);
    }
    void create(std::uint16_t port, const std::string& raw_folder) {
        auto s = session(port);
        ASSERT_TRUE(run(io_, imap::create("create", s, raw_folder)));
    }
    // Appends `messages` to the raw folder over one connection (MULTIAPPEND, RFC 3502).
    void append(std::uint16_t port, const std::string& raw_folder, const std::vector<std::string>& messages,
                const std::string& date = "") {
        auto s = session(port);
        for (std::size_t start = 0; start < messages.size(); start += 200) {
            imap::Command command("APPEND");
            command.mailbox(raw_folder);
            for (std::size_t i = start; i < std::min(messages.size(), start + 200); ++i) {
                if (!date.empty())
                    command.string(date);
                command.literal(messages[i]);
            }
            ASSERT_TRUE(run(io_, imap::command("append", s, std::move(command))));
        }
    }

    // The command's answer through the bus, as JSON, or {"error": code}.
    nlohmann::json call(std::string name, nlohmann::json args = nlohmann::json::object()) {
        return corvella::testing::answer_json(
            corvella::testing::dispatch(core_, std::move(name), std::move(args)));
    }

    TempDir dir_;
    asio::io_context io_;
    RecordingHost* host_ = nullptr;
    std::shared_ptr<host::credentials::InMemoryCredentialStore> credentials_ =
        std::make_shared<host::credentials::InMemoryCredentialStore>();
    std::shared_ptr<host::Core> core_;
    std::vector<std::filesystem::path> dovecots_;
};

} // namespace corvella::testing
