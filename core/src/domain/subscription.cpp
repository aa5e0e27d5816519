/*
 * Turns subscription records into JSON objects for command results, with camelCase keys in a fixed
 * order. A Subscription carries a list of threads, so the Thread overload supplies the form of
 * those elements.
 */
#include "domain/subscription.h"

namespace corvella::domain::subscription {

void write(json::Writer& w, const Thread& t) {
    w.object([&] {
        w.member("threadId", t.thread_id);
        w.member("subject", t.subject);
        w.member("at", t.at);
    });
}

// The keys are spelled out by hand, apart from the struct's own names, so a member added to
// Subscription stays out of the results until a line is added here.
void write(json::Writer& w, const Subscription& s) {
    w.object([&] {
        w.member("accountId", s.account_id);
        w.member("key", s.key);
        w.member("listId", s.list_id);
        w.member("listName", s.list_name);
        w.member("sender", s.sender);
        w.member("senderAddress", s.sender_address);
        w.member("total", s.total);
        w.member("last30Days", s.last_30_days);
        w.member("lastAt", s.last_at);
        w.member("threads", s.threads);
        w.member("oneClick", s.one_click);
        w.member("mailto", s.mailto);
        w.member("page", s.page);
        w.member("organized", s.organized);
        w.member("notNewsletter", s.not_newsletter);
        w.member("unsubscribeState", s.unsubscribe_state);
        w.member("unsubscribeMethod", s.unsubscribe_method);
        w.member("unsubscribeAt", s.unsubscribe_at);
        w.member("unsubscribeDetail", s.unsubscribe_detail);
    });
}

} // namespace corvella::domain::subscription
