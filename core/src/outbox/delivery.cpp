#include "outbox/delivery.h"

#include "accounts/login.h"
#include "base/clock.h"
#include "content/compose/message.h"
#include "content/compose/outgoing.h"
#include "domain/recurrence.h"
#include "gmail/client.h"
#include "gmail/send.h"
#include "host/core.h"
#include "host/runtime.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "imap/folders.h"
#include "smtp/client.h"
#include "sync/mailbox.h"
#include "sync/watchers.h"

#include <algorithm>
#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <mutex>

namespace corvella::outbox {

namespace {

using domain::SendState;
namespace outgoing = content::compose::outgoing;

struct DeliverySettings {
    mutable std::mutex lock;
    DeliveryLimits limits;
};

std::string now_text(const host::Core& core) {
    return clock::iso_now(0, core.clock);
}

// Whole seconds from now to `hold` (the fraction dropped), 0 once it has passed; none when `hold`
// is no timestamp.
std::optional<std::uint64_t> seconds_until(const host::Core& core, std::string_view hold) {
    auto instant = domain::recurrence::parse_instant(hold);
    if (!instant)
        return std::nullopt;
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(core.clock());
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*instant - now).count();
    return left > 0 ? static_cast<std::uint64_t>(left) : 0;
}

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration delay) {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
}

// The copy in Sent for providers that file none themselves. It runs after the send was recorded,
// so a copy that fails, hangs or is cut short by the process ending leaves a sent operation sent.
// Every failure is ignored: the message has left already.
asio::awaitable<void> copy_to_sent(domain::server::Login login, std::string raw, DeliveryLimits limits) {
    auto session = co_await imap::connect(login, limits.network);
    if (!session)
        co_return;
    auto folders = co_await imap::folders::Folders::load(*session);
    if (folders && folders->sent) {
        const std::string& folder = *folders->sent;
        const std::array<std::string, 1> seen{"\\Seen"};
        imap::Command append("APPEND");
        append.mailbox(folder).flags(seen).literal(raw);
        (void)co_await imap::network_within<void>(limits.append, "APPEND falhou",
                                                  session->run_ok(std::move(append)));
    }
    (void)co_await imap::logout("LOGOUT falhou", *session);
}

// Whether a Message-ID can go into a search unchanged.
bool searchable_id(std::string_view id) {
    if (id.empty())
        return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.' || c == '_' || c == '@';
        if (!ok)
            return false;
    }
    return true;
}

// Found (true), not found (false), or a code that ends the lookup. Where the client files the copy
// in Sent itself, an empty search proves nothing (the send may have been cut off between the
// server's acceptance and the copy), so it ends with "verify_unavailable" like an id that cannot
// be searched for or a server without a folder for sent mail: the send then waits for the user
// and is never sent again on the strength of a lookup that cannot tell.
asio::awaitable<Outcome<bool>> look_on_imap(domain::server::Login login, std::string message_id,
                                            DeliveryLimits limits) {
    if (!searchable_id(message_id))
        co_return std::unexpected(std::string("verify_unavailable"));
    auto session = co_await imap::connect(login, limits.network);
    if (!session)
        co_return std::unexpected(session.error());
    auto folders = co_await imap::folders::Folders::load(*session);
    if (!folders)
        co_return std::unexpected(folders.error());
    // A provider that files sent mail itself may keep it only under \All.
    const std::optional<std::string> folder =
        login.server_keeps_sent && folders->all ? folders->all : folders->sent;
    if (!folder) {
        (void)co_await imap::logout("LOGOUT falhou", *session);
        co_return std::unexpected(std::string("verify_unavailable"));
    }
    auto examined = co_await sync::mailbox::examine(*session, *folder);
    if (!examined)
        co_return std::unexpected(examined.error());
    imap::SearchKeys criteria;
    criteria.atom("HEADER").atom("Message-ID").string(content::compose::angle_id(message_id));
    auto found = co_await sync::mailbox::search(*session, std::move(criteria));
    if (!found)
        co_return std::unexpected(found.error());
    auto out = co_await imap::logout("LOGOUT falhou", *session);
    if (!out)
        co_return std::unexpected(out.error());
    if (found->empty() && !login.server_keeps_sent)
        co_return std::unexpected(std::string("verify_unavailable"));
    co_return !found->empty();
}

} // namespace

