/*
 * Maps outgoing mail and draft records to and from JSON. Each decode describes its record as a
 * table that ties a key to a member and a presence rule, then lets json::read_record apply the
 * table to the value; each write emits an object member by member. Requests to send are only
 * decoded, results for the composer are only written, and the two draft records go both ways, so
 * their keys have to match in both functions.
 */
#include "domain/outbox.h"

namespace corvella::domain::outbox {

using json::Presence;

// The std::type_identity argument carries no data; it picks the overload, since functions that
// differ only in return type cannot be overloaded.
json::Read<SendRequest> decode(const nlohmann::json& value, std::type_identity<SendRequest>) {
    using R = SendRequest;
    // The table is built on the first call and shared by later ones; initialisation of a local
    // static is thread-safe, and the table is const afterwards. Members marked optional are
    // std::optional in the record, whereas attachments is a plain vector with no absent state and
    // is marked defaulted. The table lists no permitted values for mode, so that check belongs to
    // the send.
    static const std::vector<json::Field<R>> fields = {
        json::field("operationId", &R::operation_id, Presence::required),
        json::field("accountId", &R::account_id, Presence::required),
        json::field("threadId", &R::thread_id, Presence::required),
        json::field("replyToMessageId", &R::reply_to_message_id, Presence::required),
        json::field("mode", &R::mode, Presence::required),
        json::field("to", &R::to, Presence::required),
        json::field("cc", &R::cc, Presence::required),
        json::field("bcc", &R::bcc, Presence::required),
        json::field("subject", &R::subject, Presence::required),
        json::field("body", &R::body, Presence::required),
        json::field("attachments", &R::attachments, Presence::defaulted),
        json::field("from", &R::from, Presence::optional),
        // The timing keys are read after everything else, so their faults come last.
        json::last_field("sendAt", &R::send_at, Presence::optional),
        json::last_field("remindAt", &R::remind_at, Presence::optional),
    };
    return json::read_record(value, "SendRequest", fields);
}

// Takes no threadId, replyToMessageId or mode, which a reply requires, and accepts an optional
// preparedId instead.
json::Read<NewMessageRequest> decode(const nlohmann::json& value, std::type_identity<NewMessageRequest>) {
    using R = NewMessageRequest;
    // The timing keys use last_field here as well, so a fault in sendAt does not hide one in the
    // recipients or the body.
    static const std::vector<json::Field<R>> fields = {
        json::field("operationId", &R::operation_id, Presence::required),
        json::field("accountId", &R::account_id, Presence::required),
        json::field("to", &R::to, Presence::required),
        json::field("cc", &R::cc, Presence::required),
        json::field("bcc", &R::bcc, Presence::required),
        json::field("subject", &R::subject, Presence::required),
        json::field("body", &R::body, Presence::required),
        json::field("attachments", &R::attachments, Presence::defaulted),
        json::field("preparedId", &R::prepared_id, Presence::optional),
        json::field("from", &R::from, Presence::optional),
        json::last_field("sendAt", &R::send_at, Presence::optional),
        json::last_field("remindAt", &R::remind_at, Presence::optional),
    };
    return json::read_record(value, "NewMessageRequest", fields);
}

json::Read<DraftInput> decode(const nlohmann::json& value, std::type_identity<DraftInput>) {
    using R = DraftInput;
    // Every key is required, so a caller with no copies to send still passes cc and bcc as empty
    // lists, and a first save has to state its revision too.
    static const std::vector<json::Field<R>> fields = {
        json::field("accountId", &R::account_id, Presence::required),
        json::field("threadId", &R::thread_id, Presence::required),
        json::field("body", &R::body, Presence::required),
        json::field("mode", &R::mode, Presence::required),
        json::field("to", &R::to, Presence::required),
        json::field("cc", &R::cc, Presence::required),
        json::field("bcc", &R::bcc, Presence::required),
        json::field("subject", &R::subject, Presence::required),
        json::field("revision", &R::revision, Presence::required),
    };
    return json::read_record(value, "DraftInput", fields);
}

// Reads the snake_case form. It is not interchangeable with DraftInput: accountId, threadId and
// mode there are account_id, conversation_id and reply_mode here, so an object made for one lacks
// required keys of the other.
json::Read<Draft> decode(const nlohmann::json& value, std::type_identity<Draft>) {
    using R = Draft;
    static const std::vector<json::Field<R>> fields = {
        json::field("account_id", &R::account_id, Presence::required),
        json::field("conversation_id", &R::conversation_id, Presence::required),
        json::field("body", &R::body, Presence::required),
        json::field("reply_mode", &R::reply_mode, Presence::required),
        json::field("to", &R::to, Presence::required),
        json::field("cc", &R::cc, Presence::required),
        json::field("bcc", &R::bcc, Presence::required),
        json::field("subject", &R::subject, Presence::required),
        json::field("revision", &R::revision, Presence::required),
        json::field("updated_at", &R::updated_at, Presence::required),
    };
    return json::read_record(value, "Draft", fields);
}

// Uses the same nine keys as the DraftInput table above; renaming one here alone would produce a
// draft that decode refuses, because all of them are required.
void write(json::Writer& w, const DraftInput& d) {
    w.object([&] {
        w.member("accountId", d.account_id);
        w.member("threadId", d.thread_id);
        w.member("body", d.body);
        w.member("mode", d.mode);
        w.member("to", d.to);
        w.member("cc", d.cc);
        w.member("bcc", d.bcc);
        w.member("subject", d.subject);
        w.member("revision", d.revision);
    });
}

// Mirrors the Draft table, including updated_at, which decode also requires, so a draft written
// here has each key needed to read it back.
void write(json::Writer& w, const Draft& d) {
    w.object([&] {
        w.member("account_id", d.account_id);
        w.member("conversation_id", d.conversation_id);
        w.member("body", d.body);
        w.member("reply_mode", d.reply_mode);
        w.member("to", d.to);
        w.member("cc", d.cc);
        w.member("bcc", d.bcc);
        w.member("subject", d.subject);
        w.member("revision", d.revision);
        w.member("updated_at", d.updated_at);
    });
}

// Also serves the attachment lists of the records below, whose elements are StagedFile.
void write(json::Writer& w, const StagedFile& f) {
    w.object([&] {
        w.member("id", f.id);
        w.member("name", f.name);
        w.member("mime", f.mime);
        w.member("size", f.size);
    });
}

// Attachments go out as whole file objects, while SendRequest takes plain ids, so sending again
// means passing back just each file's id. The record holds no sendAt or remindAt, so a planned
// time does not come back with it.
void write(json::Writer& w, const ReturnedSend& s) {
    w.object([&] {
        w.member("accountId", s.account_id);
        w.member("threadId", s.thread_id);
        w.member("mode", s.mode);
        w.member("to", s.to);
        w.member("cc", s.cc);
        w.member("bcc", s.bcc);
        w.member("subject", s.subject);
        w.member("body", s.body);
        w.member("attachments", s.attachments);
        w.member("from", s.from);
    });
}

// The record has neither bcc nor a thread, so a consumer cannot learn either from this object.
void write(json::Writer& w, const PreparedMail& m) {
    w.object([&] {
        w.member("id", m.id);
        w.member("accountId", m.account_id);
        w.member("to", m.to);
        w.member("cc", m.cc);
        w.member("subject", m.subject);
        w.member("body", m.body);
        w.member("attachments", m.attachments);
    });
}

// The reply flag is written as its own boolean beside threadId, so a reader need not infer a reply
// from the thread text. Blind copies are not part of the record.
void write(json::Writer& w, const RemoteDraft& d) {
    w.object([&] {
        w.member("accountId", d.account_id);
        w.member("messageId", d.message_id);
        w.member("threadId", d.thread_id);
        w.member("reply", d.reply);
        w.member("subject", d.subject);
        w.member("to", d.to);
        w.member("cc", d.cc);
        w.member("body", d.body);
        w.member("at", d.at);
    });
}

// Both lists are written in the same object, so a result can carry drafts and failures together;
// an empty drafts list alone does not mean that everything succeeded.
void write(json::Writer& w, const RemoteDraftsReply& r) {
    w.object([&] {
        w.member("drafts", r.drafts);
        w.member("failed", r.failed);
    });
}

// Files left out are reported by name under skipped, next to those that were staged, so a partial
// result stays visible to the reader.
void write(json::Writer& w, const ForwardFiles& f) {
    w.object([&] {
        w.member("attachments", f.attachments);
        w.member("skipped", f.skipped);
    });
}

} // namespace corvella::domain::outbox
