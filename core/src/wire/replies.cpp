/*
 * Writes the mailbox command answers as JSON objects, spelling the underscored C++ fields in
 * camelCase. Nested snapshots, message views and lists are handed to the writer, which needs a
 * write overload for the element type.
 */
#include "wire/replies.h"

namespace corvella::commands {

// An absent `action` comes out as null, so a reader can tell a move with nothing to undo from one
// with an undo handle.
void write(json::Writer& w, const MoveReply& r) {
    w.object([&] {
        w.member("action", r.action);
        w.member("snapshot", r.snapshot);
    });
}

void write(json::Writer& w, const ClassificationPass& p) {
    w.object([&] {
        w.member("snapshot", p.snapshot);
        w.member("processed", p.processed);
        w.member("busy", p.busy);
        w.member("error", p.error);
    });
}

void write(json::Writer& w, const FolderReply& r) {
    w.object([&] {
        w.member("role", r.role);
        w.member("messages", r.messages);
        w.member("failed", r.failed);
    });
}

void write(json::Writer& w, const ServerSearchReply& r) {
    w.object([&] {
        w.member("messages", r.messages);
        w.member("failed", r.failed);
    });
}

void write(json::Writer& w, const SearchHit& h) {
    w.object([&] {
        w.member("accountId", h.account_id);
        w.member("threadId", h.thread_id);
        w.member("messageId", h.message_id);
        w.member("at", h.at);
        w.member("subject", h.subject);
        w.member("sender", h.sender);
        w.member("snippet", h.snippet);
        w.member("inInbox", h.in_inbox);
    });
}

} // namespace corvella::commands

namespace corvella::domain {

// Stands in MailRich's own namespace so that argument-dependent lookup finds it.
void write(json::Writer& w, const MailRich& r) {
    w.object([&] {
        w.member("html", r.html);
        w.member("trackers", r.trackers);
        w.member("cleanedLinks", r.cleaned_links);
    });
}

} // namespace corvella::domain
