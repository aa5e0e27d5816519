/*
 * Keeps one background task per account that runs mail sessions until the account is stopped or
 * needs its user. `ensure` starts the task on a strand, `run` loops over `session` and picks
 * between restart, back-off and giving up, and `report` records each state before emitting it. The
 * handle is shared by table and task: its `stopped` flag and cancellation signal carry an abort
 * in, and `finished` carries the task's own end out. Tasks, statuses and limits each have their
 * own lock, and `stop` and `stop_all` release the first before taking the second.
 */
#include "sync/watchers.h"

#include "base/clock.h"
#include "host/core.h"
#include "host/runtime.h"
#include "sync/watcher_session.h"

#include <algorithm>
#include <array>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace corvella::sync {

// The completion of a suspended `wait`, held by a shared pointer so that the cancellation hook can
// watch it without keeping it alive.
struct Nudge::Waiter {
    std::move_only_function<void()> resume;
};

void Nudge::notify() {
    std::unique_lock lock(mutex_);
    if (!waiter_) {
        permit_ = true;
        return;
    }
    // Taking the waiter under the lock makes this call its only owner. No permit is stored, since
    // the wake-up itself uses up the notify.
    auto waiter = std::exchange(waiter_, nullptr);
    lock.unlock();
    waiter->resume();
}

// There is room for one waiter: a second wait begun while one is pending would replace it, so a
// nudge serves one waiting coroutine at a time.
asio::awaitable<void> Nudge::wait() {
    auto executor = co_await asio::this_coro::executor;
    auto token = asio::experimental::as_tuple(asio::use_awaitable);
    co_await asio::async_initiate<decltype(token), void(std::error_code)>(
        [](auto handler, Nudge* self, asio::any_io_executor executor) {
            // Slot and executor must be read before the handler is moved into `resume` below.
            auto slot = asio::get_associated_cancellation_slot(handler);
            auto handler_executor = asio::get_associated_executor(handler, executor);
            auto waiter = std::make_shared<Waiter>();
            // Called once: by a notify, or by the cancellation, whichever takes the waiter first.
            waiter->resume = [handler = std::move(handler), handler_executor]() mutable {
                // Posted, so the coroutine does not continue inside the caller of `notify` or
                // under its locks, such as `tasks_lock_` in `nudge`.
                asio::post(handler_executor,
                           [handler = std::move(handler)]() mutable { handler(std::error_code{}); });
            };
            std::unique_lock lock(self->mutex_);
            if (self->permit_) {
                self->permit_ = false;
                lock.unlock();
                waiter->resume();
                return;
            }
            self->waiter_ = waiter;
            if (slot.is_connected()) {
                slot.assign([self, weak = std::weak_ptr<Waiter>(waiter)](asio::cancellation_type) {
                    std::unique_lock lock(self->mutex_);
                    auto waiting = weak.lock();
                    // A notify may have taken this waiter by now, or a later wait may have put in
                    // its own; then there is nothing to cancel.
                    if (!waiting || self->waiter_ != waiting)
                        return;
                    self->waiter_ = nullptr;
                    lock.unlock();
                    waiting->resume();
                });
            }
        },
        token, this, executor);
}

namespace watcher {

// Matches whole codes only; a text not listed, such as "idle_failed", is retried with back-off.
bool needs_person(std::string_view failure) {
    static constexpr std::array<std::string_view, 11> codes = {
        "scope_denied",          "imap_disabled",          "invalid_server",          "session_expired",
        "refresh_missing",       "gmail_forbidden",        "password_rejected",       "gmail_api_disabled",
        "google_not_configured", "credential_unavailable", "microsoft_not_configured"};
    return std::ranges::find(codes, failure) != codes.end();
}

// With the defaults, 0 failures give 5 s, 1 gives 15 s, and 4 or more stay at 120 s.
Seconds backoff(const WatchLimits& limits, std::uint64_t failures) {
    return limits.backoff[std::min<std::uint64_t>(failures, limits.backoff.size() - 1)];
}

void notify(const host::Core& core, std::string_view account_id) {
    core.emit_sync(account_id, true);
}

namespace {

// Asked only after `needs_person`, so a code must be in both lists to have an effect.
bool asks_reconnect(std::string_view code) {
    return code == "scope_denied" || code == "imap_disabled" || code == "session_expired" ||
           code == "password_rejected";
}

asio::awaitable<void> run(std::shared_ptr<host::Core> core, std::shared_ptr<Watchers::Handle> handle) {
    using namespace asio::experimental::awaitable_operators;
    auto& table = watchers(*core);
    std::uint64_t failures = 0;
    while (!handle->stopped) {
        auto end = co_await session(core, handle, &failures);
        if (std::holds_alternative<Restart>(end))
            continue;
        if (std::holds_alternative<Stop>(end))
            break;
        auto failure = std::get<std::string>(std::move(end));
        if (needs_person(failure)) {
            // The stored state outlives this task; `session` sets it back to "connected" after a
            // later IMAP login.
            if (asks_reconnect(failure)) {
                (void)core->storage.set_connection_state(handle->account_id, "reconnect");
                table.report(*core, *handle, "reconnect", failure, false);
            } else {
                table.report(*core, *handle, "failed", failure, false);
            }
            break;
        }
        table.report(*core, *handle, "retrying", failure, false);
        // Taken before the count goes up, so the first failure after a good sync waits for step 0.
        const auto delay = backoff(table.limits(), failures);
        ++failures;
        // A nudge tries again at once but leaves the count as it is, so another failure still
        // moves on to the next step.
        asio::steady_timer timer(co_await asio::this_coro::executor, delay);
        co_await (timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)) ||
                  handle->nudge.wait());
    }
    // Lets `ensure` start a new watcher; until then the ended handle stays in the table.
    handle->finished = true;
}

} // namespace
} // namespace watcher

