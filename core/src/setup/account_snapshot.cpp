#include "accounts/hooks.h"
#include "accounts/report.h"
#include "accounts/snapshot.h"
#include "ai/signin_confirm.h"
#include "host/core.h"
#include "imap/folders.h"
#include "readers/alert.h"
#include "readers/deadline.h"
#include "readers/lookalike.h"
#include "wire/findings.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

namespace corvella::accounts::snapshot {

namespace {

using storage::ai_facts::AiFactKind;
using storage::ai_facts::AiFactRecord;
using wire::snapshot::Alert;

constexpr const char* kStorageFailed = "storage_failed";
constexpr std::uint64_t kOutboxWindowSeconds = 604'800; // sent operations stay listed 7 days
constexpr std::uint32_t kConversationsShown = wire::snapshot::kShownConversations;

std::string fact_key(std::string_view message_id, AiFactKind kind) {
    std::string key(storage::ai_facts::kind_text(kind));
    key += '\n'; // never part of a kind word
    key += message_id;
    return key;
}

bool meets(const AiFactRecord* fact, double threshold) {
    return fact && fact->score >= threshold;
}

bool answered(const AiFactRecord* fact) {
    return fact && fact->answer.has_value();
}

std::string without_thread_prefix(std::string id) {
    if (id.starts_with("thread:"))
        id.erase(0, 7);
    return id;
}

// Reads that the build may not do without: their failure ends it with "storage_failed".
template <class T> Outcome<T> required(storage::StorageResult<T> read) {
    if (!read)
        return std::unexpected(std::string(kStorageFailed));
    return std::move(*read);
}

// Reads that only enrich the views: their failure counts as nothing stored.
template <class T> T optional_read(storage::StorageResult<T> read) {
    return read ? std::move(*read) : T{};
}

wire::snapshot::OutboxView outbox_view(domain::SendOperation operation, std::vector<domain::SendFile> files,
                                       const std::map<std::string, std::string>& held) {
    wire::snapshot::OutboxView view;
    const bool sent = operation.state.text() == "sent";
    view.state = std::string(operation.state.text());
    view.thread_id = without_thread_prefix(std::move(operation.conversation_id));
    view.error = std::move(operation.error);
    view.checked = operation.checked_at.has_value();
    view.created_at = std::move(operation.created_at);
    if (sent)
        view.sent_at = std::move(operation.updated_at);
    for (auto& file : files)
        view.attachments.push_back(
            {std::move(file.name), static_cast<std::uint64_t>(std::max<std::int64_t>(file.size, 0))});
    if (auto hold = held.find(operation.id); hold != held.end()) {
        view.held = true;
        view.hold_until = hold->second;
    }
    view.id = std::move(operation.id);
    view.account_id = std::move(operation.account_id);
    view.body = std::move(operation.body);
    view.to = std::move(operation.to);
    view.cc = std::move(operation.cc);
    view.bcc = std::move(operation.bcc);
    view.subject = std::move(operation.subject);
    return view;
}

// What a message's view reads besides its record and marks: the account's guard, folder names,
// provider and zone, the same for every message, and its own copied sign-in, bill record and AI
// facts (sign-in verdicts among them), each kept by message id.
struct ViewInputs {
    std::vector<std::pair<std::string, std::string>> guard_entries;
    std::set<std::string> guard_known;
    std::vector<std::string> folder_names;
    bool gmail = false;
    const date::time_zone* zone = nullptr;
    std::set<std::string> copied;
    std::map<std::string, storage::bills::BillRecord> bills;
    std::map<std::string, std::vector<AiFactRecord>> facts; // in the order read

