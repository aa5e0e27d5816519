/*
 * Keeps an account's snoozes in step with its mailbox by storing the whole state as a marked
 * message there. A run reads the copies present, merges each into the local store, and compares
 * the merged state with what it read. If they differ it writes one new copy and then removes the
 * old ones, in that order, so that a failure in between leaves a copy too many rather than none.
 * The REST and IMAP runs follow the same steps with their own commands. `run` is the gate in front
 * of both: it checks the setting, the gap since the last run and whether the account is already
 * being synchronised.
 */
#include "sync/snooze_sync.h"

#include "accounts/identities.h"
#include "accounts/login.h"
#include "base/json/reader.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "gmail/client.h"
#include "gmail/ids.h"
#include "gmail/labels.h"
#include "gmail/mime.h"
#include "host/core.h"
#include "host/runtime.h"
#include "imap/commands.h"
#include "imap/folders.h"
#include "message/mime.h"
#include "net/transport.h"
#include "sync/watchers.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <cctype>
#include <ctime>
#include <iomanip>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace corvella::sync::snooze_sync {
namespace {

// The state a parsed copy carries (below, beside `read`), for the run that also needs the copy's
// Message-ID and so parses it once.
std::optional<SnoozeState> state_in(const message::Message& parsed);

using Steady = std::chrono::steady_clock;

// `timing()` is called while last_run_lock is held, so nothing that holds this lock may take
// last_run_lock.
std::mutex timing_lock;
Timing current_timing;

// When each account's last run started, and which accounts have a run in progress.
std::mutex last_run_lock;
std::map<std::string, Steady::time_point, std::less<>> last_run;
// Held only around the set operations and never across a co_await, since a run may continue on
// another thread.
std::mutex running_lock;
std::set<std::string, std::less<>> running;

// MIME allows at most 76 characters in an encoded line.
constexpr std::size_t kBase64Line = 76;

// A setting that is missing or cannot be read counts as off.
bool setting_on(host::Core& core) {
    auto value = core.storage.setting(kSetting);
    return value && *value && **value == "on";
}

std::string date_header(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::ostringstream out;
    out.imbue(std::locale::classic()); // English day and month names whatever the user's locale
    out << std::put_time(&local, "%a, %d %b %Y %H:%M:%S %z");
    return out.str();
}

// The reader also takes each record written as an array of its values in key order; turns that
// form into the object form, leaving anything else for the strict reader to refuse.
nlohmann::json object_form(nlohmann::json document) {
    // An entry is converted only when its length matches the keys: ["x", "y", 1, 2] becomes t =
    // "x", a = "y", u = 1, at = 2. One with three values is left as an array.
    auto entries = [](nlohmann::json list, std::initializer_list<const char*> keys) {
        if (!list.is_array())
            return list;
        for (auto& entry : list)
            if (entry.is_array() && entry.size() == keys.size()) {
                nlohmann::json object = nlohmann::json::object();
                std::size_t i = 0;
                for (const char* key : keys)
                    object[key] = entry[i++];
                entry = std::move(object);
            }
        return list;
    };
    // The outer record may be an array too: [S, R] is read as snoozes S and removed R before the
    // entries are converted.
    if (document.is_array() && document.size() == 2)
        document = nlohmann::json{{"snoozes", document[0]}, {"removed", document[1]}};
    if (!document.is_object())
        return document;
    if (document.contains("snoozes"))
        document["snoozes"] = entries(document["snoozes"], {"t", "a", "u", "at"});
    if (document.contains("removed"))
        document["removed"] = entries(document["removed"], {"t", "at"});
    return document;
}

// --- one run ------------------------------------------------------------------------------------

// What a run gathered from the mailbox.
struct Gathered {
    // The states as read from the copies, not as merged; `local_state` compares against them.
    std::vector<SnoozeState> states;
    bool changed = false;
};

Outcome<void> merge(host::Core& core, std::string_view account_id, const SnoozeState& state, Gathered& into) {
    auto merged = core.storage.merge_snoozes(account_id, state, core.clock());
    if (!merged)
        return std::unexpected(std::string("storage_failed"));
    // Stays true once one copy has altered the local store, whatever the later copies do.
    into.changed = into.changed || *merged;
    into.states.push_back(state);
    return {};
}

// The local state, and whether the mailbox already holds exactly it in one copy.
Outcome<std::pair<SnoozeState, bool>> local_state(host::Core& core, std::string_view account_id,
                                                  const Gathered& gathered) {
    auto state = core.storage.snooze_state(account_id, core.clock());
    if (!state)
        return std::unexpected(std::string("storage_failed"));
    // With no copy in the mailbox this is false, so a first copy is written even for an empty
    // state. With two identical copies it is false as well, and the run replaces both with one.
    // After that the single copy equals the local state and later runs write nothing until a
    // snooze changes.
    const bool current = gathered.states.size() == 1 && gathered.states.front() == *state;
    return std::pair{std::move(*state), current};
}

asio::awaitable<Outcome<bool>> rest_run(std::shared_ptr<host::Core> core, domain::AccountRecord account) {
    gmail::ClientOptions options;
    options.network = watchers(*core).limits().network;
    auto client = co_await gmail::Client::for_account(core, account, std::move(options));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    auto labels = co_await gmail::labels::labels(*client);
    if (!labels)
        co_return std::unexpected(std::move(labels.error()));
    std::string label;
    for (const auto& l : *labels)
        if (l.name == gmail::labels::own_label) {
            label = l.id;
            break;
        }
    // The label is created on the first run, hidden from both the label list and the message list.
    if (label.empty()) {
        nlohmann::json body = nlohmann::json::object();
        body["name"] = std::string(gmail::labels::own_label);
        body["labelListVisibility"] = std::string("labelHide");
        body["messageListVisibility"] = std::string("hide");
        auto made = co_await client->request<gmail::Label>("POST", "labels", std::move(body));
        if (!made)
            co_return std::unexpected(std::move(made.error()));
        label = made->id;
    }

    // Listed without trash and spam: the copies earlier runs moved to the trash keep the label, and
    // reading them again would leave every later run with more than one state, so each would write
    // one more copy.
    std::vector<std::string> ids;
    std::string token;
    // Tokens already followed. A server that repeats one would otherwise keep this loop going, for
    // instance with pages that hold no messages.
    std::set<std::string> tokens;
    while (ids.size() < kListLimit) {
        gmail::QueryPairs query;
        // Each page asks only for what is still missing from the limit; the check inside the loop
        // covers a server that returns more than was asked for.
        query.emplace_back(std::string("maxResults"), std::to_string(kListLimit - ids.size()));
        query.emplace_back(std::string("includeSpamTrash"), std::string("false"));
        query.emplace_back(std::string("labelIds"), label);
        if (!token.empty())
            query.emplace_back("pageToken", token);
        auto page = co_await client->get_page(std::move(query));
        if (!page)
            co_return std::unexpected(std::move(page.error()));
        for (auto& m : page->messages)
            if (ids.size() < kListLimit)
                ids.push_back(std::move(m.id));
        if (page->next_page_token.empty())
            break;
        if (!tokens.insert(page->next_page_token).second)
            co_return std::unexpected(std::string("gmail_invalid_response"));
        token = std::move(page->next_page_token);
    }

    Gathered gathered;
    std::vector<std::string> copies;
    for (const auto& listed : ids) {
        // Both conversions must accept the listed id before it becomes part of a request path; a
        // refusal ends the run with nothing written to the mailbox.
        auto stored = gmail::local_id(listed);
        if (!stored)
            co_return std::unexpected(std::move(stored.error()));
        auto id = gmail::remote_id(*stored);
        if (!id)
            co_return std::unexpected(std::move(id.error()));
        gmail::QueryPairs raw;
        raw.emplace_back(std::string("format"), std::string("raw"));
        auto fetched = co_await client->get<gmail::Message>("messages/" + *id, std::move(raw));
        if (!fetched)
            co_return std::unexpected(std::move(fetched.error()));
        auto bytes = gmail::mime::decode(fetched->raw);
        if (!bytes)
            co_return std::unexpected(std::string("gmail_invalid_response"));
        auto state = read(*bytes);
        if (!state)
            continue; // not ours: left where it is
        if (auto merged = merge(*core, account.id, *state, gathered); !merged)
            co_return std::unexpected(std::move(merged.error()));
        // Only messages that were read as a state are listed here, so the trash step below cannot
        // touch a foreign message that carries the label.
        copies.push_back(listed);
    }
    // Read after all the merges, so it contains what every copy contributed along with the local
    // changes.
    auto local = local_state(*core, account.id, gathered);
    if (!local)
        co_return std::unexpected(std::move(local.error()));
    // The mailbox needs no write, yet the merge may still have changed the local store, and the
    // caller has to hear of it.
    if (local->second)
        co_return gathered.changed;

    nlohmann::json body = nlohmann::json::object();
    body["raw"] = gmail::mime::encode_url(message(account.address, local->first, core->clock()));
    body["labelIds"] = nlohmann::json::array();
    // The own label is the only one named, so the request asks for neither the inbox nor the
    // unread mark.
    body["labelIds"].push_back(label);
    // The listing above leaves spam out, so a copy filed there would be invisible to the next run,
    // which would then write another.
    gmail::QueryPairs never_spam;
    never_spam.emplace_back(std::string("neverMarkSpam"), std::string("true"));
    auto imported = co_await client->json<gmail::Message>("POST", "messages/import", std::move(never_spam),
                                                          std::move(body));
    if (!imported)
        co_return std::unexpected(std::move(imported.error()));
    // The old copies are trashed only after the answer names the new message with a valid id.
    if (!gmail::local_id(imported->id))
        co_return std::unexpected(std::string("gmail_invalid_response"));
    // If this stops halfway, the remaining copies are merged again by the next run. Merging
    // repeats no harm there: more than one state simply makes that run write a fresh copy and
    // trash the rest.
    for (const auto& copy : copies)
        if (auto trashed = co_await client->request_empty("POST", "messages/" + copy + "/trash"); !trashed)
            co_return std::unexpected(std::move(trashed.error()));
    co_return gathered.changed;
}

// UID FETCH of one whole message without marking it read; none when the answer lacks it.
asio::awaitable<Outcome<std::optional<std::string>>> fetch_body(imap::Session& session, std::uint32_t uid) {
    std::optional<std::string> body;
    auto gather = [&body, uid](imap::response::Response& r) {
        // A server may send FETCH data for other messages at any time, so the UID is matched. An
        // empty section name stands for the whole message.
        if (auto* f = std::get_if<imap::response::Fetch>(&r); f && f->uid && *f->uid == uid)
            for (auto& section : f->sections)
                if (section.section.empty() && section.data) {
                    body = std::move(*section.data);
                    break;
                }
        return true;
    };
    const std::vector<std::uint32_t> uids = {uid};
    std::vector<std::string> items;
    items.push_back(std::string("UID"));
    items.push_back(std::string("BODY.PEEK[]"));
    imap::Command command("UID FETCH");
    command.set(uids).fetch_items(items);
    auto done = co_await imap::network_within(timing().fetch, "download_failed",
                                              session.run_ok(std::move(command), gather));
    if (!done)
        co_return std::unexpected(std::move(done.error()));
    co_return body;
}

// The session is borrowed from `imap_run`, which keeps it alive until this coroutine has ended and
// then logs out.
asio::awaitable<Outcome<bool>> imap_steps(std::shared_ptr<host::Core> core, domain::AccountRecord account,
                                          imap::Session* session) {
    auto capabilities = co_await imap::folders::capabilities(*session);
    if (!capabilities)
        co_return std::unexpected(std::move(capabilities.error()));
    auto known = co_await imap::folders::Folders::load(*session);
    if (!known)
        co_return std::unexpected(std::move(known.error()));
    std::string folder;
    if (known->label) {
        folder = *known->label;
    } else {
        folder = imap::folders::Folders::state_name(*known);
        if (auto made = co_await imap::create("create_failed", *session, folder); !made)
            co_return std::unexpected(std::move(made.error()));
    }
    // Selected rather than examined, because flags are stored and messages expunged in this folder
    // further down.
    if (auto selected = co_await imap::select("SELECT falhou", *session, folder); !selected)
        co_return std::unexpected(std::move(selected.error()));
    imap::SearchKeys keys;
    // A copy marked deleted but not yet expunged would count as a further state and cause another
    // write on every run.
    keys.atom("NOT").atom("DELETED");
    auto found = co_await imap::uid_search("busca IMAP falhou", *session, std::move(keys));
    if (!found)
        co_return std::unexpected(std::move(found.error()));

    Gathered gathered;
    std::vector<std::uint32_t> copies;
    // Each copy's Message-ID, so that the removal below reaches only the copies read here: a server
    // that gives one UID twice (Courier) may hand a copy's UID to the state appended meanwhile.
    std::set<std::string> copy_ids;
    bool every_copy_named = true;
    for (const auto uid : *found) {
        auto body = co_await fetch_body(*session, uid);
        if (!body)
            co_return std::unexpected(std::move(body.error()));
        // A copy that vanished after the search ends the run before anything is written, since the
        // set of states is no longer known in full.
        if (!*body)
            co_return std::unexpected(std::string("message_moved"));
        const auto parsed = message::read_message(**body);
        auto state = parsed ? state_in(*parsed) : std::nullopt;
        // Foreign messages in the folder are neither merged nor added to `copies`, so they are
        // left alone.
        if (!state)
            continue;
        if (auto merged = merge(*core, account.id, *state, gathered); !merged)
            co_return std::unexpected(std::move(merged.error()));
        copies.push_back(uid);
        // One copy without a Message-ID is enough to make the set of ids incomplete, and the flag
        // records that.
        if (parsed->message_id)
            copy_ids.insert(*parsed->message_id);
        else
            every_copy_named = false;
    }
    auto local = local_state(*core, account.id, gathered);
    if (!local)
        co_return std::unexpected(std::move(local.error()));
    if (local->second)
        co_return gathered.changed;

    // Appended as already read, so that the state message does not show up as unread mail.
    std::vector<std::string> seen;
    seen.push_back(std::string("\\Seen"));
    imap::Command append("APPEND");
    append.mailbox(folder).flags(seen).literal(message(account.address, local->first, core->clock()));
    if (auto written = co_await imap::network_within(timing().write, "append_failed",
                                                     session->run_ok(std::move(append)));
        !written)
        co_return std::unexpected(std::move(written.error()));
    if (!copies.empty()) {
        // Named before the co_await: g++ 12 mishandles temporaries of a conditional inside one.
        std::optional<std::set<std::string>> wanted;
        // The ids are handed over only when they cover every copy read. Otherwise `wanted` stays
        // empty, as a partial set would lack the unnamed copy.
        if (every_copy_named)
            wanted = std::move(copy_ids);
        auto vouched = co_await imap::folders::vouched_only(*session, std::move(wanted), std::move(copies));
        if (!vouched)
            co_return std::unexpected(std::move(vouched.error()));
        copies = std::move(*vouched);
    }
    // Tested again because the check above may have left no copy; a UID STORE needs at least one
    // UID.
    if (!copies.empty()) {
        std::vector<std::string> deleted;
        deleted.push_back(std::string("\\Deleted"));
        imap::Command store("UID STORE");
        store.set(copies).atom("+FLAGS.SILENT").flags(deleted);
        if (auto stored = co_await imap::network_within(timing().write, "store_failed",
                                                        session->run_ok(std::move(store)));
            !stored)
            co_return std::unexpected(std::move(stored.error()));
        // RFC 4315 section 2.1: with UIDPLUS only the copies read here go, nothing else marked \Deleted.
        imap::Command expunge("EXPUNGE");
        if (capabilities->contains("UIDPLUS")) {
            expunge = imap::Command("UID EXPUNGE");
            expunge.set(copies);
        }
        if (auto expunged = co_await imap::network_within(timing().write, "expunge_failed",
                                                          session->run_ok(std::move(expunge)));
            !expunged)
            co_return std::unexpected(std::move(expunged.error()));
    }
    co_return gathered.changed;
}

asio::awaitable<Outcome<bool>> imap_run(std::shared_ptr<host::Core> core, domain::AccountRecord account) {
    auto connected = co_await accounts::login::connect(core, account, watchers(*core).limits().network);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    // The result is kept across the logout, whose own failure is ignored.
    auto result = co_await imap_steps(core, account, &connected->session);
    (void)co_await imap::logout("logout_failed", connected->session);
    co_return result;
}

// Takes its arguments by value, because the coroutine outlives the call that spawned it. The run
// is forced, so the gap between unforced runs does not hold back a scheduled one.
asio::awaitable<void> delayed(std::shared_ptr<host::Core> core, std::string account_id,
                              Steady::duration wait) {
    co_await host::sleep_for(wait);
    co_await run(std::move(core), std::move(account_id), true);
}

} // namespace

