#pragma once
// A mailing list or bulk sender found in an account's mail, with how much it sends, the user's
// marks and the last unsubscription attempt.

#include "base/json/writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvella::domain::subscription {

// One conversation of a subscription: the record the subscription store lists.
struct Thread {
    std::string thread_id;
    std::string subject;
    std::string at;

    bool operator==(const Thread&) const = default;
};

// Its form in command results ({threadId, subject, at}).
void write(json::Writer& w, const Thread& thread);

struct Subscription {
    std::string account_id;
    std::string key; // "list:..." or "from:..."
    std::optional<std::string> list_id;
    std::optional<std::string> list_name;
    std::string sender;
    std::string sender_address;
    std::uint32_t total = 0;
    std::uint32_t last_30_days = 0;
    std::string last_at;
    std::vector<Thread> threads;
    bool one_click = false;
    bool mailto = false;
    std::optional<std::string> page;
    bool organized = false;
    bool not_newsletter = false;
    std::optional<std::string> unsubscribe_state;
    std::optional<std::string> unsubscribe_method;
    std::optional<std::string> unsubscribe_at;
    std::optional<std::string> unsubscribe_detail;
};

void write(json::Writer& w, const Subscription& subscription);

} // namespace corvella::domain::subscription
