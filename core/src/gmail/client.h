#pragma once
// The Gmail REST client of one account: every request goes through `execute`, which pays the
// account's quota, sends with the bearer token, maps a failing status to a code and repeats a read
// that failed for a transient reason (at most three attempts, paced by the quota's deferral). The
// operations above it read answers under caps and decode them as the records of records.h. A
// client keeps no state of its own between calls beyond the account's shared quota.
//
// Every failure is a snake_case code (or the fixed text of an HTTPS client that cannot be built).

#include "base/outcome.h"
#include "domain/account.h"
#include "domain/mail.h"
#include "gmail/quota.h"
#include "gmail/records.h"
#include "host/core.h"
#include "net/http_client.h"
#include "net/transport.h"
#include "smtp/client.h"

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::gmail {

// Answer caps.
inline constexpr std::size_t json_cap = 16 * 1024 * 1024;
inline constexpr std::size_t raw_cap = 140 * 1024 * 1024;
inline constexpr std::size_t error_cap = 64 * 1024;
inline constexpr std::uint64_t section_cap = 50 * 1024 * 1024;

using SendFailure = smtp::SendFailure;
using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct ClientOptions {
    net::Settings network; // HTTPS limits (`http`, `gmail_send`) and the test CA
    // The account's quota; none takes it from the process-wide table by address.
    std::shared_ptr<Quota> quota;
    // The wall clock against which "retry-after" dates are measured.
    WallClock wall_clock = [] {
        return std::chrono::system_clock::now();
    };
};

// The path part below the origin setting.
inline constexpr std::string_view base_path = "/gmail/v1/users/me/";

class Client {
public:
    // The account's client: provider "gmail" only ("unsupported_provider"), its sign-in record a
    // Gmail REST access token ("not_connected"); `login::load`'s codes pass through.
    static asio::awaitable<Outcome<Client>>
    for_account(std::shared_ptr<host::Core> core, domain::AccountRecord account, ClientOptions options = {});
    static Outcome<Client> for_identity(std::string token, std::string address, ClientOptions options = {});

    // The pipeline: a 2xx response with its body read under `cap`, or a code.
    asio::awaitable<Outcome<net::HttpResponse>> execute(std::string method, std::string path,
                                                        QueryPairs query, std::optional<nlohmann::json> body,
                                                        std::size_t cap = json_cap) const;

    template <class T>
    asio::awaitable<Outcome<T>> json(std::string method, std::string path, QueryPairs query,
                                     std::optional<nlohmann::json> body, std::size_t cap = json_cap) const {
        auto response =
            co_await execute(std::move(method), std::move(path), std::move(query), std::move(body), cap);
        if (!response)
            co_return std::unexpected(std::move(response.error()));
        co_return read_answer<T>(response->body);
    }
    template <class T> asio::awaitable<Outcome<T>> get(std::string path, QueryPairs query = {}) const {
        return json<T>("GET", std::move(path), std::move(query), std::nullopt, json_cap);
    }
    template <class T>
    asio::awaitable<Outcome<T>> request(std::string method, std::string path,
                                        std::optional<nlohmann::json> body = std::nullopt) const {
        return json<T>(std::move(method), std::move(path), {}, std::move(body), json_cap);
    }
    // One page of "messages".
    asio::awaitable<Outcome<Page>> get_page(QueryPairs query) const {
        return get<Page>("messages", std::move(query));
    }
    // A draft answer of the drafts resource (create, replace, fetch).
    asio::awaitable<Outcome<Draft>> fetch_draft(std::string method, std::string path,
                                                std::optional<nlohmann::json> body = std::nullopt) const {
        return request<Draft>(std::move(method), std::move(path), std::move(body));
    }
    asio::awaitable<Outcome<void>> request_empty(std::string method, std::string path,
                                                 std::optional<nlohmann::json> body = std::nullopt) const;

    asio::awaitable<Outcome<Profile>> profile() const;
    // Up to `limit` messages of the listing (newest first), paging 500 at most at a time.
    asio::awaitable<Outcome<std::vector<Message>>>
    list_messages(std::string search, std::optional<std::string> label, std::uint32_t limit) const;
    // A full fetch; the id is checked before any request.
    asio::awaitable<Outcome<Message>> message(std::string gmail_id) const;
    // The raw bytes of a stored (decimal) message id.
    asio::awaitable<Outcome<std::string>> raw_message(std::string stored_id) const;
    asio::awaitable<Outcome<std::string>> attachment(std::string gmail_id, std::string handle) const;
    // The bytes of one section of a stored message.
    asio::awaitable<Outcome<std::string>> attachment_content(std::string stored_id,
                                                             std::string section) const;
    asio::awaitable<Outcome<void>> mark_read(std::string stored_id) const;
    // The Gmail id of the message under `label` that carries `correlation` in one of its Message-ID
    // headers; none when neither pass finds it.
    asio::awaitable<Outcome<std::optional<std::string>>> find_sent(std::string correlation,
                                                                   std::string label) const;
    // One POST of "messages/send", never repeated: the new message's Gmail id or a `SendFailure`.
    asio::awaitable<std::expected<std::string, SendFailure>> send_raw(smtp::OutgoingMessage message) const;
    // Completes the text parts of `part` within `budget` bytes (fetching text kept only as a handle),
    // cuts what passes it, and lowers `budget`. Walks the tree without recursion.
    asio::awaitable<Outcome<void>> load_text(std::string gmail_id, Part& part, std::uint64_t& budget) const;

    const std::string& base() const { return base_; }
    const std::shared_ptr<Quota>& quota() const { return quota_; }
    const std::string& address() const { return address_; }

private:
    std::string token_;
    std::string address_;
    std::string base_;
    net::HttpClient http_;
    net::HttpClient send_http_; // the send request's own, longer limit
    std::shared_ptr<Quota> quota_;
    WallClock wall_clock_;
};

namespace client {

// The code of a failing status; a 403 by the reasons of its error answer.
std::string status_error(int status, std::string_view answer);
// Seconds to wait: `value` as whole seconds or an HTTP date (against `now`), else `fallback`.
std::uint64_t retry_delay(std::optional<std::string_view> value, std::uint64_t fallback,
                          std::chrono::system_clock::time_point now);

} // namespace client
} // namespace corvella::gmail
