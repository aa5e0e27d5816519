/*
 * Runs the one-job gate of the account lifecycle and the cancel signal of a waiting sign-in. A job
 * enters through `begin`, may move its phase on, and leaves through `finish`, which its `Running`
 * guard calls. A sign-in takes a receiver from `install_cancel` and awaits `changed`, while
 * `cancel` raises the flag from elsewhere. Where both mutexes are needed, the flow's is taken
 * before the cell's.
 */
#include "host/account_flow.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <functional>
#include <vector>

namespace corvella::host {

std::string_view phase_word(Phase phase) {
    switch (phase) {
    case Phase::authorizing:
        return "authorizing";
    case Phase::checking_imap:
        return "checking_imap";
    case Phase::checking_smtp:
        return "checking_smtp";
    case Phase::reading:
        return "reading";
    case Phase::refreshing:
        return "refreshing";
    case Phase::sending:
        return "sending";
    case Phase::waiting:
        return "waiting";
    case Phase::disconnecting:
        return "disconnecting";
    }
    // Reached only by a value outside the enumerators, since the switch has no default label.
    return "reading";
}

// The cell behind one sign-in's cancel signal. The flow's shared reference is the one sender;
// dropping it (through `close`) closes the cell.
struct CancelCell {
    std::mutex lock;
    bool value = false;
    // Grows by one with each accepted cancel; closing leaves it alone, which is how a receiver
    // tells the two apart.
    std::uint64_t version = 0;
    bool closed = false;
    std::size_t receivers = 0;
    std::vector<std::move_only_function<void()>> waiters;

    // Takes over the caller's lock and releases it before resuming anyone. The list is moved out
    // first, so each waiter is resumed once.
    void wake(std::unique_lock<std::mutex>& held) {
        auto waiting = std::move(waiters);
        waiters.clear();
        held.unlock();
        for (auto& resume : waiting)
            resume();
    }

    void close() {
        std::unique_lock held(lock);
        closed = true;
        wake(held);
    }
};

CancelReceiver::CancelReceiver(std::shared_ptr<CancelCell> cell) : cell_(std::move(cell)) {
    std::lock_guard held(cell_->lock);
    ++cell_->receivers;
    seen_ = cell_->version;
}

// The receiver count stays as it is: the source is left with a null cell, so its destructor skips
// the decrement.
CancelReceiver::CancelReceiver(CancelReceiver&& other) noexcept
    : cell_(std::move(other.cell_)), seen_(other.seen_) {}

CancelReceiver::~CancelReceiver() {
    if (!cell_)
        return;
    std::lock_guard held(cell_->lock);
    --cell_->receivers;
}

// Example: with seen_ 0, a cancel makes the version 1, so the wait returns true and seen_ becomes
// 1. A close alone leaves both equal and gives false. A cancel followed by a close still gives
// true once.
asio::awaitable<bool> CancelReceiver::changed() {
    auto executor = co_await asio::this_coro::executor;
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [](auto handler, CancelCell* cell, std::uint64_t seen, asio::any_io_executor executor) {
            auto handler_executor = asio::get_associated_executor(handler, executor);
            std::move_only_function<void()> resume = [handler = std::move(handler),
                                                      handler_executor]() mutable {
                asio::post(handler_executor, std::move(handler));
            };
            std::unique_lock held(cell->lock);
            // Checked under the same mutex that guards the waiter list, so a change cannot slip in
            // between the test and the push.
            if (cell->version == seen && !cell->closed) {
                cell->waiters.push_back(std::move(resume));
                return;
            }
            held.unlock();
            resume();
        },
        asio::use_awaitable, cell_.get(), seen_, executor);
    std::lock_guard held(cell_->lock);
    if (cell_->version != seen_) {
        seen_ = cell_->version;
        co_return cell_->value;
    }
    co_return false;
}

// The pointer is cleared on the first call, so the destructor after an explicit end does not
// finish a later job.
void AccountFlow::Running::end() {
    if (auto* flow = std::exchange(flow_, nullptr))
        flow->finish();
}

Outcome<AccountFlow::Running> AccountFlow::begin(Phase phase) {
    bool expected = false;
    if (!gate_taken_.compare_exchange_strong(expected, true, std::memory_order_acquire))
        return std::unexpected(std::string("busy"));
    {
        std::lock_guard held(lock_);
        phase_ = phase;
    }
    return Running(this);
}

void AccountFlow::finish() {
    // Declared outside the block so that the cell's last reference goes after both mutexes are
    // unlocked.
    std::shared_ptr<CancelCell> dropped;
    {
        std::lock_guard held(lock_);
        phase_.reset();
        dropped = std::move(cancel_);
        cancel_.reset();
        // The sender is the flow's reference: dropping it closes the cell and wakes its receiver.
        if (dropped)
            dropped->close();
    }
    // Freed last: were it freed earlier, a new job could set its phase and have it wiped here.
    gate_taken_.store(false, std::memory_order_release);
}

void AccountFlow::phase(Phase phase) {
    std::lock_guard held(lock_);
    phase_ = phase;
}

void AccountFlow::activate(std::string account_id) {
    std::lock_guard held(lock_);
    selected_ = std::move(account_id);
}

void AccountFlow::set_selected(std::optional<std::string> account_id) {
    std::lock_guard held(lock_);
    selected_ = std::move(account_id);
}

AccountFlow::View AccountFlow::view() const {
    std::lock_guard held(lock_);
    return View{phase_, selected_};
}

CancelReceiver AccountFlow::install_cancel() {
    auto cell = std::make_shared<CancelCell>();
    // Counted as a receiver before the cell is published, so a cancel arriving right after finds
    // it.
    CancelReceiver receiver(cell);
    std::lock_guard held(lock_);
    if (cancel_)
        cancel_->close();
    cancel_ = std::move(cell);
    return receiver;
}

void AccountFlow::take_cancel() {
    std::lock_guard held(lock_);
    if (cancel_) {
        cancel_->close();
        cancel_.reset();
    }
}

void AccountFlow::cancel() {
    std::lock_guard held(lock_);
    if (!cancel_)
        return;
    std::unique_lock cell(cancel_->lock);
    if (cancel_->receivers == 0)
        return;
    cancel_->value = true;
    ++cancel_->version;
    // Waking under the flow's lock cannot re-enter the flow, because waiters are only posted to
    // their executors.
    cancel_->wake(cell);
}

} // namespace corvella::host
