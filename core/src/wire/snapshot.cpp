/*
 * Turns the status snapshot, the message view and their parts into the JSON text the application
 * reads. Each write overload opens an object and passes its fields to the writer; nested records,
 * optionals and lists lead to the overload of their own type. Address lists, invites and the
 * older-inbox counts are written by hand instead, key first and value straight after. The snapshot
 * overload reserves space, then writes its members in order, and messages that already carry their
 * JSON text are put in without being written again.
 */
#include "wire/snapshot.h"

namespace corvella::wire::snapshot {

namespace {

// Writes the array value only, so the caller must have written the key just before. An empty list
// gives [], not null, because the brackets are written whatever the loop does.
void write_addresses(json::Writer& w, const std::vector<domain::MailAddress>& addresses) {
    w.begin_array();
    for (const auto& a : addresses)
        w.object([&] {
            w.member("name", a.name);
            w.member("address", a.address);
        });
    w.end_array();
}

// Writes the object only; the caller writes the key, and null when the message has no invite. The
// nested organizer, attendees and lines sit among the flat members, and their place is part of the
// key order.
void write_invite(json::Writer& w, const domain::invite::Invite& i) {
    w.object([&] {
        w.member("method", i.method);
        w.member("uid", i.uid);
        w.member("sequence", i.sequence);
        w.member("summary", i.summary);
        w.member("start", i.start);
        w.member("end", i.end);
        w.member("allDay", i.all_day);
        w.member("timeZone", i.time_zone);
        w.member("location", i.location);
        w.member("description", i.description);
        w.member("conference", i.conference);
        w.key("organizer");
        // The key is already out, so both branches must write exactly one value. Without the null,
        // the next key, "attendees", would come where the organizer's value belongs.
        if (i.organizer)
            w.object([&] {
                w.member("name", i.organizer->name);
                w.member("address", i.organizer->address);
            });
        else
            w.null();
        w.key("attendees");
        w.begin_array();
        for (const auto& a : i.attendees)
            w.object([&] {
                w.member("name", a.name);
                w.member("address", a.address);
                w.member("status", a.status);
            });
        w.end_array();
        w.member("recurring", i.recurring);
        w.key("lines");
        w.object([&] {
            w.member("dtstart", i.lines.dtstart);
            w.member("dtend", i.lines.dtend);
            w.member("organizer", i.lines.organizer);
            w.member("recurrenceId", i.lines.recurrence_id);
        });
    });
}

} // namespace

// A plain stretch gives {"text":"Hi"}; a link gives the same object with "href" added. The test is
// for presence, not content, so an href holding an empty string is still written.
void write(json::Writer& w, const Segment& s) {
    w.object([&] {
        w.member("text", s.text);
        // The one key of the wire format that is left out rather than written as null.
        if (s.href)
            w.member("href", *s.href);
    });
}

void write(json::Writer& w, const Lookalike& l) {
    w.object([&] {
        w.member("domain", l.domain);
        w.member("resembles", l.resembles);
        w.member("reason", l.reason);
    });
}

void write(json::Writer& w, const SignIn& s) {
    w.object([&] {
        w.member("code", s.code);
        w.member("copied", s.copied);
    });
}

// Only the level and the kind are always strings. The other members are null when unset, so a
// percent of 0 stays distinct from no percent.
void write(json::Writer& w, const Alert& a) {
    w.object([&] {
        w.member("level", a.level);
        w.member("kind", a.kind);
        w.member("used", a.used);
        w.member("limit", a.limit);
        w.member("percent", a.percent);
        w.member("date", a.date);
        w.member("amount", a.amount);
    });
}

void write(json::Writer& w, const Deadline& d) {
    w.object([&] {
        w.member("date", d.date);
        w.member("time", d.time);
        w.member("excerpt", d.excerpt);
    });
}

void write(json::Writer& w, const FolderHint& f) {
    w.object([&] {
        w.member("target", f.target);
        w.member("title", f.title);
    });
}

// Each w.key call in here must be followed at once by its one value, since the helpers for address
// lists and the invite write no key.
void write(json::Writer& w, const MailView& m) {
    w.object([&] {
        w.member("id", m.id);
        w.member("accountId", m.account_id);
        w.member("threadId", m.thread_id);
        w.member("subject", m.subject);
        w.member("sender", m.sender);
        w.member("senderAddress", m.sender_address);
        w.member("authorSelf", m.author_self);
        w.key("to");
        write_addresses(w, m.to);
        w.key("cc");
        write_addresses(w, m.cc);
        w.key("replyTo");
        write_addresses(w, m.reply_to);
        w.member("at", m.at);
        w.member("body", m.body);
        w.member("segments", m.segments);
        w.member("quoted", m.quoted);
        w.member("signature", m.signature);
        w.member("layout", m.layout);
        w.member("truncated", m.truncated);
        w.member("attachments", m.attachments);
        w.member("lookalike", m.lookalike);
        w.member("listKey", m.list_key);
        w.member("signIn", m.sign_in);
        w.member("alert", m.alert);
        w.member("unread", m.unread);
        w.member("flagged", m.flagged);
        w.member("senderAuth", m.sender_auth);
        w.key("invite");
        if (m.invite)
            write_invite(w, *m.invite);
        else
            w.null();
        w.member("category", m.category);
        w.member("deadline", m.deadline);
        // In a view written before the AI step, the bill source, the awaits score and evidence and
        // the folder hint are null; `billPdfCandidate` is a plain flag and is true or false at any
        // stage.
        w.member("billSource", m.bill_source);
        w.member("billPdfCandidate", m.bill_pdf_candidate);
        w.member("aiAwaits", m.ai_awaits);
        w.member("aiAwaitsEvidence", m.ai_awaits_evidence);
        w.member("aiFolder", m.ai_folder);
    });
}

// Puts the stored text in as it is when there is one, otherwise writes the view. Each ShownMessage
// constructor fills one of the two pointers, which is why the view is dereferenced without a test.
// The stored text was itself made by writing a MailView, so both branches give the same form.
void write(json::Writer& w, const ShownMessage& m) {
    if (const std::string* written = m.written())
        w.raw(*written);
    else
        write(w, *m.view());
}

void write(json::Writer& w, const AccountView& a) {
    w.object([&] {
        w.member("id", a.id);
        w.member("provider", a.provider);
        w.member("name", a.name);
        w.member("address", a.address);
        w.member("color", a.color);
        // This key has an underscore, unlike its camelCase neighbours. The spelling is part of the
        // contract with the application, so it can't be made uniform on this side alone.
        w.member("connection_state", a.connection_state);
        w.member("server", a.server);
    });
}

void write(json::Writer& w, const OutboxAttachment& a) {
    w.object([&] {
        w.member("name", a.name);
        w.member("size", a.size);
    });
}

// Recipient lists are arrays even when empty, so an entry without blind copies gives "bcc":[]. The
// error, sentAt and holdUntil are null when unset.
void write(json::Writer& w, const OutboxView& o) {
    w.object([&] {
        w.member("id", o.id);
        w.member("accountId", o.account_id);
        w.member("threadId", o.thread_id);
        w.member("body", o.body);
        w.member("to", o.to);
        w.member("cc", o.cc);
        w.member("bcc", o.bcc);
        w.member("subject", o.subject);
        w.member("state", o.state);
        w.member("error", o.error);
        w.member("checked", o.checked);
        w.member("createdAt", o.created_at);
        w.member("sentAt", o.sent_at);
        w.member("attachments", o.attachments);
        w.member("held", o.held);
        w.member("holdUntil", o.hold_until);
    });
}

void write(json::Writer& w, const TurnMark& m) {
    w.object([&] {
        w.member("accountId", m.account_id);
        w.member("threadId", m.thread_id);
        w.member("turn", m.turn);
        w.member("anchor", m.anchor);
    });
}

void write(json::Writer& w, const SubscriptionMark& m) {
    w.object([&] {
        w.member("accountId", m.account_id);
        w.member("key", m.key);
        w.member("organized", m.organized);
        w.member("notNewsletter", m.not_newsletter);
    });
}

void write(json::Writer& w, const ArchiveMark& m) {
    w.object([&] {
        w.member("accountId", m.account_id);
        w.member("threadId", m.thread_id);
        w.member("anchor", m.anchor);
        w.member("destination", m.destination);
    });
}

void write(json::Writer& w, const FailedAction& a) {
    w.object([&] {
        w.member("id", a.id);
        w.member("accountId", a.account_id);
        w.member("threadId", a.thread_id);
        w.member("kind", a.kind);
        w.member("target", a.target);
        w.member("subject", a.subject);
        w.member("error", a.error);
    });
}

// Serves two lists of the snapshot, "muted" and "conversationTags", so a change to these keys
// reaches both.
void write(json::Writer& w, const ConversationTag& t) {
    w.object([&] {
        w.member("tagId", t.tag_id);
        w.member("accountId", t.account_id);
        w.member("threadId", t.thread_id);
    });
}

void write(json::Writer& w, const PaidBill& b) {
    w.object([&] {
        w.member("accountId", b.account_id);
        w.member("messageId", b.message_id);
        w.member("paidAt", b.paid_at);
    });
}

void write(json::Writer& w, const InviteAnswer& a) {
    w.object([&] {
        w.member("accountId", a.account_id);
        w.member("uid", a.uid);
        w.member("answer", a.answer);
    });
}

void write(json::Writer& w, const Snooze& s) {
    w.object([&] {
        w.member("accountId", s.account_id);
        w.member("threadId", s.thread_id);
        w.member("anchor", s.anchor);
        w.member("until", s.until);
    });
}

void write(json::Writer& w, const Followup& f) {
    w.object([&] {
        w.member("accountId", f.account_id);
        w.member("messageId", f.message_id);
        w.member("threadId", f.thread_id);
        w.member("sentAt", f.sent_at);
        w.member("dueAt", f.due_at);
        w.member("subject", f.subject);
    });
}

void write(json::Writer& w, const Tag& t) {
    w.object([&] {
        w.member("id", t.id);
        w.member("name", t.name);
    });
}

// The two scores are optional numbers: null means there is no score, which is not the same as a
// score of 0.
void write(json::Writer& w, const AiVerdict& v) {
    w.object([&] {
        w.member("accountId", v.account_id);
        w.member("messageId", v.message_id);
        w.member("needsReply", v.needs_reply);
        w.member("urgent", v.urgent);
        w.member("evidence", v.evidence);
    });
}

void write(json::Writer& w, const Coverage& c) {
    w.object([&] {
        w.member("accountId", c.account_id);
        w.member("messages", c.messages);
        w.member("conversations", c.conversations);
        w.member("inboxSince", c.inbox_since);
        // The nested objects are built here from the flat fields of OlderInbox. With 12 older
        // conversations and 5 unread, split 3, 1 and 1, the value is
        // {"conversations":12,"unread":5,"unreadByCategory":{"primary":3,"updates":1,"promotions":1}}.
        // The counts are written as given, not added up here.
        w.key("olderInbox");
        w.object([&] {
            w.member("conversations", c.older_inbox.conversations);
            w.member("unread", c.older_inbox.unread);
            w.key("unreadByCategory");
            w.object([&] {
                w.member("primary", c.older_inbox.unread_primary);
                w.member("updates", c.older_inbox.unread_updates);
                w.member("promotions", c.older_inbox.unread_promotions);
            });
        });
    });
}

void write(json::Writer& w, const SyncStatus& s) {
    w.object([&] {
        w.member("accountId", s.account_id);
        w.member("state", s.state);
        w.member("lastSyncedAt", s.last_synced_at);
        w.member("error", s.error);
    });
}

void write(json::Writer& w, const Report& r) {
    w.object([&] {
        w.member("operationId", r.operation_id);
        w.member("smtp", r.smtp);
        w.member("idleObserved", r.idle_observed);
        w.member("received", r.received);
        w.member("refreshed", r.refreshed);
        w.member("reconnected", r.reconnected);
        w.member("receivedAfterReconnect", r.received_after_reconnect);
    });
}

void write(json::Writer& w, const StatusSnapshot& s) {
    // The messages make up nearly all of the text: each is a few hundred bytes of keys and marks
    // plus its body, written twice (as the body and as its segments).
    std::size_t expected = 4096;
    // A message with stored text adds its exact length; a view adds 1024 plus twice its body. One
    // stored text of 3000 bytes and one view with a 500-byte body give 4096 + 3000 + 1024 + 1000 =
    // 9120. This is an estimate, not a limit: JSON escaping can lengthen a body, and the other
    // lists share the starting 4096.
    for (const auto& message : s.messages)
        expected += message.written() ? message.written()->size() : 1024 + 2 * message.view()->body.size();
    w.reserve(expected);
    w.object([&] {
        w.member("configured", s.configured);
        w.member("outlookConfigured", s.outlook_configured);
        w.member("phase", s.phase);
        w.member("accounts", s.accounts);
        w.member("selectedAccountId", s.selected_account_id);
        w.member("account", s.account);
        // Goes through the ShownMessage overload, so stored texts and fresh views can stand side
        // by side in one array, in the vector's order.
        w.member("messages", s.messages);
        w.member("outbox", s.outbox);
        w.member("turns", s.turns);
        w.member("subscriptions", s.subscriptions);
        w.member("archived", s.archived);
        w.member("failedActions", s.failed_actions);
        w.member("muted", s.muted);
        w.member("paidBills", s.paid_bills);
        w.member("inviteAnswers", s.invite_answers);
        w.member("snoozes", s.snoozes);
        w.member("followups", s.followups);
        w.member("tags", s.tags);
        w.member("conversationTags", s.conversation_tags);
        w.member("ai", s.ai);
        w.member("coverage", s.coverage);
        w.member("sync", s.sync);
        w.member("report", s.report);
    });
}

} // namespace corvella::wire::snapshot

namespace corvella::domain::server {

// Must stay in this namespace: the same definition under wire::snapshot would be a different
// function, and the one declared in the header would be left without a body.
void write(json::Writer& w, const ServerRecord& s) {
    w.object([&] {
        w.member("imapHost", s.imap_host);
        w.member("imapPort", s.imap_port);
        w.member("smtpHost", s.smtp_host);
        w.member("smtpPort", s.smtp_port);
        w.member("smtpSecurity", s.smtp_security);
        w.member("username", s.username);
    });
}

} // namespace corvella::domain::server
