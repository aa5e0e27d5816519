// The message view: a stored message turned into display data, with the marks the engine derives
// from the message itself.

#include "base/json/reader.h"
#include "message/sender_auth.h"
#include "readers/deadline.h"
#include "readers/lookalike.h"
#include "wire/snapshot.h"

#include <algorithm>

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

MailView MailView::make(std::string account_id, domain::MailRecord message,
                        const readers::lookalike::Guard& guard, const std::set<std::string>& copied,
                        const std::set<std::string>& unread, const std::set<std::string>& flagged,
                        const readers::signin::Verdicts& verdicts) {
    return make(std::move(account_id), std::move(message), guard, copied, unread, flagged, verdicts,
                readers::deadline::local_zone());
}

MailView MailView::make(std::string account_id, domain::MailRecord message,
                        const readers::lookalike::Guard& guard, const std::set<std::string>& copied,
                        const std::set<std::string>& unread, const std::set<std::string>& flagged,
                        const readers::signin::Verdicts& verdicts, const date::time_zone* zone) {
    const bool own = message.author_self;
    MailView view;

    // Sign-in code: shown only when the stored verdict confirms the detected candidate.
    if (auto candidate = readers::signin::sign_in_of(message);
        candidate && verdicts.accepts(message.id, candidate->code))
        view.sign_in = SignIn{std::move(candidate->code), copied.contains(message.id)};
    const bool shows_code = view.sign_in.has_value();
    const bool pdf = has_pdf(message.attachments);

    if (!own && !shows_code) {
        if (auto alert = detected_alert(message))
            view.alert = alert_view(*alert);
        if (!view.alert && !message.list && !message.invite) {
            if (auto deadline =
                    readers::deadline::detect(message.subject, message.body, message.sent_at, zone))
                view.deadline = Deadline{std::move(deadline->date), std::move(deadline->time),
                                         std::move(deadline->excerpt)};
        }
        view.bill_pdf_candidate = pdf && readers::alert::bill_candidate(message.subject, message.body, true);
    }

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
        if (named && !message.sender_address.empty())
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
    view.sender = shown_sender ? std::move(*shown_sender) : std::move(message.sender_name);
    view.sender_address = std::move(message.sender_address);
    view.author_self = own;
    view.to = std::move(message.to);
    view.cc = std::move(message.cc);
    view.reply_to = std::move(message.reply_to);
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
