// "mail_connect_password" with the system keychain: inside a private D-Bus session with an
// unlocked gnome-keyring (tests/peers/gnome-keyring.sh), against Dovecot and aiosmtpd.
#include "accounts/connect_fixture.h"
#include "accounts/login.h"

#include <sstream>

namespace corvella::accounts::testing {
namespace {

// Takes one secret through its whole life in the machine's own credential store: written by the
// connect, read back directly, needed by the watcher, removed by the disconnect. The fixture puts
// that store in the core and starts real IMAP and SMTP peers. The space and quotes in the password
// have to survive script arguments and logins alike.
const std::string dovecot_password = "s3cret \"q\"";

class PasswordKeyring : public Jobs {
protected:
    PasswordKeyring() {
        // Set before the store is created, so that the namespace is in place whenever the store
        // looks it up.
        env_.set(host::credentials::kNamespaceVariable, "accounts_password_test");
        core_->credentials = std::make_shared<host::credentials::NativeCredentialStore>();
        imap_port_ = static_cast<std::uint16_t>(std::stoi(
            corvella::testing::run_peer_script("dovecot.sh", {"start", peer_dir("dovecot").string()})));
        std::istringstream ports(corvella::testing::run_peer_script(
            "smtp.sh", {"start", peer_dir("smtp").string(), dovecot_password}));
        ports >> starttls_port_;
    }
    ~PasswordKeyring() override {
        // A derived destructor runs before its base is destroyed, so peer_dir can still name the
        // directories of the servers to stop.
        corvella::testing::run_peer_script("smtp.sh", {"stop", peer_dir("smtp").string()});
        corvella::testing::run_peer_script("dovecot.sh", {"stop", peer_dir("dovecot").string()});
    }
    std::uint16_t imap_port_ = 0;
    std::uint16_t starttls_port_ = 0;
};

TEST_F(PasswordKeyring, ThePasswordGoesToTheKeyringAndTheWatcherReadsItBack) {
    const std::string id = "imap:alice@example.org";
    ok("mail_connect_password", {{"request",
                                  {{"provider", "imap"},
                                   {"label", "Casa"},
                                   {"color", "mare"},
                                   {"address", "alice@example.org"},
                                   {"password", dovecot_password},
                                   {"username", "alice"},
                                   {"server",
                                    {{"imapHost", "127.0.0.1"},
                                     {"imapPort", imap_port_},
                                     {"smtpHost", "127.0.0.1"},
                                     {"smtpPort", starttls_port_},
                                     {"smtpSecurity", "starttls"}}}}}});
    EXPECT_EQ(stored(id)->connection_state, "connected");
    const auto secret = core_->credentials->read(login::password_key(id)).value();
    EXPECT_EQ(std::string(secret.begin(), secret.end()), dovecot_password);
    EXPECT_TRUE(eventually([&] { return watch_state(id) == "live"; }));
    ok("gmail_disconnect", {{"accountId", id}});
    // The error has to be NotFound itself: a keychain out of reach would fail the read too,
    // without showing that the disconnect removed the secret.
    EXPECT_EQ(core_->credentials->read(login::password_key(id)).error(),
              host::credentials::CredentialError::NotFound);
}

} // namespace
} // namespace corvella::accounts::testing
