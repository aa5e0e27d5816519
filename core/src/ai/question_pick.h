#pragma once
// Which messages the hosted AI service is asked about their sign-in code. One walk serves the
// classification pass, the candidates of the confirmation and its question step: from the last
// message towards the first, skipping messages already decided, own mail, List-Id mail and mail
// without a code candidate, until the limit of questions is given out.

#include "domain/mail.h"
#include "readers/signin/verdicts.h"

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvella::ai::signin::classify {

// Questions asked in one confirmation run.
inline constexpr std::size_t kQuestionsPerRun = 30;

// `Build` turns a message and its candidate into a question: (const MailRecord&, const
// SignInCode&) -> std::optional<Question>; a message it builds none for is passed over and does
// not count against the limit.
template <class Build> class QuestionPick {
public:
    using Question = typename std::invoke_result_t<Build&, const domain::MailRecord&,
                                                   const readers::signin::detect::SignInCode&>::value_type;

    QuestionPick(std::span<const domain::MailRecord> messages, std::set<std::string> skip, std::size_t limit,
                 Build build)
        : messages_(messages), skip_(std::move(skip)), left_(limit), build_(std::move(build)),
          position_(messages.size()) {}

    std::optional<Question> next() {
        while (left_ > 0 && position_ > 0) {
            const domain::MailRecord& message = messages_[--position_];
            if (skip_.contains(message.id))
                continue;
            auto candidate = readers::signin::sign_in_of(message);
            if (!candidate)
                continue;
            auto question = build_(message, *candidate);
            if (!question)
                continue;
            --left_;
            return question;
        }
        return std::nullopt;
    }

private:
    std::span<const domain::MailRecord> messages_;
    std::set<std::string> skip_;
    std::size_t left_;
    Build build_;
    std::size_t position_;
};

// The questions of one confirmation run: messages without a "signin" fact (`decided` holds the
// ids that have one), at most 30, last message first.
template <class Build>
auto candidates(std::span<const domain::MailRecord> messages, const std::set<std::string>& decided,
                Build build) {
    QuestionPick<Build> pick(messages, std::move(decided), kQuestionsPerRun, std::move(build));
    std::vector<typename QuestionPick<Build>::Question> questions;
    while (auto question = pick.next())
        questions.push_back(std::move(*question));
    return questions;
}

} // namespace corvella::ai::signin::classify
