#pragma once

// Mailing lists and newsletters that write to an account, derived from received mail at every call,
// and the user's marks and unsubscribe attempts (table mail_subscriptions).

#include "domain/subscription.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage::subscriptions {

inline constexpr const char* kInvalidSubscription = "inscrição inválida";
inline constexpr const char* kInvalidUnsubscribe = "descadastro inválido";
// Threads listed per list, most recently active first.
inline constexpr std::size_t kMaxThreads = 20;

using SubscriptionThread = domain::subscription::Thread;

struct SubscriptionRecord {
    std::string key; // "list:" + List-Id, or "from:" + the sender address trimmed and lowered
    std::optional<std::string> list_id;
    std::optional<std::string> list_name;
    std::string sender_name;
    std::string sender_address;
    std::uint32_t total = 0;
    std::uint32_t last_30_days = 0;
    std::string last_at;
    std::vector<SubscriptionThread> threads;
    std::vector<std::string> unsubscribe_links;
    bool one_click = false;
    bool organized = false;
    bool not_newsletter = false;
    std::optional<std::string> unsubscribe_state;
    std::optional<std::string> unsubscribe_method;
    std::optional<std::string> unsubscribe_at;
    std::optional<std::string> unsubscribe_detail;

    bool operator==(const SubscriptionRecord&) const = default;
};

struct SubscriptionMark {
    std::string key;
    bool organized = false;
    bool not_newsletter = false;

    bool operator==(const SubscriptionMark&) const = default;
};

// Keys that marks accept: "list:" or "from:" (case-sensitive) and 6 to 300 bytes in all.
bool valid_key(std::string_view key);

} // namespace corvella::storage::subscriptions
