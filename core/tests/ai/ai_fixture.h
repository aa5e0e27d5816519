#pragma once
// What the AI suites share: an engine core over a fresh in-memory store, commands run through the
// dispatcher, and accounts and messages put into the store.

#include "commands/dispatch.h"
#include "domain/account.h"
#include "domain/mail.h"
#include "host/core.h"
#include "host/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace corvella::ai::testing {

inline std::shared_ptr<host::Core> make_core() {
    auto storage = storage::Storage::in_memory();
    if (!storage)
        throw std::runtime_error(storage.error().message());
    return std::make_shared<host::Core>(storage::LockFile(-1), std::move(*storage), "", "", "", nullptr);
}

// Runs `op` on the engine's runtime and waits for it, throwing what it threw: one spawn for every
// result type (asio's spawning, built per type, was much of each suite's compile).
inline void on_runtime_to_end(asio::awaitable<void> op) {
    asio::co_spawn(host::task_executor(), std::move(op), asio::use_future).get();
}

// The same with `op`'s result.
template <class T> T on_runtime(asio::awaitable<T> op) {
    if constexpr (std::is_void_v<T>) {
        on_runtime_to_end(std::move(op));
    } else {
        std::optional<T> out;
        on_runtime_to_end([](asio::awaitable<T> a, std::optional<T>* o) -> asio::awaitable<void> {
            o->emplace(co_await std::move(a));
        }(std::move(op), &out));
        return std::move(*out);
    }
}

inline commands::Answer dispatch(const std::shared_ptr<host::Core>& core, std::string name,
                                 nlohmann::json args = nlohmann::json::object()) {
    return on_runtime(commands::dispatch(core, std::move(name), std::move(args)));
}

inline domain::AccountRecord account(std::string id, std::string provider = "imap",
                                     std::string address = "dono@example.org") {
    domain::AccountRecord a;
    a.id = std::move(id);
    a.service = "email";
    a.provider = std::move(provider);
    a.external_identity = a.id + "@identity";
    a.name = "Conta " + a.id;
    a.address = std::move(address);
    a.connection_state = "connected";
    return a;
}

inline void add_account(host::Core& core, const domain::AccountRecord& a) {
    if (!core.storage.upsert_account(a))
        throw std::runtime_error("upsert_account failed");
}

// Stores `messages` under the account's folder `scope`, as a sync would.
inline void store_mail(host::Core& core, const std::string& account_id, const std::string& scope,
                       const std::vector<domain::MailRecord>& messages) {
    if (!core.storage.begin_mail_scope(account_id, scope, "7", "2025-01-01T00:00:00Z"))
        throw std::runtime_error("begin_mail_scope failed");
    auto applied =
        core.storage.apply_mail_batch(account_id, scope, "7", messages, std::nullopt, "2025-01-01T00:00:00Z");
    if (!applied)
        throw std::runtime_error(applied.error().message());
}

inline domain::MailRecord mail(std::string id, std::string thread, std::string sent_at,
                               std::string sender_name, std::string sender_address, std::string subject,
                               std::string body) {
    static std::uint32_t next_uid = 1;
    domain::MailRecord m;
    m.id = std::move(id);
    m.thread_id = std::move(thread);
    m.remote_uid = next_uid++;
    m.sent_at = std::move(sent_at);
    m.sender_name = std::move(sender_name);
    m.sender_address = std::move(sender_address);
    m.subject = std::move(subject);
    m.body = std::move(body);
    m.segments = "[]";
    return m;
}

// Runs SQL written by the test itself.
inline void exec(host::Core& core, const std::string& sql) {
    auto done = core.storage.transaction([&](storage::Connection& db) { return db.exec(sql.c_str()); });
    if (!done)
        throw std::runtime_error(done.error().message());
}

} // namespace corvella::ai::testing
