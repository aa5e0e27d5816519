#include "ai/classification.h"

#include "base/text/unicode.h"

#include <charconv>

namespace corvella::ai::service {

namespace {

constexpr std::string_view kReplyQuestion =
    "Does the current email leave a reply, decision or action for the mailbox owner? Use previous messages "
    "only to resolve context, never to revive an already completed request.";
constexpr std::string_view kReplyYes =
    "The current message contains or continues a question, request, invitation, pending decision or task "
    "addressed to the owner. A short answer can refer to a request in the previous messages.";
constexpr std::string_view kReplyNo =
    "It is informational or closes the exchange: a notification, receipt, confirmation, thanks, greeting or "
    "FYI that leaves no action for the owner. Do not confuse a request to someone else with a request to the "
    "owner.";
constexpr std::string_view kUrgentQuestion = "Is this email time-sensitive for the mailbox owner?";
constexpr std::string_view kUrgentYes =
    "It states or clearly implies a deadline within about two days, an emergency or a blocking problem.";
constexpr std::string_view kUrgentNo = "There is no near deadline or urgency; it can wait.";
constexpr std::string_view kEvidenceQuestion =
    "Which verbatim excerpt from the CURRENT message best supports the owner's pending action? Choose none "
    "if it requires guessing or there is no pending action.";
constexpr std::string_view kEvidenceNone = "No excerpt directly supports a pending action for the owner.";

std::string sender_label(const AiCandidate& candidate) {
    std::string name = candidate.sender_name.value_or("");
    std::string address = candidate.sender_address.value_or("");
    std::string label = name.empty() ? address : name + " <" + address + ">";
    return text::prefix(label, 200);
}

} // namespace

Batch request(const std::vector<AiCandidate>& batch) {
    Batch out;
    Json questions = Json::object();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const AiCandidate& candidate = batch[i];
        std::string from = sender_label(candidate);
        std::string subject = head_tail(candidate.subject.value_or(""), 200);
        std::string body = head_tail(candidate.body, 1200);
        std::uint32_t sent = char_count(from) + char_count(subject) + char_count(body);

        Json previous = Json::array();
        std::size_t first = candidate.previous.size() > 2 ? candidate.previous.size() - 2 : 0;
        for (std::size_t p = first; p < candidate.previous.size(); ++p) {
            Json entry = Json::object();
            entry["author"] = candidate.previous[p].mine ? "mailbox owner" : "other participant";
            std::string earlier = text::prefix(candidate.previous[p].text, 300);
            sent += char_count(earlier);
            entry["text"] = std::move(earlier);
            previous.push_back(std::move(entry));
        }

        Json object = Json::object();
        object["from"] = from;
        object["subject"] = subject;
        object["text"] = body;
        object["previous_messages"] = std::move(previous);

        std::vector<Option> options;
        auto found = excerpts(candidate.body);
        for (std::size_t j = 0; j < found.size(); ++j) {
            sent += char_count(found[j]);
            options.push_back({"s" + std::to_string(j), found[j]});
        }
        options.push_back({"none", std::string(kEvidenceNone)});

        std::string prefix = "m" + std::to_string(i);
        questions[prefix + "_reply"] = noul_request(kReplyQuestion, kReplyYes, kReplyNo, object);
        questions[prefix + "_urgent"] = noul_request(kUrgentQuestion, kUrgentYes, kUrgentNo, object);
        questions[prefix + "_evidence"] = evaluation_request(kEvidenceQuestion, options, object);
        out.sent_chars.push_back(sent);
    }
    out.body = request_body(kClassificationTask, std::move(questions));
    return out;
}

namespace {

std::optional<std::size_t> excerpt_index(std::string_view choice) {
    if (choice.size() < 2 || choice[0] != 's')
        return std::nullopt;
    std::string_view digits = choice.substr(1);
    std::size_t index = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return index;
}

} // namespace

std::expected<std::vector<Verdict>, std::string> parse(std::string_view text,
                                                       const std::vector<AiCandidate>& batch,
                                                       const std::vector<std::uint32_t>& sent_chars) {
    auto reply = read_reply(text);
    if (!reply)
        return std::unexpected(reply.error());
    std::vector<Verdict> verdicts;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        std::string prefix = "m" + std::to_string(i);
        auto needs_reply = reply->answers.noul(prefix + "_reply");
        auto urgent = reply->answers.noul(prefix + "_urgent");
        if (!needs_reply || !urgent)
            return std::unexpected(std::string("ai_failed"));
        std::optional<std::string> evidence;
        if (auto choice = reply->answers.choice(prefix + "_evidence"); choice && choice->confidence >= 0.7) {
            if (auto index = excerpt_index(choice->id))
                evidence = option_text(batch[i].body, *index);
        }
        verdicts.push_back(Verdict{batch[i].id, reply->model, std::move(evidence), *needs_reply, *urgent,
                                   i < sent_chars.size() ? sent_chars[i] : 0});
    }
    return verdicts;
}

} // namespace corvella::ai::service
