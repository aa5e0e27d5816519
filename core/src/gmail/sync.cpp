#include "gmail/sync.h"

#include "gmail/conversion.h"
#include "gmail/ids.h"
#include "gmail/left_out.h"
#include "host/account_locks.h"

#include <algorithm>
#include <asio/experimental/awaitable_operators.hpp>
#include <charconv>
#include <mutex>
#include <variant>

namespace corvella::gmail::sync {
namespace {

// How many message steps of a full pass are in flight at once.
constexpr std::size_t parallel_fetches = 4;
// How many messages of a conversation the context step considers.
constexpr std::size_t thread_window = 30;

bool has_label(const Message& m, std::string_view label) {
    return std::ranges::find(m.label_ids, label) != m.label_ids.end();
}

bool same_address(std::string_view a, std::string_view b) {
    return ascii_iequals(a, b);
}

// One message of the full pass, as its step ended.
struct Gone {
    std::string gmail_id;
};
struct Fetched {
    storage::gmail_api::FetchedMessage entry;
    std::string thread_id; // Gmail's, for the inbox conversations
    bool inbox = false;
};
struct Refreshed {
    storage::gmail_api::Refresh refresh;
    std::string thread_id;
    bool inbox = false;
};
struct Unreadable {
    std::string gmail_id;
};
// A new message's record is boxed: outcomes wait in a list for the whole fetch, and most of them
// (the refreshes of a large store) must not each carry the room of a record.
using StepOutcome = std::variant<Gone, std::unique_ptr<Fetched>, Refreshed, Unreadable>;

// A conversion that failed on the message itself leaves the message out; any other failure (an
// attachment request that failed) ends the pass.
bool unreadable(const std::string& code) {
    return code == invalid_response;
}

asio::awaitable<Outcome<StepOutcome>> message_step(Client client, std::shared_ptr<host::Core> core,
                                                   domain::AccountRecord account, std::string gmail_id) {
    auto local = local_id(gmail_id);
    if (!local)
        co_return std::unexpected(std::move(local.error()));
    auto location = core->storage.mail_location(account.id, *local);
    if (!location)
        co_return std::unexpected(std::string("storage_failed"));
    const bool stored = location->has_value();
    // Only whether it is stored matters from here on: the stored record is not carried.
    location->reset();
    Outcome<Message> fetched;
    if (stored) {
        QueryPairs query{{"format", "metadata"}, {"fields", "id,threadId,labelIds,internalDate"}};
        fetched = co_await client.get<Message>("messages/" + gmail_id, std::move(query));
    } else {
        fetched = co_await client.message(gmail_id);
    }
    if (!fetched) {
        if (fetched.error() == "gmail_not_found")
            co_return StepOutcome(Gone{gmail_id});
        co_return std::unexpected(std::move(fetched.error()));
    }
    if (internal(*fetched))
        co_return StepOutcome(Gone{gmail_id});
    const bool inbox = has_label(*fetched, "INBOX");
    if (stored) {
        auto thread = local_id(fetched->thread_id);
        if (!thread)
            co_return std::unexpected(std::move(thread.error()));
        storage::gmail_api::Refresh refresh{*local, *thread, category(*fetched),
                                            std::move(fetched->label_ids)};
        co_return StepOutcome(Refreshed{std::move(refresh), std::move(fetched->thread_id), inbox});
    }
    auto record = co_await mime::to_sync_message(client, *fetched, account.address);
    if (!record) {
        if (unreadable(record.error()))
            co_return StepOutcome(Unreadable{gmail_id});
        co_return std::unexpected(std::move(record.error()));
    }
    std::string thread = fetched->thread_id;
    co_return StepOutcome(std::make_unique<Fetched>(
        Fetched{{std::move(*record), std::move(fetched->label_ids)}, std::move(thread), inbox}));
}

// The full pass's fetch: the ids are taken in turn by a few workers; outcomes are collected in the
// order they complete, and the first failure stops every worker from taking another id.
struct FetchRun {
    Client client;
    std::shared_ptr<host::Core> core;
    domain::AccountRecord account;
    std::vector<std::string> ids;
    std::mutex mutex;
    std::size_t next = 0;
    std::vector<StepOutcome> outcomes;
    std::optional<std::string> failure;
};

asio::awaitable<void> fetch_worker(std::shared_ptr<FetchRun> run) {
    while (true) {
        std::string id;
        {
            std::lock_guard lock(run->mutex);
            if (run->failure || run->next >= run->ids.size())
                co_return;
            id = run->ids[run->next++];
        }
        auto outcome = co_await message_step(run->client, run->core, run->account, std::move(id));
        std::lock_guard lock(run->mutex);
        if (!outcome) {
            if (!run->failure)
                run->failure = std::move(outcome.error());
            co_return;
        }
        run->outcomes.push_back(std::move(*outcome));
    }
}

asio::awaitable<void> fetch_all(std::shared_ptr<FetchRun> run) {
    using namespace asio::experimental::awaitable_operators;
    static_assert(parallel_fetches == 4);
    co_await (fetch_worker(run) && fetch_worker(run) && fetch_worker(run) && fetch_worker(run));
}

SyncSummary summary_of(const Batch& batch, std::size_t removed, bool full) {
    SyncSummary s;
    s.stored = static_cast<std::uint32_t>(batch.entries.size() + batch.refreshed.size());
    s.removed = static_cast<std::uint32_t>(removed);
    s.arrived = full ? 0 : static_cast<std::uint32_t>(batch.entries.size());
    s.full = full;
    return s;
}

// The left-out list after a pass: every id the pass could not read counts one failure more; an id
// asked for again that the pass did read (or found gone, or passed over) is forgotten. Written
// before the pass's own transaction, so a pass that then fails only asks for them once more.
Outcome<void> remember_left_out(host::Core& core, const domain::AccountRecord& account, LeftOut left_out,
                                const std::vector<std::string>& asked, const Batch& batch) {
    for (const std::string& id : asked)
        if (!batch.unreadable.contains(id))
            left_out.settled(id);
    for (const std::string& id : batch.unreadable)
        left_out.failed(id);
    return left_out.save(core.storage, account.id);
}

Outcome<void> store(host::Core& core, const domain::AccountRecord& account, const Batch& batch,
                    const std::vector<std::string>& removed, const std::string& history_id) {
    auto applied =
        core.storage.apply_gmail_api(account.id, batch.entries, batch.refreshed, removed, history_id);
    if (!applied)
        return std::unexpected(std::string("storage_failed"));
    return {};
}

} // namespace

Outcome<void> valid_history(std::string_view history_id) {
    std::string_view digits = history_id.starts_with('+') ? history_id.substr(1) : history_id;
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::unexpected(std::string(invalid_response));
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value == 0)
        return std::unexpected(std::string(invalid_response));
    return {};
}

