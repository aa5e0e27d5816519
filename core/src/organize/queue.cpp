/*
 * Carries queued moves, stars and unstars from the store to the mail server, account by account.
 * `schedule` asks the store when the account's next action is due and spawns a detached sleep that
 * ends in `run`; `run` claims the due actions under the account's lock and hands them to a Gmail
 * REST batch or an IMAP batch. A batch works through its actions in order, and `finish` writes
 * each result back as done, failed for good or to be retried. Afterwards `run` arms the next
 * wake-up, so the queue keeps itself going as long as the store names a due time. The queue itself
 * lives in the store; this code shares only the timing settings and the account locks.
 */
#include "organize/queue.h"

#include "accounts/login.h"
#include "gmail/client.h"
#include "gmail/ids.h"
#include "gmail/labels.h"
#include "host/core.h"
#include "host/runtime.h"
#include "imap/commands.h"
#include "imap/folders.h"
#include "sync/watchers.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <charconv>
#include <mutex>

namespace corvella::organize::queue {
namespace {

using storage::actions::ActionOutcome;
using storage::actions::MailAction;
namespace folders = imap::folders;

constexpr std::string_view kInbox = "inbox";
constexpr std::string_view kFolderPrefix = "folder:";

// Guards `current_timing`, which is read and replaced only through `timing` and `set_timing`.
std::mutex timing_lock;
Timing current_timing;

// The key must already be known to start with the prefix: "folder:Work" gives "Work", while a
// shorter key such as "inbox" would make `substr` throw. The result is a view into `key` and must
// not outlive it.
std::string_view folder_name(std::string_view key) {
    return key.substr(kFolderPrefix.size());
}

// Tells whether trying again is pointless. The two Gmail codes count only for REST actions, so an
// IMAP failure is judged by the folder code's list alone.
bool permanent(std::string_view failure, bool rest) {
    if (folders::permanent(failure))
        return true;
    return rest && (failure == "gmail_not_found" || failure == "gmail_request_rejected");
}

// Sorts a result into the three outcomes the store knows. With `rest` set, "gmail_not_found"
// becomes failed; a code that `permanent` does not recognise becomes a retry, so a new failure
// code is retried until it is listed there.
ActionOutcome outcome_of(const Outcome<void>& result, bool rest) {
    if (result)
        return ActionOutcome::done();
    if (permanent(result.error(), rest))
        return ActionOutcome::failed(result.error());
    return ActionOutcome::retry(result.error());
}

// The store's answer is dropped, since a batch can do nothing more about it; the run that `run`
// arms right after claiming covers a claim left without a report.
void finish(host::Core& core, const MailAction& action, const ActionOutcome& outcome) {
    (void)core.storage.finish_action(action.id, outcome, now(core));
}

// --- IMAP -------------------------------------------------------------------------------------

// What one action does on an IMAP server: the mailbox to open, the UIDs to act on (none: searched
// by thread on Gmail), and the operation.
struct ImapStep {
    std::string mailbox;
    folders::UidAction operation;
    bool confirm_archive = false; // Gmail: the thread must have left INBOX afterwards
};

// Builds the change of the \Flagged flag alone, leaving a message's other flags as they are.
// `newest_only` limits it to one message of the set: starring a Gmail thread uses it, while
// unstarring passes false so that no older message keeps the star.
folders::Store flag_change(bool on, bool newest_only) {
    folders::FlagChange change{on ? folders::FlagChange::Sign::add : folders::FlagChange::Sign::remove,
                               {std::string("\\Flagged")}};
    return folders::Store{newest_only, std::move(change)};
}

// A user folder by its exact server name.
Outcome<std::string> user_folder(const folders::Folders& known, std::string_view key) {
    // Ordinary folders are searched first, then the special ones that the account has, because a
    // "folder:" key may also name one of those. The comparison is exact, including case; a name
    // found in neither is "folder_missing".
    const std::string_view name = folder_name(key);
    for (const auto& folder : known.folders)
        if (folder == name)
            return folder;
    for (const auto* special : {&known.archive, &known.trash, &known.spam, &known.all, &known.sent})
        if (*special && **special == name)
            return **special;
    return std::unexpected(std::string("folder_missing"));
}

// The mailbox of a target key on either kind of IMAP account; the archive of plain IMAP is the
// caller's (it may have to be created).
Outcome<std::string> target_mailbox(const folders::Folders& known, std::string_view target) {
    if (target == kInbox)
        return std::string("INBOX");
    if (target == "trash") {
        if (!known.trash)
            return std::unexpected(std::string("trash_missing"));
        return *known.trash;
    }
    if (target == "spam") {
        if (!known.spam)
            return std::unexpected(std::string("spam_missing"));
        return *known.spam;
    }
    if (target.starts_with(kFolderPrefix))
        return user_folder(known, target);
    // Also reached for "archive", which both callers must resolve before they come here: Gmail
    // uses its all-mail mailbox, plain IMAP its archive folder.
    return std::unexpected(std::string("message_moved"));
}

// Reads a whole decimal thread number or nothing: "+42" and "42" both give 42, while "", "12a" and
// a number beyond 64 bits give none. The plus sign is taken off by hand because `from_chars` does
// not accept one.
std::optional<std::uint64_t> thread_number(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Gmail over IMAP: where a thread-level action runs and what it does there. A star is set on the
// thread's newest message in the all-mail mailbox, where every message of the thread lies, so a
// conversation without inbox mail (the user's own sent mail) is starred on the server too.
Outcome<ImapStep> gmail_step(const folders::Folders& known, const MailAction& action) {
    // Checked before anything else, since all but a few steps below run in or move to the all-mail
    // mailbox.
    if (!known.all)
        return std::unexpected(std::string("folder_missing"));
    const std::string all = *known.all;
    if (action.kind == "star")
        return ImapStep{all, flag_change(true, true)};
    if (action.kind == "unstar")
        return ImapStep{all, flag_change(false, false)};
    if (action.kind != "move")
        return std::unexpected(std::string("message_moved"));
    const std::string& source = action.source;
    const std::string& target = action.target;
    // Trash comes before the source is looked at: the all-mail mailbox holds the thread whether it
    // came from the inbox, a folder or the archive, so one step serves them all.
    if (target == "trash") {
        auto trash = target_mailbox(known, "trash");
        if (!trash)
            return std::unexpected(trash.error());
        return ImapStep{all, folders::Move{*trash}};
    }
    // Where a moved thread goes: all mail stands for the archive.
    auto destination = [&]() -> Outcome<std::string> {
        if (target == "archive")
            return all;
        return target_mailbox(known, target);
    };
    // Leaving the inbox acts on INBOX only. Just the archive case asks for the later check,
    // because there the sole visible effect is that the thread is gone from INBOX.
    if (source == kInbox) {
        if (target != "archive" && target != "spam" && !target.starts_with(kFolderPrefix))
            return std::unexpected(std::string("message_moved"));
        auto to = destination();
        if (!to)
            return std::unexpected(to.error());
        return ImapStep{"INBOX", folders::Move{*to}, target == "archive"};
    }
    // A move out of the trash or a user folder has to run in that mailbox, so the source is
    // resolved to its server name first. A target of "trash" never gets here, having returned
    // above.
    if (source == "trash" || source.starts_with(kFolderPrefix)) {
        auto from = source == "trash" ? target_mailbox(known, "trash") : user_folder(known, source);
        if (!from)
            return std::unexpected(from.error());
        if (target != kInbox && target != "archive" && target != "spam" && !target.starts_with(kFolderPrefix))
            return std::unexpected(std::string("message_moved"));
        auto to = destination();
        if (!to)
            return std::unexpected(to.error());
        return ImapStep{*from, folders::Move{*to}};
    }
    // On Gmail, copying from all mail puts a label on the thread and leaves it in all mail, which
    // is what bringing it to the inbox or into a folder means. Spam is a real move, because a
    // thread in spam is not kept in all mail.
    if (source == "archive") {
        if (target == kInbox)
            return ImapStep{all, folders::Copy{"INBOX"}};
        if (target.starts_with(kFolderPrefix)) {
            auto to = user_folder(known, target);
            if (!to)
                return std::unexpected(to.error());
            return ImapStep{all, folders::Copy{*to}};
        }
        if (target == "spam") {
            auto to = target_mailbox(known, "spam");
            if (!to)
                return std::unexpected(to.error());
            return ImapStep{all, folders::Move{*to}};
        }
    }
    return std::unexpected(std::string("message_moved"));
}

asio::awaitable<Outcome<std::set<std::uint32_t>>> search(imap::Session& session, imap::SearchKeys keys) {
    co_return co_await imap::uid_search("busca IMAP falhou", session, std::move(keys));
}

asio::awaitable<Outcome<void>> gmail_action(imap::Session& session, std::set<std::string> capabilities,
                                            const folders::Folders* known, MailAction action) {
    // The thread number and the step are both settled before the first command, so an action that
    // cannot be carried out leaves the selected mailbox alone.
    const auto thread = thread_number(action.thread_id);
    if (!thread)
        co_return std::unexpected(std::string("message_moved"));
    auto step = gmail_step(*known, action);
    if (!step)
        co_return std::unexpected(std::move(step.error()));
    if (auto selected = co_await imap::select("SELECT falhou", session, step->mailbox); !selected)
        co_return std::unexpected(std::move(selected.error()));
    // The keys are kept and passed by copy, because the archive check runs the same search a
    // second time.
    imap::SearchKeys keys;
    keys.atom("X-GM-THRID").number(*thread);
    auto found = co_await search(session, keys);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    std::vector<std::uint32_t> uids(found->begin(), found->end());
    if (auto done = co_await folders::move_messages(session, capabilities, step->operation, std::move(uids));
        !done)
        co_return done;
    // Searches INBOX again after the move; any UID still found for the thread turns the result
    // into "archive_not_confirmed". With nothing found at the start there was nothing to move, and
    // the check is skipped.
    if (step->confirm_archive && !found->empty()) {
        auto left = co_await search(session, keys);
        if (!left)
            co_return std::unexpected(std::move(left.error()));
        if (!left->empty())
            co_return std::unexpected(std::string("archive_not_confirmed"));
    }
    co_return Outcome<void>{};
}

// The thread's stored messages as the check of the IMAP folders takes them.
std::vector<folders::StoredMessage> stored_messages(std::vector<storage::actions::KnownMessage> known) {
    std::vector<folders::StoredMessage> out;
    for (auto& message : known)
        out.push_back({std::move(message.message_id), std::move(message.witness)});
    return out;
}

// `stale` gets the queued UIDs that the server holds under another message: their stored rows
// name mail that is no longer there. A UID that may or may not hold the thread's mail (a message
// stored with neither a Message-ID nor a witness, from before witnesses were kept) fails the
// action for good with "message_unverified": acting on it could reach a stranger.
asio::awaitable<Outcome<void>> plain_action(imap::Session& session, std::set<std::string> capabilities,
                                            folders::Folders* known, MailAction action,
                                            std::vector<folders::StoredMessage> stored,
                                            std::vector<std::uint32_t>& stale) {
    auto selected = co_await imap::select("SELECT falhou", session, action.folder);
    if (!selected)
        co_return std::unexpected(std::move(selected.error()));
    // UIDs name messages only within the generation of the folder they were read from.
    if (!selected->uid_validity || *selected->uid_validity != action.validity)
        co_return std::unexpected(std::string("message_moved"));
    // The UIDs the server still has, each still carrying the thread's mail. When every queued UID
    // carries one of the thread's messages they are all there, and no second search is needed.
    std::vector<std::uint32_t> uids;
    if (!action.uids.empty()) {
        auto carrying = co_await folders::carried(session, std::move(stored), action.uids);
        if (!carrying)
            co_return std::unexpected(std::move(carrying.error()));
        const auto& vouched = *carrying;
        // `checked` must hold as well: without it the set of vouched UIDs says nothing about the
        // queued ones.
        if (vouched.checked &&
            std::ranges::all_of(action.uids, [&](std::uint32_t uid) { return vouched.uids.contains(uid); })) {
            uids = action.uids;
        } else {
            imap::SearchKeys keys;
            keys.atom("UID").set(action.uids);
            auto present = co_await search(session, std::move(keys));
            if (!present)
                co_return std::unexpected(std::move(present.error()));
            bool undecided = false;
            // Example: UIDs 4, 5 and 6 are queued, the server still has 4 and 5, and only 4 is
            // vouched for. 6 is skipped as gone. 5 becomes stale if the check was sure, or makes
            // the action undecided if it was not; either way nothing is moved, not even 4.
            for (auto uid : action.uids) {
                if (!present->contains(uid))
                    continue;
                if (vouched.checked && !vouched.uids.contains(uid)) {
                    if (vouched.unsure)
                        undecided = true;
                    else
                        stale.push_back(uid);
                }
                uids.push_back(uid);
            }
            // Stale UIDs are answered before undecided ones, so the caller gets its list to
            // refetch even when both occur. Both returns come before `uids` is used, which is why
            // the loop may add a doubtful UID to it.
            if (!stale.empty())
                co_return std::unexpected(std::string("message_moved"));
            if (undecided)
                co_return std::unexpected(std::string("message_unverified"));
        }
    }
    // The operation is chosen only after the UIDs have been checked, so an action refused above
    // never creates an archive mailbox.
    folders::UidAction operation;
    if (action.kind == "star" || action.kind == "unstar") {
        operation = flag_change(action.kind == "star", false);
    } else if (action.kind != "move") {
        co_return std::unexpected(std::string("message_moved"));
    } else if (action.target == "archive") {
        if (!known->archive) {
            // No archive mailbox yet: make one where the account keeps its folders, once per batch.
            const std::string made = known->prefix + "Archive";
            // The prefix puts the new mailbox where the account's folders live: "INBOX." gives
            // "INBOX.Archive", an empty prefix gives "Archive".
            if (!co_await imap::create("create_failed", session, made))
                co_return std::unexpected(std::string("create_failed"));
            // Written back through the pointer into the batch's folder list, so the next archive
            // action of the batch finds the mailbox instead of creating it again.
            known->archive = made;
        }
        operation = folders::Move{*known->archive};
    } else {
        auto to = target_mailbox(*known, action.target);
        if (!to)
            co_return std::unexpected(std::move(to.error()));
        operation = folders::Move{*to};
    }
    co_return co_await folders::move_messages(session, std::move(capabilities), std::move(operation),
                                              std::move(uids));
}

// The IMAP batch; true when at least one action was done.
asio::awaitable<bool> imap_batch(std::shared_ptr<host::Core> core, domain::AccountRecord account,
                                 std::vector<MailAction> actions) {
    // Picks the road for the whole batch: Gmail accounts are searched by thread number, other
    // accounts use the folder and UIDs stored with the action.
    const bool gmail = account.provider == "gmail_password";
    // Used when the session cannot be set up. Each claimed action still gets its own report, with
    // the same failure.
    auto fail_all = [&](const std::string& failure) {
        for (const auto& action : actions)
            finish(*core, action, outcome_of(std::unexpected(failure), false));
    };
    auto connected = co_await accounts::login::connect(core, account, sync::watchers(*core).limits().network);
    if (!connected) {
        fail_all(connected.error());
        co_return false;
    }
    imap::Session& session = connected->session;
    auto capabilities = co_await folders::capabilities(session);
    if (!capabilities) {
        fail_all(capabilities.error());
        co_return false;
    }
    auto known = co_await folders::Folders::load(session);
    if (!known) {
        fail_all(known.error());
        co_return false;
    }
    bool any_done = false;
    for (const auto& action : actions) {
        Outcome<void> result;
        if (gmail)
            result = co_await gmail_action(session, *capabilities, &*known, action);
        else if (auto stored = core->storage.thread_known_messages(action.account_id, action.thread_id);
                 !stored)
            result = std::unexpected(std::string("storage_failed")); // tried again, never moved unvouched
        else {
            std::vector<std::uint32_t> stale;
            result = co_await plain_action(session, *capabilities, &*known, action,
                                           stored_messages(std::move(*stored)), stale);
            // The inbox's rows under those UIDs are read again by the next pass, which replaces them
            // with what the server holds there.
            if (!stale.empty() && action.folder == "INBOX" &&
                core->storage.refetch_mail(action.account_id, "INBOX", stale))
                any_done = true; // the watcher's pass is wanted now
        }
        // One failing action does not stop the batch; the following ones run on the same session,
        // and each is reported as soon as its result is known.
        any_done = any_done || result.has_value();
        finish(*core, action, outcome_of(result, false));
    }
    (void)co_await imap::logout("logout_failed", session);
    co_return any_done;
}

// --- Gmail REST ---------------------------------------------------------------------------------

struct LabelChange {
    std::vector<std::string> add;
    std::vector<std::string> remove;
};

// The labels a REST action adds and removes, without the source folder's label.
Outcome<LabelChange> label_change(const MailAction& action, const std::vector<gmail::Label>& labels) {
    if (action.kind == "star")
        return LabelChange{{"STARRED"}, {}};
    if (action.kind == "unstar")
        return LabelChange{{}, {"STARRED"}};
    if (action.kind != "move")
        return std::unexpected(std::string("message_moved"));
    // Taking SPAM off along with adding INBOX lets the same change serve a thread that comes from
    // spam. Gmail ignores no source here: a source folder's own label is added to the removals by
    // `rest_action`.
    if (action.target == kInbox)
        return LabelChange{{"INBOX"}, {"SPAM"}};
    if (action.target == "archive")
        return LabelChange{{}, {"INBOX", "SPAM"}};
    if (action.target == "spam")
        return LabelChange{{"SPAM"}, {"INBOX"}};
    if (action.target.starts_with(kFolderPrefix)) {
        auto label = gmail::labels::label_id_for(labels, folder_name(action.target));
        if (!label)
            return std::unexpected(std::move(label.error()));
        return LabelChange{{*label}, {"INBOX"}};
    }
    // "trash" is not handled here either, because `rest_action` sends it to its own endpoint
    // first.
    return std::unexpected(std::string("folder_missing"));
}

// Up to three steps: resolve labels, lift the thread out of the trash, change its labels. All
// lookups come first, so a missing label ends the action before the server has changed anything.
asio::awaitable<Outcome<void>> rest_action(gmail::Client client, MailAction action) {
    auto id = gmail::remote_id(action.thread_id);
    if (!id)
        co_return std::unexpected(std::string("message_moved"));
    const std::string thread = "threads/" + *id;
    if (action.kind == "move" && action.target == "trash")
        co_return co_await client.request_empty("POST", thread + "/trash");

    // The label list costs a request, so it is fetched only when the source or target is a user
    // folder; the built-in labels need no lookup.
    std::vector<gmail::Label> labels;
    if (action.source.starts_with(kFolderPrefix) || action.target.starts_with(kFolderPrefix)) {
        auto listed = co_await gmail::labels::labels(client);
        if (!listed)
            co_return std::unexpected(std::move(listed.error()));
        labels = std::move(*listed);
    }
    auto change = label_change(action, labels);
    if (!change)
        co_return std::unexpected(std::move(change.error()));
    if (action.kind == "move") {
        if (action.source.starts_with(kFolderPrefix)) {
            auto label = gmail::labels::label_id_for(labels, folder_name(action.source));
            if (!label)
                co_return std::unexpected(std::move(label.error()));
            // A label being added is not removed as well, so moving a thread from a folder to that
            // same folder leaves it there. For "folder:Work" to "folder:Home", Home's id is added,
            // and INBOX and Work's id are removed.
            if (std::ranges::find(change->add, *label) == change->add.end())
                change->remove.push_back(*label);
        }
    }
    // Untrashing goes before the label change, and its failure ends the action there; a retry
    // starts again from this request.
    if (action.kind == "move" && action.source == "trash")
        if (auto untrashed = co_await client.request_empty("POST", thread + "/untrash"); !untrashed)
            co_return untrashed;
    nlohmann::json body = nlohmann::json::object();
    body["addLabelIds"] = change->add;
    body["removeLabelIds"] = change->remove;
    co_return co_await client.request_empty("POST", thread + "/modify", std::move(body));
}

asio::awaitable<void> rest_batch(std::shared_ptr<host::Core> core, domain::AccountRecord account,
                                 std::vector<MailAction> actions) {
    gmail::ClientOptions options;
    options.network = sync::watchers(*core).limits().network;
    auto client = co_await gmail::Client::for_account(core, account, std::move(options));
    for (const auto& action : actions) {
        // Starts out as the client's failure, so that when no client could be made every action is
        // reported with that reason. With a client, the empty placeholder is always overwritten.
        Outcome<void> result = std::unexpected(client ? std::string() : client.error());
        if (client)
            result = co_await rest_action(*client, action);
        finish(*core, action, outcome_of(result, true));
    }
}

// The arguments are taken by value because this coroutine is detached: it outlives the call that
// spawned it and has to own the core pointer and the account id while it sleeps.
asio::awaitable<void> sleep_then_run(std::shared_ptr<host::Core> core, std::string account_id,
                                     std::chrono::steady_clock::duration wait) {
    co_await host::sleep_for(wait);
    co_await run(std::move(core), std::move(account_id));
}

} // namespace

// Hands out a copy made under the lock, so a caller can keep using it while `set_timing` replaces
// the settings.
Timing timing() {
    std::lock_guard held(timing_lock);
    return current_timing;
}

void set_timing(Timing timing) {
    std::lock_guard held(timing_lock);
    current_timing = std::move(timing);
}

// The store's due times are compared with this value, in whole seconds since the epoch; a clock
// set before the epoch counts as 0.
std::int64_t now(const host::Core& core) {
    const auto since = core.clock().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : seconds;
}

// One set of locks for the whole process, created on first use. Callers naming the same account
// share a mutex, while different accounts can run side by side.
std::shared_ptr<host::AsyncMutex> account_lock(std::string_view account_id) {
    static host::AccountLocks locks;
    return locks.for_account(account_id);
}

// Does nothing when the store fails or has no due action. Repeated calls are harmless: each one
// spawns its own sleeper, and a run that finds nothing to claim ends at once.
void schedule(std::shared_ptr<host::Core> core, std::string account_id) {
    auto due = core->storage.next_action_due(account_id);
    if (!due || !*due)
        return;
    // An action due at 1000 with the clock at 940 waits 60 seconds plus the wake margin; one
    // already overdue waits only the margin, never a negative time.
    const std::int64_t delay = std::max<std::int64_t>(**due - now(*core), 0);
    const auto wait = std::chrono::seconds(delay) + timing().wake;
    asio::co_spawn(host::task_executor(), sleep_then_run(std::move(core), std::move(account_id), wait),
                   asio::detached);
}

asio::awaitable<void> run(std::shared_ptr<host::Core> core, std::string account_id) {
    // `held` keeps the account's mutex until the coroutine ends, so a second run waits here
    // instead of sending alongside this one. `lock` is declared first and thus destroyed last,
    // which keeps the mutex alive until it is released.
    auto lock = account_lock(account_id);
    auto held = co_await lock->lock();
    // Claiming comes after the lock, so a run that had to wait sees the queue as the previous
    // batch left it.
    auto claimed = core->storage.claim_actions(account_id, now(*core));
    if (!claimed || claimed->empty())
        co_return;
    // Armed for the moment these claims go stale: a batch that never reports on them is followed by
    // a run that takes them back. (A process killed mid-send is armed by its successor's start.)
    schedule(core, account_id);
    auto account = core->storage.mail_account_by_id(account_id);
    if (!account || !*account) {
        for (const auto& action : *claimed)
            finish(*core, action, ActionOutcome::failed("account_missing"));
        co_return;
    }
    // The REST road always wakes the watcher; the IMAP road does so only when an action was done
    // or inbox rows were marked for refetching.
    bool wake_watcher = true;
    if ((*account)->uses_gmail_api())
        co_await rest_batch(core, **account, std::move(*claimed));
    else
        wake_watcher = co_await imap_batch(core, **account, std::move(*claimed));
    if (wake_watcher)
        sync::watchers(*core).nudge(account_id);
    core->emit_sync(account_id, true);
    // Armed again now that the outcomes are reported, which picks up retries and actions queued
    // while the batch was running.
    schedule(core, account_id);
}

} // namespace corvella::organize::queue
