#pragma once
// The status snapshot: the whole state the screens render, read afresh from the store on every
// call. The reads are separate storage operations (a sync pass may commit between two of them) and
// no lock of the account flow is held while they run. What is kept between calls changes no answer:
// the store keeps the shown conversations' decoded rows while they stay as they were, and the build
// keeps each shown message's written view while its conversation's decoding and every other input
// of its view (the account's guard, folder names, provider and zone; the message's copied sign-in,
// bill record and AI facts) stay as they were.

#include "base/clock.h"
#include "base/outcome.h"
#include "domain/account.h"
#include "host/account_flow.h"
#include "storage/ai_facts.h"
#include "storage/bills.h"
#include "wire/snapshot.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvella::host {
struct Core;
}
namespace corvella::storage {
class Storage;
}

namespace corvella::accounts::snapshot {

using wire::snapshot::AccountView;
using wire::snapshot::MailView;
using wire::snapshot::StatusSnapshot;

// Thresholds of the AI adjustments: a fact counts when its score is equal to its threshold or above.
inline constexpr double kBillScore = 0.6;
inline constexpr double kFolderScore = 0.6;
inline constexpr double kBillTotalScore = 0.5;
inline constexpr double kTabScore = 0.5;
inline constexpr double kNoticeScore = 0.25;

// The AI facts of one account, keyed by (message id, kind).
class FactTable {
public:
    FactTable() = default;
    explicit FactTable(std::vector<storage::ai_facts::AiFactRecord> facts);
    const storage::ai_facts::AiFactRecord* find(std::string_view message_id,
                                                storage::ai_facts::AiFactKind kind) const;

private:
    std::unordered_map<std::string, storage::ai_facts::AiFactRecord> facts_;
};

// What the AI adjustments of one account read besides the view.
struct AccountFacts {
    FactTable facts;
    std::unordered_map<std::string, storage::bills::BillRecord> bills; // by message id
    std::vector<std::string> folder_names;                             // the account's stored folder names
    bool gmail = false;                                                // provider "gmail" or "gmail_password"
};

// The fact of the message and kind, when the table has one.
const storage::ai_facts::AiFactRecord* fact_of(const FactTable& table, std::string_view message_id,
                                               storage::ai_facts::AiFactKind kind);

// Applies the AI results (confirmed bills, bill records, awaits, alert review, bill totals,
// categories, folder suggestions) to a view that `MailView::make` built.
void adjust(MailView& view, const AccountFacts& account);

// The account's view with its stored server settings; "storage_failed" when they cannot be read.
Outcome<AccountView> account_view(storage::Storage& storage, const domain::AccountRecord& account);

// Shown messages whose view the snapshots of this engine made and wrote since it started; every
// other message a snapshot showed was the text an earlier snapshot wrote of it.
std::int64_t message_views_made(const host::Core& core);

// The whole snapshot. `phase` and `selected` are what the account flow held when it was asked;
// a selected id that names no account selects the first account. `clock` gives "now" for the
// outbox window, the held sends and the snoozes.
Outcome<StatusSnapshot> build(host::Core& core, std::optional<host::Phase> phase,
                              std::optional<std::string> selected, const clock::Clock& clock);

} // namespace corvella::accounts::snapshot