asio::awaitable<Outcome<void>> thread_context(Client client, std::string thread_id, std::string address,
                                              Batch* batch) {
    if (auto checked = local_id(thread_id); !checked)
        co_return std::unexpected(std::move(checked.error()));
    QueryPairs query{{"format", "full"}};
    auto thread = co_await client.get<Thread>("threads/" + thread_id, std::move(query));
    if (!thread)
        co_return std::unexpected(std::move(thread.error()));
    std::size_t considered = 0;
    for (auto m = thread->messages.rbegin(); m != thread->messages.rend() && considered < thread_window;
         ++m, ++considered) {
        if (internal(*m))
            continue;
        auto local = local_id(m->id);
        if (!local)
            co_return std::unexpected(std::move(local.error()));
        if (batch->ids.contains(*local))
            continue;
        auto record = co_await mime::to_sync_message(client, *m, address);
        if (!record) {
            if (unreadable(record.error())) {
                batch->unreadable.insert(m->id);
                continue;
            }
            co_return std::unexpected(std::move(record.error()));
        }
        batch->ids.insert(*local);
        batch->entries.push_back({std::move(*record), std::move(m->label_ids)});
    }
    co_return Outcome<void>{};
}

asio::awaitable<Outcome<SyncSummary>> sync_account(Client client, std::shared_ptr<host::Core> core,
                                                   domain::AccountRecord account) {
    auto profile = co_await client.profile();
    if (!profile)
        co_return std::unexpected(std::move(profile.error()));
    if (!same_address(profile->email_address, account.address))
        co_return std::unexpected(std::string("wrong_account"));
    if (auto checked = valid_history(profile->history_id); !checked)
        co_return std::unexpected(std::move(checked.error()));
    const std::string history_id = profile->history_id;

    auto inbox = co_await client.list_messages("", std::string("INBOX"), 100);
    if (!inbox)
        co_return std::unexpected(std::move(inbox.error()));
    std::set<std::string> id_set;
    for (const Message& m : *inbox)
        id_set.insert(m.id);
    inbox->clear();
    auto cached = core->storage.gmail_cached_ids(account.id);
    if (!cached)
        co_return std::unexpected(std::string("storage_failed"));
    for (const std::string& stored : *cached) {
        auto remote = remote_id(stored);
        if (!remote)
            co_return std::unexpected(std::move(remote.error()));
        id_set.insert(std::move(*remote));
    }
    cached->clear();
    auto left_out = LeftOut::load(core->storage, account.id);
    if (!left_out)
        co_return std::unexpected(std::move(left_out.error()));
    const std::vector<std::string> asked = left_out->due();
    id_set.insert(asked.begin(), asked.end());

    auto run = std::make_shared<FetchRun>();
    run->client = client;
    run->core = core;
    run->account = account;
    run->ids.assign(id_set.begin(), id_set.end());
    id_set.clear();
    co_await fetch_all(run);
    if (run->failure)
        co_return std::unexpected(std::move(*run->failure));

    Batch batch;
    std::vector<std::string> removed;
    std::set<std::string> inbox_threads;
    for (StepOutcome& outcome : run->outcomes) {
        if (auto* gone = std::get_if<Gone>(&outcome)) {
            auto local = local_id(gone->gmail_id);
            if (!local)
                co_return std::unexpected(std::move(local.error()));
            removed.push_back(std::move(*local));
        } else if (auto* boxed = std::get_if<std::unique_ptr<Fetched>>(&outcome)) {
            Fetched& fetched = **boxed;
            if (fetched.inbox)
                inbox_threads.insert(fetched.thread_id);
            batch.ids.insert(fetched.entry.record.id);
            batch.entries.push_back(std::move(fetched.entry));
            boxed->reset();
        } else if (auto* refreshed = std::get_if<Refreshed>(&outcome)) {
            if (refreshed->inbox)
                inbox_threads.insert(refreshed->thread_id);
            batch.ids.insert(refreshed->refresh.id);
            batch.refreshed.push_back(std::move(refreshed->refresh));
        } else if (auto* bad = std::get_if<Unreadable>(&outcome)) {
            batch.unreadable.insert(std::move(bad->gmail_id));
        }
    }
    run.reset();

    for (const std::string& thread : inbox_threads)
        if (auto added = co_await thread_context(client, thread, account.address, &batch); !added)
            co_return std::unexpected(std::move(added.error()));

    if (auto kept = remember_left_out(*core, account, std::move(*left_out), asked, batch); !kept)
        co_return std::unexpected(std::move(kept.error()));
    if (auto stored = store(*core, account, batch, removed, history_id); !stored)
        co_return std::unexpected(std::move(stored.error()));
    co_return summary_of(batch, removed.size(), true);
}

