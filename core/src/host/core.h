#pragma once
// `Core`: the engine's shared state, built once by the engine's start and handed by shared
// reference to every command and background task. Nothing in it is replaced after start;
// each mutable table in it carries its own lock.

#include "base/clock.h"
#include "host/account_flow.h"
#include "host/credentials.h"
#include "host/host.h"
#include "storage/lock.h"
#include "storage/storage.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

namespace corvella::host {

struct Core {
    Core(storage::LockFile lock, storage::Storage opened, std::filesystem::path data,
         std::filesystem::path cache, std::filesystem::path downloads, std::unique_ptr<Host> application)
        : instance_lock(std::move(lock)), storage(std::move(opened)), data_dir(std::move(data)),
          cache_dir(std::move(cache)), downloads_dir(std::move(downloads)), host(std::move(application)) {}

    // Declared first so that it is released last: the data folder stays locked until the
    // database connection above it has closed. It lives in `Core`, not in the application's
    // engine object, because background work keeps `Core` (and may send mail) after the
    // engine object is gone: a second engine on the folder must not start meanwhile.
    storage::LockFile instance_lock;

    storage::Storage storage;
    std::filesystem::path data_dir;
    std::filesystem::path cache_dir;
    std::filesystem::path downloads_dir;
    std::unique_ptr<Host> host;
    // Account secrets. The system keychain unless a test puts the in-memory store here before
    // sharing `Core`; its calls block, so they run on the runtime's blocking pool.
    std::shared_ptr<credentials::CredentialStore> credentials =
        std::make_shared<credentials::NativeCredentialStore>();
    // The account lifecycle: selection, the running job's phase, the one-job gate.
    AccountFlow account_flow;

    // Where the task commands and the reminder thread read the time. Tests pin it right after
    // building `Core`, before anything runs; it is never replaced afterwards.
    clock::Clock clock = clock::system_now;

    // Emits "gmail:sync" {"accountId": account_id, "changed": changed}.
    void emit_sync(std::string_view account_id, bool changed) const;
    // The locale the application set ("locale" setting), or empty text.
    std::string locale();
    // Posts a notification through the host; answers the host's result unchanged.
    bool notify(std::string_view title, std::string_view body) const;

    // A service of a floor above that lives as long as the engine (the account watchers): made
    // on first use, one per type, destroyed with the core before everything above.
    template <class T> T& service() const {
        std::lock_guard held(services_lock_);
        auto& slot = services_[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    mutable std::mutex services_lock_;
    mutable std::map<std::type_index, std::shared_ptr<void>> services_;
};

} // namespace corvella::host
