/*
 * Keeps copies of local drafts among the account's drafts on the server and deletes the copies
 * queued for removal. schedule gathers a burst of changes into one delayed pass and start_mirror
 * begins one at once; both end in mirror, which holds the account's lock for the whole pass. It
 * reads drafts and removals from storage, builds the messages and hands them to the Gmail or the
 * IMAP road. A road does the removals first and records each item in storage once the server has
 * dealt with it, so a pass that breaks off leaves the rest for a later one.
 */
#include "outbox/server_drafts.h"

#include "accounts/login.h"
#include "base/text/unicode.h"
#include "content/compose/message.h"
#include "gmail/client.h"
#include "gmail/drafts.h"
#include "gmail/ids.h"
#include "gmail/mime.h"
#include "host/account_locks.h"
#include "host/core.h"
#include "host/runtime.h"
#include "imap/commands.h"
#include "imap/folders.h"
#include "outbox/delivery.h"
#include "sync/mailbox.h"

#include <algorithm>
#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <mutex>
#include <set>

namespace corvella::outbox::server_drafts {

namespace {

namespace inline_images = content::compose::inline_images;

// The accounts with a debounced pass waiting, and the accounts' mirror locks, for this engine.
struct MirrorState {
    // Guards `scheduled`; held for a single insert or erase and never across a co_await, since a
    // coroutine may resume on another thread than the one that locked.
    std::mutex lock;
    std::set<std::string, std::less<>> scheduled;
    // Held for a whole pass, so that two passes of one account cannot both find no old copy and
    // each add one.
    host::AccountLocks passes;
};

// A draft with its finished message. `bytes` is none when no message could be built; both roads
// then record the draft as skipped at that revision and send nothing.
struct Built {
    storage::DraftToMirror draft;
    std::optional<std::string> bytes;
};

// The last "@" counts, because a quoted local part may hold one of its own; an address without any
// gives "localhost".
std::string mail_domain(std::string_view address) {
    const auto at = address.rfind('@');
    return at == std::string_view::npos ? "localhost" : std::string(address.substr(at + 1));
}

std::string lower(std::string_view text) {
    return text::ascii_lower(text);
}

// True where copies are looked up with Gmail's X-GM-RAW search extension in place of a plain
// Message-ID header search.
bool gmail_search(const domain::AccountRecord& account) {
    return account.provider == "gmail" || account.provider == "gmail_password";
}

// The search for a mirror identifier's copies; a refused command when the identifier cannot be
// written into one (a removal queued for a foreign draft may carry anything).
imap::SearchKeys copies_criteria(const domain::AccountRecord& account, const std::string& mirror_id,
                                 bool undeleted) {
    imap::SearchKeys keys;
    if (gmail_search(account))
        keys.atom("X-GM-RAW").string("rfc822msgid:" + mirror_id);
    else
        keys.atom("HEADER").atom("Message-ID").string(mirror_id);
    // Without UIDPLUS old copies are only marked \Deleted (see remove_copies): never find them again.
    if (undeleted)
        keys.atom("UNDELETED");
    return keys;
}

asio::awaitable<imap::Outcome<std::vector<std::uint32_t>>> find_copies(imap::Session& session,
                                                                       imap::SearchKeys criteria) {
    co_return co_await sync::mailbox::search(session, std::move(criteria));
}

// Marks the copies \Deleted and, with UIDPLUS, expunges exactly them (RFC 4315 section 2.1). Without
// it they stay marked for the user's own expunge: a plain EXPUNGE would also remove every other
// message of the folder that someone marked \Deleted. Only the UIDs whose messages still carry
// `mirror_id` on the server go: a header search finds every Message-ID that contains it, and a server
// that gives one UID twice (Courier) may hold another message under a UID it answered. `all` is set
// true when every UID found still carried it.
asio::awaitable<imap::Outcome<void>> remove_copies(imap::Session& session, const std::string& mirror_id,
                                                   std::vector<std::uint32_t> found, bool uidplus,
                                                   bool* all = nullptr) {
    // Counted before `found` is moved into the check below.
    const std::size_t asked = found.size();
    std::optional<std::set<std::string>> ids(std::in_place);
    ids->insert(mirror_id);
    auto vouched = co_await imap::folders::vouched_only(session, std::move(ids), std::move(found));
    if (!vouched)
        co_return std::unexpected(std::move(vouched.error()));
    std::vector<std::uint32_t> uids = std::move(*vouched);
    // Set before the return for an empty list, so that a search without hits reports true (0 of 0)
    // and the caller can clear the removal. With 3 UIDs found and 2 still carrying the identifier
    // it is false.
    if (all)
        *all = uids.size() == asked;
    // IMAP has no way to write an empty UID set, so no command is sent.
    if (uids.empty())
        co_return imap::Outcome<void>{};
    // g++ 12 cannot copy string literals of a braced list into a coroutine's frame: assign it.
    std::array<std::string, 1> deleted;
    deleted[0] = "\\Deleted";
    imap::Command store("UID STORE");
    store.set(uids).atom("+FLAGS.SILENT").flags(deleted);
    auto stored = co_await imap::command("store_failed", session, std::move(store));
    // The marking must have succeeded first: UID EXPUNGE removes only messages that already carry
    // \Deleted.
    if (!stored || !uidplus)
        co_return stored;
    imap::Command expunge("UID EXPUNGE");
    expunge.set(uids);
    co_return co_await imap::command("expunge_failed", session, std::move(expunge));
}

// The IMAP road; false when it ended with a failure.
asio::awaitable<bool> imap_steps(std::shared_ptr<host::Core> core, domain::AccountRecord account,
                                 imap::Session& session, std::vector<std::string> removals,
                                 std::vector<Built> built, net::Duration append_limit) {
    auto capabilities = co_await imap::capabilities("capabilities falhou", session);
    if (!capabilities)
        co_return false;
    const bool uidplus = capabilities->contains("UIDPLUS");
    auto folders = co_await imap::folders::Folders::load(session);
    if (!folders)
        co_return false;
    // Without a Drafts folder there is nowhere to write to or delete from. Drafts are recorded as
    // skipped and removals cleared, and the pass counts as done, so the same work does not come
    // back at each pass.
    if (!folders->drafts) {
        for (const auto& one : built)
            (void)core->storage.skip_draft_mirror(account.id, one.draft.draft.conversation_id,
                                                  one.draft.draft.revision);
        for (const auto& id : removals)
            (void)core->storage.clear_draft_removal(account.id, id);
        co_return true;
    }
    if (!co_await imap::select("SELECT falhou", session, *folders->drafts))
        co_return false;
    for (const auto& id : removals) {
        // With UIDPLUS the search also takes in copies already marked \Deleted, such as those of a
        // pass that broke off between marking and expunging, so that this pass can finish them.
        auto criteria = copies_criteria(account, id, !uidplus);
        if (criteria.refused()) {
            // No search can ever find it: drop the removal rather than stop every later one.
            (void)core->storage.clear_draft_removal(account.id, id);
            continue;
        }
        auto found = co_await find_copies(session, std::move(criteria));
        if (!found)
            co_return false;
        bool all = true;
        if (!co_await remove_copies(session, id, std::move(*found), uidplus, &all))
            co_return false;
        // A copy the server holds under a UID it gave another message stays queued for the next pass.
        if (all)
            (void)core->storage.clear_draft_removal(account.id, id);
    }
    for (const auto& one : built) {
        const auto& draft = one.draft.draft;
        if (!one.bytes) {
            (void)core->storage.skip_draft_mirror(account.id, draft.conversation_id, draft.revision);
            continue;
        }
        // Old copies are searched before the APPEND and removed after it. A later search would
        // also find the new copy, which bears the same Message-ID; an earlier removal would leave
        // the server with no copy if the APPEND failed. When the removal fails, the draft is not
        // recorded as mirrored, and a later pass finds both copies as old ones.
        auto old = co_await find_copies(session, copies_criteria(account, one.draft.mirror_id, !uidplus));
        if (!old)
            co_return false;
        // \Seen keeps the copy from counting as unread in the folder.
        const std::array<std::string, 2> flags{"\\Draft", "\\Seen"};
        imap::Command append("APPEND");
        append.mailbox(*folders->drafts).flags(flags).literal(*one.bytes);
        auto appended = co_await imap::network_within<void>(append_limit, "append_failed",
                                                            session.run_ok(std::move(append)));
        if (!appended)
            co_return false;
        // `all` is not asked for here: the new copy is stored, so an old UID that no longer
        // carries the identifier does not keep the draft from being recorded.
        if (!co_await remove_copies(session, one.draft.mirror_id, std::move(*old), uidplus))
            co_return false;
        (void)core->storage.mark_draft_mirrored(account.id, draft.conversation_id, one.draft.mirror_id,
                                                draft.revision);
    }
    co_return true;
}

asio::awaitable<bool> imap_road(std::shared_ptr<host::Core> core, domain::AccountRecord account,
                                std::vector<std::string> removals, std::vector<Built> built,
                                DeliveryLimits limits) {
    auto connected = co_await accounts::login::connect(core, account, limits.network);
    if (!connected)
        co_return false;
    // The result is kept so that the logout follows a failed pass too; how the logout ends does
    // not change the answer.
    const bool ok = co_await imap_steps(core, account, connected->session, std::move(removals),
                                        std::move(built), limits.network.limits.network);
    (void)co_await imap::logout("logout_failed", connected->session);
    co_return ok;
}

asio::awaitable<bool> rest_road(std::shared_ptr<host::Core> core, domain::AccountRecord account,
                                std::vector<std::string> removals, std::vector<Built> built,
                                DeliveryLimits limits) {
    gmail::ClientOptions options;
    options.network = limits.network;
    auto client = co_await gmail::Client::for_account(core, account, options);
    if (!client)
        co_return false;
    // Listed once; every lookup of the pass searches this one list, so the number of listings does
    // not grow with the drafts.
    auto listed = co_await gmail::drafts::list(*client);
    if (!listed)
        co_return false;
    for (const auto& id : removals) {
        auto found = co_await gmail::drafts::find_message(*client, id, *listed);
        if (!found && found.error() == "verify_unavailable") {
            // An identifier the interface cannot search for: drop it rather than stop every later one.
            if (!core->storage.clear_draft_removal(account.id, id))
                co_return false;
            continue;
        }
        // Other errors end the pass with the removal still queued.
        if (!found)
            co_return false;
        if (!co_await gmail::drafts::remove(*client, *found))
            co_return false;
        // Cleared only after the server deleted the copies, so a break between the two steps
        // repeats the deletion and does not lose it.
        if (!core->storage.clear_draft_removal(account.id, id))
            co_return false;
    }
    for (const auto& one : built) {
        const auto& draft = one.draft.draft;
        if (!one.bytes) {
            if (!core->storage.skip_draft_mirror(account.id, draft.conversation_id, draft.revision))
                co_return false;
            continue;
        }
        auto found = co_await gmail::drafts::find_message(*client, one.draft.mirror_id, *listed);
        if (!found)
            co_return false;
        // The Gmail interface takes a whole message as base64url text in `raw`. The mirror
        // identifier is handed over along with the bytes, as later passes look the draft up by it.
        nlohmann::json message = {
            {"raw", gmail::mime::encode_url(gmail::mime::with_correlation(*one.bytes, one.draft.mirror_id))}};
        // When no remote id comes out of the conversation id, the draft is still sent, just
        // without a thread.
        if (auto thread = gmail::remote_id(std::string_view(draft.conversation_id).substr(7)))
            message["threadId"] = *thread;
        nlohmann::json body = {{"message", std::move(message)}};
        Outcome<gmail::Draft> answered;
        // An existing copy is replaced in place with PUT, and a new one is made with POST when
        // there is none. The id becomes part of the request path, so its form is checked first.
        if (!found->empty()) {
            if (!gmail::drafts::valid_draft_id(found->front()))
                co_return false;
            answered = co_await client->fetch_draft("PUT", "drafts/" + found->front(), std::move(body));
        } else {
            answered = co_await client->fetch_draft("POST", "drafts", std::move(body));
        }
        if (!answered || !gmail::drafts::valid_draft_id(answered->id))
            co_return false;
        // Leaves a single copy: with a, b and c found and a answered, b and c are removed. This
        // comes after the update, so a failed update deletes nothing, and before the draft is
        // recorded, so a failed removal is tried again.
        std::vector<std::string> others;
        for (const auto& id : *found)
            if (id != answered->id)
                others.push_back(id);
        if (!co_await gmail::drafts::remove(*client, std::move(others)))
            co_return false;
        // Records the revision that was sent, not the current one, so that an edit made during the
        // upload is not taken for mirrored.
        if (!core->storage.mark_draft_mirrored(account.id, draft.conversation_id, one.draft.mirror_id,
                                               draft.revision))
            co_return false;
    }
    co_return true;
}

using Seen = std::set<std::pair<std::string, std::uint64_t>>;

// A draft counts as seen at one revision only: a conversation seen at revision 4 is not seen at
// revision 5.
Seen seen_of(const std::vector<storage::DraftToMirror>& drafts) {
    Seen seen;
    for (const auto& one : drafts)
        seen.emplace(one.draft.conversation_id, one.draft.revision);
    return seen;
}

} // namespace

// When the account is already waiting, insert reports false and nothing is started: the waiting
// pass reads storage after its delay and so picks this change up too. The inner block frees the
// mutex before the task is spawned.
void schedule(const std::shared_ptr<host::Core>& core, const std::string& account_id) {
    auto& state = core->service<MirrorState>();
    {
        std::lock_guard held(state.lock);
        if (!state.scheduled.insert(account_id).second)
            return;
    }
    asio::co_spawn(host::task_executor(), run_scheduled(core, account_id), asio::detached);
}

asio::awaitable<void> run_scheduled(std::shared_ptr<host::Core> core, std::string account_id) {
    // The delay runs from the first change and later ones do not restart it, so steady typing
    // cannot put the pass off for ever.
    asio::steady_timer timer(co_await asio::this_coro::executor, delivery_limits(*core).draft_debounce);
    co_await timer.async_wait(asio::use_awaitable);
    {
        auto& state = core->service<MirrorState>();
        std::lock_guard held(state.lock);
        // Erased before mirror reads storage, so a change saved during the pass can schedule
        // another. Erased afterwards, such a change would find the account still listed and start
        // nothing.
        state.scheduled.erase(account_id);
    }
    co_await mirror(std::move(core), std::move(account_id));
}

// Skips the delay but not the account's lock, so it waits for a pass that is already running.
void start_mirror(const std::shared_ptr<host::Core>& core, const std::string& account_id) {
    asio::co_spawn(host::task_executor(), mirror(core, account_id), asio::detached);
}

asio::awaitable<void> mirror(std::shared_ptr<host::Core> core, std::string account_id) {
    // `lock` and `guard` live until the coroutine ends. A second pass of the account waits here
    // and reads storage only afterwards, so it works from what the first one recorded.
    auto lock = core->service<MirrorState>().passes.for_account(account_id);
    auto guard = co_await lock->lock();
    auto account = core->storage.mail_account_by_id(account_id);
    if (!account || !*account)
        co_return;
    const std::string domain = mail_domain((*account)->address);
    auto drafts = core->storage.drafts_to_mirror(account_id, domain);
    auto removals = core->storage.draft_removals(account_id);
    if (!drafts || !removals || (drafts->empty() && removals->empty()))
        co_return;
    std::optional<std::string> display_name;
    // A failed lookup costs only the display name; the pass goes on without it.
    if (auto own = core->storage.own_display_name(account_id); own)
        display_name = *own;
    std::vector<Built> built;
    for (const auto& draft : *drafts) {
        // The thread id is the conversation id without its first seven characters; a shorter id
        // would make substr throw.
        const std::string thread_id = draft.draft.conversation_id.substr(7);
        auto conversation = core->storage.thread_mail(account_id, thread_id);
        auto images = inline_images::draft_parts(core->data_dir, draft.draft.body);
        // Images that cannot be read end the pass before anything is sent, whereas a message that
        // cannot be built is passed on as none and skipped.
        if (!images)
            co_return;
        built.push_back(
            {draft, message(**account, display_name, draft,
                            conversation ? *conversation : std::vector<domain::MailRecord>{}, *images)});
    }
    const Seen seen = seen_of(*drafts);
    const auto limits = delivery_limits(*core);
    bool ok;
    if ((*account)->provider == "gmail")
        ok = co_await rest_road(core, **account, *removals, std::move(built), limits);
    else
        ok = co_await imap_road(core, **account, *removals, std::move(built), limits);
    // A failed pass does not schedule the next one, so an unreachable server is not tried in a
    // loop; what was not recorded stays in storage for a later pass.
    if (!ok)
        co_return;
    // Only a draft that changed (or appeared) while the pass ran needs another pass; one the pass saw
    // and could not carry waits for its own next change.
    auto again = core->storage.drafts_to_mirror(account_id, domain);
    if (again && std::any_of(again->begin(), again->end(), [&](const storage::DraftToMirror& one) {
            return !seen.contains({one.draft.conversation_id, one.draft.revision});
        }))
        schedule(core, account_id);
}

// Builds the raw message of a draft as an answer within its conversation. Recipients, subject and
// threading come from the message being answered, and what the draft states itself takes
// precedence. None for an empty conversation or when the composition fails.
std::optional<std::string> message(const domain::AccountRecord& account,
                                   const std::optional<std::string>& display_name,
                                   const storage::DraftToMirror& mirrored,
                                   const std::vector<domain::MailRecord>& conversation,
                                   const std::vector<inline_images::MessagePart>& images) {
    if (conversation.empty())
        return std::nullopt;
    // The message answered is the latest one not written by the user: after one from someone else
    // and two of the user's own, it is the first. When the user wrote them all, the last one
    // stands.
    const domain::MailRecord* replied = &conversation.back();
    for (auto it = conversation.rbegin(); it != conversation.rend(); ++it)
        if (!it->author_self) {
            replied = &*it;
            break;
        }
    const auto& draft = mirrored.draft;
    std::vector<std::string> to, cc;
    // An answer to the user's own message goes to the people it was sent to; otherwise Reply-To
    // goes before the sender's address.
    if (replied->author_self) {
        for (const auto& one : replied->to)
            to.push_back(one.address);
    } else if (!replied->reply_to.empty()) {
        for (const auto& one : replied->reply_to)
            to.push_back(one.address);
    } else {
        to.push_back(replied->sender_address);
    }
    // Reply-all adds the other recipients as Cc, without the account's own address and those
    // already in `to`, whatever their ASCII case.
    if (draft.reply_mode == "replyAll") {
        auto known = [&](const std::string& address) {
            if (lower(address) == lower(account.address))
                return true;
            return std::any_of(to.begin(), to.end(),
                               [&](const std::string& t) { return lower(t) == lower(address); });
        };
        for (const auto* list : {&replied->to, &replied->cc})
            for (const auto& one : *list)
                if (!known(one.address))
                    cc.push_back(one.address);
    }
    // The draft's recipients replace the derived ones as a pair: a draft with To filled in and Cc
    // empty ends up without any Cc.
    if (!draft.to.empty() || !draft.cc.empty()) {
        to = draft.to;
        cc = draft.cc;
    }
    domain::SendOperation op;
    // The mirror identifier serves as the Message-ID too, which is how the searches above find the
    // copy again.
    op.id = mirrored.mirror_id;
    op.message_id = mirrored.mirror_id;
    op.account_id = account.id;
    op.conversation_id = draft.conversation_id;
    op.body = draft.body;
    op.reply_mode = draft.reply_mode;
    op.to = std::move(to);
    op.cc = std::move(cc);
    op.bcc = draft.bcc;
    // An empty subject is derived from the message answered, with a single prefix: "RE: Plan" is
    // kept and "Plan" becomes "Re: Plan".
    if (!draft.subject.empty())
        op.subject = draft.subject;
    else if (lower(replied->subject).starts_with("re:"))
        op.subject = replied->subject;
    else
        op.subject = "Re: " + replied->subject;
    // The chain is that of the message answered plus its own identifier, added only if missing:
    // references a and b with identifier c give a, b, c.
    op.references = replied->references;
    if (replied->rfc_message_id && !replied->rfc_message_id->empty()) {
        op.in_reply_to = replied->rfc_message_id;
        if (std::find(op.references.begin(), op.references.end(), *replied->rfc_message_id) ==
            op.references.end())
            op.references.push_back(*replied->rfc_message_id);
    }
    // Both times come from the draft's last change and not from the clock, so building the same
    // revision again gives the operation the same times.
    op.created_at = draft.updated_at;
    op.updated_at = draft.updated_at;
    std::vector<content::compose::OutgoingPart> parts;
    for (const auto& image : images)
        parts.push_back({image.file_name, image.media_type, image.bytes});
    auto built = content::compose::build_as(op, account.address, display_name, parts, std::nullopt);
    if (!built)
        return std::nullopt;
    return std::move(built->raw);
}

} // namespace corvella::outbox::server_drafts