    bool same_for_every_message(const ViewInputs& other) const {
        return std::tie(guard_entries, guard_known, folder_names, gmail, zone) ==
               std::tie(other.guard_entries, other.guard_known, other.folder_names, other.gmail, other.zone);
    }
};

// Adds to `changed` every key that `before` and `now` do not both hold with the same value.
template <class Map> void note_changed(const Map& before, const Map& now, std::set<std::string>& changed) {
    if (before == now)
        return;
    for (const auto& [id, value] : now)
        if (auto found = before.find(id); found == before.end() || !(found->second == value))
            changed.insert(id);
    for (const auto& [id, value] : before)
        if (!now.contains(id))
            changed.insert(id);
}

// The ids of the messages whose own inputs differ between two builds.
std::set<std::string> changed_messages(const ViewInputs& before, const ViewInputs& now) {
    std::set<std::string> changed;
    std::set_symmetric_difference(before.copied.begin(), before.copied.end(), now.copied.begin(),
                                  now.copied.end(), std::inserter(changed, changed.end()));
    note_changed(before.bills, now.bills, changed);
    note_changed(before.facts, now.facts, changed);
    return changed;
}

// A shown conversation as the last snapshot showed it: the decoded conversation its views were made
// from, and each message's written view, by its place in that conversation's mail (null: to be made).
struct KeptConversation {
    storage::SharedConversation source;
    std::vector<std::shared_ptr<const std::string>> written;
};

// One message of the answer: its place in a kept conversation.
struct Placed {
    KeptConversation* conversation;
    std::size_t index;

