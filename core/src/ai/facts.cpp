/*
 * Builds the fact questions about an account's recent conversations and turns the service's
 * replies into fact records. `questions` walks the threads newest first and picks a builder for
 * each kind; a builder stores the request together with the table that maps option ids back to
 * values. request_ranges then cuts the list, request_questions writes one range as JSON and
 * read_all reads its reply. These must all be given the same unchanged list, since the ids in a
 * request are positions in it.
 */
#include "ai/facts.h"

#include "base/clock.h"
#include "base/text/unicode.h"
#include "host/core.h"
#include "imap/folders.h"

#include <algorithm>
#include <map>

namespace corvella::ai::facts {

namespace {

using service::Json;
using service::Option;

constexpr std::string_view kNoticeQuestion =
    "Is this email a genuine notice about the mailbox owner's own account "
    "with a service that may need attention?";
constexpr std::string_view kNoticeYes = "A real notice from a service the owner uses: usage near a limit, a "
                                        "report of accumulated usage costs, failed "
                                        "payment, suspension or something expiring.";
constexpr std::string_view kNoticeNo =
    "Marketing, a newsletter, generic tips, a report about someone else or an "
    "automatic message with nothing to act on.";

// The due option names amounts found only in an attachment because the service gets no attachment,
// just the pdf_attached flag that `bill` adds.
constexpr std::string_view kBillQuestion =
    "Is this email a bill of the mailbox owner, and has it already been paid?";
constexpr std::string_view kBillDue = "A bill the owner still has to pay: an invoice, boleto, fee, tuition, "
                                      "tax, card statement or any charge with an "
                                      "amount due, even when the amount is only in an attached document.";
constexpr std::string_view kBillPaid =
    "A receipt or confirmation that a bill, invoice, subscription or fee of the "
    "owner was already paid or charged automatically.";
constexpr std::string_view kBillNone = "Not a bill of the owner: marketing, a newsletter, a conversation, a "
                                       "store order or delivery update, money the "
                                       "owner received, a quote or anything with nothing to pay.";

constexpr std::string_view kTotalQuestion =
    "Which amount is the total the mailbox owner has to pay in this bill?";
constexpr std::string_view kTotalNone = "None of these amounts is the total the owner has to pay.";

constexpr std::string_view kTabQuestion = "Which inbox tab fits this email best?";
constexpr std::string_view kTabPrimary =
    "Written personally to the owner by a person: conversations, requests, work or personal matters.";
constexpr std::string_view kTabUpdates =
    "Automatic but useful: receipts, orders, bills, account and security "
    "notices, reports and notifications from services.";
constexpr std::string_view kTabPromotions =
    "Marketing: offers, discounts, sales, promotional newsletters and advertising.";

// CURRENT points at the candidate's own "text"; the earlier messages travel apart under
// "previous_messages", so the wording and those keys belong together.
constexpr std::string_view kAwaitsQuestion =
    "Does the CURRENT email, sent by the mailbox owner, leave a reply or action pending from another "
    "participant? "
    "Use previous messages only for context, never to revive completed requests.";
constexpr std::string_view kAwaitsYes = "It asks or continues a question, request, proposal, decision, "
                                        "document or confirmation from the recipient.";
constexpr std::string_view kAwaitsNo =
    "It closes the matter: thanks, final answer, FYI, or a promise by the owner to do something without "
    "asking "
    "anything back. Sending an email alone does not mean a reply is needed.";
constexpr std::string_view kAwaitsEvidenceQuestion =
    "Which verbatim excerpt from the CURRENT sent message supports a pending action from the RECIPIENT? "
    "Choose none "
    "if there is no request or it requires guessing.";

constexpr std::string_view kFolderQuestion = "Which of the owner's folders should this email be filed in?";
constexpr std::string_view kFolderNone = "No folder clearly fits; keep it in the inbox.";

// Below this confidence the excerpt is dropped but the awaits fact itself is kept.
constexpr double kEvidenceConfidence = 0.7;

// The kind's number is used directly as an array index. `questions` declares seven sets, so each
// kind's number must stay below 7.
std::size_t slot(AiFactKind kind) {
    return static_cast<std::size_t>(kind);
}

// Fills in only what all kinds share. The builder adds the request, the character count and, for
// questions with options, `values`.
FactQuestion question_for(const domain::MailRecord& message, AiFactKind kind) {
    FactQuestion q;
    q.message_id = message.id;
    q.sent_at = message.sent_at;
    q.kind = kind;
    return q;
}

// The stored value doubles as the option's description, so the service chooses among the very
// texts that are kept as answers.
std::vector<Option> options_of(const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<Option> options;
    for (const auto& [id, text] : values)
        options.push_back({id, text});
    return options;
}

// Nothing means the id was never offered, while an empty string means "none" was offered and
// chosen. `read` treats the two differently.
std::optional<std::string> value_of(const FactQuestion& question, std::string_view id) {
    for (const auto& [option, value] : question.values)
        if (option == id)
            return value;
    return std::nullopt;
}

// The index is the position in the whole list, not in the request: a request that begins with the
// 21st question uses "q20" first. Writer and reader both build ids here and so agree.
std::string question_id(std::size_t index) {
    return "q" + std::to_string(index);
}

} // namespace

Candidate candidate(const domain::MailRecord& message, std::size_t text_limit) {
    std::string from = message.sender_name.empty()
                           ? message.sender_address
                           : message.sender_name + " <" + message.sender_address + ">";
    std::string subject = ai::truncate(message.subject, 200);
    std::string body = ai::truncate(message.body, text_limit);
    Candidate out;
    // Counted after the cuts, so it reflects what is sent, and before the moves below empty the
    // strings.
    out.chars = service::char_count(from) + service::char_count(subject) + service::char_count(body);
    out.object = Json::object();
    out.object["from"] = std::move(from);
    out.object["subject"] = std::move(subject);
    out.object["text"] = std::move(body);
    return out;
}

FactQuestion notice(const domain::MailRecord& message) {
    auto q = question_for(message, AiFactKind::notice);
    auto c = candidate(message, 1200);
    // `values` stays empty here, and that is how `read` knows to look for a probability and not
    // for a chosen option.
    q.request = service::noul_request(kNoticeQuestion, kNoticeYes, kNoticeNo, std::move(c.object));
    q.sent_chars = c.chars;
    return q;
}

FactQuestion bill(const domain::MailRecord& message, bool pdf_attached) {
    auto q = question_for(message, AiFactKind::bill);
    auto c = candidate(message, 1200);
    c.object["pdf_attached"] = pdf_attached;
    // "none" maps to an empty value, so a message that is no bill still yields a fact with a
    // score, only without an answer.
    q.values = {{"due", "due"}, {"paid", "paid"}, {"none", ""}};
    q.request = service::evaluation_request(
        kBillQuestion,
        {{"due", std::string(kBillDue)}, {"paid", std::string(kBillPaid)}, {"none", std::string(kBillNone)}},
        std::move(c.object));
    q.sent_chars = c.chars;
    return q;
}

FactQuestion bill_total(const domain::MailRecord& message,
                        const std::vector<readers::alert::AmountOption>& amounts) {
    auto q = question_for(message, AiFactKind::bill_total);
    auto c = candidate(message, 1200);
    std::vector<Option> options;
    q.sent_chars = c.chars;
    // Ids follow the order of the amounts. With two amounts the options are "a0", "a1" and "none",
    // and a reply of "a1" is stored as the second amount's text. The surrounding context goes into
    // the description only, and the descriptions are added to the character count because they are
    // sent too.
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        std::string id = "a" + std::to_string(i);
        std::string description = amounts[i].amount + ", in: \"" + amounts[i].context + "\"";
        q.sent_chars += service::char_count(description);
        options.push_back({id, std::move(description)});
        q.values.emplace_back(id, amounts[i].amount);
    }
    options.push_back({"none", std::string(kTotalNone)});
    q.values.emplace_back("none", "");
    q.request = service::evaluation_request(kTotalQuestion, options, std::move(c.object));
    return q;
}