// Returns a copy made under the lock, so a caller works with one consistent set of values even if
// `set_timing` follows.
Timing timing() {
    std::lock_guard held(timing_lock);
    return current_timing;
}

void set_timing(Timing timing) {
    std::lock_guard held(timing_lock);
    current_timing = timing;
}

// Builds the complete message with CRLF line ends. A given uuid fixes the Message-ID; an empty one
// is replaced by a random uuid without its hyphens, so 36 characters become 32. The marker header
// is what `state_in` later recognises, and base64 keeps the body plain ASCII whatever the state
// contains.
std::string message(std::string_view address, const SnoozeState& state,
                    std::chrono::system_clock::time_point now, std::string uuid) {
    const std::string encoded = net::encode_base64(storage::snooze_sync::to_json(state));
    if (uuid.empty()) {
        uuid = accounts::random_uuid();
        std::erase(uuid, '-');
    }
    std::string out;
    out += "From: Corvella <" + std::string(address) + ">\r\n";
    out += "To: " + std::string(address) + "\r\n";
    out += "Subject: " + std::string(kSubject) + "\r\n";
    out += "Date: " + date_header(now) + "\r\n";
    out += "Message-ID: <state-" + uuid + "@" + std::string(kMailDomain) + ">\r\n";
    out += std::string(kMarker) + ": " + std::string(kMarkerValue) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "\r\n";
    // The last line takes what is left: 200 encoded characters become lines of 76, 76 and 48.
    for (std::size_t at = 0; at < encoded.size(); at += kBase64Line)
        out += encoded.substr(at, kBase64Line) + "\r\n";
    return out;
}

