/*
 * Admits one pass at a time through a process-wide flag, then makes two sweeps over the mail
 * accounts: sign-in confirmation and message verdicts first, fact questions second. Both sweeps
 * work against one deadline set at the start. Each step cuts its work into requests and saves the
 * answers of one before it sends the next, so an early end loses at most the request in hand.
 * Failures travel as codes, from StepOutcome into PassReport, and the first one ends the pass.
 */
#include "ai/classify.h"

#include "ai/folder_names.h"
#include "ai/signin_confirm.h"
#include "ai/signin_questions.h"
#include "host/core.h"
#include "host/runtime.h"
#include "wire/snapshot.h"

#include <atomic>

namespace corvella::ai {

namespace {

using Clock = std::chrono::steady_clock;
using storage::ai::AiCandidate;

// Set while a pass runs; cleared however the pass ends.
std::atomic<bool> classification_flag{false};

// The range must lie inside `all`, as nothing is checked here; request_sizes keeps to that, since
// its sizes add up to exactly the number of candidates.
std::vector<AiCandidate> slice(const std::vector<AiCandidate>& all, std::size_t from, std::size_t count) {
    return {all.begin() + static_cast<std::ptrdiff_t>(from),
            all.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

} // namespace

std::optional<ClassificationGuard> ClassificationGuard::take() {
    // The exchange sets the flag and returns its former value in one step. A former true means
    // another pass holds it, and writing true over true leaves that pass undisturbed.
    if (classification_flag.exchange(true))
        return std::nullopt;
    return ClassificationGuard();
}

bool ClassificationGuard::held() {
    return classification_flag.load();
}

ClassificationGuard::~ClassificationGuard() {
    // A guard that was moved from no longer owns the flag. Without this test the temporary that
    // take() moves into its optional would clear the flag as soon as take() returned.
    if (owns_)
        classification_flag.exchange(false);
}

ReadAccount every_account(facts::ReadMessage read_message) {
    return [read_message = std::move(read_message)](const domain::AccountRecord&) {
        return read_message;
    };
}

ReadAccount snapshot_readings(std::shared_ptr<host::Core> core) {
    return [core = std::move(core)](const domain::AccountRecord& account) -> facts::ReadMessage {
        // The confirmed codes are loaded when the account's reader is made, not for each message.
        // The shared pointer lets every copy of the reader use that one load.
        auto verdicts = std::make_shared<const signin::classify::Confirmed>(
            signin::classify::Confirmed::load(core->storage, account.id));
        return [verdicts](const domain::MailRecord& message) {
            facts::MessageReadings readings;
            // The code must be read first, because the alert and bill rules below both take it as
            // input.
            readings.has_code = verdicts->code(message).has_value();
            if (auto alert = wire::snapshot::service_alert(message, readings.has_code))
                readings.alert = alert->kind;
            readings.bill_candidate = wire::snapshot::bill_candidate(message, readings.has_code);
            readings.pdf_attached = wire::snapshot::has_pdf(message.attachments);
            return readings;
        };
    };
}

std::vector<std::size_t> request_sizes(const std::vector<AiCandidate>& candidates) {
    std::vector<std::size_t> sizes;
    for (std::size_t from = 0; from < candidates.size();) {
        // The minimum keeps the slice inside the list on the last round: 23 small candidates give
        // 10, 10 and 3.
        std::size_t count = std::min(kMessagesPerRequest, candidates.size() - from);
        // Each try builds the whole body again to measure it. If ten and nine messages are too
        // large but eight fit, 8 is recorded and the next request starts at the ninth message.
        // Stopping at one ensures the loop moves forward even when a single message is over the
        // limit.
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
        // The time left is worked out anew for each request, so slow answers shorten what later
        // ones may take. Once it is used up nothing more is sent.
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
        // Only the body was moved into the post, so the character counts are still there to be
        // paired with the batch. A reply that does not parse saves nothing of its batch.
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

asio::awaitable<StepOutcome> fact_step(std::shared_ptr<host::Core> core, service::Service service,
                                       domain::AccountRecord account, facts::ReadMessage read_message,
                                       Clock::time_point deadline) {
    StepOutcome outcome;
    auto names = co_await facts::folder_names(core, account);
    auto list = co_await facts::questions(core, account, std::move(read_message), std::move(names));
    if (!list) {
        outcome.error = list.error();
        co_return outcome;
    }
    for (auto [first, end] : facts::request_ranges(*list)) {
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            outcome.error = "ai_unreachable";
            co_return outcome;
        }
        auto reply = co_await service::ask(service, std::string(facts::kFactTask),
                                           facts::request_questions(*list, first, end), left);
        if (!reply) {
            outcome.error = reply.error();
            co_return outcome;
        }
        std::vector<storage::ai_facts::AiFactRecord> answered;
        for (auto& [index, fact] : facts::read_all(*list, first, end, *reply)) {
            // The paid note is written before the facts are saved. If it fails, this request's
            // facts stay unsaved and its questions can be asked again; in the other order the
            // stored fact would keep the question from returning and the note would be lost.
            if (fact.kind == storage::ai_facts::AiFactKind::bill && fact.answer == "paid" &&
                fact.score >= facts::kPaidScore) {
                if (!core->storage.note_bill_paid(account.id, fact.message_id, (*list)[index].sent_at)) {
                    outcome.error = "storage_failed";
                    co_return outcome;
                }
            }
            answered.push_back(std::move(fact));
        }
        if (!core->storage.save_ai_facts(account.id, answered)) {
            outcome.error = "storage_failed";
            co_return outcome;
        }
        outcome.stored += answered.size();
        // read_all leaves out items it cannot read, so fewer facts than questions means a gap.
        // With 20 questions and 19 facts, the 19 are saved and counted before the step ends with
        // the error.
        if (answered.size() < end - first) {
            outcome.error = "ai_failed";
            co_return outcome;
        }
    }
    co_return outcome;
}

asio::awaitable<PassReport> classify_pass(std::shared_ptr<host::Core> core,
                                          std::optional<ReadAccount> read_account) {
    PassReport report;
    // The guard lives in the coroutine's frame, so each return below, and the destruction of a
    // suspended pass, releases the flag.
    auto guard = ClassificationGuard::take();
    if (!guard) {
        report.busy = true;
        co_return report;
    }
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
        auto messages = core->storage.conversation_mail(account.id, kSignInConversations);
        if (!messages) {
            report.error = "storage_failed";
            co_return report;
        }
        auto confirmed =
            co_await signin::confirm(core->storage, account.id, std::move(*messages), *service, deadline);
        if (!confirmed) {
            report.error = confirmed.error();
            co_return report;
        }
        report.processed += *confirmed;
        auto classified = co_await classification_step(core, *service, account.id, deadline);
        // The count is added before the error is looked at, because verdicts saved ahead of a
        // failure stay stored.
        report.processed += classified.stored;
        if (classified.error) {
            report.error = std::move(classified.error);
            co_return report;
        }
    }
    if (!read_account)
        co_return report;
    // The accounts are read again because the first sweep waited on the network many times and the
    // list may have changed meanwhile.
    accounts = core->storage.mail_accounts();
    if (!accounts) {
        report.error = "storage_failed";
        co_return report;
    }
    std::uint64_t facts_stored = 0;
    for (const auto& account : *accounts) {
        // The account's reader is made only now, after the first sweep, so that it loads the
        // sign-in codes that sweep confirmed.
        auto asked = co_await fact_step(core, *service, account, (*read_account)(account), deadline);
        facts_stored += asked.stored;
        if (asked.error) {
            report.error = std::move(asked.error);
            co_return report;
        }
    }
    // Reached only when every account's step succeeded. If one account stores 12 facts and the
    // next fails, those 12 stay stored but are not in `processed`.
    report.processed += facts_stored;
    co_return report;
}

} // namespace corvella::ai