FactQuestion tab(const domain::MailRecord& message) {
    auto q = question_for(message, AiFactKind::tab);
    auto c = candidate(message, 600);
    c.object["bulk"] = message.list.has_value();
    // There is no "none" among the tabs, so a tab fact that can be read has an answer.
    q.values = {{"primary", "primary"}, {"updates", "updates"}, {"promotions", "promotions"}};
    q.request = service::evaluation_request(kTabQuestion,
                                            {{"primary", std::string(kTabPrimary)},
                                             {"updates", std::string(kTabUpdates)},
                                             {"promotions", std::string(kTabPromotions)}},
                                            std::move(c.object));
    q.sent_chars = c.chars;
    return q;
}

FactQuestion awaits_with_context(const domain::MailRecord& message,
                                 const std::vector<storage::ai::PreviousMessage>& previous) {
    auto q = question_for(message, AiFactKind::awaits);
    std::string subject = service::head_tail(message.subject, 200);
    std::string body = service::head_tail(message.body, 1200);
    q.sent_chars = service::char_count(subject) + service::char_count(body);
    Json earlier = Json::array();
    // The messages keep the order the caller gives them, and each is cut to its first 300
    // characters so that a long history cannot crowd out the current message.
    for (const auto& p : previous) {
        std::string text = text::prefix(p.text, 300);
        q.sent_chars += service::char_count(text);
        Json entry = Json::object();
        entry["author"] = p.mine ? "mailbox owner" : "other participant";
        entry["text"] = std::move(text);
        earlier.push_back(std::move(entry));
    }
    Json object = Json::object();
    object["from"] = "the mailbox owner";
    object["subject"] = std::move(subject);
    object["text"] = std::move(body);
    object["previous_messages"] = std::move(earlier);
    // The excerpts become the options of the separate evidence question. They are counted here
    // because that question has no count of its own.
    auto excerpts = service::excerpts(message.body);
    for (std::size_t j = 0; j < excerpts.size(); ++j) {
        q.sent_chars += service::char_count(excerpts[j]);
        q.values.emplace_back("s" + std::to_string(j), excerpts[j]);
    }
    // `values` is now filled although the main question is answered by a probability, so `read`
    // has to test for this kind before it looks at `values`.
    q.values.emplace_back("none", "");
    q.request = service::noul_request(kAwaitsQuestion, kAwaitsYes, kAwaitsNo, std::move(object));
    return q;
}

