#include "ai/signin_questions.h"

#include "base/text/unicode.h"
#include "host/runtime.h"
#include "readers/signin/detect.h"

namespace corvella::ai::signin {

namespace {

namespace detect = readers::signin::detect;
using storage::ai_facts::AiFactKind;
using storage::ai_facts::AiFactRecord;

constexpr std::string_view kQuestion =
    "Is the supplied candidate actually an authentication code delivered for the recipient to use now?";
constexpr std::string_view kCode = "The candidate is a one-time code explicitly delivered for the recipient "
                                   "to enter to sign in, verify their "
                                   "email/account, reset their password or authorize an action.";
constexpr std::string_view kNone = "It is an identifier, order/tracking number, error/status code, push/API "
                                   "token, metric, coupon, payment code, "
                                   "example, quoted code or part of a report/log; or there is insufficient "
                                   "evidence of an authentication code for "
                                   "the recipient.";
constexpr std::size_t kContextChars = 200;

std::string context_of(std::string_view body, const std::string& code) {
    std::u32string masked = detect::mask_links(body);
    for (const auto& candidate : detect::candidates(masked)) {
        if (candidate.code != code)
            continue;
        std::size_t from = candidate.start > kContextChars ? candidate.start - kContextChars : 0;
        std::size_t to = std::min(masked.size(), candidate.end + kContextChars);
        return text::encode(std::u32string_view(masked).substr(from, to - from));
    }
    return {};
}

} // namespace

bool eligible(const domain::MailRecord& message) {
    return !message.author_self && !(message.list && message.list->id);
}

Question question(const domain::MailRecord& message, const std::string& code) {
    std::string from = ai::truncate(message.sender_address, 200);
    std::string subject = ai::truncate(message.subject, 200);
    std::string body = ai::truncate(message.body, 600);
    std::string context = context_of(message.body, code);
    Question q;
    q.message_id = message.id;
    q.code = code;
    q.sent_chars = service::char_count(from) + service::char_count(subject) + service::char_count(body) +
                   service::char_count(context) + static_cast<std::uint32_t>(code.size());
    service::Json candidate = service::Json::object();
    candidate["from"] = std::move(from);
    candidate["subject"] = std::move(subject);
    candidate["text"] = std::move(body);
    candidate["candidate_code"] = code;
    candidate["candidate_context"] = std::move(context);
    q.request = service::evaluation_request(
        kQuestion, {{"code", std::string(kCode)}, {"none", std::string(kNone)}}, std::move(candidate));
    return q;
}

std::optional<AiFactRecord> read(const Question& question, std::string_view key,
                                 const service::Reply& reply) {
    auto choice = reply.answers.choice(key);
    if (!choice || (choice->id != "code" && choice->id != "none"))
        return std::nullopt;
    AiFactRecord fact;
    fact.message_id = question.message_id;
    fact.kind = AiFactKind::signin;
    if (choice->id == "code")
        fact.answer = question.code;
    fact.score = choice->confidence;
    fact.model = reply.model;
    fact.sent_chars = question.sent_chars;
    return fact;
}

namespace {

using Clock = std::chrono::steady_clock;

// The gate, waited for until `deadline` at most (the gate's own wait cannot be cancelled).
asio::awaitable<std::optional<host::AsyncMutex::Guard>> take_gate(std::optional<Clock::time_point> deadline) {
    if (!deadline)
        co_return co_await service::exchange_gate().lock();
    while (true) {
        if (auto guard = service::exchange_gate().try_lock())
            co_return std::move(guard);
        if (Clock::now() >= *deadline)
            co_return std::nullopt;
        co_await host::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

asio::awaitable<std::expected<std::uint64_t, std::string>>
confirm(storage::Storage& storage, std::string account_id, std::vector<domain::MailRecord> messages,
        service::Service service, std::optional<Clock::time_point> deadline) {
    auto gate = co_await take_gate(deadline);
    if (!gate)
        co_return std::unexpected(std::string("ai_unreachable"));
    auto known = storage.ai_fact_ids(account_id, AiFactKind::signin);
    if (!known)
        co_return std::unexpected(std::string("storage_failed"));
    std::vector<Question> questions;
    for (auto it = messages.rbegin(); it != messages.rend() && questions.size() < kQuestionsPerRun; ++it) {
        if (known->contains(it->id) || !eligible(*it))
            continue;
        if (auto found = detect::detect(it->subject, it->body))
            questions.push_back(question(*it, found->code));
    }
    std::uint64_t stored = 0;
    for (std::size_t first = 0; first < questions.size(); first += kQuestionsPerRequest) {
        std::size_t end = std::min(questions.size(), first + kQuestionsPerRequest);
        service::Json asked = service::Json::object();
        for (std::size_t i = first; i < end; ++i)
            asked["q" + std::to_string(i - first)] = questions[i].request;
        std::optional<net::Duration> within;
        if (deadline) {
            within = *deadline - Clock::now();
            if (*within <= net::Duration::zero())
                co_return std::unexpected(std::string("ai_unreachable"));
        }
        auto reply = co_await service::ask(service, std::string(kSignInTask), std::move(asked), within);
        if (!reply)
            co_return std::unexpected(reply.error());
        std::vector<AiFactRecord> facts;
        for (std::size_t i = first; i < end; ++i)
            if (auto fact = read(questions[i], "q" + std::to_string(i - first), *reply))
                facts.push_back(std::move(*fact));
        if (!storage.save_ai_facts(account_id, facts))
            co_return std::unexpected(std::string("storage_failed"));
        stored += facts.size();
        if (facts.size() < end - first)
            co_return std::unexpected(std::string("ai_failed"));
    }
    co_return stored;
}

} // namespace corvella::ai::signin
