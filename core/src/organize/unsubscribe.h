#pragma once
// Leaving mailing lists: the subscription list of every account, the user's marks on a list, and one
// unsubscribe attempt by the method the user chose among those the list's List-Unsubscribe
// (RFC 2369) and List-Unsubscribe-Post (RFC 8058) headers offer: opening its web page ("page",
// recorded only; the application opens the page), the one-click POST ("oneClick") or an
// unsubscribe mail ("mailto"). A one-click or mail attempt is recorded as "uncertain" /
// "in_progress" before the network is used, so an attempt cut short stays visible; its outcome
// then replaces that record. Network and send failures are outcomes, never command failures.
//
// A mailto link is outside input: it names one recipient and may suggest a subject and a body,
// nothing else. Its subject can never add a header line, and the message goes to that one mailbox
// only, on both roads (SMTP and the Gmail REST send, which would honour extra recipient headers).

#include "base/outcome.h"
#include "domain/subscription.h"
#include "smtp/client.h"
#include "storage/subscriptions.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host {
struct Core;
}
namespace corvella::storage {
class Storage;
}

namespace corvella::organize::unsubscribe {

using domain::subscription::Subscription;
using storage::subscriptions::SubscriptionRecord;

// The RFC 8058 request: POST with this header and this 26-byte body.
inline constexpr std::string_view one_click_type = "application/x-www-form-urlencoded";
inline constexpr std::string_view one_click_body = "List-Unsubscribe=One-Click";

// The first link whose first 8 bytes read "https://" (ASCII case ignored), with its scheme written
// in lower case and the rest as stored.
std::optional<std::string> https(const SubscriptionRecord& record);
// The first link of at least 7 bytes whose first 7 read "mailto:" (ASCII case ignored), as stored.
std::optional<std::string> mailto_uri(const SubscriptionRecord& record);

struct MailtoMail {
    std::string recipient; // one mailbox, as the link names it
    std::string subject;   // "unsubscribe" unless the link gives one; never a line break
    std::string body;      // "unsubscribe" unless the link gives one

    bool operator==(const MailtoMail&) const = default;
};

// The mail a "mailto:" link asks for (RFC 6068): the first recipient of its path ("+" kept, percent
// escapes decoded), the subject cut to 200 characters with control characters made blanks, the
// body cut to 2,000 characters. None when the link is no mailto link or names no mailbox.
std::optional<MailtoMail> mailto(std::string_view link);

// The unsubscribe mail from the account's address and name (no display name when empty): From, To,
// Subject, a new Message-ID and a text/plain UTF-8 body. "invalid_recipient" when either address
// does not read as one.
Outcome<smtp::OutgoingMessage> compose_mailto(std::string_view sender_address, std::string_view sender_name,
                                              std::string_view recipient, std::string_view subject,
                                              std::string_view body);

// The recorded result of one attempt.
struct Attempt {
    std::string state;
    std::optional<std::string> detail;

    bool operator==(const Attempt&) const = default;
};

// 2xx "requested"; 3xx "uncertain" "http_<status>"; anything else "failed" "http_<status>".
Attempt http_outcome(int status);

// Every account's subscription views, account after account; "storage_failed".
Outcome<std::vector<Subscription>> list(storage::Storage& storage, std::chrono::system_clock::time_point now);

// "mail_subscriptions" {}.
asio::awaitable<Outcome<std::vector<Subscription>>> mail_subscriptions(std::shared_ptr<host::Core> core);
// "mail_subscription_mark" {accountId, key, organized, notNewsletter}: the status snapshot.
asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>>
mail_subscription_mark(std::shared_ptr<host::Core> core, std::string account_id, std::string key,
                       std::optional<bool> organized, std::optional<bool> not_newsletter);
// "mail_unsubscribe" {accountId, key, method}: the refreshed list; "not_connected" for a key the
// account does not have; "unsupported" (answered as "network_failed") for a method the list does
// not offer.
asio::awaitable<Outcome<std::vector<Subscription>>> mail_unsubscribe(std::shared_ptr<host::Core> core,
                                                                     std::string account_id, std::string key,
                                                                     std::string method);

} // namespace corvella::organize::unsubscribe
