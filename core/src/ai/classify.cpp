#include "ai/classify.h"

#include "host/core.h"
#include "host/runtime.h"

#include <atomic>

namespace corvella::ai {

namespace {

using Clock = std::chrono::steady_clock;
using storage::ai::AiCandidate;

// Set while a pass runs; cleared however the pass ends.
std::atomic<bool> classification_guard{false};

class GuardRelease {
public:
    ~GuardRelease() { classification_guard.store(false); }
};

std::vector<AiCandidate> slice(const std::vector<AiCandidate>& all, std::size_t from, std::size_t count) {
    return {all.begin() + static_cast<std::ptrdiff_t>(from),
            all.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

} // namespace

std::vector<std::size_t> request_sizes(const std::vector<AiCandidate>& candidates) {
    std::vector<std::size_t> sizes;
    for (std::size_t from = 0; from < candidates.size();) {
        std::size_t count = std::min(kMessagesPerRequest, candidates.size() - from);
        while (count > 1 &&
               service::compact(service::request(slice(candidates, from, count)).body).size() > kRequestBytes)
            --count;
        sizes.push_back(count);
        from += count;
    }
    return sizes;
}

asio::awaitable<StepOutcome> classification_step(std::shared_ptr<host::Core> core, service::Service service,
                                                 std::string account_id, Clock::time_point deadline) {
    StepOutcome outcome;
    auto candidates = core->storage.ai_candidates(account_id, kClassifiedDays, kCandidatesPerAccount);
    if (!candidates) {
        outcome.error = "storage_failed";
        co_return outcome;
    }
    std::size_t from = 0;
    for (std::size_t count : request_sizes(*candidates)) {
        auto batch = slice(*candidates, from, count);
        from += count;
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            outcome.error = "ai_unreachable";
            co_return outcome;
        }
        auto built = service::request(batch);
        auto answer = co_await service::post(service, std::move(built.body), left);
        if (!answer) {
            outcome.error = answer.error();
            co_return outcome;
        }
        auto verdicts = service::parse(*answer, batch, built.sent_chars);
        if (!verdicts) {
            outcome.error = verdicts.error();
            co_return outcome;
        }
        if (!core->storage.save_ai(account_id, *verdicts)) {
            outcome.error = "storage_failed";
            co_return outcome;
        }
        outcome.stored += verdicts->size();
    }
    co_return outcome;
}

asio::awaitable<PassReport> classify_pass(std::shared_ptr<host::Core> core) {
    PassReport report;
    if (classification_guard.exchange(true)) {
        report.busy = true;
        co_return report;
    }
    GuardRelease release;
    auto service = service::Service::configured();
    if (!service) {
        report.error = "ai_unavailable";
        co_return report;
    }
    const auto deadline = Clock::now() + host::limits().classification_pass;
    auto accounts = core->storage.mail_accounts();
    if (!accounts) {
        report.error = "storage_failed";
        co_return report;
    }
    for (const auto& account : *accounts) {
        auto classified = co_await classification_step(core, *service, account.id, deadline);
        report.processed += classified.stored;
        if (classified.error) {
            report.error = std::move(classified.error);
            co_return report;
        }
    }
    co_return report;
}

} // namespace corvella::ai