// Bytes that do not parse as a message give the same answer as a message without the marker: not a
// state.
std::optional<SnoozeState> read(std::string_view bytes) {
    const auto parsed = message::read_message(bytes);
    return parsed ? state_in(*parsed) : std::nullopt;
}

namespace {

// Accepts a message only when the marker header, a text part and a strictly read state are all
// present, and answers nullopt otherwise, which makes the runs leave that message in place. The
// header name is compared without regard to case, its value exactly apart from surrounding white
// space. If the header occurs more than once, the last one counts, as the loop does not stop at a
// match.
std::optional<SnoozeState> state_in(const message::Message& parsed) {
    std::optional<std::string_view> marker;
    for (const auto& [name, value] : parsed.headers)
        if (name.size() == kMarker.size() &&
            std::ranges::equal(name, kMarker, [](unsigned char a, unsigned char b) {
                // The characters arrive as unsigned char because tolower is undefined for negative
                // values.
                return std::tolower(a) == std::tolower(b);
            }))
            marker = value;
    if (!marker || text::to_valid_utf8(*marker) != *marker || text::trim(*marker) != kMarkerValue)
        return std::nullopt;
    const message::Part* part = parsed.first_text();
    // Falls back to the first part whose type is text when the parser offers no first text.
    if (!part)
        for (const auto& p : parsed.parts)
            if (p.type == "text") {
                part = &p;
                break;
            }
    if (!part)
        return std::nullopt;
    json::ReadOptions options;
    // A repeated key would leave it open which of its values counts, so such a document is
    // refused.
    options.refuse_duplicate_keys = true;
    auto document = json::read_value(text::trim(part->body), options);
    if (!document)
        return std::nullopt;
    // The short array form is rewritten first and serialised again, so both forms pass through the
    // same strict reader.
    auto state = storage::snooze_sync::from_json(object_form(std::move(*document)).dump());
    if (!state)
        return std::nullopt;
    return std::move(*state);
}

} // namespace