    const domain::MailRecord& record() const { return conversation->source->mail[index]; }
};

struct KeptAccount {
    // What the kept messages were made with; none before the first build.
    std::optional<ViewInputs> inputs;
    // By conversation id; node-based, so a Placed stays valid while its conversation is kept.
    std::unordered_map<std::string, KeptConversation> conversations;
    // Every kept message, oldest first, as the last build answered them.
    std::vector<Placed> order;
};

// The written views of every account's shown messages, as the last snapshot showed them, and their
// order. A snapshot follows every move, star and mark, and each of them changes one conversation of
// the hundreds shown: a message is made and written again only when the store hands out another
// decoding of its conversation (its record or marks changed), when one of its own inputs changed, or
// when one of the account's did; and only that conversation's messages are put in order again,
// merged into the order the last build found. Only the conversations shown by the last build are kept.
struct KeptViews {
    std::mutex lock;
    std::map<std::string, KeptAccount, std::less<>> accounts;
    std::atomic<std::int64_t> made{0};
};

// Forgets the written views of the messages whose own inputs changed since `kept` was made.
void forget_changed(KeptAccount& kept, const ViewInputs& inputs) {
    const std::set<std::string> changed = changed_messages(*kept.inputs, inputs);
    if (changed.empty())
        return;
    for (auto& [id, conversation] : kept.conversations)
        for (std::size_t i = 0; i < conversation.written.size(); ++i)
            if (changed.contains(conversation.source->mail[i].id))
                conversation.written[i].reset();
}

// The account's shown messages, oldest first, into `into`: each one the text kept from an earlier
// snapshot while nothing it was made from changed, else the view `make` gives, written now.
template <class Make>
void show_messages(KeptViews& kept_views, const std::string& account_id,
                   const std::vector<storage::SharedConversation>& conversations, ViewInputs&& inputs,
                   std::vector<wire::snapshot::ShownMessage>& into, Make&& make) {
    // Held while the views are made, so what is kept always goes with the inputs it was made with.
    std::lock_guard held(kept_views.lock);
    KeptAccount& kept = kept_views.accounts[account_id];
    if (!kept.inputs || !kept.inputs->same_for_every_message(inputs)) {
        kept.conversations.clear();
        kept.order.clear();
    } else {
        forget_changed(kept, inputs);
    }

    // The conversations handed out as the same decoding stay with what was written of them; every
    // other one arrives with nothing written.
    const std::size_t kept_before = kept.conversations.size();
    std::unordered_map<std::string, KeptConversation> now;
    now.reserve(conversations.size());
    std::set<const KeptConversation*> staying;
    std::vector<Placed> arrived;
    for (const auto& conversation : conversations) {
        if (auto found = kept.conversations.find(conversation->id);
            found != kept.conversations.end() && found->second.source == conversation) {
            auto node = kept.conversations.extract(found);
            staying.insert(&node.mapped());
            now.insert(std::move(node));
            continue;
        }
        KeptConversation& fresh = now[conversation->id];
        fresh.source = conversation;
        fresh.written.resize(conversation->mail.size());
        for (std::size_t i = 0; i < conversation->mail.size(); ++i)
            arrived.push_back({&fresh, i});
    }

    // The order: the last one without the conversations that left or changed, the arrivals merged in.
    std::vector<Placed> order;
    if (arrived.empty() && staying.size() == kept_before) {
        order = std::move(kept.order);
    } else {
        auto earlier = [](const Placed& a, const Placed& b) {
            return storage::earlier_in_date_order(a.record(), b.record());
        };
        std::ranges::sort(arrived, earlier);
        std::vector<Placed> stayed;
        stayed.reserve(kept.order.size());
        for (const Placed& placed : kept.order)
            if (staying.contains(placed.conversation))
                stayed.push_back(placed);
        order.reserve(stayed.size() + arrived.size());
        std::ranges::merge(stayed, arrived, std::back_inserter(order), earlier);
    }

    into.reserve(into.size() + order.size());
    for (const Placed& placed : order) {
        auto& written = placed.conversation->written[placed.index];
        if (!written) {
            written = std::make_shared<std::string>(
                corvella::json::to_text(make(placed.record(), *placed.conversation->source)));
            kept_views.made.fetch_add(1, std::memory_order_relaxed);
        }
        into.emplace_back(written);
    }
    kept.conversations = std::move(now);
    kept.order = std::move(order);
    // Taken only now: `make` may read them until the last view is made.
    kept.inputs = std::move(inputs);
}

} // namespace

std::int64_t message_views_made(const host::Core& core) {
    return core.service<KeptViews>().made.load(std::memory_order_relaxed);
}

FactTable::FactTable(std::vector<AiFactRecord> facts) {
    facts_.reserve(facts.size());
    for (auto& fact : facts) {
        std::string key = fact_key(fact.message_id, fact.kind);
        facts_.try_emplace(std::move(key), std::move(fact));
    }
}

const AiFactRecord* FactTable::find(std::string_view message_id, AiFactKind kind) const {
    auto found = facts_.find(fact_key(message_id, kind));
    return found == facts_.end() ? nullptr : &found->second;
}

const AiFactRecord* fact_of(const FactTable& table, std::string_view message_id, AiFactKind kind) {
    return table.find(message_id, kind);
}

void adjust(MailView& view, const AccountFacts& account) {
    const auto* bill = fact_of(account.facts, view.id, AiFactKind::bill);
    const bool own = view.author_self;

    // A bill the hosted AI confirmed.
    if (meets(bill, kBillScore) && answered(bill) && !own && !view.alert)
        view.alert =
            wire::snapshot::alert_view(readers::alert::confirmed_bill(view.subject, view.body, view.at));

    // A bill the user entered, or one read from its PDF.
    if (!own) {
        if (auto record = account.bills.find(view.id); record != account.bills.end()) {
            const auto& stored = record->second;
            view.bill_source = stored.manual ? "manual" : "pdf";
            if (stored.dismissed) {
                view.bill_pdf_candidate = false;
                if (view.alert && view.alert->kind != "usage")
                    view.alert.reset();
            } else {
                if (!view.alert || view.alert->kind == "usage")
                    view.alert = Alert{"attention",  "invoiceDue", std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt};
                if (stored.amount)
                    view.alert->amount = stored.amount;
                if (stored.due)
                    view.alert->date = stored.due;
            }
        }
    }

    if (own) {
        const auto* awaits = fact_of(account.facts, view.id, AiFactKind::awaits);
        view.ai_awaits = awaits ? std::optional<double>(awaits->score) : std::nullopt;
        view.ai_awaits_evidence.reset();
        if (awaits && awaits->answer && !awaits->answer->empty() &&
            view.body.find(*awaits->answer) != std::string::npos)
            view.ai_awaits_evidence = awaits->answer;
        view.ai_folder.reset();
        return;
    }

    // Alert review: a detected alert stays when a bill backs it, or when the AI did not deny it.
    if (view.alert) {
        const bool established =
            view.bill_source == "manual" ||
            (view.bill_source == "pdf" && (view.alert->amount.has_value() || view.alert->date.has_value()));
        bool stays = true;
        if (!(meets(bill, kBillScore) && answered(bill))) {
            const bool denied =
                meets(bill, kBillScore) && !answered(bill) && view.alert->kind == "invoiceDue";
            const auto* notice = fact_of(account.facts, view.id, AiFactKind::notice);
            if (notice)
                stays = established || (!denied && notice->score >= kNoticeScore);
            else
                stays = established || !denied;
        }
        if (!stays)
            view.alert.reset();
    }

    // The amount of an invoice that no bill record gives.
    if (view.alert && view.alert->kind == "invoiceDue" && !view.bill_source) {
        const auto* total = fact_of(account.facts, view.id, AiFactKind::bill_total);
        if (meets(total, kBillTotalScore) && answered(total))
            view.alert->amount = total->answer;
    }

    // Gmail sorts its own tabs; the AI's category is for the other accounts.
    if (!account.gmail) {
        const auto* tab = fact_of(account.facts, view.id, AiFactKind::tab);
        if (meets(tab, kTabScore) && answered(tab))
            view.category = tab->answer;
    }

    view.ai_folder.reset();
    const auto* folder = fact_of(account.facts, view.id, AiFactKind::folder);
    if (folder && !folder->dismissed && meets(folder, kFolderScore) && answered(folder) &&
        std::ranges::find(account.folder_names, *folder->answer) != account.folder_names.end())
        view.ai_folder = wire::snapshot::FolderHint{"folder:" + *folder->answer,
                                                    imap::folders::display_name(*folder->answer)};
}

Outcome<AccountView> account_view(storage::Storage& storage, const domain::AccountRecord& account) {
    auto server = storage.mail_server(account.id);
    if (!server)
        return std::unexpected(std::string(kStorageFailed));
    return AccountView{account.id,    account.provider,         account.name,      account.address,
                       account.color, account.connection_state, std::move(*server)};
}

Outcome<StatusSnapshot> build(host::Core& core, std::optional<host::Phase> phase,
                              std::optional<std::string> selected, const clock::Clock& clock) {
    storage::Storage& storage = core.storage;
    StatusSnapshot snapshot;

    auto accounts = required(storage.mail_accounts());
    if (!accounts)
        return std::unexpected(accounts.error());

    const domain::AccountRecord* chosen = nullptr;
    if (selected)
        for (const auto& account : *accounts)
            if (account.id == *selected)
                chosen = &account;
    if (!chosen && !accounts->empty())
        chosen = &accounts->front();

    if (chosen) {
        auto loaded = report::load(storage, chosen->id);
        if (!loaded)
            return std::unexpected(loaded.error());
        snapshot.report = std::move(*loaded);
    }

    const auto now = clock();
    const clock::Clock fixed = [now] {
        return now;
    };
    const std::string since = clock::iso_ago(kOutboxWindowSeconds, fixed);
    const std::string now_text = clock::iso_ago(0, fixed);

    // Every account's shown conversations first, so the messages go into one vector of the right
    // size: growing a long list by doubling costs more in fresh memory than filling it does.
    std::vector<std::vector<storage::SharedConversation>> shown_mail;
    shown_mail.reserve(accounts->size());
    std::size_t shown_count = 0;
    for (const auto& account : *accounts) {
        auto shown = required(storage.shown_conversations(account.id, kConversationsShown));
        if (!shown)
            return std::unexpected(shown.error());
        for (const auto& conversation : *shown)
            shown_count += conversation->mail.size();
        shown_mail.push_back(std::move(*shown));
    }
    snapshot.messages.reserve(shown_count);
    // Every message's deadline is dated in the same zone, looked up once.
    const date::time_zone* zone = readers::deadline::local_zone();
    KeptViews& kept_views = core.service<KeptViews>();

    for (std::size_t index = 0; index < accounts->size(); ++index) {
        const auto& account = (*accounts)[index];
        const std::string& id = account.id;
        auto guard = required(readers::lookalike::Guard::load(storage, id, account.address));
        if (!guard)
            return std::unexpected(guard.error());

        // One read of the facts serves the adjustments and the sign-in verdicts alike.
        const auto fact_rows = optional_read(storage.ai_facts(id));
        ViewInputs inputs;
        inputs.guard_entries = guard->entries();
        inputs.guard_known = guard->known();
        if (auto names = optional_read(storage.folder_names(id)))
            inputs.folder_names = std::move(names->names);
        inputs.gmail = account.is_gmail();
        inputs.zone = zone;
        inputs.copied = optional_read(storage.copied_signins(id));
        inputs.bills = optional_read(storage.bill_records(id));
        for (const auto& fact : fact_rows)
            inputs.facts[fact.message_id].push_back(fact);

        // Put together only when some message is made afresh.
        std::optional<AccountFacts> facts;
        std::optional<ai::signin::classify::Confirmed> verdicts;
        auto make = [&](const domain::MailRecord& record, const storage::ShownConversation& conversation) {
            if (!facts) {
                facts.emplace();
                for (const auto& [message_id, bill] : inputs.bills)
                    facts->bills.emplace(message_id, bill);
                facts->facts = FactTable(fact_rows);
                facts->folder_names = inputs.folder_names;
                facts->gmail = inputs.gmail;
                verdicts.emplace(fact_rows);
            }
            // The conversation's marks answer for its own messages as the account's would.
            MailView view = MailView::make(id, record, *guard, inputs.copied, conversation.unread,
                                           conversation.flagged, *verdicts, zone);
            adjust(view, *facts);
            return view;
        };
        show_messages(kept_views, id, shown_mail[index], std::move(inputs), snapshot.messages, make);

        auto outbox = required(storage.outbox(id, since));
        if (!outbox)
            return std::unexpected(outbox.error());
        const auto held = optional_read(storage.held_sends(id, now_text));
        for (auto& operation : *outbox) {
            auto files = required(storage.send_files(operation.id));
            if (!files)
                return std::unexpected(files.error());
            snapshot.outbox.push_back(outbox_view(std::move(operation), std::move(*files), held));
        }

        auto coverage = required(storage.mail_coverage(id));
        if (!coverage)
            return std::unexpected(coverage.error());
        std::vector<std::string> shown_ids;
        shown_ids.reserve(shown_mail[index].size());
        for (const auto& conversation : shown_mail[index])
            shown_ids.push_back(conversation->id);
        auto older = required(storage.older_inbox(id, shown_ids));
        if (!older)
            return std::unexpected(older.error());
        snapshot.coverage.push_back({id,
                                     coverage->messages,
                                     coverage->conversations,
                                     coverage->inbox_since,
                                     {older->conversations, older->unread, older->unread_primary,
                                      older->unread_updates, older->unread_promotions}});

        auto evidence = required(storage.ai_evidence(id));
        if (!evidence)
            return std::unexpected(evidence.error());
        auto verdict_rows = required(storage.ai_verdicts(id));
        if (!verdict_rows)
            return std::unexpected(verdict_rows.error());
        for (auto& verdict : *verdict_rows) {
            std::optional<std::string> text;
            if (auto found = evidence->find(verdict.message_id); found != evidence->end()) {
                text = std::move(found->second);
                evidence->erase(found);
            }
            snapshot.ai.push_back(
                {id, std::move(verdict.message_id), verdict.needs_reply, verdict.urgent, std::move(text)});
        }

        auto archived = required(storage.archive_marks(id));
        if (!archived)
            return std::unexpected(archived.error());
        for (auto& mark : *archived)
            snapshot.archived.push_back(
                {id, std::move(mark.thread_id), std::move(mark.anchor), std::move(mark.destination)});
        auto muted = required(storage.muted_threads(id));
        if (!muted)
            return std::unexpected(muted.error());
        for (auto& thread : *muted)
            snapshot.muted.push_back({"muted", id, std::move(thread)});
        auto paid = required(storage.paid_bills(id));
        if (!paid)
            return std::unexpected(paid.error());
        for (auto& bill : *paid)
            snapshot.paid_bills.push_back({id, std::move(bill.message_id), std::move(bill.paid_at)});
        auto answers = required(storage.invite_answers(id));
        if (!answers)
            return std::unexpected(answers.error());
        for (auto& [uid, answer] : *answers)
            snapshot.invite_answers.push_back({id, uid, std::move(answer)});
        auto snoozes = required(storage.snoozes(id, now));
        if (!snoozes)
            return std::unexpected(snoozes.error());
        for (auto& snooze : *snoozes)
            snapshot.snoozes.push_back(
                {id, std::move(snooze.thread_id), std::move(snooze.anchor), std::move(snooze.until)});
        auto followups = required(storage.followups(id));
        if (!followups)
            return std::unexpected(followups.error());
        for (auto& followup : *followups)
            snapshot.followups.push_back({id, std::move(followup.message_id),
                                          without_thread_prefix(std::move(followup.conversation_id)),
                                          std::move(followup.sent_at), std::move(followup.due_at),
                                          std::move(followup.subject)});
        auto failed = required(storage.failed_actions(id));
        if (!failed)
            return std::unexpected(failed.error());
        for (auto& action : *failed)
            snapshot.failed_actions.push_back({std::move(action.id), id, std::move(action.thread_id),
                                               std::move(action.kind), std::move(action.target),
                                               std::move(action.subject), std::move(action.error)});
        auto tags = required(storage.conversation_tags(id));
        if (!tags)
            return std::unexpected(tags.error());
        for (auto& tag : *tags)
            snapshot.conversation_tags.push_back({std::move(tag.tag_id), id, std::move(tag.thread_id)});
        auto subscriptions = required(storage.subscription_marks(id));
        if (!subscriptions)
            return std::unexpected(subscriptions.error());
        for (auto& mark : *subscriptions)
            snapshot.subscriptions.push_back({id, std::move(mark.key), mark.organized, mark.not_newsletter});
        auto turns = required(storage.turn_marks(id));
        if (!turns)
            return std::unexpected(turns.error());
        for (auto& mark : *turns)
            snapshot.turns.push_back(
                {id, std::move(mark.thread_id), std::move(mark.turn), std::move(mark.anchor)});
    }

    {
        // An account that is gone takes its kept views with it.
        std::lock_guard held(kept_views.lock);
        std::erase_if(kept_views.accounts, [&](const auto& entry) {
            return std::ranges::none_of(*accounts,
                                        [&](const auto& account) { return account.id == entry.first; });
        });
    }

    snapshot.configured = google_configured();
    snapshot.outlook_configured = microsoft_configured();
    for (const auto& account : *accounts) {
        auto view = account_view(storage, account);
        if (!view)
            return std::unexpected(view.error());
        if (&account == chosen) {
            snapshot.selected_account_id = account.id;
            snapshot.account = *view;
        }
        snapshot.accounts.push_back(std::move(*view));
    }
    auto tags = required(storage.tags());
    if (!tags)
        return std::unexpected(tags.error());
    for (auto& tag : *tags)
        snapshot.tags.push_back({std::move(tag.id), std::move(tag.name)});
    snapshot.sync = watcher_statuses(core);
    if (phase)
        snapshot.phase = std::string(host::phase_word(*phase));
    return snapshot;
}

} // namespace corvella::accounts::snapshot
