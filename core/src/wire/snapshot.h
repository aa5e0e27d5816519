#pragma once

#include "wire/views.h"
// The status snapshot and the message view in the JSON form the application decodes after every
// command and every sync event. Key order, key spelling and value kinds are the contract between
// the two halves: every key is always written, an absent value as null, an empty list as [];
// the one key left out when absent is a body segment's "href".

#include "base/json/writer.h"
#include "domain/mail.h"
#include "readers/alert.h"
#include "readers/lookalike.h"
#include "readers/signin/detect.h"
#include "readers/signin/verdicts.h"
#include "storage/mail_servers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace date {
class time_zone;
}

namespace corvella::wire::snapshot {

// A stretch of the message body: plain text, or a link when `href` is set.
struct Segment {
    std::string text;
    std::optional<std::string> href;
};

using AttachmentView = wire::AttachmentView;

// The warning for a sender whose domain imitates another.
struct Lookalike {
    std::string domain;
    std::string resembles;
    std::string reason; // "written", "own" or "brand"
};

struct SignIn {
    std::string code;
    bool copied = false;
};

struct Alert {
    std::string level; // "urgent" or "attention"
    std::string kind;  // "usage", "paymentFailed", "suspension", "expiring" or "invoiceDue"
    std::optional<std::string> used;
    std::optional<std::string> limit;
    std::optional<std::uint32_t> percent;
    std::optional<std::string> date;
    std::optional<std::string> amount;
};

struct Deadline {
    std::string date;
    std::optional<std::string> time;
    std::string excerpt;
};

// A folder a conversation can be moved to: its key and its shown name.
struct FolderHint {
    std::string target;
    std::string title;
};

// One message as the screens see it.
struct MailView {
    std::string id;
    std::string account_id;
    std::string thread_id;
    std::string subject;
    std::string sender;
    std::string sender_address;
    bool author_self = false;
    std::vector<domain::MailAddress> to;
    std::vector<domain::MailAddress> cc;
    std::vector<domain::MailAddress> reply_to;
    std::string at;
    std::string body;
    std::vector<Segment> segments;
    std::optional<std::string> quoted;
    std::optional<std::string> signature;
    std::optional<std::string> layout;
    bool truncated = false;
    std::vector<AttachmentView> attachments;
    std::optional<Lookalike> lookalike;
    std::optional<std::string> list_key;
    std::optional<SignIn> sign_in;
    std::optional<Alert> alert;
    bool unread = false;
    bool flagged = false;
    std::optional<std::string> sender_auth;
    std::optional<domain::invite::Invite> invite;
    std::optional<std::string> category;
    std::optional<Deadline> deadline;
    std::optional<std::string> bill_source; // "manual" or "pdf"
    bool bill_pdf_candidate = false;
    std::optional<double> ai_awaits;
    std::optional<std::string> ai_awaits_evidence;
    std::optional<FolderHint> ai_folder;

    // The view of a stored message with the marks the engine reads from the message itself. Never
    // fails; a caller without sets or verdicts passes empty ones. The bill source, the awaits
    // score and evidence and the folder hint start empty: the snapshot's AI step sets them.
    static MailView make(std::string account_id, domain::MailRecord message,
                         const readers::lookalike::Guard& guard, const std::set<std::string>& copied,
                         const std::set<std::string>& unread, const std::set<std::string>& flagged,
                         const readers::signin::Verdicts& verdicts);
    // The same with the deadline's message day taken in `zone` (readers::deadline::local_zone()
    // for the one above): a caller making many views finds the local zone once, not per message.
    static MailView make(std::string account_id, domain::MailRecord message,
                         const readers::lookalike::Guard& guard, const std::set<std::string>& copied,
                         const std::set<std::string>& unread, const std::set<std::string>& flagged,
                         const readers::signin::Verdicts& verdicts, const date::time_zone* zone);
};

// One message of a snapshot: its view, or the JSON text written of its view by an earlier snapshot.
// A snapshot builder keeps each shown message's text between answers and shares it with every
// answer that shows the message unchanged, so such a message is neither made nor written again.
class ShownMessage {
public:
    ShownMessage(MailView view) : view_(std::make_shared<MailView>(std::move(view))) {}
    // `written` is `json::to_text` of a view, never null.
    explicit ShownMessage(std::shared_ptr<const std::string> written) : written_(std::move(written)) {}