asio::awaitable<bool> mail_snooze_sync(std::shared_ptr<host::Core> core) {
    co_return setting_on(*core);
}

// The setting is stored before the accounts are scheduled, because `schedule` reads it and would
// return at once while it is still off. If the accounts cannot be read, the setting stays on and
// nothing is scheduled here.
asio::awaitable<Outcome<bool>> mail_set_snooze_sync(std::shared_ptr<host::Core> core, bool on) {
    if (!core->storage.set_setting(kSetting, on ? "on" : "off"))
        co_return std::unexpected(std::string("storage_failed"));
    if (on)
        if (auto accounts = core->storage.mail_accounts())
            for (const auto& account : *accounts)
                schedule(core, account.id);
    co_return on;
}

void schedule(std::shared_ptr<host::Core> core, std::string account_id) {
    // Checked here to avoid an idle task, and again in `run` after the delay, so switching off in
    // the meantime stops the scheduled run.
    if (!setting_on(*core))
        return;
    // Each call starts a timer of its own; two changes in quick succession give two runs, and the
    // second is dropped if it begins while the first is still at work.
    asio::co_spawn(host::task_executor(), delayed(std::move(core), std::move(account_id), timing().delay),
                   asio::detached);
}

// Starts at once but unforced, so it does nothing when the account's last run began too recently.
void start(std::shared_ptr<host::Core> core, std::string account_id) {
    asio::co_spawn(host::task_executor(), run(std::move(core), std::move(account_id), false), asio::detached);
}

