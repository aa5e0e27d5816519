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
#include <stdexcept>
#include <string>

namespace corvella::ai::testing {

inline std::shared_ptr<host::Core> make_core() {
    auto storage = storage::Storage::in_memory();
    if (!storage)
        throw std::runtime_error(storage.error().message());
    return std::make_shared<host::Core>(storage::LockFile(-1), std::move(*storage), "", "", "", nullptr);
}

// Runs `op` on the engine's runtime and waits for it.
template <class T> T on_runtime(asio::awaitable<T> op) {
    return asio::co_spawn(host::task_executor(), std::move(op), asio::use_future).get();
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

// Runs SQL written by the test itself.
inline void exec(host::Core& core, const std::string& sql) {
    auto done = core.storage.transaction([&](storage::Connection& db) { return db.exec(sql.c_str()); });
    if (!done)
        throw std::runtime_error(done.error().message());
}

} // namespace corvella::ai::testing