    // The view, when the message came as one; null when it came as its written text.
    const MailView* view() const { return view_.get(); }
    // The written text, when the message came as one.
    const std::string* written() const { return written_.get(); }

private:
    std::shared_ptr<const MailView> view_;
    std::shared_ptr<const std::string> written_;
};

// The selection rules the AI passes share with the message view.
// Some attachment that is not inline is a PDF by its type (any ASCII case) or its name.
bool has_pdf(const std::vector<domain::MailAttachment>& attachments);
// The code candidate to put before the hosted AI service: none for own or List-Id mail.
std::optional<readers::signin::detect::SignInCode> sign_in_of(const domain::MailRecord& message);
// The alert the message view would show, given whether the message shows a sign-in code.
std::optional<readers::alert::MailAlert> service_alert(const domain::MailRecord& message, bool has_sign_in);
// Whether to ask the hosted AI service whether the message is a bill (no PDF needed).
bool bill_candidate(const domain::MailRecord& message, bool has_sign_in);

// The body as segments: the stored segment list, or the whole body as one segment when the stored
// text is empty or not a well-formed list.
std::vector<Segment> segments_of(std::string_view stored, std::string_view body);
// An alert in the form the screens read.
Alert alert_view(const readers::alert::MailAlert& alert);

// The IMAP and SMTP settings of a password account, with its login name: the stored row itself.
using ServerView = storage::mail_servers::ServerRecord;

struct AccountView {
    std::string id;
    std::string provider;
    std::string name;
    std::string address;
    std::string color;
    std::string connection_state; // "connected" or "reconnect"
    std::optional<ServerView> server;
};

struct OutboxAttachment {
    std::string name;
    std::uint64_t size = 0;
};

struct OutboxView {
    std::string id;
    std::string account_id;
    std::string thread_id; // without the "thread:" prefix
    std::string body;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string state; // "queued", "pending", "sent", "failed" or "uncertain"
    std::optional<std::string> error;
    bool checked = false;
    std::string created_at;
    std::optional<std::string> sent_at;
    std::vector<OutboxAttachment> attachments;
    bool held = false;
    std::optional<std::string> hold_until;
};

struct TurnMark {
    std::string account_id;
    std::string thread_id;
    std::string turn; // "mine", "theirs" or "none"
    std::string anchor;
};

struct SubscriptionMark {
    std::string account_id;
    std::string key;
    bool organized = false;
    bool not_newsletter = false;
};

struct ArchiveMark {
    std::string account_id;
    std::string thread_id;
    std::string anchor;
    std::string destination; // "archive", "trash", "folder" or "spam"
};

struct FailedAction {
    std::string id;
    std::string account_id;
    std::string thread_id;
    std::string kind; // "move", "star" or "unstar"
    std::string target;
    std::string subject;
    std::optional<std::string> error;
};

// A tag on a conversation; muted conversations carry the tag "muted".
struct ConversationTag {
    std::string tag_id;
    std::string account_id;
    std::string thread_id;
};

struct PaidBill {
    std::string account_id;
    std::string message_id;
    std::string paid_at;
};

struct InviteAnswer {
    std::string account_id;
    std::string uid;
    std::string answer; // "accept", "maybe" or "decline"
};

struct Snooze {
    std::string account_id;
    std::string thread_id;
    std::string anchor;
    std::string until;
};

struct Followup {
    std::string account_id;
    std::string message_id;
    std::string thread_id;
    std::string sent_at;
    std::string due_at;
    std::string subject;
};

struct Tag {
    std::string id;
    std::string name;
};

struct AiVerdict {
    std::string account_id;
    std::string message_id;
    std::optional<double> needs_reply;
    std::optional<double> urgent;
    std::optional<std::string> evidence;
};

// The inbox conversations older than the account's shown ones: the snapshot carries their counts
// only, so that the inbox's counts cover the whole store and not the shown conversations alone.
struct OlderInbox {
    std::uint64_t conversations = 0;
    std::uint64_t unread = 0;
    std::uint64_t unread_primary = 0;
    std::uint64_t unread_updates = 0;
    std::uint64_t unread_promotions = 0;
};

struct Coverage {
    std::string account_id;
    std::uint64_t messages = 0;
    std::uint64_t conversations = 0;
    std::optional<std::string> inbox_since;
    OlderInbox older_inbox;
};

struct SyncStatus {
    std::string account_id;
    std::string state; // "connecting", "syncing", "live", "retrying", "reconnect" or "failed"
    std::optional<std::string> last_synced_at;
    std::optional<std::string> error;
};

// The connection proof report of an account.
struct Report {
    std::string operation_id;
    std::string smtp;
    bool idle_observed = false;
    bool received = false;
    bool refreshed = false;
    bool reconnected = false;
    bool received_after_reconnect = false;