// With the start times gone, the next unforced run of each account is let through at once.
void forget_runs() {
    std::lock_guard held(last_run_lock);
    last_run.clear();
}

asio::awaitable<void> run(std::shared_ptr<host::Core> core, std::string account_id, bool force) {
    if (!setting_on(*core))
        co_return;
    const auto started = Steady::now();
    if (!force) {
        std::lock_guard held(last_run_lock);
        auto found = last_run.find(account_id);
        // Elapsed time is rounded down to whole seconds before the comparison: with a gap of 60 s,
        // 59.9 s counts as 59 and is refused, while 60.0 s passes. An account without an entry
        // passes.
        if (found != last_run.end() &&
            std::chrono::floor<std::chrono::seconds>(started - found->second) < timing().unforced_gap)
            co_return;
    }
    {
        // Insertion is both the test and the claim, made under one lock, so two tasks cannot both
        // take the account.
        std::lock_guard held(running_lock);
        if (!running.insert(account_id).second)
            co_return; // dropped, not queued: the run in progress covers most of it
    }
    {
        // Recorded only after the claim, so a dropped start does not move the time. It is set
        // before the work and whatever the outcome, so a failed run also holds back the next
        // unforced one.
        std::lock_guard held(last_run_lock);
        last_run[account_id] = started;
    }
    // Stands when the account cannot be read or no longer exists; the run then skips the mailbox
    // and still releases its claim below.
    Outcome<bool> outcome = std::unexpected(std::string("storage_failed"));
    auto account = core->storage.mail_account_by_id(account_id);
    if (account && *account) {
        if ((*account)->uses_gmail_api())
            outcome = co_await rest_run(core, **account);
        else
            outcome = co_await imap_run(core, **account);
    }
    {
        std::lock_guard held(running_lock);
        running.erase(account_id);
    }
    // Sent only when a copy changed the local store. A run that merely wrote to the mailbox, or
    // failed, emits nothing here.
    if (outcome && *outcome)
        core->emit_sync(account_id, true);
}

} // namespace corvella::sync::snooze_sync