DeliveryLimits delivery_limits(const host::Core& core) {
    auto& settings = core.service<DeliverySettings>();
    std::lock_guard held(settings.lock);
    return settings.limits;
}

void set_delivery_limits(const host::Core& core, DeliveryLimits limits) {
    auto& settings = core.service<DeliverySettings>();
    std::lock_guard held(settings.lock);
    settings.limits = std::move(limits);
}

Outcome<domain::SendOperation> gmail_operation(host::Core& core, std::string_view operation_id) {
    auto operation = core.storage.send_operation(operation_id);
    if (!operation)
        return std::unexpected("storage_failed");
    if (!*operation)
        return std::unexpected("message_moved");
    auto account = core.storage.mail_account_by_id((*operation)->account_id);
    if (!account)
        return std::unexpected("storage_failed");
    if (!*account)
        return std::unexpected("not_connected");
    return std::move(**operation);
}

void arm_hold(const std::shared_ptr<host::Core>& core, std::string operation_id,
              std::optional<std::string> hold_until) {
    std::optional<std::uint64_t> seconds;
    if (hold_until)
        seconds = seconds_until(*core, *hold_until);
    asio::co_spawn(host::task_executor(), deliver_later(core, std::move(operation_id), seconds),
                   asio::detached);
}

asio::awaitable<void> deliver_later(std::shared_ptr<host::Core> core, std::string operation_id,
                                    std::optional<std::uint64_t> seconds) {
    if (seconds) {
        const auto limits = delivery_limits(*core);
        // Saturated: a hold up to a year away times a stretched second (tests make it an hour) must
        // not overflow into a negative, immediate wake-up.
        using Duration = std::chrono::steady_clock::duration;
        const auto longest = (Duration::max() - limits.after_hold) / 2;
        const auto unit = std::max(limits.second, Duration(1));
        const Duration delay = *seconds > static_cast<std::uint64_t>(longest / unit)
                                   ? longest
                                   : unit * static_cast<std::int64_t>(*seconds);
        co_await sleep_for(delay + limits.after_hold);
    }
    co_await deliver_one(std::move(core), std::move(operation_id));
}

void resume_held(const std::shared_ptr<host::Core>& core) {
    auto held = core->storage.held_send_times();
    if (!held)
        return;
    for (auto& [id, hold] : *held)
        arm_hold(core, id, hold);
}

asio::awaitable<void> deliver_due(std::shared_ptr<host::Core> core, std::string account_id) {
    auto due = core->storage.queued_sends(account_id, now_text(*core));
    if (!due)
        co_return;
    for (const auto& id : *due)
        co_await deliver_one(core, id);
}

void start_deliver_due(const std::shared_ptr<host::Core>& core, const std::string& account_id) {
    asio::co_spawn(host::task_executor(), deliver_due(core, account_id), asio::detached);
}

void start_deliver_one(const std::shared_ptr<host::Core>& core, std::string operation_id) {
    asio::co_spawn(host::task_executor(), deliver_one(core, std::move(operation_id)), asio::detached);
}

asio::awaitable<void> deliver_one(std::shared_ptr<host::Core> core, std::string operation_id) {
    auto operation = gmail_operation(*core, operation_id);
    if (!operation)
        co_return;
    auto claimed = core->storage.claim_send(operation_id, now_text(*core));
    if (!claimed || !*claimed)
        co_return;
    const std::string account_id = (*claimed)->account_id;
    core->emit_sync(account_id, true);
    AttemptOutcome outcome = co_await deliver(core, std::move(**claimed));
    // The outcome is recorded as soon as the transport answered: the copy in Sent comes after it,
    // so no stop of the process between the server's acceptance and a slow copy can leave a
    // delivered message pending (and later uncertain, open to a second send).
    auto recorded = core->storage.finish_send(operation_id, outcome.state, outcome.remote_reference,
                                              outcome.error, now_text(*core));
    if (!recorded)
        (void)core->storage.finish_send(operation_id, outcome.state, outcome.remote_reference, outcome.error,
                                        now_text(*core));
    if (outcome.state == SendState::sent) {
        outgoing::release(core->data_dir, operation_id);
        if (outcome.sent_copy) {
            core->emit_sync(account_id, true);
            co_await copy_to_sent(std::move(outcome.sent_copy->login), std::move(outcome.sent_copy->raw),
                                  delivery_limits(*core));
        }
        sync::watchers(*core).nudge(account_id);
    }
    core->emit_sync(account_id, true);
}

