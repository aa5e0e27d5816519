/*
 * Converts task records between JSON and their structs. The decode overloads check incoming values
 * against tables of keys, and the write overloads produce the objects that results contain.
 * Records nest: a TaskInput may hold a source, a repeat rule and an action, and an action may hold
 * an OnReply, so each nested type has its own pair of functions. TaskRun, TaskEvent and MailTask
 * are only written here. Keys are repeated by hand in both directions, and a renamed key has to
 * change in both.
 */
#include "domain/task.h"

namespace corvella::domain::task {

using json::Presence;

// Any mode other than forward comes out as "newMessage", so a new enumerator needs its own case
// here. The spellings must stay equal to those the ReplyMode decoder accepts, or a written task
// could not be read back.
std::string_view reply_mode_name(ReplyMode mode) {
    return mode == ReplyMode::forward ? "forward" : "newMessage";
}

// C++ cannot overload on return type alone, so the otherwise unused type_identity argument selects
// which decoder runs. The same holds for the overloads below.
json::Read<ReplyMode> decode(const nlohmann::json& value, std::type_identity<ReplyMode>) {
    return json::read_variant(value, "newMessage", ReplyMode::new_message, "forward", ReplyMode::forward);
}

json::Read<TaskSource> decode(const nlohmann::json& value, std::type_identity<TaskSource>) {
    using R = TaskSource;
    // The table is built on the first call and reused afterwards; the language makes that
    // initialisation happen once even with concurrent callers. Only the thread, title and excerpt
    // must be present, so a source without an account, message id or time is still accepted.
    static const std::vector<json::Field<R>> fields = {
        json::field("accountId", &R::account_id, Presence::optional),
        json::field("threadId", &R::thread_id, Presence::required),
        json::field("messageId", &R::message_id, Presence::optional),
        json::field("title", &R::title, Presence::required),
        json::field("excerpt", &R::excerpt, Presence::required),
        json::field("at", &R::at, Presence::optional),
    };
    return json::read_record(value, "TaskSource", fields);
}

json::Read<Repeat> decode(const nlohmann::json& value, std::type_identity<Repeat>) {
    using R = Repeat;
    // The table states which keys must appear, not which values make sense. The accepted frequency
    // names and the refusal of a zero interval are the task store's concern, as the struct's
    // comments say. Interval is required although the struct has an initial value of 1.
    static const std::vector<json::Field<R>> fields = {
        json::field("frequency", &R::frequency, Presence::required),
        json::field("interval", &R::interval, Presence::required),
        json::field("weekdays", &R::weekdays, Presence::defaulted),
        json::field("monthDay", &R::month_day, Presence::optional),
        json::field("until", &R::until, Presence::optional),
        json::field("count", &R::count, Presence::optional),
    };
    return json::read_record(value, "Repeat", fields);
}

json::Read<OnReply> decode(const nlohmann::json& value, std::type_identity<OnReply>) {
    using R = OnReply;
    // Recipients, subject and body have to be given. The keys marked defaulted belong to members
    // with a usable initial value: mode starts as new_message, include_attachments starts true,
    // and the other three flags start false.
    static const std::vector<json::Field<R>> fields = {
        json::field("mode", &R::mode, Presence::defaulted),
        json::field("to", &R::to, Presence::required),
        json::field("cc", &R::cc, Presence::defaulted),
        json::field("subject", &R::subject, Presence::required),
        json::field("body", &R::body, Presence::required),
        json::field("onlyWithAttachment", &R::only_with_attachment, Presence::defaulted),
        json::field("onlyWithPdf", &R::only_with_pdf, Presence::defaulted),
        json::field("includeAttachments", &R::include_attachments, Presence::defaulted),
        json::field("autoSend", &R::auto_send, Presence::defaulted),
    };
    return json::read_record(value, "OnReply", fields);
}

json::Read<TaskAction> decode(const nlohmann::json& value, std::type_identity<TaskAction>) {
    using R = TaskAction;
    // The action's own recipients, texts, account and locale are fixed by the caller, while cc may
    // be left out and onReply is present only when a follow-up is wanted.
    static const std::vector<json::Field<R>> fields = {
        json::field("accountId", &R::account_id, Presence::required),
        json::field("to", &R::to, Presence::required),
        json::field("cc", &R::cc, Presence::defaulted),
        json::field("subject", &R::subject, Presence::required),
        json::field("body", &R::body, Presence::required),
        json::field("locale", &R::locale, Presence::required),
        json::trailing_field("onReply", &R::on_reply, Presence::optional),
    };
    return json::read_record(value, "TaskAction", fields);
}

json::Read<TaskInput> decode(const nlohmann::json& value, std::type_identity<TaskInput>) {
    using R = TaskInput;
    // These are the parts of a task a caller may set. State, timestamps, occurrence count, runs
    // and events are not in the table, so they cannot be set through this record.
    static const std::vector<json::Field<R>> fields = {
        json::field("id", &R::id, Presence::required),
        json::field("title", &R::title, Presence::required),
        json::field("notes", &R::notes, Presence::required),
        json::field("dueDate", &R::due_date, Presence::optional),
        json::field("dueTime", &R::due_time, Presence::optional),
        json::field("timeZone", &R::time_zone, Presence::required),
        json::field("remindAt", &R::remind_at, Presence::optional),
        json::field("source", &R::source, Presence::optional),
        json::field("repeat", &R::repeat, Presence::optional),
        json::field("action", &R::action, Presence::optional),
        json::field("actionAt", &R::action_at, Presence::optional),
    };
    return json::read_record(value, "TaskInput", fields);
}

// Lets the mode member of OnReply be written like any other value, as a plain string rather than
// an object.
void write(json::Writer& w, ReplyMode mode) {
    w.string(reply_mode_name(mode));
}

void write(json::Writer& w, const TaskSource& s) {
    w.object([&] {
        w.member("accountId", s.account_id);
        w.member("threadId", s.thread_id);
        w.member("messageId", s.message_id);
        w.member("title", s.title);
        w.member("excerpt", s.excerpt);
        w.member("at", s.at);
    });
}

void write(json::Writer& w, const Repeat& r) {
    w.object([&] {
        w.member("frequency", r.frequency);
        w.member("interval", r.interval);
        w.member("weekdays", r.weekdays);
        w.member("monthDay", r.month_day);
        w.member("until", r.until);
        w.member("count", r.count);
    });
}

void write(json::Writer& w, const OnReply& o) {
    w.object([&] {
        w.member("mode", o.mode);
        w.member("to", o.to);
        w.member("cc", o.cc);
        w.member("subject", o.subject);
        w.member("body", o.body);
        w.member("onlyWithAttachment", o.only_with_attachment);
        w.member("onlyWithPdf", o.only_with_pdf);
        w.member("includeAttachments", o.include_attachments);
        w.member("autoSend", o.auto_send);
    });
}

void write(json::Writer& w, const TaskAction& a) {
    w.object([&] {
        w.member("accountId", a.account_id);
        w.member("to", a.to);
        w.member("cc", a.cc);
        w.member("subject", a.subject);
        w.member("body", a.body);
        w.member("locale", a.locale);
        w.member("onReply", a.on_reply);
    });
}

// The run's own state and detail are kept apart from replyState, replyDetail and forwardState, so
// a reader can tell the outcome of the message itself from what followed it.
void write(json::Writer& w, const TaskRun& r) {
    w.object([&] {
        w.member("dueDate", r.due_date);
        w.member("operationId", r.operation_id);
        w.member("state", r.state);
        w.member("detail", r.detail);
        w.member("createdAt", r.created_at);
        w.member("replyState", r.reply_state);
        w.member("replyDetail", r.reply_detail);
        w.member("preparedId", r.prepared_id);
        w.member("forwardState", r.forward_state);
    });
}

void write(json::Writer& w, const TaskEvent& e) {
    w.object([&] {
        w.member("at", e.at);
        w.member("kind", e.kind);
        w.member("detail", e.detail);
    });
}

// Every key that TaskInput reads appears here under the same name, so a listed task can be matched
// with what was saved. The remaining keys, such as state, remindedAt, occurrences, runs and
// events, exist only in this direction. Runs and events are written in the order the vectors hold
// them.
void write(json::Writer& w, const MailTask& t) {
    w.object([&] {
        w.member("id", t.id);
        w.member("title", t.title);
        w.member("notes", t.notes);
        w.member("state", t.state);
        w.member("dueDate", t.due_date);
        w.member("dueTime", t.due_time);
        w.member("timeZone", t.time_zone);
        w.member("remindAt", t.remind_at);
        w.member("remindedAt", t.reminded_at);
        w.member("source", t.source);
        w.member("createdAt", t.created_at);
        w.member("updatedAt", t.updated_at);
        w.member("completedAt", t.completed_at);
        w.member("repeat", t.repeat);
        w.member("occurrences", t.occurrences);
        w.member("action", t.action);
        w.member("actionAt", t.action_at);
        w.member("preparedId", t.prepared_id);
        w.member("runs", t.runs);
        w.member("events", t.events);
    });
}

} // namespace corvella::domain::task
