// The message view: a stored message turned into display data, with the marks the engine derives
// from the message itself.

#include "base/json/reader.h"
#include "base/text/shown.h"
#include "message/sender_auth.h"
#include "readers/deadline.h"
#include "readers/lookalike.h"
#include "storage/storage.h"
#include "wire/findings.h"
#include "wire/snapshot.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace corvella::wire::snapshot {

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

bool ends_with_pdf(std::string_view name) {
    if (name.size() < 4)
        return false;
    return ascii_iequals(name.substr(name.size() - 4), ".pdf");
}

std::optional<std::vector<Segment>> parse_segments(std::string_view stored) {
    if (stored.empty())
        return std::nullopt;
    auto value = json::read_value(stored);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<Segment> segments;
    segments.reserve(value->size());
    for (const auto& item : *value) {
        if (!item.is_object())
            return std::nullopt;
        auto text = item.find("text");
        if (text == item.end() || !text->is_string())
            return std::nullopt;
        Segment segment{text->get<std::string>(), std::nullopt};
        auto href = item.find("href");
        if (href != item.end() && !href->is_null()) {
            if (!href->is_string())
                return std::nullopt;
            segment.href = href->get<std::string>();
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

} // namespace

std::vector<Segment> segments_of(std::string_view stored, std::string_view body) {
    if (auto parsed = parse_segments(stored))
        return std::move(*parsed);
    return {Segment{std::string(body), std::nullopt}};
}

bool has_pdf(const std::vector<domain::MailAttachment>& attachments) {
    return std::ranges::any_of(attachments, [](const domain::MailAttachment& a) {
        return !a.is_inline && (ascii_iequals(a.mime, "application/pdf") || ends_with_pdf(a.name));
    });
}

std::optional<readers::signin::detect::SignInCode> sign_in_of(const domain::MailRecord& message) {
    return readers::signin::sign_in_of(message);
}

namespace {

std::optional<readers::alert::MailAlert> detected_alert(const domain::MailRecord& message) {
    if (auto alert = readers::alert::detect(message.subject, message.body, message.sent_at))
        return alert;
    return readers::alert::from_attachment(message.subject, has_pdf(message.attachments));
}

} // namespace

std::optional<readers::alert::MailAlert> service_alert(const domain::MailRecord& message, bool has_sign_in) {
    if (has_sign_in || message.author_self)
        return std::nullopt;
    return detected_alert(message);
}

bool bill_candidate(const domain::MailRecord& message, bool has_sign_in) {
    if (has_sign_in || message.author_self)
        return false;
    return readers::alert::bill_candidate(message.subject, message.body, has_pdf(message.attachments));
}

Alert alert_view(const readers::alert::MailAlert& alert) {
    return Alert{std::string(readers::alert::to_text(alert.level)),
                 std::string(readers::alert::to_text(alert.kind)),
                 alert.used,
                 alert.limit,
                 alert.percent,
                 alert.date,
                 alert.amount};
}

namespace {

// What the readers found in one stored message. Every snapshot shows every message of its
// conversations, and a batch of moves sends a snapshot per move, so the same messages are read
// again and again: their findings are kept by message, with a fingerprint of everything the readers
// look at, and read again only when that changes.
struct Findings {
    std::size_t fingerprint = 0;
    std::optional<readers::signin::detect::SignInCode> sign_in;
    // Read only for a message that shows no code and is not the user's own.
    bool read = false;
    std::optional<Alert> alert;
    std::optional<Deadline> deadline;
    bool bill_pdf_candidate = false;
};

std::size_t fingerprint_of(const domain::MailRecord& message, const date::time_zone* zone) {
    std::size_t seed = 0;
    auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    const std::hash<std::string_view> hash;
    for (std::string_view part : {std::string_view(message.subject), std::string_view(message.body),
                                  std::string_view(message.sent_at)}) {
        mix(part.size());
        mix(hash(part));
    }
    mix(message.author_self);
    mix(message.list.has_value());
    mix(message.list && message.list->id.has_value());
    mix(message.invite.has_value());
    mix(has_pdf(message.attachments));
    mix(std::hash<const void*>{}(zone));
    return seed;
}

class FindingsMemo {
public:
    // Enough for the messages of several accounts' shown conversations; past it they start over.
    static constexpr std::size_t kKept = 50'000;

    std::optional<Findings> find(const std::string& key, std::size_t fingerprint) {
        std::lock_guard lock(mutex_);
        auto found = by_message_.find(key);
        if (found == by_message_.end() || found->second.fingerprint != fingerprint)
            return std::nullopt;
        return found->second;
    }
    void keep(std::string key, Findings findings) {
        std::lock_guard lock(mutex_);
        if (by_message_.size() >= kKept)
            by_message_.clear();
        by_message_.insert_or_assign(std::move(key), std::move(findings));
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, Findings> by_message_;
};

FindingsMemo& findings_memo() {
    static FindingsMemo memo;
    return memo;
}

std::atomic<std::int64_t> messages_read{0};

std::string memo_key(std::string_view account_id, std::string_view message_id) {
    std::string key(account_id);
    key.push_back('\0');
    key += message_id;
    return key;
}

// The marks the readers give a message that shows no sign-in code and is not the user's own.
void read_marks(const domain::MailRecord& message, const date::time_zone* zone, Findings& findings) {
    if (auto alert = detected_alert(message))
        findings.alert = alert_view(*alert);
    if (!findings.alert && !message.list && !message.invite) {
        if (auto deadline = readers::deadline::detect(message.subject, message.body, message.sent_at, zone))
            findings.deadline =
                Deadline{std::move(deadline->date), std::move(deadline->time), std::move(deadline->excerpt)};
    }
    findings.bill_pdf_candidate =
        has_pdf(message.attachments) && readers::alert::bill_candidate(message.subject, message.body, true);
    findings.read = true;
    messages_read.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void read_ahead(std::string_view account_id, const std::vector<domain::MailRecord>& messages) {
    const date::time_zone* zone = readers::deadline::local_zone();
    for (const auto& message : messages) {
        std::string key = memo_key(account_id, message.id);
        const std::size_t fingerprint = fingerprint_of(message, zone);
        if (auto kept = findings_memo().find(key, fingerprint); kept && (kept->read || message.author_self))
            continue;
        Findings findings{fingerprint, readers::signin::sign_in_of(message), false, {}, {}, false};
        // Whether the code shows depends on a verdict the AI gives later; the marks are the
        // message's own either way, and a view that shows the code leaves them out.
        if (!message.author_self)
            read_marks(message, zone, findings);
        findings_memo().keep(std::move(key), std::move(findings));
    }
}

void read_shown_ahead(storage::Storage& storage, std::string_view account_id) {
    auto shown = storage.shown_conversations(account_id, kShownConversations);
    if (!shown)
        return;
    for (const auto& conversation : *shown)
        read_ahead(account_id, conversation->mail);
}

std::int64_t findings_read() {
    return messages_read.load(std::memory_order_relaxed);
}

MailView MailView::make(std::string account_id, domain::MailRecord message,
                        const readers::lookalike::Guard& guard, const std::set<std::string>& copied,
                        const std::set<std::string>& unread, const std::set<std::string>& flagged,
                        const readers::signin::Verdicts& verdicts) {
    return make(std::move(account_id), std::move(message), guard, copied, unread, flagged, verdicts,
                readers::deadline::local_zone());
}

namespace {

// Recipients as shown: a name that shows an address or a domain ("alice@example.org" written over
// attacker@evil.example) or nothing at all gives way to the address itself; other names are shown
// on one line.
std::vector<domain::MailAddress> shown_addresses(std::vector<domain::MailAddress> list) {
    for (auto& entry : list)
        entry.name = readers::lookalike::shown_name(entry.name, entry.address);
    return list;
}

} // namespace

MailView MailView::make(std::string account_id, domain::MailRecord message,
                        const readers::lookalike::Guard& guard, const std::set<std::string>& copied,
                        const std::set<std::string>& unread, const std::set<std::string>& flagged,
                        const readers::signin::Verdicts& verdicts, const date::time_zone* zone) {
    const bool own = message.author_self;
    MailView view;

    std::string key = memo_key(account_id, message.id);
    const std::size_t fingerprint = fingerprint_of(message, zone);
    auto remembered = findings_memo().find(key, fingerprint);
    Findings findings = remembered ? std::move(*remembered) : Findings{fingerprint, {}, false, {}, {}, false};
    if (!remembered)
        findings.sign_in = readers::signin::sign_in_of(message);
    const bool was_read = findings.read;

    // Sign-in code: shown only when the stored verdict confirms the detected candidate.
    if (findings.sign_in && verdicts.accepts(message.id, findings.sign_in->code))
        view.sign_in = SignIn{findings.sign_in->code, copied.contains(message.id)};
    const bool shows_code = view.sign_in.has_value();

    if (!own && !shows_code) {
        if (!findings.read)
            read_marks(message, zone, findings);
        view.alert = findings.alert;
        view.deadline = findings.deadline;
        view.bill_pdf_candidate = findings.bill_pdf_candidate;
    }
    if (!remembered || findings.read != was_read)
        findings_memo().keep(std::move(key), std::move(findings));

    view.unread = !own && unread.contains(message.id);
    view.flagged = flagged.contains(message.id);
    // A display name that shows an address or a domain ("PayPal <service@paypal.com>") would pass
    // for that sender: the real address is shown in its place, and when the name shows another
    // domain than the sender's the reader is warned, as a lookalike when the domain is one the
    // guard knows, else as a sender that cannot be trusted.
    std::optional<std::string> shown_sender;
    if (!own) {
        if (auto match = guard.check(message.sender_address)) {
            view.lookalike =
                Lookalike{std::move(match->domain), std::move(match->resembles), std::move(match->reason)};
        }
        const auto named = readers::lookalike::domain_in_name(message.sender_name);
        const auto domain = corvella::message::sender_auth::sender_domain(message.sender_address);
        if ((named || readers::lookalike::hides_itself(message.sender_name)) &&
            !message.sender_address.empty())
            shown_sender = message.sender_address;
        if (named && domain && !corvella::message::sender_auth::aligned(*named, *domain) && !view.lookalike) {
            const std::string base = readers::lookalike::base_domain(*named).value_or(*named);
            std::optional<std::string> reason;
            for (const auto& [known, why] : guard.entries())
                if (known == base)
                    reason = why;
            if (!reason && std::ranges::find(readers::lookalike::brand_domains(), base) !=
                               readers::lookalike::brand_domains().end())
                reason = "brand";
            if (reason)
                view.lookalike = Lookalike{*domain, base, *reason};
            else
                message.sender_auth = "failed";
        }
        if (message.list)
            view.list_key = message.list->key(message.sender_address);
    }

    view.segments = segments_of(message.segments, message.body);
    view.attachments.reserve(message.attachments.size());
    for (auto& attachment : message.attachments)
        view.attachments.push_back(AttachmentView::from(std::move(attachment)));

    view.id = std::move(message.id);
    view.account_id = std::move(account_id);
    view.thread_id = std::move(message.thread_id);
    view.subject = std::move(message.subject);
    view.sender = shown_sender ? std::move(*shown_sender) : text::shown_on_one_line(message.sender_name);
    view.sender_address = std::move(message.sender_address);
    view.author_self = own;
    view.to = shown_addresses(std::move(message.to));
    view.cc = shown_addresses(std::move(message.cc));
    view.reply_to = shown_addresses(std::move(message.reply_to));
    view.at = std::move(message.sent_at);
    view.body = std::move(message.body);
    view.quoted = std::move(message.quoted);
    view.signature = std::move(message.signature);
    view.layout = std::move(message.layout);
    view.truncated = message.truncated;
    view.sender_auth = std::move(message.sender_auth);
    view.invite = std::move(message.invite);
    view.category = std::move(message.category);
    return view;
}

} // namespace corvella::wire::snapshot
