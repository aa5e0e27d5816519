#pragma once
// Account secrets (passwords, refresh tokens) live in the system keychain, one item per
// secret, never in the database and never in a file of our own.

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host::credentials {

using Secret = std::vector<std::uint8_t>;

enum class CredentialError { Unavailable, Locked, NotFound, AccessDenied };

// "cofre de credenciais indisponível: NotFound" and the like.
std::string describe(CredentialError error);

// The keychain item of one secret: the credential service and the key (the item's account).
struct Entry {
    std::string service;
    std::string key;
};

inline constexpr std::string_view kDefaultService = "com.corvella.gmail";
inline constexpr const char* kNamespaceVariable = "CORVELLA_CREDENTIAL_NAMESPACE";

// The item for `key`. Reads CORVELLA_CREDENTIAL_NAMESPACE afresh: unset gives the default
// service; a valid namespace (1 to 64 bytes of ASCII letters, digits, "_" and "-") gives
// "com.corvella.gmail.qa.<namespace>"; anything else fails with Unavailable, so a test run
// with a mistyped namespace can never reach the user's real secrets. A key holding a NUL byte or
// bytes that are not UTF-8 fails with Unavailable.
std::expected<Entry, CredentialError> entry(std::string_view key);

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored secret, byte for byte; NotFound when there is none.
    virtual std::expected<Secret, CredentialError> read(std::string_view key) = 0;
    // Creates the item or replaces its secret.
    virtual std::expected<void, CredentialError> write(std::string_view key, const Secret& secret) = 0;
    // Removes the item; removing a missing item succeeds.
    virtual std::expected<void, CredentialError> remove(std::string_view key) = 0;
};

// The Secret Service (libsecret) keychain. Stateless; every call blocks its thread while the
// keychain works, so callers run it off the runtime's worker threads.
class NativeCredentialStore final : public CredentialStore {
public:
    std::expected<Secret, CredentialError> read(std::string_view key) override;
    std::expected<void, CredentialError> write(std::string_view key, const Secret& secret) override;
    std::expected<void, CredentialError> remove(std::string_view key) override;
};

// A store in memory, keyed by the same entries as the keychain (so namespace rules hold),
// for tests of the code that uses secrets.
class InMemoryCredentialStore final : public CredentialStore {
public:
    std::expected<Secret, CredentialError> read(std::string_view key) override;
    std::expected<void, CredentialError> write(std::string_view key, const Secret& secret) override;
    std::expected<void, CredentialError> remove(std::string_view key) override;

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Secret> items_;
};

} // namespace corvella::host::credentials
