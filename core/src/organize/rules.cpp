/*
 * Turns stored mail rules into actions on an account's candidate messages and answers the rule
 * screen's commands. A pass in `apply` filters and prepares the rules, walks the candidates, lets
 * the first rule that matches decide, and hands the match to `act`, which marks mail read or puts
 * a star or move into the action queue. Afterwards the thread's messages are marked as handled for
 * that rule, and one queue run is armed for the whole pass. The commands store or delete a rule
 * and then read the list back from storage, so the screen gets what was really kept.
 */
#include "organize/rules.h"

#include "accounts/identities.h"
#include "base/clock.h"
#include "base/text/unicode.h"
#include "host/core.h"
#include "organize/queue.h"
#include "sync/unread.h"

#include <chrono>
#include <set>

namespace corvella::organize::rules {
namespace {

using storage::rules::Rule;
using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

// The creation time is left out of the view, so the screen cannot send one back; `mail_rule_save`
// takes it from the stored rule instead.
RuleView view_of(const Rule& rule) {
    return RuleView{rule.id,
                    rule.name,
                    rule.account_id,
                    rule.from_contains,
                    rule.subject_contains,
                    rule.body_contains,
                    rule.has_attachment,
                    rule.only_lists,
                    rule.action,
                    rule.target,
                    rule.enabled};
}

// Reads storage afresh on each call, which is why the save and delete commands can end with it and
// show their own change.
Outcome<std::vector<RuleView>> listed(host::Core& core) {
    auto stored = core.storage.rules();
    if (!stored)
        return std::unexpected(std::string("storage_failed"));
    std::vector<RuleView> views;
    views.reserve(stored->size());
    for (const auto& rule : *stored)
        views.push_back(view_of(rule));
    return views;
}

// An RFC 3339 instant: date, "T", time with optional fraction, then "Z" or an offset ±hh:mm.
std::optional<Instant> instant(std::string_view text) {
    // Reads `n` digits from position `at`; an empty result means the field is not a number and
    // makes the whole text invalid.
    auto digits = [&](std::size_t at, std::size_t n) {
        return text::read_digits(text, at, n);
    };
    // The shortest valid form, such as 2024-05-01T10:00:00Z, has 20 characters. The length test
    // comes first because the fixed positions after it are read without a further check.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2),
         s = digits(17, 2);
    // Second 60 is let through for leap seconds; the sum at the end carries it over, so 23:59:60
    // becomes 00:00:00 of the next day.
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year(*y), std::chrono::month(unsigned(*mo)),
                                          std::chrono::day(unsigned(*d))};
    // Catches dates whose parts are numbers but which do not exist, such as 30 February or month
    // 13.
    if (!day.ok())
        return std::nullopt;
    std::size_t at = 19;
    std::chrono::nanoseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        ++at;
        // The first fraction digit is worth 100,000,000 ns and each further one a tenth of that:
        // ".25" gives 200,000,000 + 50,000,000 ns. After nine digits the scale is 0, so longer
        // fractions are cut off without an error.
        std::int64_t scale = 100000000;
        const std::size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += std::chrono::nanoseconds((text[at] - '0') * scale);
            scale /= 10;
            ++at;
        }
        // A point must be followed by at least one digit.
        if (at == first)
            return std::nullopt;
    }
    std::chrono::minutes offset{0};
    // The zone must end the text exactly; trailing characters, or no zone at all, fall through to
    // the last branch and are refused.
    if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        // UTC
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        auto oh = digits(at + 1, 2), om = digits(at + 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59)
            return std::nullopt;
        offset = std::chrono::hours(*oh) + std::chrono::minutes(*om);
        if (text[at] == '-')
            offset = -offset;
    } else {
        return std::nullopt;
    }
    // The offset is subtracted to get UTC: 12:00:00+02:00 becomes 10:00:00. Instants written with
    // different offsets can therefore be compared directly.
    return Instant(std::chrono::sys_days(day)) + std::chrono::hours(*h) + std::chrono::minutes(*mi) +
           std::chrono::seconds(*s) + fraction - offset;
}

// A rule's conditions, trimmed and lower-cased once per pass.
struct Prepared {
    // Not owned: it points at the caller's rule, which has to outlive this object. In `apply` that
    // is the `stored` vector, which is not changed during the pass.
    const Rule* rule;
    std::string from, subject, body;
    bool any_condition = false;
    std::optional<Instant> created;
};

