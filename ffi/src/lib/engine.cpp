#include "engine.h"

#include "ai/signin_notices.h"
#include "base/clock.h"
#include "base/json/reader.h"
#include "base/private_files.h"
#include "base/text/unicode.h"
#include "call_path.h"
#include "code_notice.h"
#include "content/compose/outgoing.h"
#include "host/runtime.h"
#include "host/text_model.h"
#include "host_bridge.h"
#include "storage/lock.h"
#include "storage/storage.h"
#include "sync/watchers.h"
#include "tasks/routines.h"

#include <asio/co_spawn.hpp>
#include <atomic>
#include <chrono>
#include <fmt/core.h>

namespace corvella::engine {

namespace {

// The operating system's description of an error, then "(os error N)".
std::string os_error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", error.message(), error.value());
}

std::atomic<std::uint64_t> next_task_id{1};

// One call's task: runs the command to its end; the task's value is its answer.
asio::awaitable<Answer> dispatch_task(std::shared_ptr<host::Core> core, std::string name,
                                      nlohmann::json args) {
    co_return co_await run_command(std::move(core), std::move(name), std::move(args));
}

// How a task that ended without an answer is described to the caller.
std::string task_failure_text(std::uint64_t task_id, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return fmt::format("task {} panicked with message {}", task_id,
                           nlohmann::json(std::string(e.what()))
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (...) {
        return fmt::format("task {} panicked", task_id);
    }
}

} // namespace

std::expected<nlohmann::json, EngineError> read_arguments(std::string_view args) {
    if (text::trim(args).empty())
        return nlohmann::json::object();
    auto value = json::read_value(args);
    if (!value)
        return std::unexpected(EngineError::invalid_arguments(std::move(value.error().message)));
    return std::move(*value);
}

std::expected<std::shared_ptr<Engine>, EngineError> Engine::start(std::filesystem::path data_dir,
                                                                  std::filesystem::path cache_dir,
                                                                  std::filesystem::path downloads_dir,
                                                                  std::shared_ptr<AppHost> host) {
    // 1. The data folder, with missing parents, and the cache folder: private to the user, and so is
    // everything a previous version left in them with the umask's modes. Nothing the engine keeps
    // there may be planted (a link, a FIFO, a second name of a file, another user's file); that is
    // looked at before any mode is changed, so that another user's file keeps its own.
    std::error_code error = private_files::make_folder(data_dir);
    if (error)
        return std::unexpected(EngineError::data_unavailable(os_error_text(error)));
    if (auto refused = storage::refuse_planted_links(data_dir); !refused)
        return std::unexpected(EngineError::data_unavailable(refused.error().message()));
    private_files::restrict_tree(data_dir);
    if (!private_files::make_folder(cache_dir))
        private_files::restrict_tree(cache_dir);

    // 2. The instance lock.
    auto lock = storage::lock_data_dir(data_dir);
    if (!lock)
        return std::unexpected(EngineError::data_unavailable(os_error_text(lock.error())));
    if (!*lock)
        return std::unexpected(EngineError::busy());

    // 3. The database: checked, repaired, migrated.
    auto opened = storage::Storage::open_safely(data_dir);
    if (!opened) {
        if (opened.error().is_schema_too_new())
            return std::unexpected(EngineError::future_data());
        return std::unexpected(EngineError::data_unavailable(opened.error().message()));
    }

    // 4. Sends a previous run left pending may have left already: they become uncertain, to
    // be checked against the server instead of being sent twice.
    auto interrupted = opened->storage.interrupt_pending_sends(clock::iso_now(0));
    if (!interrupted)
        return std::unexpected(EngineError::data_unavailable(interrupted.error().message()));

    // 5. The application's on-device model (the first one installed in the process stays).
    host::set_text_model(std::make_shared<HostTextModel>(host));

    // 6. The shared state; from here it holds the lock, for as long as any work holds it.
    auto core = std::make_shared<host::Core>(
        std::move(**lock), std::move(opened->storage), std::move(data_dir), std::move(cache_dir),
        std::move(downloads_dir), std::make_unique<AppHostBridge>(std::move(host)));
    prepare_core(*core);

    // 7. Files staged for messages that never left.
    content::compose::outgoing::clear_staging(core->data_dir);

    // 8. Task reminders, on a thread of their own. A system that refuses the thread leaves the
    // engine without reminders, not without mail.
    auto notifier = tasks::start_notifier(core);

    // 9. The task routines, a task on the runtime (built here on first use); it lets go of the
    // shared state between its cycles, so it ends once the engine is gone.
    tasks::routines::start(core);

    // 10. Other background work runs on the same runtime.
    host::runtime();

    return std::make_shared<Engine>(std::move(core), std::move(opened->notice), std::move(notifier));
}

Engine::~Engine() {
    if (core_)
        sync::watchers(*core_).stop_all();
}

void Engine::call(std::string command, std::string args, std::move_only_function<void(Answer)> done) const {
    auto parsed = read_arguments(args);
    if (!parsed) {
        done(std::unexpected(std::move(parsed.error())));
        return;
    }
    std::uint64_t task_id = next_task_id++;
    // The task owns its state; nobody has to wait for it for the command to finish.
    asio::co_spawn(host::task_executor(), dispatch_task(core_, std::move(command), std::move(*parsed)),
                   [task_id, done = std::move(done)](std::exception_ptr failure, Answer answer) mutable {
                       if (failure)
                           done(std::unexpected(EngineError::command(task_failure_text(task_id, failure))));
                       else
                           done(std::move(answer));
                   });
}

bool Engine::copy_code_from_notice(std::string_view notice) const {
    auto read = read_code_notice(notice);
    if (!read)
        return false;
    return ai::signin::copy_from_notice(*core_, *read);
}

std::optional<std::string> Engine::startup_notice() const {
    if (!startup_)
        return std::nullopt;
    return startup_->kind == storage::StartupNotice::Kind::fresh ? "fresh" : "restored";
}

} // namespace corvella::engine