FactQuestion folder(const domain::MailRecord& message, const std::vector<std::string>& names) {
    auto q = question_for(message, AiFactKind::folder);
    auto c = candidate(message, 600);
    std::vector<Option> options;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string id = "f" + std::to_string(i);
        // The service sees the readable name, while the table keeps the name as it was passed in,
        // which becomes the fact's answer.
        options.push_back({id, "The owner's folder named \"" + imap::folders::display_name(names[i]) + "\""});
        q.values.emplace_back(id, names[i]);
    }
    options.push_back({"none", std::string(kFolderNone)});
    q.values.emplace_back("none", "");
    q.request = service::evaluation_request(kFolderQuestion, options, std::move(c.object));
    q.sent_chars = c.chars;
    return q;
}

std::optional<Json> awaits_evidence(const FactQuestion& question) {
    if (question.kind != AiFactKind::awaits)
        return std::nullopt;
    // The candidate is taken back out of the finished request, so both questions judge the same
    // object. This relies on noul_request placing it under "instructions" and "candidate": reading
    // a missing key of a const JSON object is undefined, not an error.
    return service::evaluation_request(kAwaitsEvidenceQuestion, options_of(question.values),
                                       question.request["instructions"]["candidate"]);
}

std::optional<AiFactRecord> read(const FactQuestion& question, std::string_view id,
                                 const service::Reply& reply) {
    AiFactRecord fact;
    fact.message_id = question.message_id;
    fact.kind = question.kind;
    fact.model = reply.model;
    fact.sent_chars = question.sent_chars;
    // Notice questions come here through their empty `values`, awaits questions through their
    // kind. The rest are answered by an option.
    if (question.kind == AiFactKind::awaits || question.values.empty()) {
        auto probability = reply.answers.noul(id);
        if (!probability)
            return std::nullopt;
        fact.score = *probability;
        if (question.kind == AiFactKind::awaits) {
            auto evidence = reply.answers.choice(std::string(id) + "_evidence");
            // Evidence is optional. A missing choice, a confidence of 0.65, or "none" leaves the
            // answer unset, yet a pending probability of 0.9 is still returned as the score.
            if (evidence && evidence->confidence >= kEvidenceConfidence) {
                auto value = value_of(question, evidence->id);
                if (value && !value->empty())
                    fact.answer = std::move(*value);
            }
        }
        return fact;
    }
    auto choice = reply.answers.choice(id);
    if (!choice)
        return std::nullopt;
    auto value = value_of(question, choice->id);
    // An id that was not among the options makes the item unread. It is then missing from
    // read_all's result, which fact_step reports as a failure of the request.
    if (!value)
        return std::nullopt;
    if (!value->empty())
        fact.answer = std::move(*value);
    fact.score = choice->confidence;
    return fact;
}

std::vector<std::pair<std::size_t, AiFactRecord>> read_all(const std::vector<FactQuestion>& questions,
                                                           std::size_t first, std::size_t end,
                                                           const service::Reply& reply) {
    std::vector<std::pair<std::size_t, AiFactRecord>> facts;
    // Each fact keeps its question's index, because skipped items shift the positions in the
    // result and fact_step needs the index to find the question's sent_at.
    for (std::size_t i = first; i < end && i < questions.size(); ++i)
        if (auto fact = read(questions[i], question_id(i), reply))
            facts.emplace_back(i, std::move(*fact));
    return facts;
}

