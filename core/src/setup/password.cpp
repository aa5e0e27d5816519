/*
 * Checks a password sign-in request, derives the account identifier and connects the account. The
 * entry point takes the account-flow gate and runs the job, which passes the request through
 * `check` and `checked_account_id` before it opens a connection. The login then has to pass IMAP
 * and an SMTP probe; after that the secret is written, then the account row and its server, and
 * the first sync pass runs on the session already open. The account is marked connected after that
 * pass, and its watcher is restarted last.
 */
#include "setup/password.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "accounts/keychain.h"
#include "accounts/login.h"
#include "accounts/settings.h"
#include "base/text/unicode.h"
#include "host/core.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "setup/connect.h"
#include "setup/job_limits.h"
#include "smtp/client.h"
#include "sync/pass.h"

#include <algorithm>
#include <array>

namespace corvella::accounts::password {
namespace {

using domain::server::Login;
using domain::server::Server;

constexpr std::array providers{"gmail_password", "icloud", "yahoo", "fastmail", "zoho", "imap"};
// These limits are compared with `size()` and so count UTF-8 bytes, not characters: "é" takes two.
constexpr std::size_t password_limit = 256;
constexpr std::size_t username_limit = 254;
constexpr std::size_t app_password_length = 16;

std::unexpected<std::string> fail(std::string_view code) {
    return std::unexpected(std::string(code));
}

// C0 controls, DEL and the C1 controls.
bool control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool any_control(std::string_view text) {
    // Decoding comes first because UTF-8 continuation bytes overlap the C1 range: "À" is C3 80,
    // and its second byte alone would look like a control.
    return std::ranges::any_of(text::decode(text), control);
}

bool ascii_alphanumeric(char c) {
    // Written as plain ranges, the test doesn't depend on the locale, and bytes of non-ASCII
    // characters fall outside all three.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

Outcome<Server> chosen_server(const PasswordRequest& request) {
    std::optional<Server> server;
    if (request.provider == "imap") {
        // May be empty, as the request's server is optional; the test after the branches refuses
        // that.
        server = request.server;
    } else if (request.provider == "zoho" && request.server) {
        // Zoho is the one known provider whose request may name its own server, and that server
        // must pass as Zoho's. Without one, the preset applies.
        if (!Server::is_zoho(*request.server))
            return fail("invalid_server");
        server = request.server;
    } else {
        // The presets of the known providers win over whatever the request carries.
        server = settings::preset(request.provider);
    }
    if (!server)
        return fail("invalid_server");
    // Presets go through the same validation as typed servers.
    if (auto valid = Server::validate(*server); !valid)
        return fail(valid.error());
    return *server;
}

} // namespace

Outcome<std::string> normalized_password(std::string_view provider, std::string_view password) {
    std::string out;
    if (provider == "imap") {
        out = password;
    } else {
        // Removes the spaces that app passwords are often shown with: "abcd efgh ijkl mnop" has 19
        // bytes and comes out with 16.
        for (const char32_t c : text::decode(password))
            if (!text::is_white_space(c))
                text::append_utf8(out, c);
    }
    // Measured after the stripping: three spaces become empty and are refused for "icloud", but
    // pass for "imap", where they are kept.
    if (out.empty() || out.size() > password_limit || any_control(out))
        return fail("password_rejected");
    if (provider == "gmail_password" &&
        (out.size() != app_password_length || !std::ranges::all_of(out, ascii_alphanumeric)))
        return fail("gmail_app_password_invalid");
    return out;
}

Outcome<Checked> check(const PasswordRequest& request) {
    const std::string label(text::trim(request.label));
    if (label.empty() || !label_fits(label) || !valid_color(request.color))
        return fail("invalid_label");
    if (std::ranges::find(providers, request.provider) == providers.end())
        return fail("unsupported_provider");
    // The lower-case address goes into the account identifier, so spellings that differ in case
    // lead to the same account.
    const std::string address = text::lower(text::trim(request.address));
    if (!imap::validate_address(address))
        return fail("invalid_address");
    auto server = chosen_server(request);
    if (!server)
        return std::unexpected(std::move(server.error()));
    // A missing or blank user name falls back to the address. A typed one is trimmed but keeps its
    // case.
    std::string username = address;
    if (request.username) {
        if (auto typed = text::trim(*request.username); !typed.empty())
            username = typed;
    }
    if (username.size() > username_limit || any_control(username))
        return fail("invalid_address");
    // The address is already in lower case here, so a typed user name must equal that form
    // exactly.
    if (request.provider == "gmail_password" && username != address)
        return fail("invalid_address");
    auto secret = normalized_password(request.provider, request.password);
    if (!secret)
        return std::unexpected(std::move(secret.error()));
    Login login = request.provider == "gmail_password"
                      ? Login::gmail_password(address, std::move(*secret))
                      : Login::password(address, std::move(username), *server, std::move(*secret));
    // The Gmail preset of this build (its hosts are settings), like every other preset.
    login.server = std::move(*server);
    return Checked{std::move(login), request.provider, address, label, request.color};
}

Outcome<std::string> checked_account_id(storage::Storage& storage, const Checked& checked,
                                        const std::optional<std::string>& expected) {
    const std::string id = checked.provider + ":" + checked.address;
    auto found = storage.mail_account_by_identity(checked.provider, checked.address);
    if (!found)
        return fail("storage_failed");
    if (expected) {
        // On a reconnect, the account found by provider and address and the identifier built from
        // this request must both be the expected one. Changing the address or provider in the form
        // therefore can't redirect a reconnect to another account.
        if (!*found || (*found)->id != *expected || id != *expected)
            return fail("wrong_account");
    } else if (*found) {
        return fail("already_connected");
    }
    if (checked.provider == "gmail_password") {
        auto accounts = storage.mail_accounts();
        if (!accounts)
            return fail("storage_failed");
        // The same mailbox could already be stored under provider "gmail", whose identifier
        // differs from this one, so the look-up by identity would miss it. The account's own row
        // is skipped, which lets a reconnect through.
        for (const auto& account : *accounts)
            if ((account.provider == "gmail" || account.provider == "gmail_password") && account.id != id &&
                text::ascii_lower(account.address) == text::ascii_lower(checked.address))
                return fail("already_connected");
    }
    return id;
}

namespace {

asio::awaitable<Outcome<void>> connect_job(std::shared_ptr<host::Core> core, PasswordRequest request) {
    auto& flow = core->account_flow;
    auto checked = check(request);
    if (!checked)
        co_return std::unexpected(std::move(checked.error()));
    // Settled before any connection, so a duplicate or a wrong account is refused without sending
    // the password anywhere.
    auto id = checked_account_id(core->storage, *checked, request.expected_account_id);
    if (!id)
        co_return std::unexpected(std::move(id.error()));
    const auto network = job_network(*core);

    auto session = co_await imap::connect(checked->login, network);
    if (!session) {
        const auto& code = session.error();
        // These three codes tell the user what to change and pass through unchanged; every other
        // connection error is reported as unreachable.
        if (code == "imap_disabled" || code == "invalid_server" || code == "password_rejected")
            co_return std::unexpected(code);
        co_return fail("imap_unreachable");
    }

    flow.phase(host::Phase::checking_smtp);
    // The probe closes with QUIT under the network limits' QUIT window, whatever the server does.
    auto probe = co_await smtp::check_smtp(checked->login, network);
    if (!probe)
        co_return std::unexpected(std::move(probe.error()));

    const auto key = login::password_key(*id);
    // The secret is written before the rows, so a failed write ends the job with no new account
    // row.
    auto written = co_await keychain::write(
        core->credentials, key, std::get<domain::server::Password>(checked->login.secret).password);

    if (!written)
        co_return std::unexpected(std::move(written.error()));
    // A new account whose rows cannot be stored takes its secret (and a row already written) away
    // again, so no secret outlives a connect that failed. A reconnect keeps what the account had.
    const bool new_account = !request.expected_account_id;
    // The row starts as "reconnect" and is marked "connected" further down, after the first pass.
    // If that pass fails, the account stays stored with its secret and can be tried again.
    domain::AccountRecord record{*id,
                                 "email",
                                 checked->provider,
                                 checked->address,
                                 checked->label,
                                 checked->address,
                                 checked->color,
                                 "reconnect"};
    const bool stored = core->storage.upsert_account(record).has_value();
    // The server is saved only if the account row was, so `stored` tells the clean-up whether
    // there is a row to remove.
    if (!stored || !core->storage.save_mail_server(
                       *id, domain::server::server_record(checked->login.server, checked->login.username))) {
        if (new_account) {
            if (stored)
                (void)core->storage.remove_mail_account(*id);
            (void)co_await keychain::remove(core->credentials, key);
        }
        co_return fail("storage_failed");
    }

    // The account becomes the active one only now that its rows exist.
    flow.activate(*id);
    flow.phase(host::Phase::reading);
    auto pass = co_await sync::mailbox::sync(*session, core->storage, record);
    if (!pass)
        co_return std::unexpected(std::move(pass.error()));
    if (auto marked = mark(core->storage, *id, "connected"); !marked)
        co_return std::unexpected(std::move(marked.error()));
    // The account is stored and proven: a LOGOUT the server fumbles changes nothing of that.
    co_await imap::logout("logout_failed", *session);
    // A restart, where a refresh merely ensures a watcher: this request may have brought a new
    // password or server.
    restart_watcher(core, *id);
    co_return Outcome<void>{};
}

} // namespace

asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>>
mail_connect_password(std::shared_ptr<host::Core> core, PasswordRequest request) {
    auto running = core->account_flow.begin(host::Phase::checking_imap);
    if (!running)
        co_return std::unexpected(ui_error(running.error()));
    // The request holds the password and is moved into the job, not copied.
    auto done = co_await connect_job(core, std::move(request));
    co_return job_answer(*core, std::move(*running), std::move(done));
}

} // namespace corvella::accounts::password
