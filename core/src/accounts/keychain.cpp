/*
 * Moves each keyring call into a job for the blocking pool and awaits its result. A job captures
 * the shared store and its own key, so both live as long as the job does, whatever happens to the
 * waiting coroutine. Every failure path ends in the same single code.
 */
#include "accounts/keychain.h"

#include "base/text/utf8.h"
#include "host/runtime.h"

namespace corvella::accounts::keychain {
namespace {

using host::credentials::CredentialError;
using host::credentials::Secret;

std::unexpected<std::string> fail() {
    return std::unexpected(std::string(unavailable));
}

} // namespace

asio::awaitable<std::expected<std::string, std::string>> read(Store store, std::string key) {
    using Result = std::expected<Secret, CredentialError>;
    // Jobs are named values: g++ 12 destroys some temporaries of a co_await expression twice.
    std::move_only_function<Result()> job = [store, key = std::move(key)]() {
        return store->read(key);
    };
    auto secret = co_await host::run_blocking<Result>(std::move(job), std::nullopt);
    // Two layers: the first test catches a job that brought back no result, the second a store
    // that answered with an error.
    if (!secret || !*secret)
        co_return fail();
    std::string text(secret->value().begin(), secret->value().end());
    // Checked after the copy because the keyring holds plain bytes, while callers put this text
    // into login data and form fields.
    if (!text::is_valid_utf8(text))
        co_return fail();
    co_return text;
}

asio::awaitable<std::expected<void, std::string>> write(Store store, std::string key, std::string secret) {
    using Result = std::expected<void, CredentialError>;
    // The bytes are copied into a `Secret` owned by the job, so the job does not refer to the
    // coroutine's parameter.
    std::move_only_function<Result()> job = [store, key = std::move(key),
                                             bytes = Secret(secret.begin(), secret.end())]() {
        return store->write(key, bytes);
    };
    auto done = co_await host::run_blocking<Result>(std::move(job), std::nullopt);
    if (!done || !*done)
        co_return fail();
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>> remove(Store store, std::string key) {
    using Result = std::expected<void, CredentialError>;
    std::move_only_function<Result()> job = [store, key = std::move(key)]() {
        return store->remove(key);
    };
    auto done = co_await host::run_blocking<Result>(std::move(job), std::nullopt);
    if (!done || !*done)
        co_return fail();
    co_return std::expected<void, std::string>{};
}

} // namespace corvella::accounts::keychain