Watchers::~Watchers() {
    stop_all();
}

void Watchers::ensure(std::shared_ptr<host::Core> core, std::string_view account_id) {
    // Held from look-up to insert, so two callers cannot both start a watcher for one account.
    std::lock_guard held(tasks_lock_);
    auto found = tasks_.find(account_id);
    if (found != tasks_.end() && !found->second->finished)
        return;
    auto handle = std::make_shared<Handle>(std::string(account_id), host::task_executor());
    // `run` holds the handle too, so the signal behind the slot lives as long as the task.
    asio::co_spawn(handle->executor, watcher::run(std::move(core), handle),
                   asio::bind_cancellation_slot(handle->cancel.slot(), asio::detached));
    tasks_.insert_or_assign(std::string(account_id), std::move(handle));
}

// A watcher that is busy keeps the nudge as a permit, and its next wait ends at once; an account
// with no watcher is ignored.
void Watchers::nudge(std::string_view account_id) {
    std::lock_guard held(tasks_lock_);
    if (auto found = tasks_.find(account_id); found != tasks_.end())
        found->second->nudge.notify();
}

void Watchers::nudge_all() {
    std::lock_guard held(tasks_lock_);
    for (auto& [id, handle] : tasks_)
        handle->nudge.notify();
}

namespace {

void abort(const std::shared_ptr<Watchers::Handle>& handle) {
    // The flag goes first, so reports are refused even before the cancellation reaches the task.
    handle->stopped = true;
    // The signal belongs to the task's strand: emit it there.
    asio::post(handle->executor, [handle] { handle->cancel.emit(asio::cancellation_type::terminal); });
}

} // namespace

void Watchers::stop(std::string_view account_id) {
    // Keeps the handle alive past its map entry, since the abort comes after the lock is let go.
    std::shared_ptr<Handle> handle;
    {
        std::lock_guard held(tasks_lock_);
        if (auto found = tasks_.find(account_id); found != tasks_.end()) {
            handle = std::move(found->second);
            tasks_.erase(found);
        }
    }
    if (handle)
        abort(handle);
    std::lock_guard held(status_lock_);
    if (auto found = statuses_.find(account_id); found != statuses_.end())
        statuses_.erase(found);
}

void Watchers::stop_all() {
    std::map<std::string, std::shared_ptr<Handle>, std::less<>> taken;
    {
        std::lock_guard held(tasks_lock_);
        taken.swap(tasks_);
    }
    for (auto& [id, handle] : taken)
        abort(handle);
    std::lock_guard held(status_lock_);
    statuses_.clear();
}

std::vector<WatchStatus> Watchers::statuses() const {
    std::lock_guard held(status_lock_);
    std::vector<WatchStatus> out;
    for (const auto& [id, status] : statuses_)
        out.push_back(status);
    return out;
}

bool Watchers::running(std::string_view account_id) const {
    std::lock_guard held(tasks_lock_);
    auto found = tasks_.find(account_id);
    // A watcher waiting in back-off still counts as running.
    return found != tasks_.end() && !found->second->finished;
}

WatchLimits Watchers::limits() const {
    std::lock_guard held(limits_lock_);
    return limits_;
}

void Watchers::set_limits(WatchLimits limits) {
    std::lock_guard held(limits_lock_);
    limits_ = std::move(limits);
}

void Watchers::report(const host::Core& core, const Handle& handle, std::string_view state,
                      std::optional<std::string> error, bool changed) {
    {
        std::lock_guard held(status_lock_);
        // Checked under the status lock, which `stop` takes after setting the flag: a report
        // either lands before the status is removed or is dropped.
        if (handle.stopped)
            return;
        auto& status = statuses_[handle.account_id];
        status.account_id = handle.account_id;
        status.state = std::string(state);
        // Replaced by each report, so a null clears an old error, while `last_synced_at` stays
        // until the next "live".
        status.error = std::move(error);
        if (state == "live")
            status.last_synced_at = clock::now(core.clock);
    }
    // Emitted after the lock is released, so a listener that asks for `statuses()` does not block
    // on it.
    core.emit_sync(handle.account_id, changed);
}

Watchers& watchers(const host::Core& core) {
    return core.service<Watchers>();
}

} // namespace corvella::sync
