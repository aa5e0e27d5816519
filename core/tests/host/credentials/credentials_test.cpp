/*
 * Checks how credential entries are named and how the stores act on those names. The namespace
 * variable is read anew by each operation, so one store object can move between namespaces, and
 * the tests set the variable through a guard that puts it back. A bad namespace or key has to fail
 * in `entry()` and in read, write and remove of both stores, with items already stored left
 * untouched. The error kinds keep the causes apart: Unavailable for a name that is refused,
 * NotFound for a missing item, AccessDenied for a keychain that can't be reached.
 */
#include "host/credentials.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

using namespace corvella::host::credentials;

namespace {

// Sets or unsets the namespace variable for one test and restores it afterwards.
class NamespaceVariable {
public:
    explicit NamespaceVariable(std::optional<std::string> value) {
        // The value is copied at once, because the pointer from getenv may no longer hold after
        // setenv.
        if (const char* old = std::getenv(kNamespaceVariable))
            saved_ = old;
        if (value)
            setenv(kNamespaceVariable, value->c_str(), 1);
        else
            unsetenv(kNamespaceVariable);
    }
    ~NamespaceVariable() {
        // A variable that was unset must be unset again, not set to "": an empty namespace counts
        // as invalid and would make later operations fail.
        if (saved_)
            setenv(kNamespaceVariable, saved_->c_str(), 1);
        else
            unsetenv(kNamespaceVariable);
    }

private:
    std::optional<std::string> saved_;
};

// Built from the view's length rather than up to a NUL, so any byte can be part of a secret.
Secret bytes(std::string_view s) {
    return Secret(s.begin(), s.end());
}

} // namespace

