/*
 * Talks to the Gmail REST API for one account and turns HTTP outcomes into short error codes.
 * Ordinary calls go through execute, which charges the quota, sends the request, maps failures and
 * repeats reads that failed for a passing reason. Sending mail has its own path in send_raw, with
 * a separate HTTP client and no repeat, because a lost answer leaves it unknown whether the
 * message went out. Ids in stored form pass through remote_id before they reach a URL. The free
 * helpers at the top serve mainly to read the server's retry hint.
 */
#include "gmail/client.h"

#include "accounts/login.h"
#include "accounts/settings.h"
#include "base/json/reader.h"
#include "gmail/ids.h"
#include "gmail/mime.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

namespace corvella::gmail {
namespace {

// These two codes mean the same request may succeed later. They decide both whether the quota is
// told to pause and whether a read is repeated.
bool transient(std::string_view code) {
    return code == "gmail_rate_limited" || code == "gmail_unavailable";
}

// "retry-after" is honoured only when it is visible ASCII and tabs.
std::optional<std::string> retry_after(const net::HttpResponse& response) {
    auto value = response.header("retry-after");
    if (!value)
        return std::nullopt;
    // Bytes above 0x7F are refused whether char is signed or not: as negative numbers they fall
    // below 0x20, as positive ones they exceed 0x7E.
    for (const char c : *value)
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return std::nullopt;
    return value;
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Counts days from 1970-01-01 in the Gregorian calendar. Years are taken to start in March, which
// puts the leap day at the end. For 6 November 1994: era 4, year of era 394, day of year 250, day
// of era 144155, giving 584388 + 144155 - 719468 = 9075.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Integer division rounds towards zero, so negative years are shifted by 399 first to land in
    // the era below.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Adding -3 to an unsigned month wraps around and yields the plain difference, so March
    // becomes 0, November 8 and February 11. The 153/5 factor reproduces the alternating month
    // lengths from March on.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 is the distance from 1 March of year 0 to 1
    // January 1970.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Matches the exact English abbreviation, including case, and counts from 1 as days_from_civil
// expects.
std::optional<unsigned> month_number(std::string_view name) {
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (unsigned i = 0; i < months.size(); ++i)
        if (months[i] == name)
            return i + 1;
    return std::nullopt;
}

std::optional<std::int64_t> number(std::string_view text, std::size_t digits) {
    // The width must match exactly and signs or spaces are refused, so from_chars cannot fail for
    // the one, two and four digit fields read here.
    if (text.size() != digits || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// "HH:MM:SS" → seconds of the day.
std::optional<std::int64_t> clock_time(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return std::nullopt;
    auto h = number(text.substr(0, 2), 2), m = number(text.substr(3, 2), 2), s = number(text.substr(6, 2), 2);
    // Second 60 is allowed for leap seconds: 23:59:60 gives 82800 + 3540 + 60 = 86400, the first
    // second of the next day.
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60)
        return std::nullopt;
    return *h * 3600 + *m * 60 + *s;
}

// Runs of spaces count as one separator, so the padded day in "Nov  6" still comes out as a word
// of its own. The words are views into the input.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

// The three date forms of HTTP/1.1 (RFC 9110 section 5.6.7), as Unix seconds.
std::optional<std::int64_t> http_date(std::string_view text) {
    const auto w = words(text);
    auto at = [](std::int64_t year, unsigned month, std::int64_t day,
                 std::int64_t seconds) -> std::optional<std::int64_t> {
        // The day is bounded before the cast to unsigned, so "00" is refused instead of slipping
        // into the previous month.
        if (day < 1 || day > 31)
            return std::nullopt;
        return days_from_civil(year, month, static_cast<unsigned>(day)) * 86400 + seconds;
    };
    // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
    if (w.size() == 6 && w[0].size() == 4 && w[0].back() == ',' && w[5] == "GMT") {
        auto day = number(w[1], 2);
        auto month = month_number(w[2]);
        auto year = number(w[3], 4);
        auto time = clock_time(w[4]);
        if (day && month && year && time)
            return at(*year, *month, *day, *time);
        return std::nullopt;
    }
    // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
    if (w.size() == 4 && w[0].back() == ',' && w[3] == "GMT" && w[1].size() == 9 && w[1][2] == '-' &&
        w[1][6] == '-') {
        // The length of 9 and the two hyphens were checked above, so these fixed offsets stay
        // within the word.
        auto day = number(w[1].substr(0, 2), 2);
        auto month = month_number(w[1].substr(3, 3));
        auto year = number(w[1].substr(7, 2), 2);
        auto time = clock_time(w[2]);
        // Two-digit years below 70 belong to this century and the others to the last: 94 becomes
        // 1994, 69 becomes 2069.
        if (day && month && year && time)
            return at(*year < 70 ? 2000 + *year : 1900 + *year, *month, *day, *time);
        return std::nullopt;
    }
    // asctime: "Sun Nov  6 08:49:37 1994"
    if (w.size() == 5 && w[0].size() == 3) {
        auto month = month_number(w[1]);
        // Splitting has removed the padding space, so a day below 10 arrives as one digit and a
        // later one as two.
        std::optional<std::int64_t> day = w[2].size() == 1 ? number(w[2], 1) : number(w[2], 2);
        auto time = clock_time(w[3]);
        auto year = number(w[4], 4);
        if (day && month && year && time)
            return at(*year, *month, *day, *time);
    }
    return std::nullopt;
}

// Joins base and path without adding a slash. Callers pass paths with no leading slash, so the
// base has to end in the separator.
std::string url_of(const std::string& base, const std::string& path, const QueryPairs& query) {
    std::string url = base + path;
    if (!query.empty())
        url += "?" + net::form_encode(query);
    return url;
}

} // namespace

namespace client {

// Maps a failed status to an error code. Only 403 needs the body, because it covers rate limits, a
// disabled API and missing permissions alike; the other statuses return before any parsing.
std::string status_error(int status, std::string_view answer) {
    if (status == 401)
        return "session_expired";
    if (status == 404)
        return "gmail_not_found";
    if (status == 429)
        return "gmail_rate_limited";
    if (status >= 500 && status <= 599)
        return "gmail_unavailable";
    if (status != 403)
        return "gmail_request_rejected";
    json::ReadOptions options;
    options.max_depth = answer_depth;
    const auto parsed = json::read_value(answer, options);
    // A body that cannot be parsed is replaced by a null value, so a malformed error answer does
    // not become an error of its own.
    const nlohmann::json value = parsed ? *parsed : nlohmann::json();
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> reasons = {{
        {"rateLimitExceeded", "gmail_rate_limited"},
        {"userRateLimitExceeded", "gmail_rate_limited"},
        {"dailyLimitExceeded", "gmail_rate_limited"},
        {"accessNotConfigured", "gmail_api_disabled"},
        {"serviceDisabled", "gmail_api_disabled"},
        {"insufficientPermissions", "scope_denied"},
    }};
    // The first table entry found in the answer wins, so the rate limit reasons take precedence
    // over the others.
    for (const auto& [reason, code] : reasons)
        if (names_reason(value, reason))
            return std::string(code);
    return "gmail_forbidden";
}

// Works out how many seconds to wait from a header holding either a number or an HTTP date. A
// missing or unreadable value gives the fallback, while a date that has already passed gives 0.
std::uint64_t retry_delay(std::optional<std::string_view> value, std::uint64_t fallback,
                          std::chrono::system_clock::time_point now) {
    if (!value)
        return fallback;
    std::string_view text = trim(*value);
    // One leading plus sign is tolerated, so "+5" means 5 seconds; a minus sign is not a digit and
    // leads to the date branch, which refuses it.
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    if (!digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        std::uint64_t seconds = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
        // A digit string too large for 64 bits fails here and yields the fallback rather than a
        // wrapped number.
        if (error == std::errc() && end == digits.data() + digits.size())
            return seconds;
        return fallback;
    }
    const auto date = http_date(text);
    if (!date)
        return fallback;
    using namespace std::chrono;
    const auto now_ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    // Both sides fit easily: a four-digit year is far inside 64-bit milliseconds.
    const std::int64_t ahead_ms = *date * 1000 - now_ms;
    if (ahead_ms <= 0)
        return 0;
    // Rounds up so that the wait never ends before the given date: 1500 ms ahead becomes 2
    // seconds, and 1 ms becomes 1.
    return static_cast<std::uint64_t>((ahead_ms + 999) / 1000);
}

} // namespace client

// Opens a client for a stored account. The provider is checked before the login is loaded, so
// accounts of other providers cost no lookup.
asio::awaitable<Outcome<Client>> Client::for_account(std::shared_ptr<host::Core> core,
                                                     domain::AccountRecord account, ClientOptions options) {
    if (account.provider != "gmail")
        co_return std::unexpected(std::string("unsupported_provider"));
    auto login = co_await accounts::login::load(core, account, options.network);
    if (!login)
        co_return std::unexpected(std::move(login.error()));
    // A token alone is not enough, since the login must also be marked for the Gmail API. The
    // check has to come before std::get below, which throws when the variant holds something else.
    if (!login->has_access_token() || !login->gmail_api)
        co_return std::unexpected(std::string("not_connected"));
    co_return for_identity(std::get<domain::server::AccessToken>(login->secret).token, account.address,
                           std::move(options));
}

Outcome<Client> Client::for_identity(std::string token, std::string address, ClientOptions options) {
    auto http = net::http_client(options.network);
    if (!http)
        return std::unexpected(std::move(http.error()));
    // Sending uses a copy of the network settings with its own HTTP limits, so changing them
    // leaves ordinary requests untouched.
    net::Settings send_settings = options.network;
    send_settings.limits.http = options.network.limits.gmail_send;
    auto send_http = net::http_client(send_settings);
    if (!send_http)
        return std::unexpected(std::move(send_http.error()));
    Client client;
    client.token_ = std::move(token);
    client.base_ = accounts::settings::value(accounts::settings::gmail_rest_url);
    // Trailing slashes are removed from the configured address before base_path is appended, so a
    // setting with or without them gives the same base.
    while (client.base_.ends_with('/'))
        client.base_.pop_back();
    client.base_ += base_path;
    client.http_ = std::move(*http);
    client.send_http_ = std::move(*send_http);
    // A quota handed in by the caller is preferred; otherwise one is looked up by address. This
    // must run before the address is moved into the client on the next line.
    client.quota_ = options.quota ? std::move(options.quota) : quota::for_account(address);
    client.address_ = std::move(address);
    client.wall_clock_ = std::move(options.wall_clock);
    return client;
}

// Runs one API call with up to three attempts and returns the successful response or an error
// code. The cap is the largest body the caller accepts on success.
asio::awaitable<Outcome<net::HttpResponse>> Client::execute(std::string method, std::string path,
                                                            QueryPairs query,
                                                            std::optional<nlohmann::json> body,
                                                            std::size_t cap) const {
    net::HttpRequest request;
    request.method = method;
    request.url = url_of(base_, path, query);
    request.headers.push_back({"Authorization", "Bearer " + token_});
    // The transport limit is the larger of the two caps, so an error answer can still be read when
    // the caller's cap is small. The caller's own cap is enforced after a 2xx status.
    request.body_limit = std::max(cap, error_cap);
    if (body) {
        try {
            // Strict mode throws on invalid UTF-8. Catching it here ends the call before any quota
            // is spent.
            request.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        } catch (const nlohmann::json::exception&) {
            co_return std::unexpected(std::string(invalid_response));
        }
        request.headers.push_back({"Content-Type", "application/json"});
    } else if (method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH") {
        // A write without a body states its length as zero explicitly.
        request.headers.push_back({"Content-Length", "0"});
    }
    // Only GET is repeated, because a repeated write could take effect twice.
    const bool read = method == "GET";
    const std::uint32_t cost = quota::units(method, path, query);
    for (unsigned attempt = 0; attempt < 3; ++attempt) {
        // Quota is charged for each attempt, not once per call. The loop has no sleep of its own,
        // so any pause between attempts has to come from this wait.
        co_await quota_->acquire(cost);
        auto response = co_await http_.send(request);
        if (!response) {
            // An answer over the transport limit gets its own code; every other transport failure
            // ends the call at once as network_failed, even for reads.
            if (response.error() == net::HttpFailure::too_large)
                co_return std::unexpected(std::string("attachment_too_large"));
            co_return std::unexpected(std::string("network_failed"));
        }
        if (response->status >= 200 && response->status <= 299) {
            if (response->body.size() > cap)
                co_return std::unexpected(std::string("attachment_too_large"));
            co_return std::move(*response);
        }
        const auto value = retry_after(*response);
        // Without a usable header the wait doubles per attempt: 1, 2, then 4 seconds.
        const std::uint64_t delay = client::retry_delay(value, std::uint64_t{1} << attempt, wall_clock_());
        // An error body beyond error_cap is treated as empty, so a 403 that large is not searched
        // for a reason.
        const std::string_view answer =
            response->body.size() <= error_cap ? std::string_view(response->body) : std::string_view();
        std::string code = client::status_error(response->status, answer);
        // The pause is recorded even when this call gives up, as with a write or the last attempt,
        // so later calls on the same quota know of it.
        if (transient(code))
            quota_->defer_seconds(delay);
        // A read is repeated after the first and second attempts, and only for waits up to 30
        // seconds. With a retry hint of 31 the caller gets the error immediately.
        if (read && attempt < 2 && delay <= 30 && transient(code))
            continue;
        co_return std::unexpected(std::move(code));
    }
    co_return std::unexpected(std::string("gmail_unavailable")); // not reached: attempt 2 always ends
}

// For calls where only success matters: the answer's body is dropped unread, though it still has
// to fit json_cap.
asio::awaitable<Outcome<void>> Client::request_empty(std::string method, std::string path,
                                                     std::optional<nlohmann::json> body) const {
    QueryPairs none;
    auto response =
        co_await execute(std::move(method), std::move(path), std::move(none), std::move(body), json_cap);
    if (!response)
        co_return std::unexpected(std::move(response.error()));
    co_return Outcome<void>{};
}

asio::awaitable<Outcome<Profile>> Client::profile() const {
    co_return co_await get<Profile>("profile");
}

// Collects message entries page by page until the limit is reached or the server names no further
// page. A limit of 0 returns an empty list without any request. An error on a later page discards
// what was gathered.
asio::awaitable<Outcome<std::vector<Message>>>
Client::list_messages(std::string search, std::optional<std::string> label, std::uint32_t limit) const {
    std::vector<Message> result;
    std::string token;
    std::set<std::string> seen;
    while (result.size() < limit) {
        QueryPairs query;
        // The loop condition keeps the subtraction above zero. With a limit of 1200 and full pages
        // the requests ask for 500, 500 and 200.
        query.emplace_back("maxResults", std::to_string(std::min<std::uint64_t>(limit - result.size(), 500)));
        query.emplace_back("includeSpamTrash", "true");
        if (!search.empty())
            query.emplace_back("q", search);
        if (label)
            query.emplace_back("labelIds", *label);
        if (!token.empty())
            query.emplace_back("pageToken", token);
        auto page = co_await get_page(std::move(query));
        if (!page)
            co_return std::unexpected(std::move(page.error()));
        for (auto& m : page->messages) {
            // The limit holds even if a page contains more entries than were asked for.
            if (result.size() >= limit)
                break;
            result.push_back(std::move(m));
        }
        if (page->next_page_token.empty())
            break;
        // A page token seen before would make the loop run in circles, so it is reported as an
        // invalid answer. The set takes a copy, which leaves the token free to be moved below.
        if (!seen.insert(page->next_page_token).second)
            co_return std::unexpected(std::string(invalid_response));
        token = std::move(page->next_page_token);
    }
    co_return result;
}

asio::awaitable<Outcome<Message>> Client::message(std::string gmail_id) const {
    // The id becomes part of the URL path, so it is validated before the request is built.
    if (auto checked = local_id(gmail_id); !checked)
        co_return std::unexpected(std::move(checked.error()));
    QueryPairs query{{"format", "full"}};
    co_return co_await get<Message>("messages/" + gmail_id, std::move(query));
}

// Unlike message, this takes the stored form of the id and converts it first. The raw format
// carries the whole mail in one encoded field, so it is fetched under raw_cap and decoded before
// being returned.
asio::awaitable<Outcome<std::string>> Client::raw_message(std::string stored_id) const {
    auto id = remote_id(stored_id);
    if (!id)
        co_return std::unexpected(std::move(id.error()));
    QueryPairs query{{"format", "raw"}};
    auto message = co_await json<Message>("GET", "messages/" + *id, std::move(query), std::nullopt, raw_cap);
    if (!message)
        co_return std::unexpected(std::move(message.error()));
    co_return mime::decode(message->raw);
}

asio::awaitable<Outcome<std::string>> Client::attachment(std::string gmail_id, std::string handle) const {
    // The handle goes into the URL path, so only letters, digits, underscore and hyphen pass; a
    // slash or question mark would change the request. An empty handle is refused as well.
    const bool handle_ok = !handle.empty() && std::ranges::all_of(handle, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
    if (!handle_ok)
        co_return std::unexpected(std::string("attachment_missing"));
    QueryPairs none;
    auto body = co_await json<Body>("GET", "messages/" + gmail_id + "/attachments/" + handle, std::move(none),
                                    std::nullopt, raw_cap);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    co_return mime::decode(body->data);
}

// Fetches the message afresh to find the section, then takes its content from the message itself
// or from a second request.
asio::awaitable<Outcome<std::string>> Client::attachment_content(std::string stored_id,
                                                                 std::string section) const {
    auto id = remote_id(stored_id);
    if (!id)
        co_return std::unexpected(std::move(id.error()));
    auto message = co_await this->message(*id);
    if (!message)
        co_return std::unexpected(std::move(message.error()));
    // The pointer leads into the fetched message, which therefore has to stay alive until the
    // content has been decoded or downloaded.
    const Part* part = mime::find_part(message->payload, section);
    if (!part)
        co_return std::unexpected(std::string("attachment_missing"));
    // Compares the declared size, so an oversized section is refused before its content is
    // requested.
    if (part->body.size > section_cap)
        co_return std::unexpected(std::string("attachment_too_large"));
    // A part with an attachment id has its content stored separately; otherwise the data is
    // already in the part.
    if (!part->body.attachment_id.empty())
        co_return co_await attachment(*id, part->body.attachment_id);
    co_return mime::decode(part->body.data);
}

asio::awaitable<Outcome<void>> Client::mark_read(std::string stored_id) const {
    auto id = remote_id(stored_id);
    if (!id)
        co_return std::unexpected(std::move(id.error()));
    // Gmail keeps the unread state as a label, so marking a message read means removing UNREAD.
    nlohmann::json body = {{"removeLabelIds", nlohmann::json::array({"UNREAD"})}};
    co_return co_await request_empty("POST", "messages/" + *id + "/modify", std::move(body));
}

// Looks for a sent message by its correlation id. An empty optional means the search finished
// without a match, while an error means it could not be completed; callers need to keep the two
// apart.
asio::awaitable<Outcome<std::optional<std::string>>> Client::find_sent(std::string correlation,
                                                                       std::string label) const {
    // Checked first because the value is placed inside a search expression below.
    if (!valid_correlation(correlation))
        co_return std::unexpected(std::string("verify_unavailable"));
    std::set<std::string> examined;
    for (int pass = 0; pass < 2; ++pass) {
        // Two separate awaits: g++ 12 destroys a temporary twice when co_await sits in a conditional.
        Outcome<std::vector<Message>> listed;
        // The first pass searches by message id and looks at up to 20 hits. The second lists up to
        // 100 messages with the label and no search text, which can still find a message the
        // search did not return.
        if (pass == 0)
            listed = co_await list_messages("rfc822msgid:" + correlation, label, 20);
        else
            listed = co_await list_messages("", label, 100);
        if (!listed)
            co_return std::unexpected(std::move(listed.error()));
        for (const Message& entry : *listed) {
            if (auto checked = local_id(entry.id); !checked)
                co_return std::unexpected(std::move(checked.error()));
            // A message already examined in the first pass is skipped, which saves a request in
            // the second.
            if (!examined.insert(entry.id).second)
                continue;
            // Only headers are requested. Three names are asked for so that the id can also be
            // found when it is not in Message-ID itself.
            QueryPairs query{{"format", "metadata"},
                             {"metadataHeaders", "Message-ID"},
                             {"metadataHeaders", "X-Corvella-Message-ID"},
                             {"metadataHeaders", "X-Google-Original-Message-ID"}};
            auto fetched = co_await get<Message>("messages/" + entry.id, std::move(query));
            if (!fetched) {
                // The message can vanish between listing and fetching, so this one error moves on
                // to the next entry while others end the search.
                if (fetched.error() == "gmail_not_found")
                    continue;
                co_return std::unexpected(std::move(fetched.error()));
            }
            // The label is checked again on the fetched message, and both label and id must match
            // before it counts as found.
            const bool labelled = std::ranges::find(fetched->label_ids, label) != fetched->label_ids.end();
            if (labelled && matches_message_id(*fetched, correlation))
                co_return std::optional<std::string>(entry.id);
        }
    }
    co_return std::optional<std::string>();
}

// Makes a single attempt to send and sorts failures by what is known: retry when no connection was
// made, uncertain when the message may have gone out, failed when the server turned it down.
// Repeating an uncertain send could deliver the mail twice.
asio::awaitable<std::expected<std::string, SendFailure>>
Client::send_raw(smtp::OutgoingMessage message) const {
    using Kind = SendFailure::Kind;
    const std::string bytes = mime::for_send(message.envelope.recipients, message.bytes);
    nlohmann::json body = {{"raw", mime::encode_url(bytes)}};
    if (message.thread_id)
        body["threadId"] = *message.thread_id;
    net::HttpRequest request;
    request.method = "POST";
    request.url = base_ + "messages/send";
    request.headers = {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}};
    // Unlike execute, invalid UTF-8 is replaced here instead of raising an exception, so building
    // the request does not throw for that reason.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.body_limit = error_cap;
    request.report_connect = true;
    // Sending bypasses execute, so the quota has to be charged here.
    co_await quota_->acquire(quota::units("POST", "messages/send", {}));
    auto response = co_await send_http_.send(std::move(request));
    if (!response) {
        // These two failures happen before the request is handed over, so trying again cannot
        // duplicate the mail. Any other transport failure may have come after the server took it.
        if (response.error() == net::HttpFailure::connect || response.error() == net::HttpFailure::refused)
            co_return std::unexpected(SendFailure{Kind::retry, ""});
        co_return std::unexpected(SendFailure{Kind::uncertain, "no_confirmation"});
    }
    const std::uint64_t delay = client::retry_delay(retry_after(*response), 1, wall_clock_());
    const int status = response->status;
    if (status >= 200 && status <= 299) {
        auto sent = read_answer<Message>(response->body);
        // A 2xx status without a readable, valid message id is no proof of the result, so it
        // counts as uncertain rather than failed.
        if (sent && local_id(sent->id))
            co_return sent->id;
        co_return std::unexpected(SendFailure{Kind::uncertain, "no_confirmation"});
    }
    // A server error may come after the message was accepted, so it is uncertain too; the quota is
    // still told to pause.
    if (status >= 500 && status <= 599) {
        quota_->defer_seconds(delay);
        co_return std::unexpected(SendFailure{Kind::uncertain, "no_confirmation"});
    }
    // What remains is an answer that did not accept the message. The body needs no size check here
    // because the request already limited it to error_cap.
    const std::string code = client::status_error(status, response->body);
    if (code == "session_expired" || code == "scope_denied")
        co_return std::unexpected(SendFailure{Kind::failed, "auth_failed"});
    // Covers status 429 as well as a 403 whose body names a rate limit.
    if (code == "gmail_rate_limited") {
        quota_->defer_seconds(delay);
        co_return std::unexpected(SendFailure{Kind::failed, "temporary"});
    }
    co_return std::unexpected(SendFailure{Kind::failed, "rejected"});
}

// Fills in the text parts of a message in place, spending a byte budget that the caller can carry
// over to further messages. Parts are served in the order walk yields them.
asio::awaitable<Outcome<void>> Client::load_text(std::string gmail_id, Part& top,
                                                 std::uint64_t& budget) const {
    for (const mime::Visit& visit : mime::walk(top)) {
        Part& part = *visit.part;
        // Only leaf parts of a text type without a file name count; a text file sent as an
        // attachment is left alone.
        const bool text = part.parts.empty() && part.mime_type.size() >= 5 &&
                          part.mime_type.starts_with("text/") && part.filename.empty();
        if (!text)
            continue;
        // A part larger than what is left is cut, not downloaded: with a budget of 1000, a part of
        // 700 leaves 300, and a following inline part of 500 is trimmed to 300 bytes. The budget
        // is then 0, so later parts with a declared size are cut to nothing.
        if (budget < part.body.size) {
            auto bytes = mime::decode(part.body.data);
            if (!bytes)
                co_return std::unexpected(std::move(bytes.error()));
            // Taking the smaller value keeps resize from padding short data with zero bytes.
            bytes->resize(std::min<std::uint64_t>(bytes->size(), budget));
            part.body.data = mime::encode_url(*bytes);
            budget = 0;
            continue;
        }
        // The declared size is charged before any download, and also for text that is already
        // present.
        budget -= part.body.size;
        if (!part.body.data.empty() || part.body.attachment_id.empty())
            continue;
        auto fetched = co_await attachment(gmail_id, part.body.attachment_id);
        if (!fetched)
            co_return std::unexpected(std::move(fetched.error()));
        // Encoded again because body.data holds the encoded form everywhere else, and its readers
        // decode it.
        part.body.data = mime::encode_url(*fetched);
    }
    co_return Outcome<void>{};
}

} // namespace corvella::gmail
