// The folder names of the folder question: stored for a day, listed afresh on Dovecot after that,
// and the stale ones when the server cannot be listed.
#include "accounts/login.h"
#include "ai/folder_names.h"
#include "ai_fixture.h"
#include "base/clock.h"
#include "gmail/fake.h"
#include "imap/commands.h"
#include "support/net_peers.h"

#include <fmt/core.h>

namespace corvella::ai::facts {
namespace {

using namespace ai::testing;
using host::credentials::InMemoryCredentialStore;

// Runs folder_names() against a Dovecot server started for each test in a temporary directory. The
// constructor starts the server, stores the account with its address and puts the password into
// the credential store, since the login needs all three. create() makes folders over a connection
// of its own, and names() runs the function under test. The tests then age or replace the stored
// names, or point the account at a dead port, to choose between storage, server and fallback. A
// second fixture covers accounts on the Gmail interface.
class FolderNames : public ::testing::Test {
protected:
    FolderNames() : core_(make_core()) {
        core_->credentials = store_;
        std::filesystem::create_directories(dovecot_dir());
        // The script's output is the port number on which the server listens.
        port_ = static_cast<std::uint16_t>(
            std::stoi(corvella::testing::run_peer_script("dovecot.sh", {"start", dovecot_dir().string()})));
        network_.ca_file = (dovecot_dir() / "certs" / "ca.pem").string();
        account_ = account("imap-a", "imap", "alice@example.org");
        add_account(*core_, account_);
        core_->storage.save_mail_server(account_.id, {"127.0.0.1", port_, "127.0.0.1", 465, "tls", "alice"})
            .value();
        // The space and the double quotes make the login fail if the password is not quoted and
        // escaped as IMAP requires.
        password("s3cret \"q\"");
    }
    // dir_ is destroyed only after this body, so the server's directory still exists while the
    // script stops it.
    ~FolderNames() override {
        corvella::testing::run_peer_script("dovecot.sh", {"stop", dovecot_dir().string()});
    }

    std::filesystem::path dovecot_dir() const { return dir_.path() / "dovecot"; }
    void password(std::string_view text) {
        store_->write(accounts::login::password_key(account_.id), {text.begin(), text.end()}).value();
    }
    void create(std::vector<std::string> folders) {
        // The lambda captures nothing and takes its data as parameters by value: a coroutine
        // copies those into its frame, while captures would die with the temporary closure.
        on_runtime([](std::shared_ptr<host::Core> core, domain::AccountRecord a, net::Settings network,
                      std::vector<std::string> names) -> asio::awaitable<int> {
            auto connected = co_await accounts::login::connect(core, a, network);
            if (!connected)
                throw std::runtime_error(connected.error());
            for (auto& name : names)
                (void)co_await imap::create("CREATE", connected->session, name);
            co_await imap::logout("LOGOUT", connected->session);
            co_return 0;
        }(core_, account_, network_, std::move(folders)));
    }
    std::vector<std::string> names(const domain::AccountRecord& a) {
        return on_runtime(folder_names(core_, a, network_));
    }

    corvella::testing::TempDir dir_;
    std::shared_ptr<host::Core> core_;
    std::shared_ptr<InMemoryCredentialStore> store_ = std::make_shared<InMemoryCredentialStore>();
    net::Settings network_;
    domain::AccountRecord account_;
    std::uint16_t port_ = 0;
};

TEST_F(FolderNames, ListedOnTheServerStoredAndKeptForADay) {
    create({"Contas", "Viagens &AOk-"});
    auto listed = names(account_);
    EXPECT_NE(std::ranges::find(listed, "Contas"), listed.end());
    // The name comes back in the encoded form in which it was created, not as "é".
    EXPECT_NE(std::ranges::find(listed, "Viagens &AOk-"), listed.end());
    EXPECT_EQ(std::ranges::find(listed, "Trash"), listed.end()); // special folders are no answers
    auto stored = core_->storage.folder_names(account_.id).value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->names, listed);
    // ISO times in one format sort as text in time order, so this says that the names were fetched
    // within the last minute.
    EXPECT_GE(stored->fetched_at, clock::iso_ago(60));

    // Fresh stored names serve without asking the server.
    core_->storage.save_folder_names(account_.id, {"Guardada"}, clock::iso_ago(3600)).value();
    // The server has no folder of this name, so the answer can only come from storage.
    EXPECT_EQ(names(account_), std::vector<std::string>{"Guardada"});

    // After a day they are listed again.
    core_->storage.save_folder_names(account_.id, {"Velha"}, clock::iso_ago(86400 + 60)).value();
    EXPECT_EQ(names(account_), listed);
}

TEST_F(FolderNames, AFailedListingFallsBackToTheStaleNames) {
    // Nothing listens on port 1 of the loopback: the listing fails at once.
    core_->storage.save_mail_server(account_.id, {"127.0.0.1", 1, "127.0.0.1", 465, "tls", "alice"}).value();
    // Nothing was stored yet, so a failed listing leaves an empty list and not an error.
    EXPECT_TRUE(names(account_).empty());
    core_->storage.save_folder_names(account_.id, {"Velha"}, "2000-01-01T00:00:00Z").value();
    EXPECT_EQ(names(account_), std::vector<std::string>{"Velha"});
    // The failure does not renew the date; the names stay stale and the next call tries the server
    // again.
    EXPECT_EQ(core_->storage.folder_names(account_.id).value()->fetched_at, "2000-01-01T00:00:00Z");
}

TEST_F(FolderNames, AtMostSixtyNames) {
    std::vector<std::string> seventy;
    for (int i = 0; i < 70; ++i)
        seventy.push_back(fmt::format("P{:02}", i));
    // Stored just now, so the seventy names are served from storage and the cut applies to stored
    // names too.
    core_->storage.save_folder_names(account_.id, seventy, clock::iso_ago(0)).value();
    auto offered = names(account_);
    ASSERT_EQ(offered.size(), 60u);
    // The first sixty in stored order, P00 to P59.
    EXPECT_EQ(offered.back(), "P59");
}

// An account on the Gmail REST interface offers its user labels, listed through that interface.
class GmailFolderNames : public gmail::testing::GmailFake {};

TEST_F(GmailFolderNames, TheUserLabelsAreListedAndStored) {
    peer_.mailbox({{"profile", {{"emailAddress", gmail::testing::me}, {"historyId", "1"}}},
                   {"messages", nlohmann::json::array()},
                   {"labels",
                    {{{"id", "INBOX"}, {"name", "INBOX"}, {"type", "system"}},
                     {{"id", "L1"}, {"name", "Contas"}, {"type", "user"}},
                     {{"id", "L2"}, {"name", "Café"}, {"type", "user"}},
                     {{"id", "L3"}, {"name", "Corvella"}, {"type", "user"}}}}});
    auto a = account();
    auto listed = run(folder_names(core_, a, network_));
    // The system label and the user label of L3 are left out. Names are given in IMAP's encoding,
    // "Café" as "Caf&AOk-", and sorted, since the peer lists "Contas" first.
    EXPECT_EQ(listed, (std::vector<std::string>{"Caf&AOk-", "Contas"}));
    auto stored = core_->storage.folder_names(a.id).value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->names, listed);
}

} // namespace
} // namespace corvella::ai::facts
