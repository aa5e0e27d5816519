#pragma once
// The credential store as the account code reaches it: every call runs on the runtime's blocking
// pool, never on a worker thread, because a locked or slow keyring can hold a call for long.
// Every failure, and a secret that is not UTF-8 text, is "credential_unavailable"; the keyring's
// own words never travel further (they may name the item).

#include "host/credentials.h"

#include <asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <string>

namespace corvella::accounts::keychain {

inline constexpr std::string_view unavailable = "credential_unavailable";

using Store = std::shared_ptr<host::credentials::CredentialStore>;

// The secret stored under `key`, as text.
asio::awaitable<std::expected<std::string, std::string>> read(Store store, std::string key);
// Creates or replaces the item under `key` with the UTF-8 bytes of `secret`.
asio::awaitable<std::expected<void, std::string>> write(Store store, std::string key, std::string secret);
// Deletes the item under `key`; a missing item is success.
asio::awaitable<std::expected<void, std::string>> remove(Store store, std::string key);

} // namespace corvella::accounts::keychain