TEST(CredentialEntry, ServiceFollowsTheNamespaceVariable) {
    {
        NamespaceVariable unset(std::nullopt);
        EXPECT_EQ(entry("password:acc-1")->service, "com.corvella.gmail");
        EXPECT_EQ(entry("password:acc-1")->key, "password:acc-1");
    }
    // Letters, digits, underscore and hyphen are accepted, and the long run of letters stays
    // within the length that 65 bytes exceed in the next test.
    for (const char* valid :
         {"qa_1", "test-2", "A", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
        NamespaceVariable set(valid);
        ASSERT_TRUE(entry("k")) << valid;
        // The namespace is added to a fixed prefix: "qa_1" gives "com.corvella.gmail.qa.qa_1".
        EXPECT_EQ(entry("k")->service, std::string("com.corvella.gmail.qa.") + valid);
    }
}

TEST(CredentialEntry, AnInvalidNamespaceFailsEveryOperationWithoutFallingBack) {
    // Empty, 65 bytes, a dot, a blank, a non-ASCII letter, bytes that are not UTF-8.
    const std::string invalid[] = {"", std::string(65, 'a'), "qa.1", "qa 1", "qa\xc3\xa9", "qa\xff"};
    NativeCredentialStore native;
    InMemoryCredentialStore memory;
    {
        NamespaceVariable unset(std::nullopt);
        // Bait under the default service. If an invalid namespace fell back to it, the loop below
        // would overwrite this item with "x" and then remove it.
        ASSERT_TRUE(memory.write("k", bytes("default secret")));
    }
    for (const auto& value : invalid) {
        NamespaceVariable set(value);
        EXPECT_EQ(entry("k").error(), CredentialError::Unavailable) << value;
        // The casts give both pointers one type, which the braced list needs, so that the same
        // checks run on both stores.
        for (CredentialStore* store :
             {static_cast<CredentialStore*>(&native), static_cast<CredentialStore*>(&memory)}) {
            EXPECT_EQ(store->read("k").error(), CredentialError::Unavailable) << value;
            EXPECT_EQ(store->write("k", bytes("x")).error(), CredentialError::Unavailable) << value;
            EXPECT_EQ(store->remove("k").error(), CredentialError::Unavailable) << value;
        }
    }
    NamespaceVariable unset(std::nullopt);
    EXPECT_EQ(memory.read("k").value(), bytes("default secret"));
}

TEST(CredentialEntry, AKeyWithANulOrBytesThatAreNotUtf8IsRefusedNotCut) {
    using namespace std::string_literals;
    // With the variable unset the namespace is valid, so each refusal below comes from the key
    // alone.
    NamespaceVariable unset(std::nullopt);
    NativeCredentialStore native;
    InMemoryCredentialStore memory;
    ASSERT_TRUE(memory.write("password:acc", bytes("the real one")));
    // Cut at its NUL, the first key would name the item above.
    const std::string refused[] = {"password:acc\0evil"s, "\0"s, "password:caf\xe9", "password:\xc3",
                                   "password:\xed\xa0\x80"};
    // The `s` suffix keeps the bytes after a NUL, which a plain literal would lose on conversion.
    // The others break UTF-8 in different ways: a lone 0xe9, a lead byte with nothing after it,
    // and an encoded surrogate half.
    for (const auto& key : refused) {
        EXPECT_EQ(entry(key).error(), CredentialError::Unavailable) << key;
        for (CredentialStore* store :
             {static_cast<CredentialStore*>(&native), static_cast<CredentialStore*>(&memory)}) {
            EXPECT_EQ(store->read(key).error(), CredentialError::Unavailable) << key;
            EXPECT_EQ(store->write(key, bytes("x")).error(), CredentialError::Unavailable) << key;
            EXPECT_EQ(store->remove(key).error(), CredentialError::Unavailable) << key;
        }
    }
    EXPECT_EQ(memory.read("password:acc").value(), bytes("the real one"));
    // The same word in well-formed UTF-8 passes and is kept byte for byte.
    EXPECT_EQ(entry("password:caf\xc3\xa9")->key, "password:caf\xc3\xa9");
}

// The Portuguese text is the same for both kinds; only the name after the colon tells them apart.
TEST(CredentialError, DisplaysThePortugueseTextAndTheKind) {
    EXPECT_EQ(describe(CredentialError::NotFound), "cofre de credenciais indisponível: NotFound");
    EXPECT_EQ(describe(CredentialError::AccessDenied), "cofre de credenciais indisponível: AccessDenied");
}

TEST(InMemoryCredentialStore, BehavesAsTheKeychainDoes) {
    NamespaceVariable unset(std::nullopt);
    InMemoryCredentialStore store;
    // Removing what was never there succeeds, whereas reading it is an error. Callers can
    // therefore remove without checking first.
    EXPECT_TRUE(store.remove("never-written"));
    EXPECT_EQ(store.read("never-written").error(), CredentialError::NotFound);
    ASSERT_TRUE(store.write("k", bytes("first")));
    // A second write to a key replaces the first instead of failing.
    ASSERT_TRUE(store.write("k", bytes("second")));
    EXPECT_EQ(store.read("k").value(), bytes("second"));
    {
        // The same key in another namespace is another item. The guard ends with this block, so
        // the removal below acts on the default service again.
        NamespaceVariable qa("qa_1");
        EXPECT_EQ(store.read("k").error(), CredentialError::NotFound);
    }
    ASSERT_TRUE(store.remove("k"));
    EXPECT_EQ(store.read("k").error(), CredentialError::NotFound);
}

TEST(NativeCredentialStore, AKeychainThatCannotBeReachedIsAccessDenied) {
    // A namespace of its own keeps key "k" apart from real items should a keychain answer after
    // all.
    NamespaceVariable namespaced("unreachable_test");
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied for the same reason as in the guard: the next setenv may invalidate the pointer.
    // `saved` is afterwards only tested for null.
    std::string saved_address = saved ? saved : "";
    // No socket exists at this path, so the connection to the session bus fails before any item is
    // looked up.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvella-test-bus", 1);
    NativeCredentialStore store;
    EXPECT_EQ(store.read("k").error(), CredentialError::AccessDenied);
    EXPECT_EQ(store.write("k", bytes("x")).error(), CredentialError::AccessDenied);
    EXPECT_EQ(store.remove("k").error(), CredentialError::AccessDenied);
    if (saved)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved_address.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