// An unreadable creation time leaves `created` empty, and the automatic passes then skip the rule.
Prepared prepare(const Rule& rule) {
    Prepared p{&rule,
               text::lower(text::trim(rule.from_contains)),
               text::lower(text::trim(rule.subject_contains)),
               text::lower(text::trim(rule.body_contains)),
               false,
               instant(rule.created_at)};
    // Judged on the trimmed texts, so a rule whose conditions are just blanks sets no condition
    // and matches nothing, rather than all mail.
    p.any_condition =
        !p.from.empty() || !p.subject.empty() || !p.body.empty() || rule.has_attachment || rule.only_lists;
    return p;
}

// A candidate's fields, lower-cased the first time a rule asks for them.
class Fields {
public:
    // Keeps a reference, so the message must outlive this object.
    explicit Fields(const domain::MailRecord& message) : message_(message) {}

    // Name and address are searched as one text with a blank between them, so a condition may
    // match either of them.
    const std::string& from() {
        if (!from_)
            from_ = text::lower(message_.sender_name + " " + message_.sender_address);
        return *from_;
    }
    const std::string& subject() {
        if (!subject_)
            subject_ = text::lower(message_.subject);
        return *subject_;
    }
    const std::string& body() {
        if (!body_)
            body_ = text::lower(message_.body);
        return *body_;
    }
    const domain::MailRecord& message() const { return message_; }

private:
    const domain::MailRecord& message_;
    std::optional<std::string> from_, subject_, body_;
};

// Inline parts, such as pictures shown within the text, do not count as attachments.
bool has_file(const domain::MailRecord& message) {
    for (const auto& attachment : message.attachments)
        if (!attachment.is_inline)
            return true;
    return false;
}

// All conditions must hold, and the first that fails ends the test. The body is asked for after
// sender and subject, so it is not lower-cased when one of those already rules the message out.
bool matches_prepared(const Prepared& p, Fields& fields) {
    if (!p.any_condition || !p.rule->enabled)
        return false;
    if (!p.from.empty() && fields.from().find(p.from) == std::string::npos)
        return false;
    if (!p.subject.empty() && fields.subject().find(p.subject) == std::string::npos)
        return false;
    if (!p.body.empty() && fields.body().find(p.body) == std::string::npos)
        return false;
    if (p.rule->has_attachment && !has_file(fields.message()))
        return false;
    if (p.rule->only_lists && !fields.message().list)
        return false;
    return true;
}

// Carries out one match on the local copy and the queue; false when the queue refused it.
bool act(const std::shared_ptr<host::Core>& core, const std::string& account_id, const Rule& rule,
         const domain::MailRecord& candidate, const std::string& anchor, std::int64_t due) {
    // A refused queue entry gives false, and `apply` then neither counts the thread nor writes its
    // seen marks.
    if (rule.action == "star")
        return core->storage.queue_star(accounts::random_uuid(), account_id, candidate.thread_id, true, due)
            .has_value();
    if (rule.action == "read") {
        // The read marks reach the server through the pending seen flags; a failure is no reason to
        // offer the message again.
        if (auto marked = core->storage.mark_thread_read(account_id, candidate.thread_id); marked && *marked)
            sync::unread::start_push_seen(core, account_id);
        return true;
    }
    storage::actions::MoveRequest move;
    move.id = accounts::random_uuid();
    move.account_id = account_id;
    move.thread_id = candidate.thread_id;
    move.source = "inbox";
    // The folder action carries its target in the string, for example "folder:Bills"; any other
    // action name is itself the target.
    move.target = rule.action == "folder" ? "folder:" + rule.target : rule.action;
    move.subject = candidate.subject;
    move.anchor = anchor;
    move.due_at = due;
    return core->storage.queue_move(move).has_value();
}

} // namespace

// The same test that `matches_prepared` makes on a text condition, for a single pair and without
// stored lower-case copies.
bool contains(std::string_view condition, std::string_view field) {
    const auto wanted = text::trim(condition);
    if (wanted.empty())
        return true;
    return text::lower(field).find(text::lower(wanted)) != std::string::npos;
}

// Looks at the conditions and the enabled flag alone; the rule's account and creation time are
// checked in `apply`.
bool matches(const Rule& rule, const domain::MailRecord& message) {
    Fields fields(message);
    return matches_prepared(prepare(rule), fields);
}

