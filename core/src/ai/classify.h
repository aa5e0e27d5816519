#pragma once
// The classification pass: the hosted AI service judges the received messages that have no verdict
// yet (does the message leave a reply, decision or action to the owner; is it urgent; which
// excerpt proves it) and every answer is stored as soon as its request is answered. One pass runs
// in the whole process at a time; a second one asked for meanwhile does nothing and says so.
//
// The pass is bounded: 120 s in all (a request still in flight then is abandoned and nothing of it
// is stored), 30 messages of the last 90 days per account, 10 messages or 48000 bytes of JSON per
// request (a request of one message is sent whatever its size). Results stored before a failure
// stay; the failure's code ends the pass.

#include "ai/classification.h"
#include "ai/facts.h"
#include "ai/service.h"
#include "storage/storage.h"

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace corvella::host {
struct Core;
}

namespace corvella::ai {

inline constexpr std::uint32_t kSignInConversations = 100;
inline constexpr std::uint32_t kClassifiedDays = 90;
inline constexpr std::uint32_t kCandidatesPerAccount = 30;
inline constexpr std::size_t kMessagesPerRequest = 10;
inline constexpr std::size_t kRequestBytes = 48000;

// One pass at a time in the whole process. A pass takes the guard before anything else and holds
// it to its end, however it ends: finished, failed, or its task dropped at a wait. Both the taking
// and the release exchange one process-wide flag, so two passes never both find it free.
class ClassificationGuard {
public:
    // The guard, or none when another pass holds it.
    static std::optional<ClassificationGuard> take();
    // Whether some pass holds the guard now.
    static bool held();

    ClassificationGuard(ClassificationGuard&& other) noexcept : owns_(std::exchange(other.owns_, false)) {}
    ClassificationGuard& operator=(ClassificationGuard&&) = delete;
    ClassificationGuard(const ClassificationGuard&) = delete;
    ~ClassificationGuard();

private:
    ClassificationGuard() = default;
    bool owns_ = true;
};

// What one pass did.
struct PassReport {
    std::uint64_t processed = 0;      // results stored by the steps that completed
    bool busy = false;                // another pass was running: this one did nothing
    std::optional<std::string> error; // the code that ended the pass
};

// The candidates cut into requests, from the start: up to 10 each, fewer while the request's body
// is over 48000 bytes and holds more than one. Answers the size of each request in order.
std::vector<std::size_t> request_sizes(const std::vector<storage::ai::AiCandidate>& candidates);

// What a step stored, and the code that ended it early.
struct StepOutcome {
    std::uint64_t stored = 0;
    std::optional<std::string> error;
};

// Classifies the account's candidates; every answered request is stored (and counted) before the
// next is sent. Codes: "storage_failed" or the service's. Requests end by `deadline`.
asio::awaitable<StepOutcome> classification_step(std::shared_ptr<host::Core> core, service::Service service,
                                                 std::string account_id,
                                                 std::chrono::steady_clock::time_point deadline);

// Asks the account's fact questions (ai/facts.h) in requests of at most 30 questions and 48000
// bytes, stores each request's facts as it is answered and notes the bills the service reads as
// paid (score 0.6 at least). Codes: the question list's, the service's, "storage_failed", or
// "ai_failed" when a request left an item unanswered (its other facts are stored).
asio::awaitable<StepOutcome> fact_step(std::shared_ptr<host::Core> core, service::Service service,
                                       domain::AccountRecord account, facts::ReadMessage read_message,
                                       std::chrono::steady_clock::time_point deadline);

// How the messages of one account are read for the fact questions.
using ReadAccount = std::function<facts::ReadMessage(const domain::AccountRecord&)>;
// The same reading for every account.
ReadAccount every_account(facts::ReadMessage read_message);
// What the status snapshot reads out of a message: the account's confirmed sign-in codes (loaded
// once per account, when the fact step starts), the service alert, the bill rule and PDF files.
ReadAccount snapshot_readings(std::shared_ptr<host::Core> core);

// One pass over every mail account: "ai_unavailable" without a configured service (nothing is
// asked), "storage_failed", "ai_unreachable" when the pass's time is up, or the service's codes.
// First, account by account, the sign-in codes of the 100 most recently active conversations are
// confirmed (ai/signin_questions.h) and the messages classified; then, with `read_account`, every
// account's fact questions are asked (counted once that sweep completed). Without it the pass ends
// after the first sweep.
asio::awaitable<PassReport> classify_pass(std::shared_ptr<host::Core> core,
                                          std::optional<ReadAccount> read_account = std::nullopt);

} // namespace corvella::ai
