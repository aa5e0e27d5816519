#include "host/credentials.h"

#include "base/text/utf8.h"

#include <cstdlib>
#include <libsecret/secret.h>
#include <memory>

namespace corvella::host::credentials {

std::string describe(CredentialError error) {
    static constexpr const char* kNames[] = {"Unavailable", "Locked", "NotFound", "AccessDenied"};
    return std::string("cofre de credenciais indisponível: ") + kNames[static_cast<int>(error)];
}

namespace {

bool valid_namespace(std::string_view value) {
    if (value.empty() || value.size() > 64)
        return false;
    for (unsigned char c : value) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

std::expected<Entry, CredentialError> entry(std::string_view key) {
    // The keychain takes attributes as C strings of UTF-8: a NUL would silently cut the key short
    // (and could name another account's item), and other bytes are not a valid attribute.
    if (key.find('\0') != std::string_view::npos || !text::is_valid_utf8(key))
        return std::unexpected(CredentialError::Unavailable);
    const char* value = std::getenv(kNamespaceVariable);
    if (value == nullptr)
        return Entry{std::string(kDefaultService), std::string(key)};
    if (!valid_namespace(value))
        return std::unexpected(CredentialError::Unavailable);
    return Entry{std::string(kDefaultService) + ".qa." + value, std::string(key)};
}

// ---- Secret Service -----------------------------------------------------------------------

namespace {

// Items are found by their two attributes alone; the schema name is not matched, so other
// tools (secret-tool) see and find the same items.
const SecretSchema* schema() {
    static const SecretSchema the_schema = {"com.corvella.Credential",
                                            SECRET_SCHEMA_DONT_MATCH_NAME,
                                            {
                                                {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            },
                                            0,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr};
    return &the_schema;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A keychain that cannot be reached (no session bus, no service, no such collection) or that
// refuses us (locked, access denied) is AccessDenied; anything else Unavailable. The
// keychain's own text is dropped: it may name the item.
CredentialError map_error(const GError* error) {
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        return CredentialError::AccessDenied;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return CredentialError::AccessDenied;
    return CredentialError::Unavailable;
}

} // namespace

std::expected<Secret, CredentialError> NativeCredentialStore::read(std::string_view key) {
    auto item = entry(key);
    if (!item)
        return std::unexpected(item.error());
    GError* raw_error = nullptr;
    SecretValue* value =
        secret_password_lookup_binary_sync(schema(), nullptr, &raw_error, "service", item->service.c_str(),
                                           "account", item->key.c_str(), nullptr);
    ErrorPtr error(raw_error);
    if (error) {
        if (value)
            secret_value_unref(value);
        return std::unexpected(map_error(error.get()));
    }
    if (!value)
        return std::unexpected(CredentialError::NotFound);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    Secret secret(reinterpret_cast<const std::uint8_t*>(bytes),
                  reinterpret_cast<const std::uint8_t*>(bytes) + length);
    secret_value_unref(value);
    return secret;
}

std::expected<void, CredentialError> NativeCredentialStore::write(std::string_view key,
                                                                  const Secret& secret) {
    auto item = entry(key);
    if (!item)
        return std::unexpected(item.error());
    // The content type keeps the secret opaque: it is stored and returned byte for byte.
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                          static_cast<gssize>(secret.size()), "application/octet-stream");
    std::string label = "Corvella: " + item->key;
    GError* raw_error = nullptr;
    gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &raw_error, "service",
        item->service.c_str(), "account", item->key.c_str(), nullptr);
    secret_value_unref(value);
    ErrorPtr error(raw_error);
    if (error)
        return std::unexpected(map_error(error.get()));
    if (!stored)
        return std::unexpected(CredentialError::Unavailable);
    return {};
}

std::expected<void, CredentialError> NativeCredentialStore::remove(std::string_view key) {
    auto item = entry(key);
    if (!item)
        return std::unexpected(item.error());
    GError* raw_error = nullptr;
    // FALSE without an error means there was nothing to remove, which counts as success.
    secret_password_clear_sync(schema(), nullptr, &raw_error, "service", item->service.c_str(), "account",
                               item->key.c_str(), nullptr);
    ErrorPtr error(raw_error);
    if (error)
        return std::unexpected(map_error(error.get()));
    return {};
}

// ---- In memory ----------------------------------------------------------------------------

std::expected<Secret, CredentialError> InMemoryCredentialStore::read(std::string_view key) {
    auto item = entry(key);
    if (!item)
        return std::unexpected(item.error());
    std::lock_guard lock(mutex_);
    auto found = items_.find({item->service, item->key});
    if (found == items_.end())
        return std::unexpected(CredentialError::NotFound);
    return found->second;
}

std::expected<void, CredentialError> InMemoryCredentialStore::write(std::string_view key,
                                                                    const Secret& secret) {
    auto item = entry(key);
    if (!item)
        return std::unexpected(item.error());
    std::lock_guard lock(mutex_);
    items_[{item->service, item->key}] = secret;
    return {};
}

std::expected<void, CredentialError> InMemoryCredentialStore::remove(std::string_view key) {
    auto item = entry(key);
    if (!item)
        return std::unexpected(item.error());
    std::lock_guard lock(mutex_);
    items_.erase({item->service, item->key});
    return {};
}

} // namespace corvella::host::credentials