// Works through the candidates in the order storage gives them and acts at most once per thread in
// a pass.
std::uint64_t apply(const std::shared_ptr<host::Core>& core, const std::string& account_id,
                    const std::optional<std::string>& rule_id) {
    auto stored = core->storage.rules();
    if (!stored)
        return 0;
    std::vector<Prepared> rules;
    // Naming a rule does not override its other settings: if it is disabled or belongs to another
    // account, nothing is left to run. A rule without an account applies to all of them.
    for (const auto& rule : *stored)
        if (rule.enabled && (!rule.account_id || *rule.account_id == account_id) &&
            (!rule_id || rule.id == *rule_id))
            rules.push_back(prepare(rule));
    if (rules.empty())
        return 0;
    auto candidates = core->storage.rule_candidates(account_id);
    if (!candidates)
        return 0;

    // Threads already decided in this pass. Actions concern whole threads, so a second candidate
    // of the same thread must not trigger another one.
    std::set<std::string> handled;
    std::uint64_t count = 0;
    for (const auto& candidate : *candidates) {
        if (handled.contains(candidate.thread_id))
            continue;
        Fields fields(candidate);
        const auto sent = instant(candidate.sent_at);
        const Prepared* chosen = nullptr;
        // Rules are tried in stored order and the first match wins, so changing that order can
        // change which action a message gets.
        for (const auto& p : rules) {
            // The automatic passes reach only mail sent since the rule was first saved.
            if (!rule_id && (!sent || !p.created || *sent < *p.created))
                continue;
            if (matches_prepared(p, fields)) {
                chosen = &p;
                break;
            }
        }
        if (!chosen)
            continue;
        // Entered before the action is tried, so a refused action is not attempted again for
        // another message of the thread in this pass.
        handled.insert(candidate.thread_id);
        // Read before `act`, so the anchor and the seen marks describe the thread as it stood
        // before the action changed it.
        auto thread = core->storage.thread_mail(account_id, candidate.thread_id);
        const bool listed = thread && !thread->empty();
        // The anchor is the last message of the thread as listed, or the candidate itself when the
        // thread could not be read or is empty.
        const std::string anchor = listed ? thread->back().id : candidate.id;
        // The action is due at once; the delays in `Timing` are not added here.
        if (!act(core, account_id, *chosen->rule, candidate, anchor, queue::now(*core)))
            continue;
        if (listed) {
            std::vector<std::string> ids;
            // All messages of the thread by others are marked, not just the candidate, so its
            // older mail does not come up again; the account's own messages are skipped.
            for (const auto& message : *thread)
                if (!message.author_self)
                    ids.push_back(message.id);
            (void)core->storage.mark_rule_applied(account_id, chosen->rule->id, ids,
                                                  clock::iso_ago(0, core->clock));
        }
        // Counts threads: three candidates in one thread add 1.
        ++count;
    }
    // Done once after the loop because each call of `schedule` starts a sleeping task of its own.
    if (count > 0) {
        queue::schedule(core, account_id);
        core->emit_sync(account_id, true);
    }
    return count;
}

asio::awaitable<Outcome<std::vector<RuleView>>> mail_rules(std::shared_ptr<host::Core> core) {
    co_return listed(*core);
}

asio::awaitable<Outcome<std::vector<RuleView>>> mail_rule_save(std::shared_ptr<host::Core> core,
                                                               RuleView view) {
    std::vector<Rule> existing;
    if (auto stored = core->storage.rules())
        existing = std::move(*stored);
    Rule rule;
    rule.id = view.id.empty() ? accounts::random_uuid() : view.id;
    // The current time stands for a new rule; the loop below puts back the stored time when the id
    // is known. Editing a rule thus does not move the point from which it reaches mail.
    rule.created_at = clock::iso_ago(0, core->clock);
    for (const auto& old : existing)
        if (old.id == rule.id)
            rule.created_at = old.created_at;
    rule.name = view.name;
    // An empty account id is stored as no account, which makes the rule apply to every account.
    if (view.account_id && !view.account_id->empty())
        rule.account_id = view.account_id;
    rule.from_contains = view.from_contains;
    rule.subject_contains = view.subject_contains;
    rule.body_contains = view.body_contains;
    rule.has_attachment = view.has_attachment;
    rule.only_lists = view.only_lists;
    rule.action = view.action;
    rule.target = view.target;
    rule.enabled = view.enabled;
    if (!core->storage.save_rule(rule))
        co_return std::unexpected(std::string("invalid_rule"));
    co_return listed(*core);
}

asio::awaitable<Outcome<std::vector<RuleView>>> mail_rule_delete(std::shared_ptr<host::Core> core,
                                                                 std::string id) {
    if (!core->storage.delete_rule(id))
        co_return std::unexpected(std::string("storage_failed"));
    co_return listed(*core);
}

asio::awaitable<Outcome<std::uint64_t>> mail_rule_apply_now(std::shared_ptr<host::Core> core,
                                                            std::string id) {
    auto accounts = core->storage.mail_accounts();
    if (!accounts)
        co_return std::unexpected(std::string("storage_failed"));
    std::uint64_t total = 0;
    // Passing the id lifts the creation-time limit inside `apply`. An account whose pass fails
    // adds 0 and the others still run.
    for (const auto& account : *accounts)
        total += apply(core, account.id, id);
    co_return total;
}

} // namespace corvella::organize::rules
