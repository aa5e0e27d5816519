#pragma once
// The state of the account lifecycle: which account the screens have selected, which step of an
// account job runs, and the cancel signal of a browser sign-in that waits for its callback.
//
// One account job (connecting, refreshing, disconnecting, the connection proof) runs at a time.
// The gate is tried, never awaited: a second job asked for while one runs is refused at once with
// "busy". The `Running` guard a job holds owns the gate's permit; dropping it clears the phase,
// drops the cancel signal and frees the gate, on every way out of the job (success, failure, or
// the command's task being dropped), so the gate can never stay taken.
//
// The lock guards three small fields and is held only while they are read or replaced, never
// across a wait. A thread that fails while holding it releases it on unwinding and leaves each
// field whole (each write is one assignment), so no poisoning is needed.

#include "base/outcome.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::host {

// The steps of an account job, as the snapshot reports them under "phase".
enum class Phase {
    authorizing,
    checking_imap,
    checking_smtp,
    reading,
    refreshing,
    sending,
    waiting,
    disconnecting
};

std::string_view phase_word(Phase phase);

struct CancelCell;

// The receiving side of a sign-in's cancel signal: a single-value broadcast cell holding a flag.
class CancelReceiver {
public:
    explicit CancelReceiver(std::shared_ptr<CancelCell> cell);
    CancelReceiver(CancelReceiver&&) noexcept;
    CancelReceiver& operator=(CancelReceiver&&) = delete;
    CancelReceiver(const CancelReceiver&) = delete;
    ~CancelReceiver();

    // Waits for the next change of the cell: true once "gmail_cancel" stored its flag, false when
    // the last sender was dropped (the job ended or the sign-in took the signal back). A change
    // that came before the wait began is answered at once.
    asio::awaitable<bool> changed();

private:
    std::shared_ptr<CancelCell> cell_;
    std::uint64_t seen_ = 0;
};

class AccountFlow {
public:
    // Held by a job from `begin` to its end; see the top of this file.
    class Running {
    public:
        Running(Running&& other) noexcept : flow_(std::exchange(other.flow_, nullptr)) {}
        Running& operator=(Running&&) = delete;
        Running(const Running&) = delete;
        ~Running() { end(); }
        // Ends the job now (its answer is built after this, so it shows no phase).
        void end();

    private:
        friend class AccountFlow;
        explicit Running(AccountFlow* flow) : flow_(flow) {}
        AccountFlow* flow_;
    };

    // What a snapshot is built from, copied under the lock.
    struct View {
        std::optional<Phase> phase;
        std::optional<std::string> selected;
    };

    AccountFlow() = default;
    AccountFlow(const AccountFlow&) = delete;
    AccountFlow& operator=(const AccountFlow&) = delete;

    // Takes the gate without waiting and sets `phase`; "busy" and nothing changed when a job runs.
    Outcome<Running> begin(Phase phase);
    // Moves the running job to its next step.
    void phase(Phase phase);
    // Selects the account the screens show.
    void activate(std::string account_id);
    // Replaces the selection, also with none (after a disconnect).
    void set_selected(std::optional<std::string> account_id);
    View view() const;

    // A browser sign-in installs a fresh signal before it waits for the browser; the previous
    // sender is dropped first (closing its cell). The receiver is the sign-in's.
    CancelReceiver install_cancel();
    // The sign-in's authorization has ended: "gmail_cancel" no longer reaches it.
    void take_cancel();
    // "gmail_cancel": stores true in the installed cell and wakes its receiver, when a sender is
    // installed and its receiver still exists; otherwise nothing.
    void cancel();

private:
    void finish();

    mutable std::mutex lock_;
    std::optional<std::string> selected_;
    std::optional<Phase> phase_;
    std::shared_ptr<CancelCell> cancel_; // the sender side: present only while a sign-in waits
    std::atomic<bool> gate_taken_{false};
};

} // namespace corvella::host
