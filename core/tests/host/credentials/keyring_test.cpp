// Runs inside a private D-Bus session with an unlocked gnome-keyring (tests/peers/gnome-keyring.sh).
#include "host/credentials.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace corvella::host::credentials;

namespace {

Secret bytes(std::string_view s) {
    return Secret(s.begin(), s.end());
}

} // namespace

TEST(NativeCredentialStore, StoresReadsAndDeletesInTheKeychain) {
    // Unset without restoring: each test here puts the variable into the state it needs.
    unsetenv(kNamespaceVariable);
    NativeCredentialStore store;
    EXPECT_TRUE(store.remove("never-written"));
    EXPECT_EQ(store.read("never-written").error(), CredentialError::NotFound);

    ASSERT_TRUE(store.write("password:acc-1", bytes("first")));
    // The second write must replace the item; a duplicate beside it could make the read return
    // "first".
    ASSERT_TRUE(store.write("password:acc-1", bytes("second")));
    EXPECT_EQ(store.read("password:acc-1").value(), bytes("second"));

    // Secrets are opaque bytes, not text.
    const Secret binary = {0x00, 0xff, 0xfe, 'a', 0x80, 0x00};
    // NUL at both ends would be cut by code that treats the secret as a C string, and 0xff can't
    // occur in UTF-8.
    ASSERT_TRUE(store.write("token", binary));
    EXPECT_EQ(store.read("token").value(), binary);

    ASSERT_TRUE(store.remove("password:acc-1"));
    EXPECT_EQ(store.read("password:acc-1").error(), CredentialError::NotFound);
    // Removing it a second time still succeeds, as for a key never written.
    EXPECT_TRUE(store.remove("password:acc-1"));
}

TEST(NativeCredentialStore, NamespacesAreSeparateServices) {
    // One store object is used throughout, so each operation has to look at the variable anew.
    NativeCredentialStore store;
    setenv(kNamespaceVariable, "test_1", 1);
    ASSERT_TRUE(store.write("shared-key", bytes("qa secret")));
    EXPECT_EQ(store.read("shared-key").value(), bytes("qa secret"));
    unsetenv(kNamespaceVariable);
    // The item written under "test_1" must not show up in the default service.
    EXPECT_EQ(store.read("shared-key").error(), CredentialError::NotFound);

    // An invalid namespace never reaches the default service's items.
    ASSERT_TRUE(store.write("shared-key", bytes("default secret")));
    setenv(kNamespaceVariable, "bad.namespace", 1);
    EXPECT_EQ(store.read("shared-key").error(), CredentialError::Unavailable);
    EXPECT_EQ(store.remove("shared-key").error(), CredentialError::Unavailable);
    unsetenv(kNamespaceVariable);
    // Still there: the refused removal did not fall back to the default item of the same key.
    EXPECT_EQ(store.read("shared-key").value(), bytes("default secret"));
}