    bool operator==(const Report&) const = default;
};

struct StatusSnapshot {
    bool configured = false;
    bool outlook_configured = false;
    std::optional<std::string> phase;
    std::vector<AccountView> accounts;
    std::optional<std::string> selected_account_id;
    std::optional<AccountView> account;
    std::vector<ShownMessage> messages;
    std::vector<OutboxView> outbox;
    std::vector<TurnMark> turns;
    std::vector<SubscriptionMark> subscriptions;
    std::vector<ArchiveMark> archived;
    std::vector<FailedAction> failed_actions;
    std::vector<ConversationTag> muted;
    std::vector<PaidBill> paid_bills;
    std::vector<InviteAnswer> invite_answers;
    std::vector<Snooze> snoozes;
    std::vector<Followup> followups;
    std::vector<Tag> tags;
    std::vector<ConversationTag> conversation_tags;
    std::vector<AiVerdict> ai;
    std::vector<Coverage> coverage;
    std::vector<SyncStatus> sync;
    std::optional<Report> report;
};

void write(json::Writer& w, const Segment& segment);
void write(json::Writer& w, const Lookalike& lookalike);
void write(json::Writer& w, const SignIn& sign_in);
void write(json::Writer& w, const Alert& alert);
void write(json::Writer& w, const Deadline& deadline);
void write(json::Writer& w, const FolderHint& folder);
void write(json::Writer& w, const MailView& message);
void write(json::Writer& w, const ShownMessage& message);
void write(json::Writer& w, const AccountView& account);
void write(json::Writer& w, const OutboxAttachment& attachment);
void write(json::Writer& w, const OutboxView& entry);
void write(json::Writer& w, const TurnMark& mark);
void write(json::Writer& w, const SubscriptionMark& mark);
void write(json::Writer& w, const ArchiveMark& mark);
void write(json::Writer& w, const FailedAction& action);
void write(json::Writer& w, const ConversationTag& tag);
void write(json::Writer& w, const PaidBill& bill);
void write(json::Writer& w, const InviteAnswer& answer);
void write(json::Writer& w, const Snooze& snooze);
void write(json::Writer& w, const Followup& followup);
void write(json::Writer& w, const Tag& tag);
void write(json::Writer& w, const AiVerdict& verdict);
void write(json::Writer& w, const Coverage& coverage);
void write(json::Writer& w, const SyncStatus& status);
void write(json::Writer& w, const Report& report);
void write(json::Writer& w, const StatusSnapshot& snapshot);

} // namespace corvella::wire::snapshot

namespace corvella::domain::server {
// The "server" object of an account in the snapshot. Declared in the record's own namespace so that
// argument-dependent lookup finds it when an optional server is written.
void write(json::Writer& w, const ServerRecord& server);
} // namespace corvella::domain::server