service::Json request_questions(const std::vector<FactQuestion>& questions, std::size_t first,
                                std::size_t end) {
    Json out = Json::object();
    for (std::size_t i = first; i < end && i < questions.size(); ++i) {
        out[question_id(i)] = questions[i].request;
        // The suffix must match the one `read` looks for: the excerpt for "q3" is asked and
        // answered as "q3_evidence".
        if (auto evidence = awaits_evidence(questions[i]))
            out[question_id(i) + "_evidence"] = std::move(*evidence);
    }
    return out;
}

std::vector<std::pair<std::size_t, std::size_t>> request_ranges(const std::vector<FactQuestion>& questions) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        // An awaits question costs two places, since its evidence question goes in the same
        // request; splitting the pair would leave `read` without the excerpt. With the limit of
        // 30, an awaits question after 29 single ones would make 31, so the range closes at 29 and
        // the pair opens the next.
        std::size_t item_count = 1;
        std::size_t item_bytes = service::compact(questions[i].request).size();
        if (auto evidence = awaits_evidence(questions[i])) {
            ++item_count;
            item_bytes += service::compact(*evidence).size();
        }
        bool fits = count + item_count <= kQuestionsPerRequest && bytes + item_bytes <= kQuestionBytes;
        // A range is closed only when it already holds something. A question too large on its own
        // thus gets a range to itself, and no empty range is produced.
        if (i > first && !fits) {
            ranges.emplace_back(first, i);
            first = i;
            count = 0;
            bytes = 0;
        }
        count += item_count;
        bytes += item_bytes;
    }
    // Closes the last open range; an empty list gives no ranges at all.
    if (first < questions.size())
        ranges.emplace_back(first, questions.size());
    return ranges;
}

std::vector<RecentThread> recent_threads(const std::vector<domain::MailRecord>& messages,
                                         std::string_view cutoff) {
    std::map<std::string, RecentThread> by_thread;
    std::vector<std::string> order;
    for (const auto& message : messages) {
        // A thread's first message creates its entry and each further one overwrites `latest`, so
        // the messages have to come oldest first. The separate `order` list is needed because the
        // map sorts by thread id.
        auto [entry, added] = by_thread.try_emplace(message.thread_id, RecentThread{message, std::nullopt});
        if (added)
            order.push_back(message.thread_id);
        entry->second.latest = message;
        if (!message.author_self)
            entry->second.latest_incoming = message;
    }
    std::vector<RecentThread> threads;
    for (const auto& id : order) {
        auto& thread = by_thread.at(id);
        // Timestamps are compared as text, which follows time only while both are ISO strings of
        // the same form. The test looks at the thread's last message, so an older incoming message
        // is still used when the owner replied recently.
        if (thread.latest.sent_at < cutoff)
            continue;
        threads.push_back(std::move(thread));
    }
    // Newest first matters beyond looks: the quotas in Limits are spent in this order, so when one
    // runs out it is the older threads that go without. The stable sort keeps threads with equal
    // times in the order they were first seen.
    std::stable_sort(threads.begin(), threads.end(), [](const RecentThread& a, const RecentThread& b) {
        return a.latest.sent_at > b.latest.sent_at;
    });
    return threads;
}

// A yes also spends one place of the kind's quota, so callers test it last, after every other
// condition. Messages that already have a stored fact cost nothing. The id is not remembered, so a
// caller must ask once per kind and message.
bool Limits::should_ask(AiFactKind kind, const std::string& message_id) {
    auto& asked = asked_[slot(kind)];
    if (asked >= kQuestionsPerKind || stored_[slot(kind)].contains(message_id))
        return false;
    ++asked;
    return true;
}

namespace {

// Fourteen days, 1209600 seconds, counted back from now to give the threads' cutoff.
constexpr std::uint64_t kRecentSeconds = 14 * 24 * 3600;
constexpr std::uint32_t kRecentConversations = 100;

} // namespace

