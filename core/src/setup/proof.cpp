/*
 * Proves that a Gmail account can send and receive by mailing a uniquely identified test message
 * to itself and looking for it before and after a token refresh. The proof identifier ties the
 * steps together: it becomes the Message-ID, the search key and the stored report's operation
 * identifier. `proof_job` saves the report as it advances, so an interrupted proof can be
 * completed later through `verify` over REST or `find_over_imap` over IMAP. Both accept a message
 * only if its body is the expected text.
 */
#include "setup/proof.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "accounts/oauth.h"
#include "accounts/report.h"
#include "accounts/settings.h"
#include "base/text/unicode.h"
#include "gmail/client.h"
#include "gmail/ids.h"
#include "gmail/sync.h"
#include "host/core.h"
#include "imap/commands.h"
#include "message/mime.h"
#include "setup/job_limits.h"
#include "sync/pass.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <gmime/gmime.h>
#include <mutex>
#include <uuid/uuid.h>

namespace corvella::accounts::proof {
namespace {

using wire::snapshot::StatusSnapshot;

constexpr std::string_view unbuildable_text = "não foi possível montar a mensagem de teste";
// Used for the fallback search when the Message-ID finds nothing; the subject of the test message
// has to contain these words for that search to work.
constexpr std::string_view subject_words = "prova CON-02";
constexpr std::size_t recheck_limit = 20;
// PEEK leaves the message's \Seen flag alone. The range asks for the first 262144 bytes (256 KiB),
// so 20 candidates bring at most 5 MiB of bodies.
constexpr std::string_view recheck_fetch = "BODY.PEEK[]<0.262144>";
// Six look-ups have five pauses between them: with the default of two seconds, about ten seconds
// of waiting plus the requests themselves.
constexpr int lookups = 6;

std::unexpected<std::string> fail(std::string_view code) {
    return std::unexpected(std::string(code));
}

// GMime objects are reference-counted GObjects, so a `GPtr` owns one reference, not necessarily
// the whole object.
struct Unref {
    void operator()(void* object) const {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, Unref>;

void ensure_gmime() {
    // GMime must be initialised before its other functions are used; the flag makes that happen
    // once, even with concurrent callers.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// The one mailbox of `address`, or none.
GPtr<InternetAddressList> one_mailbox(std::string_view address) {
    const std::string text(address);
    GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, text.c_str()));
    // Refuses text that doesn't parse, lists of several addresses, and a group, which counts as
    // one entry but isn't a mailbox.
    if (!list || internet_address_list_length(list.get()) != 1 ||
        !INTERNET_ADDRESS_IS_MAILBOX(internet_address_list_get_address(list.get(), 0)))
        return nullptr;
    return list;
}

bool proof_body(const message::Message& parsed) {
    const auto* text_part = parsed.first_text();
    // Trimming both ends ignores line breaks added around the text on the way. A message without a
    // text part is no match.
    return text_part && text::trim(text_part->body) == proof_text;
}

asio::awaitable<imap::session::Result<std::vector<imap::response::Fetch>>>
fetch_bodies(imap::Session* session, std::vector<std::uint32_t> uids) {
    std::vector<imap::response::Fetch> answers;
    // Collects the FETCH responses while the command runs and ignores the others. It holds a
    // reference to `answers`, which lives in this frame until the command is done.
    auto gather = [&answers](imap::response::Response& r) {
        if (auto* f = std::get_if<imap::response::Fetch>(&r))
            answers.push_back(std::move(*f));
        return true;
    };
    imap::Command command("UID FETCH");
    const std::vector<std::string> items = {"UID", std::string(recheck_fetch)};
    command.set(uids).fetch_items(items);
    auto done = co_await session->run_ok(std::move(command), gather);
    if (!done)
        co_return std::unexpected(done.error());
    co_return answers;
}

asio::awaitable<void> pause(net::Duration length) {
    // The timer runs on the coroutine's own executor, so waiting doesn't block a thread. A
    // cancelled wait throws.
    asio::steady_timer timer(co_await asio::this_coro::executor, length);
    co_await timer.async_wait(asio::use_awaitable);
}

// A full REST pass under the account's sync lock, so it never runs beside the watcher's pass.
asio::awaitable<Outcome<void>> locked_sync(gmail::Client client, std::shared_ptr<host::Core> core,
                                           domain::AccountRecord account) {
    // The lock is taken by the account's identifier here, before `account` is moved into the pass.
    auto lock = sync::account_lock(account.id);
    auto held = co_await lock->lock();
    auto synced = co_await gmail::sync::sync_account(std::move(client), std::move(core), std::move(account));
    if (!synced)
        co_return std::unexpected(std::move(synced.error()));
    co_return Outcome<void>{};
}

} // namespace

bool is_uuid(std::string_view text) {
    if (text.size() != 36)
        return false;
    // `uuid_parse` reads up to a terminating NUL, which a string view doesn't promise.
    const std::string copy(text);
    uuid_t parsed;
    return uuid_parse(copy.c_str(), parsed) == 0;
}

std::string new_proof_id() {
    uuid_t id;
    uuid_generate_random(id);
    // 36 characters and the terminating NUL.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

std::string message_id(std::string_view proof_id) {
    // Built without angle brackets: the IMAP search adds them, and `matches_test` strips them
    // before comparing.
    return std::string(proof_id) + "@" + settings::value(settings::proof_domain);
}

Outcome<std::string> test_message(std::string_view address, std::string_view proof_id) {
    if (auto valid = imap::validate_address(address); !valid)
        return std::unexpected(std::move(valid.error()));
    // The identifier goes into a header, so anything but a UUID is refused before the message is
    // built.
    if (!is_uuid(proof_id))
        return fail(invalid_identity_text);
    ensure_gmime();
    auto from = one_mailbox(address);
    if (!from)
        return fail("remetente inválido");
    auto to = one_mailbox(address);
    if (!to)
        return fail("destinatário inválido");
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GPtr<GMimeTextPart> body(g_mime_text_part_new_with_subtype("plain"));
    if (!message || !body)
        return fail(unbuildable_text);
    // Appending takes references of its own to the addresses, so both lists are still released by
    // their `GPtr`.
    internet_address_list_append(g_mime_message_get_from(message.get()), from.get());
    internet_address_list_append(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO),
                                 to.get());
    const std::string subject_text(subject);
    g_mime_message_set_subject(message.get(), subject_text.c_str(), "utf-8");
    const std::string id = message_id(proof_id);
    g_mime_message_set_message_id(message.get(), id.c_str());
    GDateTime* now = g_date_time_new_now_utc();
    g_mime_message_set_date(message.get(), now);
    // The message keeps its own reference to the date; this gives up the one from the constructor.
    g_date_time_unref(now);
    const std::string content(proof_text);
    g_mime_text_part_set_text(body.get(), content.c_str());
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(body.get()));

