/*
 * Turns the records behind the composer's helpers into JSON, one overload per record type. Each
 * opens an object on the caller's writer and adds its members in the order written here, keeping
 * no state between calls.
 */
#include "domain/identity.h"

namespace corvella::domain::identity {

// An alias without a reply address or signature still gets both keys, filled from its empty
// strings, so a reader has to test for empty text rather than for a missing key.
void write(json::Writer& w, const MailAlias& a) {
    w.object([&] {
        w.member("accountId", a.account_id);
        w.member("address", a.address);
        w.member("name", a.name);
        w.member("replyTo", a.reply_to);
        w.member("signature", a.signature);
    });
}

void write(json::Writer& w, const ReplyTemplate& t) {
    w.object([&] {
        w.member("id", t.id);
        w.member("name", t.name);
        w.member("body", t.body);
    });
}

void write(json::Writer& w, const Signature& s) {
    w.object([&] {
        w.member("accountId", s.account_id);
        w.member("text", s.text);
        w.member("inReplies", s.in_replies);
    });
}

void write(json::Writer& w, const SignInPrefs& p) {
    w.object([&] {
        w.member("copy", p.copy);
        w.member("archive", p.archive);
    });
}

void write(json::Writer& w, const AiStatus& s) {
    w.object([&] {
        w.member("configured", s.configured);
        w.member("provider", s.provider);
        w.member("messages30Days", s.messages_30_days);
        w.member("chars30Days", s.chars_30_days);
    });
}

} // namespace corvella::domain::identity

namespace corvella::domain {

// Stands in the outer namespace because the type is declared there; identity::ContactView is just
// an alias of it, so argument-dependent lookup finds this overload from either name.
void write(json::Writer& w, const ContactView& c) {
    w.object([&] {
        w.member("name", c.name);
        w.member("address", c.address);
    });
}

} // namespace corvella::domain