asio::awaitable<std::expected<std::vector<FactQuestion>, std::string>>
questions(std::shared_ptr<host::Core> core, domain::AccountRecord account, ReadMessage read_message,
          std::vector<std::string> folder_names) {
    const std::unexpected<std::string> storage_failed(std::string("storage_failed"));
    auto& storage = core->storage;
    std::array<std::set<std::string>, 7> stored;
    // Bill is absent from this list because its ids are gathered below from the full facts, whose
    // answers and scores are needed as well.
    for (auto kind : {AiFactKind::notice, AiFactKind::bill_total, AiFactKind::tab, AiFactKind::awaits,
                      AiFactKind::folder}) {
        auto ids = storage.ai_fact_ids(account.id, kind);
        if (!ids)
            co_return storage_failed;
        stored[slot(kind)] = std::move(*ids);
    }
    auto all_facts = storage.ai_facts(account.id);
    if (!all_facts)
        co_return storage_failed;
    std::map<std::string, bool> confident_bill;
    for (const auto& fact : *all_facts)
        if (fact.kind == AiFactKind::bill) {
            // Both "due" and "paid" count as confident when the score reaches kPaidScore; "none"
            // carries no answer and gives false. Whatever the result, the id is marked as stored
            // and the bill question is not repeated.
            confident_bill[fact.message_id] = fact.answer.has_value() && fact.score >= kPaidScore;
            stored[slot(AiFactKind::bill)].insert(fact.message_id);
        }
    auto messages = storage.conversation_mail(account.id, kRecentConversations);
    if (!messages)
        co_return storage_failed;
    // The first names are kept, so the caller's order decides which folders can be suggested.
    if (folder_names.size() > kFolderOptions)
        folder_names.resize(kFolderOptions);

    Limits limits(std::move(stored));
    std::vector<FactQuestion> out;
    for (const auto& thread : recent_threads(*messages, clock::iso_ago(kRecentSeconds))) {
        const auto& latest = thread.latest;
        // Asked only when the owner wrote last. Once somebody has answered, the latest message is
        // an incoming one and the question no longer arises.
        if (latest.author_self && limits.should_ask(AiFactKind::awaits, latest.id)) {
            auto previous = storage.ai_previous_messages(account.id, "thread:" + latest.thread_id, latest.id,
                                                         latest.sent_at);
            if (!previous)
                co_return storage_failed;
            // The store answers them oldest first; the question lists them newest first.
            std::vector<storage::ai::PreviousMessage> newest_first(previous->rbegin(), previous->rend());
            out.push_back(awaits_with_context(latest, newest_first));
        }
        // A thread in which only the owner wrote has nothing for the questions below, which all
        // concern received mail.
        if (!thread.latest_incoming)
            continue;
        const auto& incoming = *thread.latest_incoming;
        const MessageReadings readings = read_message(incoming);
        const bool invoice = readings.alert == readers::alert::AlertKind::invoiceDue;
        auto total_step = [&] {
            auto amounts = readers::alert::amount_options(incoming.subject, incoming.body, incoming.sent_at);
            // With fewer than two amounts there is nothing to choose between. The size is tested
            // first so that such a message does not use up the quota.
            if (amounts.size() >= 2 && limits.should_ask(AiFactKind::bill_total, incoming.id))
                out.push_back(bill_total(incoming, amounts));
        };
        // The alert decides which question fits: an invoice alert leads to the bill and total
        // questions, any other alert to the notice question, and without an alert the bill rule
        // alone can still raise the bill question.
        if (readings.alert && !invoice) {
            if (limits.should_ask(AiFactKind::notice, incoming.id))
                out.push_back(notice(incoming));
        } else if (invoice) {
            if (limits.should_ask(AiFactKind::bill, incoming.id))
                out.push_back(bill(incoming, readings.pdf_attached));
            // Not tied to the bill question above, so the total is still asked when that one was
            // answered in an earlier pass or its quota is spent.
            total_step();
        } else if (readings.bill_candidate && limits.should_ask(AiFactKind::bill, incoming.id)) {
            out.push_back(bill(incoming, readings.pdf_attached));
        }
        // Without an invoice alert the total waits for a confident stored bill fact. Those facts
        // were read before this loop, so a message whose bill question is added now can have its
        // total asked in a later pass at the earliest: "due" at 0.8 qualifies it then, "due" at
        // 0.5 does not.
        if (!invoice) {
            auto known = confident_bill.find(incoming.id);
            if (known != confident_bill.end() && known->second)
                total_step();
        }
        if (!account.is_gmail() && limits.should_ask(AiFactKind::tab, incoming.id))
            out.push_back(tab(incoming));
        // An account without folder names gets no folder question, as "none" would be the only
        // option; the test comes first so the quota is not touched.
        if (!folder_names.empty() && limits.should_ask(AiFactKind::folder, incoming.id))
            out.push_back(folder(incoming, folder_names));
    }
    co_return out;
}

} // namespace corvella::ai::facts