    GMimeFormatOptions* format = g_mime_format_options_new();
    // Mail on the wire needs CRLF line ends, which is not what GMime writes by default on Unix.
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    char* written = g_mime_object_to_string(GMIME_OBJECT(message.get()), format);
    g_mime_format_options_free(format);
    // Tested before the copy, since building a `std::string` from a null pointer is undefined.
    if (!written)
        return fail(unbuildable_text);
    std::string raw(written);
    // The text was allocated by GLib and must go back through `g_free`.
    g_free(written);
    return raw;
}

bool matches_test(std::string_view raw, std::string_view expected_message_id) {
    const auto parsed = message::read_message(raw);
    if (!parsed)
        return false;
    bool same = parsed->message_id && *parsed->message_id == expected_message_id;
    if (!same) {
        // Gmail may replace a Message-ID on sending and keep the sender's in this header. Its raw
        // value can still carry brackets, so "<id@domain>" is cut to "id@domain" before the
        // comparison.
        if (const auto original = parsed->header("X-Google-Original-Message-ID")) {
            auto value = text::trim(*original);
            if (value.starts_with('<'))
                value.remove_prefix(1);
            if (value.ends_with('>'))
                value.remove_suffix(1);
            same = value == expected_message_id;
        }
    }
    // The identifier alone isn't enough: the body must be the test text too.
    return same && proof_body(*parsed);
}

asio::awaitable<Outcome<bool>> verify(gmail::Client client, std::string proof_id) {
    if (!is_uuid(proof_id))
        co_return fail("verify_unavailable");
    auto found = co_await client.find_sent(message_id(proof_id), "SENT");
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    // Not found is an answer, not an error, so the caller can wait and ask again.
    if (!*found)
        co_return false;
    auto stored = gmail::local_id(**found);
    if (!stored)
        co_return std::unexpected(std::move(stored.error()));
    auto raw = co_await client.raw_message(std::move(*stored));
    if (!raw)
        co_return std::unexpected(std::move(raw.error()));
    const auto parsed = message::read_message(*raw);
    // The search already matched the identifier, so only the body is checked here. A message that
    // can't be parsed counts as not found.
    co_return parsed&& proof_body(*parsed);
}

// Searches the mailbox that is open on the session; the caller must have selected it beforehand.
asio::awaitable<Outcome<bool>> find_over_imap(imap::Session& session, std::string proof_id) {
    if (!is_uuid(proof_id))
        co_return fail(invalid_identity_text);
    const auto id = message_id(proof_id);
    imap::SearchKeys by_id;
    by_id.atom("HEADER").string("Message-ID").string("<" + id + ">");
    auto found = co_await imap::uid_search(std::string(search_failed_text), session, std::move(by_id));
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    // The server may hold the message under a replaced Message-ID. The subject search then merely
    // gathers candidates, and `matches_test` decides on each.
    if (found->empty()) {
        imap::SearchKeys by_subject;
        by_subject.atom("SUBJECT").string(subject_words);
        found = co_await imap::uid_search(std::string(search_failed_text), session, std::move(by_subject));
        if (!found)
            co_return std::unexpected(std::move(found.error()));
    }
    if (found->empty())
        co_return false;
    // A subject can match many messages, so at most `recheck_limit` of the newest are fetched.
    auto uids = sync::newest(std::vector<std::uint32_t>(found->begin(), found->end()), recheck_limit);
    auto fetched = co_await imap::network(session, std::string(fetch_failed_text),
                                          fetch_bodies(&session, std::move(uids)));
    if (!fetched)
        co_return std::unexpected(std::move(fetched.error()));
    for (const auto& answer : *fetched)
        for (const auto& section : answer.sections)
            if (section.section.empty() && section.data && matches_test(*section.data, id))
                co_return true;
    co_return false;
}

namespace {

asio::awaitable<Outcome<void>> proof_job(std::shared_ptr<host::Core> core, std::string account_id) {
    auto& flow = core->account_flow;
    // Needed only for the token refresh near the end, but checked first so that a build without it
    // fails before anything is sent.
    auto google = DesktopClient::from_build();
    if (!google)
        co_return std::unexpected(std::move(google.error()));
    flow.activate(account_id);
    auto found = account(core->storage, account_id);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    if (!found->uses_gmail_api())
        co_return fail("not_connected");
    auto stored = report::load(core->storage, found->id);
    if (!stored)
        co_return std::unexpected(std::move(stored.error()));
    // A proof still waiting for its second sighting blocks a new one, even if the message was seen
    // once. `gmail_refresh` can complete it without sending again.
    if (*stored && !(*stored)->received_after_reconnect)
        co_return fail("verify_before_send");

    const auto network = job_network(*core);
    const auto pause_length = job_limits(*core).proof_pause;
    auto client = co_await gmail::Client::for_account(core, *found, rest_options(*core));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    flow.phase(host::Phase::reading);
    // The pass gets a copy of the client, which is still needed for sending and for the look-ups.
    auto synced = co_await locked_sync(*client, core, *found);
    if (!synced)
        co_return synced;

    // Saved as "uncertain" before sending: if the process stops in the middle, the next run finds
    // an unfinished proof and doesn't send a second message.
    report::Report proof{new_proof_id(), "uncertain"};
    if (auto saved = report::save(core->storage, found->id, proof); !saved)
        co_return saved;
    auto raw = test_message(found->address, proof.operation_id);
    if (!raw)
        co_return std::unexpected(std::move(raw.error()));

    flow.phase(host::Phase::sending);
    smtp::OutgoingMessage outgoing{{found->address, {found->address}}, std::move(*raw), std::nullopt};
    auto sent = co_await client->send_raw(std::move(outgoing));
    if (sent) {
        proof.smtp = "accepted";
    } else if (sent.error().kind == smtp::SendFailure::Kind::failed) {
        // A definite refusal: nothing was sent, and the look-ups below show it.
        proof.smtp = "rejected";
    } else {
        // The message may or may not have gone out, so the report stays "uncertain" and the job
        // ends without looking.
        if (auto saved = report::save(core->storage, found->id, proof); !saved)
            co_return saved;
        co_return fail("send_uncertain");
    }
    if (auto saved = report::save(core->storage, found->id, proof); !saved)
        co_return saved;

    flow.phase(host::Phase::waiting);
    // Delivery takes time, so a miss is retried. Running out of attempts isn't a failure: the job
    // goes on with `received` false.
    for (int attempt = 1; attempt <= lookups; ++attempt) {
        auto seen = co_await verify(*client, proof.operation_id);
        if (!seen)
            co_return std::unexpected(std::move(seen.error()));
        if (*seen) {
            proof.received = true;
            break;
        }
        if (attempt < lookups)
            co_await pause(pause_length);
    }
    // Saved before the refresh, so a failure there keeps what the first look-ups found.
    if (auto saved = report::save(core->storage, found->id, proof); !saved)
        co_return saved;

    flow.phase(host::Phase::refreshing);
    auto token = co_await auth::refresh(*google, found->address, core->credentials, network);
    if (!token)
        co_return std::unexpected(std::move(token.error()));
    // This flag and the next reach storage with the final save; if a step between fails, the
    // stored report still shows both as false.
    proof.refreshed = true;
    // A new client is built from the new token, so the second pass and look-up prove the refreshed
    // credentials and not the old ones.
    auto fresh = gmail::Client::for_identity(std::move(*token), found->address, rest_options(*core));
    if (!fresh)
        co_return std::unexpected(std::move(fresh.error()));
    proof.reconnected = true;
    auto synced_again = co_await locked_sync(*fresh, core, *found);
    if (!synced_again)
        co_return synced_again;
    auto again = co_await verify(*fresh, proof.operation_id);
    if (!again)
        co_return std::unexpected(std::move(again.error()));
    // A miss here still ends the job without an error, but leaves the proof unfinished, and the
    // next send answers "verify_before_send".
    proof.received_after_reconnect = *again;
    co_return report::save(core->storage, found->id, proof);
}

} // namespace

asio::awaitable<Outcome<StatusSnapshot>> gmail_test_send(std::shared_ptr<host::Core> core,
                                                         std::string account_id) {
    auto running = core->account_flow.begin(host::Phase::sending);
    if (!running)
        co_return std::unexpected(ui_error(running.error()));
    auto done = co_await proof_job(core, std::move(account_id));
    // The gate's token is kept until here and moves into the answer, whether the job succeeded or
    // failed.
    co_return job_answer(*core, std::move(*running), std::move(done));
}

} // namespace corvella::accounts::proof
