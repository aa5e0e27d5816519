#pragma once
// Delivery: carries a queued send to the server and records what became of it. It owns the timers
// of held sends (in memory only: `resume_held` re-arms them at start), the pass that follows every
// synchronisation of an account, the claim of one operation for one attempt, the attempt (compose,
// then SMTP or the Gmail REST interface), the record of its outcome, then a copy in Sent where the
// provider files none, and the lookup on the server that settles an uncertain send.
//
// The race rule: every attempt is its own task and nothing cancels one; `Storage::claim_send` is one
// conditional update, so of two attempts on one operation exactly one gets it and the other stops
// without trace. Files of a send are released only once it was sent.

#include "base/outcome.h"
#include "domain/account.h"
#include "domain/send.h"
#include "domain/server.h"
#include "net/transport.h"
#include "storage/send.h"

#include <asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}

namespace corvella::outbox {

// Every limit of delivery and of the draft mirror in one place, so that tests can shrink them.
struct DeliveryLimits {
    // Added to a hold's whole seconds before the claim, so the wake-up always falls at or after the
    // hold time as its whole-second text shows it.
    std::chrono::steady_clock::duration after_hold = std::chrono::milliseconds(1200);
    // One second of a hold's delay (tests make it shorter to run held sends quickly).
    std::chrono::steady_clock::duration second = std::chrono::seconds(1);
    // An uncertain send younger than this is not yet given up on by a lookup that finds nothing.
    std::uint64_t verify_cutoff_seconds = 180;
    // The APPEND of the copy in Sent.
    net::Duration append = std::chrono::seconds(30);
    // How long a change to a draft waits before the mirror pass that carries it to the server.
    std::chrono::steady_clock::duration draft_debounce = std::chrono::seconds(6);
    // SMTP, IMAP and HTTPS limits and the trusted roots.
    net::Settings network;
};

DeliveryLimits delivery_limits(const host::Core& core);
void set_delivery_limits(const host::Core& core, DeliveryLimits limits);

// The outcome of a lookup for an uncertain send.
using LookupOutcome = storage::send::CheckOutcome;

// The operation (an unknown id is "message_moved", a storage failure "storage_failed") after
// checking that its account exists ("not_connected").
Outcome<domain::SendOperation> gmail_operation(host::Core& core, std::string_view operation_id);

// Starts the operation's timer task and returns at once: without a hold time (or with one that is
// not a timestamp) the attempt starts now; else after the whole seconds to the hold plus
// `after_hold`.
void arm_hold(const std::shared_ptr<host::Core>& core, std::string operation_id,
              std::optional<std::string> hold_until);
asio::awaitable<void> deliver_later(std::shared_ptr<host::Core> core, std::string operation_id,
                                    std::optional<std::uint64_t> seconds);
// Re-arms every held operation of every account (engine start). Storage failures arm nothing.
void resume_held(const std::shared_ptr<host::Core>& core);
// After a synchronisation of the account: every due queued operation, oldest first, one at a time.
asio::awaitable<void> deliver_due(std::shared_ptr<host::Core> core, std::string account_id);
// Starts `deliver_due` as a task of its own.
void start_deliver_due(const std::shared_ptr<host::Core>& core, const std::string& account_id);
// One attempt: claim, deliver, record, and on success release the files, make the copy in Sent
// where one is due and wake the watcher.
asio::awaitable<void> deliver_one(std::shared_ptr<host::Core> core, std::string operation_id);
void start_deliver_one(const std::shared_ptr<host::Core>& core, std::string operation_id);

// The copy in Sent that a sent message still needs: the same bytes that left, for a provider that
// files no copy of its own. `deliver_one` makes it after the outcome is recorded.
struct SentCopy {
    domain::server::Login login;
    std::string raw;
};

// What one attempt ended with.
struct AttemptOutcome {
    domain::SendState state = domain::SendState::queued;
    std::optional<std::string> remote_reference;
    std::optional<std::string> error;
    std::optional<SentCopy> sent_copy;
};
asio::awaitable<AttemptOutcome> deliver(std::shared_ptr<host::Core> core, domain::SendOperation operation);

// False for the sign-in codes that need the user; a sign-in failing with any other code is simply
// tried again by the next pass.
bool retries_alone(std::string_view code);

// Looks for the operation's copy on the server and records the finding. When the server cannot tell
// it ends with "verify_unavailable" and records nothing: a Message-ID that cannot be searched for,
// no folder for sent mail, or no hit where the client files the copy in Sent itself (the send may
// have left before a copy was made). Such a send stays uncertain, waiting for the user; nothing
// turns a lookup that cannot tell into permission to send again.
asio::awaitable<Outcome<LookupOutcome>>
verify_sent(std::shared_ptr<host::Core> core, domain::SendOperation operation, domain::AccountRecord account);

} // namespace corvella::outbox
