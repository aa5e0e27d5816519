#pragma once
// Small questions to the hosted AI service about single messages, each answered fact stored once
// per message and kind: is it a genuine notice about one of the owner's accounts, is it a bill and
// was it paid, which amount is the total, which inbox tab fits, does the owner's own last message
// await an answer (with an excerpt as evidence), which folder fits. This file holds the question
// builders, the reading of the answers into facts, the grouping of recent mail into threads, the
// per-pass limits and the cutting of a question list into requests.

#include "ai/service.h"
#include "domain/account.h"
#include "domain/mail.h"
#include "readers/alert.h"
#include "storage/ai.h"
#include "storage/ai_facts.h"

#include <array>
#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::ai::facts {

using storage::ai_facts::AiFactKind;
using storage::ai_facts::AiFactRecord;

inline constexpr std::string_view kFactTask =
    "Help organize the mailbox owner's email. Emails may be in Portuguese or English.";
inline constexpr std::size_t kQuestionsPerKind = 30;
inline constexpr std::size_t kFolderOptions = 60;
inline constexpr std::size_t kQuestionsPerRequest = 30;
inline constexpr std::size_t kQuestionBytes = 48000;
inline constexpr double kPaidScore = 0.6;

struct FactQuestion {
    std::string message_id;
    std::string sent_at;
    // Option id to the answer stored when it is chosen (empty: stored without an answer); for the
    // awaits question, the evidence excerpts and "none".
    std::vector<std::pair<std::string, std::string>> values;
    service::Json request;
    std::uint32_t sent_chars = 0;
    AiFactKind kind = AiFactKind::notice;
};

// The message as the questions describe it: "from", "subject" and "text" cut to `text_limit`.
struct Candidate {
    service::Json object;
    std::uint32_t chars = 0; // of the three values after shortening
};
Candidate candidate(const domain::MailRecord& message, std::size_t text_limit);

FactQuestion notice(const domain::MailRecord& message);
FactQuestion bill(const domain::MailRecord& message, bool pdf_attached);
FactQuestion bill_total(const domain::MailRecord& message,
                        const std::vector<readers::alert::AmountOption>& amounts);
FactQuestion tab(const domain::MailRecord& message);
// `previous`: the earlier messages, newest first, as the store gives them.
FactQuestion awaits_with_context(const domain::MailRecord& message,
                                 const std::vector<storage::ai::PreviousMessage>& previous);
// `names`: the folder names as the server lists them.
FactQuestion folder(const domain::MailRecord& message, const std::vector<std::string>& names);

// The evidence question that goes with an awaits question; none for other kinds.
std::optional<service::Json> awaits_evidence(const FactQuestion& question);

// The fact answered for `question` under `id`, or none when the answer is missing or unusable.
std::optional<AiFactRecord> read(const FactQuestion& question, std::string_view id,
                                 const service::Reply& reply);

// Facts of the questions [first, end), each asked as "q" and its index in the whole list.
std::vector<std::pair<std::size_t, AiFactRecord>> read_all(const std::vector<FactQuestion>& questions,
                                                           std::size_t first, std::size_t end,
                                                           const service::Reply& reply);

// The questions [first, end) as sent: "q{i}", and "q{i}_evidence" beside an awaits question.
service::Json request_questions(const std::vector<FactQuestion>& questions, std::size_t first,
                                std::size_t end);

// The list cut into requests [first, end): an item joins a request while the request stays at 30
// questions and 48000 bytes of question text at most; the first item of a request always joins.
std::vector<std::pair<std::size_t, std::size_t>> request_ranges(const std::vector<FactQuestion>& questions);

// One thread of recent mail.
struct RecentThread {
    domain::MailRecord latest;
    std::optional<domain::MailRecord> latest_incoming; // the newest message the owner did not write
};

// The messages (oldest first) grouped by thread; threads whose latest message is older than
// `cutoff` (ISO-8601, compared as text) are dropped; newest first.
std::vector<RecentThread> recent_threads(const std::vector<domain::MailRecord>& messages,
                                         std::string_view cutoff);

// At most 30 questions of each kind per pass, never for a message that has a fact of the kind.
class Limits {
public:
    // `stored[kind]`: the messages that already have a fact of that kind.
    explicit Limits(std::array<std::set<std::string>, 7> stored) : stored_(std::move(stored)) {}
    bool should_ask(AiFactKind kind, const std::string& message_id);

private:
    std::array<std::set<std::string>, 7> stored_;
    std::array<std::size_t, 7> asked_{};
};

// What the status snapshot reads out of an incoming message, as the fact pass needs it: whether it
// carries a confirmed sign-in code, its service alert and whether it may be a bill (both already
// none for a message with a code), and whether a PDF is attached.
struct MessageReadings {
    bool has_code = false;
    std::optional<readers::alert::AlertKind> alert{};
    bool bill_candidate = false;
    bool pdf_attached = false;
};
using ReadMessage = std::function<MessageReadings(const domain::MailRecord&)>;

// The fact questions of one account, newest thread first: the awaits question for a thread whose
// latest message is the owner's; for its latest incoming message the notice question (an alert
// other than a bill), the bill question and the bill-total step, the tab question (not on Gmail)
// and the folder question (when the account has folders). "storage_failed" when a read fails.
asio::awaitable<std::expected<std::vector<FactQuestion>, std::string>>
questions(std::shared_ptr<host::Core> core, domain::AccountRecord account, ReadMessage read_message,
          std::vector<std::string> folder_names);

} // namespace corvella::ai::facts