asio::awaitable<AttemptOutcome> deliver(std::shared_ptr<host::Core> core, domain::SendOperation operation) {
    auto failed = [](std::string code) {
        return AttemptOutcome{SendState::failed, std::nullopt, std::move(code), std::nullopt};
    };
    auto account = core->storage.mail_account_by_id(operation.account_id);
    if (!account)
        co_return failed("storage_failed");
    if (!*account)
        co_return failed("not_connected");
    const auto limits = delivery_limits(*core);
    auto login = co_await accounts::login::load(core, **account, limits.network);
    if (!login) {
        if (retries_alone(login.error()))
            co_return AttemptOutcome{};
        co_return failed(login.error());
    }
    std::optional<std::string> display_name;
    if (auto own = core->storage.own_display_name(operation.account_id); own)
        display_name = *own;
    auto parts = outgoing::load(core->storage, operation.id);
    if (!parts)
        co_return failed(parts.error());
    std::optional<domain::SenderIdentity> identity;
    if (auto stored = core->storage.send_identity(operation.id); stored)
        identity = *stored;
    auto built = content::compose::build_as(operation, (*account)->address, display_name, *parts, identity);
    if (!built)
        co_return failed(built.error());

    smtp::OutgoingMessage message;
    message.envelope.sender = built->envelope.reverse_path;
    message.envelope.recipients = built->envelope.forward_paths;
    message.bytes = built->raw;
    message.thread_id = built->thread_id;
    gmail::ClientOptions rest;
    rest.network = limits.network;
    auto sent =
        co_await smtp::send_message(*login, std::move(message), limits.network, gmail::send::rest_send(rest));
    if (!sent) {
        switch (sent.error().kind) {
        case smtp::SendFailure::Kind::failed:
            co_return failed(sent.error().code);
        case smtp::SendFailure::Kind::retry:
            co_return AttemptOutcome{};
        case smtp::SendFailure::Kind::uncertain:
            co_return AttemptOutcome{SendState::uncertain, std::nullopt, sent.error().code, std::nullopt};
        }
    }
    AttemptOutcome outcome{SendState::sent, *sent, std::nullopt, std::nullopt};
    if (!login->server_keeps_sent && !login->gmail_api)
        outcome.sent_copy = SentCopy{std::move(*login), std::move(built->raw)};
    co_return outcome;
}

bool retries_alone(std::string_view code) {
    static constexpr std::array<std::string_view, 8> need_the_user = {
        "not_connected",   "storage_failed",        "invalid_server",         "session_expired",
        "refresh_missing", "google_not_configured", "credential_unavailable", "microsoft_not_configured"};
    for (auto one : need_the_user)
        if (one == code)
            return false;
    return true;
}

asio::awaitable<Outcome<LookupOutcome>> verify_sent(std::shared_ptr<host::Core> core,
                                                    domain::SendOperation operation,
                                                    domain::AccountRecord account) {
    const auto limits = delivery_limits(*core);
    auto login = co_await accounts::login::load(core, account, limits.network);
    if (!login)
        co_return std::unexpected(login.error());
    bool found = false;
    if (login->has_access_token() && login->gmail_api) {
        gmail::ClientOptions rest;
        rest.network = limits.network;
        auto client = gmail::Client::for_identity(std::get<domain::server::AccessToken>(login->secret).token,
                                                  login->address, rest);
        if (!client)
            co_return std::unexpected(client.error());
        // A Message-ID the interface cannot search for ends with "verify_unavailable": the server
        // cannot tell, and an answer of not found would let the send go out a second time.
        auto answer = co_await client->find_sent(operation.message_id, "SENT");
        if (!answer)
            co_return std::unexpected(answer.error());
        found = answer->has_value();
    } else {
        auto answer = co_await look_on_imap(*login, operation.message_id, limits);
        if (!answer)
            co_return std::unexpected(answer.error());
        found = *answer;
    }
    auto checked = core->storage.check_send(operation.id, found, now_text(*core),
                                            clock::iso_ago(limits.verify_cutoff_seconds, core->clock));
    if (!checked)
        co_return std::unexpected("storage_failed");
    co_return *checked;
}

} // namespace corvella::outbox