asio::awaitable<Outcome<SyncSummary>> history_sync(Client client, std::shared_ptr<host::Core> core,
                                                   domain::AccountRecord account,
                                                   std::string start_history_id) {
    std::string token;
    std::set<std::string> seen_tokens;
    std::set<std::string> changed;
    std::string latest;
    while (true) {
        QueryPairs query{{"startHistoryId", start_history_id}, {"maxResults", "500"}};
        if (!token.empty())
            query.emplace_back("pageToken", token);
        auto page = co_await client.get<HistoryPage>("history", std::move(query));
        if (!page)
            co_return std::unexpected(std::move(page.error()));
        if (auto checked = valid_history(page->history_id); !checked)
            co_return std::unexpected(std::move(checked.error()));
        latest = page->history_id;
        for (const History& record : page->history)
            for (const auto* list : {&record.messages_added, &record.messages_deleted, &record.labels_added,
                                     &record.labels_removed})
                for (const Change& change : *list)
                    changed.insert(change.message.id);
        if (page->next_page_token.empty())
            break;
        if (!seen_tokens.insert(page->next_page_token).second)
            co_return std::unexpected(std::string(invalid_response));
        token = std::move(page->next_page_token);
    }
    auto left_out = LeftOut::load(core->storage, account.id);
    if (!left_out)
        co_return std::unexpected(std::move(left_out.error()));
    const std::vector<std::string> asked = left_out->due();
    changed.insert(asked.begin(), asked.end());

    Batch batch;
    std::vector<std::string> removed;
    std::set<std::string> inbox_threads;
    for (const std::string& id : changed) {
        auto fetched = co_await client.message(id);
        if (!fetched) {
            if (fetched.error() != "gmail_not_found")
                co_return std::unexpected(std::move(fetched.error()));
            auto local = local_id(id);
            if (!local)
                co_return std::unexpected(std::move(local.error()));
            removed.push_back(std::move(*local));
            continue;
        }
        if (internal(*fetched))
            continue;
        auto record = co_await mime::to_sync_message(client, *fetched, account.address);
        if (!record) {
            if (unreadable(record.error())) {
                batch.unreadable.insert(id);
                continue;
            }
            co_return std::unexpected(std::move(record.error()));
        }
        if (has_label(*fetched, "INBOX"))
            inbox_threads.insert(fetched->thread_id);
        batch.ids.insert(record->id);
        batch.entries.push_back({std::move(*record), std::move(fetched->label_ids)});
    }

    for (const std::string& thread : inbox_threads)
        if (auto added = co_await thread_context(client, thread, account.address, &batch); !added)
            co_return std::unexpected(std::move(added.error()));

    if (auto kept = remember_left_out(*core, account, std::move(*left_out), asked, batch); !kept)
        co_return std::unexpected(std::move(kept.error()));
    if (auto stored = store(*core, account, batch, removed, latest); !stored)
        co_return std::unexpected(std::move(stored.error()));
    co_return summary_of(batch, removed.size(), false);
}

asio::awaitable<Outcome<SyncSummary>> synchronize(Client client, std::shared_ptr<host::Core> core,
                                                  domain::AccountRecord account) {
    auto lock = host::sync_locks().for_account(account.id);
    auto held = co_await lock->lock();
    auto history = core->storage.gmail_history(account.id);
    if (!history)
        co_return std::unexpected(std::string("storage_failed"));
    if (!*history)
        co_return co_await sync_account(client, core, account);
    auto incremental = co_await history_sync(client, core, account, **history);
    if (!incremental && incremental.error() == "gmail_not_found")
        co_return co_await sync_account(client, core, account);
    co_return incremental;
}

} // namespace corvella::gmail::sync
