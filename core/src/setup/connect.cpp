/*
 * Checks what a sign-in job was given and turns a finished sign-in into a stored, synchronised and
 * watched account. check_label and expect_identity only test and report a short error code, while
 * finish_connect does the writing: it stores the record, selects the account, synchronises over
 * Gmail's REST interface or IMAP, and only then marks it "connected" and restarts its watcher. A
 * record from oauth_record starts in "reconnect", so a run that stops midway leaves that state
 * behind.
 */
#include "setup/connect.h"

#include "accounts/flow.h"
#include "base/text/unicode.h"
#include "gmail/client.h"
#include "gmail/sync.h"
#include "host/core.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "setup/job_limits.h"
#include "sync/pass.h"
#include "sync/watchers.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace corvella::accounts {
namespace {

constexpr std::array colors{"mata", "anil", "mare", "jambo", "ambar", "oliva"};
constexpr std::size_t label_limit = 80;

std::unexpected<std::string> fail(std::string_view code) {
    return std::unexpected(std::string(code));
}

} // namespace

bool valid_color(std::string_view color) {
    // Compares text, not pointers, because `color` is a string_view. The match is exact: "Mata"
    // fails.
    return std::ranges::find(colors, color) != colors.end();
}

bool label_fits(std::string_view label) {
    // Most labels are short: fewer bytes than the limit cannot hold more characters.
    if (label.size() <= label_limit)
        return true;
    // ICU calls do nothing once `status` holds a failure, so one check after both opens covers
    // them.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> text(
        utext_openUTF8(nullptr, label.data(), static_cast<int64_t>(label.size()), &status), &utext_close);
    // Declared after `text` so that it is destroyed first: the iterator reads from that text.
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> graphemes(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
    if (U_FAILURE(status))
        return false;
    ubrk_setUText(graphemes.get(), text.get(), &status);
    if (U_FAILURE(status))
        return false;
    std::size_t count = 0;
    ubrk_first(graphemes.get());
    // Each boundary after the first closes one character, so the count stops at the 81st. Fifty
    // "ç" of two bytes each are 100 bytes, miss the shortcut above, and pass with a count of 50.
    while (ubrk_next(graphemes.get()) != UBRK_DONE)
        if (++count > label_limit)
            return false;
    return true;
}

Outcome<void> check_label(std::string_view label, std::string_view color) {
    // The length is measured on the label as typed, so surrounding spaces count towards the 80
    // even though oauth_record trims them.
    if (!label_fits(label) || text::trim(label).empty() || !valid_color(color))
        return fail("invalid_label");
    return {};
}

Outcome<void> open_browser(host::Core& core, std::string_view address) {
    if (!core.host || !core.host->open_url(address))
        return fail("browser_failed");
    return {};
}

Outcome<void> expect_identity(storage::Storage& storage, std::string_view provider, std::string_view identity,
                              std::string_view account_id, const std::optional<std::string>& expected) {
    // Two layers: the outer result tells whether the lookup worked, the inner one whether an
    // account was found. A storage failure must not pass for "no such account".
    auto found = storage.mail_account_by_identity(provider, identity);
    if (!found)
        return fail("storage_failed");
    if (expected) {
        // Signing in with a different mailbox during a reconnect ends here: its identity finds no
        // account, or one with another id.
        if (!*found || (*found)->id != *expected || account_id != *expected)
            return fail("wrong_account");
        return {};
    }
    if (*found)
        return fail("already_connected");
    return {};
}

domain::AccountRecord oauth_record(std::string account_id, std::string provider,
                                   const SignedIdentity& identity, std::string_view label,
                                   std::string color) {
    // The values are positional and must follow the field order of AccountRecord. The address is
    // what the provider reported, while the label is the user's own.
    return domain::AccountRecord{
        std::move(account_id),          "email",          std::move(provider), identity.external,
        std::string(text::trim(label)), identity.address, std::move(color),    "reconnect"};
}

void restart_watcher(const std::shared_ptr<host::Core>& core, std::string_view account_id) {
    auto& table = sync::watchers(*core);
    table.stop(account_id);
    table.ensure(core, account_id);
}

asio::awaitable<Outcome<void>> finish_connect(std::shared_ptr<host::Core> core, domain::AccountRecord record,
                                              domain::server::Login login) {
    // Comes first, so that the account exists in storage before it is selected, synchronised and
    // marked.
    if (!core->storage.upsert_account(record))
        co_return fail("storage_failed");
    core->account_flow.activate(record.id);
    const auto network = job_network(*core);
    // The token test guards the std::get below, which throws when `secret` holds another
    // alternative. A token login without `gmail_api` takes the IMAP branch.
    if (login.has_access_token() && login.gmail_api) {
        auto client = gmail::Client::for_identity(std::get<domain::server::AccessToken>(login.secret).token,
                                                  login.address, rest_options(*core));
        if (!client)
            co_return std::unexpected(std::move(client.error()));
        // The full pass of a new account, but under the account's sync lock like every other pass,
        // so a watcher still running for a reconnected account never writes beside it.
        auto lock = sync::account_lock(record.id);
        // `held` lives to the end of this branch, so it is gone before the account is marked and
        // its watcher restarted.
        auto held = co_await lock->lock();
        auto synced = co_await gmail::sync::sync_account(std::move(*client), core, record);
        if (!synced)
            co_return std::unexpected(std::move(synced.error()));
    } else {
        auto session = co_await imap::connect(login, network);
        if (!session)
            co_return std::unexpected(std::move(session.error()));
        auto pass = co_await sync::mailbox::sync(*session, core->storage, record);
        if (!pass)
            co_return std::unexpected(std::move(pass.error()));
        // The mail is read and stored: a fumbled LOGOUT must not leave the account unconnected.
        co_await imap::logout("logout_failed", *session);
    }
    // Reached only after a successful synchronisation. If the mark cannot be stored, the watcher
    // is not restarted and the job reports the error.
    if (auto marked = mark(core->storage, record.id, "connected"); !marked)
        co_return std::unexpected(std::move(marked.error()));
    restart_watcher(core, record.id);
    // The host is optional: without one the connect still succeeds and no window is brought
    // forward.
    if (core->host)
        core->host->focus();
    co_return Outcome<void>{};
}

} // namespace corvella::accounts
