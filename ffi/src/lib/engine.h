#pragma once
// `Engine`: the object the application creates on its folders and calls. `start` brings the
// engine up; `call` runs one named command as its own task on the runtime.

#include "app_host.h"
#include "call_path.h"
#include "engine_error.h"
#include "host/core.h"
#include "storage/storage.h"
#include "tasks/reminders.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvella::engine {

class Engine {
public:
    // Starts the engine on the caller's thread. Errors: Busy, FutureData, DataUnavailable.
    // Throws std::runtime_error when threads cannot be started. On failure nothing stays
    // held: lock released, database closed.
    static std::expected<std::shared_ptr<Engine>, EngineError> start(std::filesystem::path data_dir,
                                                                     std::filesystem::path cache_dir,
                                                                     std::filesystem::path downloads_dir,
                                                                     std::shared_ptr<AppHost> host);

    // Runs `command` with `args` (JSON text; empty or blank is {}) and hands the answer to
    // `done`, on a runtime thread, or at once on this thread when `args` does not read.
    // The command runs to its end even when nobody waits for the answer any longer; one
    // that throws fails alone, answered as Command with the failure's description.
    void call(std::string command, std::string args, std::move_only_function<void(Answer)> done) const;

    // True when the notice's code was copied (ai/signin_notices.h); false for a notice that does
    // not read.
    bool copy_code_from_notice(std::string_view notice) const;

    // "fresh" or "restored" when the opening had to repair the database; the same on every call.
    std::optional<std::string> startup_notice() const;

    const std::shared_ptr<host::Core>& core() const { return core_; }

    Engine(std::shared_ptr<host::Core> core, std::optional<storage::StartupNotice> startup,
           std::unique_ptr<tasks::Notifier> notifier = nullptr)
        : core_(std::move(core)), startup_(std::move(startup)), notifier_(std::move(notifier)) {}
    // Stops the account watchers, which hold the shared state for as long as they run.
    ~Engine();

private:
    std::shared_ptr<host::Core> core_;
    std::optional<storage::StartupNotice> startup_;
    // Stopped first, so no reminder pass holds the shared state once the engine object is gone.
    std::unique_ptr<tasks::Notifier> notifier_;
};

// Reads a call's argument text: empty or blank (Unicode white space) is {}; otherwise one
// JSON value nested at most 127 levels. The fault's text names what and where.
std::expected<nlohmann::json, EngineError> read_arguments(std::string_view args);

} // namespace corvella::engine
