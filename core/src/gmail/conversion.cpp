#include "gmail/conversion.h"

#include "gmail/ids.h"
#include "gmail/mime.h"
#include "ingest/record.h"

#include <algorithm>
#include <charconv>
#include <fmt/core.h>

namespace corvella::gmail::mime {
namespace {

std::optional<std::uint64_t> decimal(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Proleptic Gregorian date of a day count from 1970-01-01.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

} // namespace

std::optional<std::string> received_time(std::string_view internal_date) {
    std::string_view number = internal_date;
    if (number.starts_with('+'))
        number.remove_prefix(1);
    if (internal_date.starts_with('+') && number.starts_with('-'))
        return std::nullopt;
    const std::string_view digits = number.starts_with('-') ? number.substr(1) : number;
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t ms = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), ms);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    if (ms < -377'705'023'201'000 || ms > 253'402'207'200'000)
        return std::nullopt;
    // Whole seconds, rounded toward the past.
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const std::int64_t of_day = seconds - days * 86400;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(days, y, m, d);
    return fmt::format("{}{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", y < 0 ? "-" : "", y < 0 ? -y : y, m, d,
                       of_day / 3600, of_day / 60 % 60, of_day % 60);
}

asio::awaitable<Outcome<domain::MailRecord>> to_sync_message(const Client& client, Message message,
                                                             std::string address) {
    const auto refused = std::unexpected(std::string(invalid_response));
    Part payload = message.payload;
    std::uint64_t budget = text_budget;
    if (auto loaded = co_await client.load_text(message.id, payload, budget); !loaded)
        co_return std::unexpected(std::move(loaded.error()));
    ingest::FetchedMessage fetched;
    if (auto written = serialize(payload, fetched.raw, 0); !written)
        co_return std::unexpected(std::move(written.error()));
    describe(payload, fetched.attachments);
    auto received = received_time(message.internal_date);
    if (!received)
        co_return refused;
    fetched.received_at = std::move(*received);
    auto message_id = local_id(message.id);
    if (!message_id)
        co_return std::unexpected(std::move(message_id.error()));
    auto thread_id = local_id(message.thread_id);
    if (!thread_id)
        co_return std::unexpected(std::move(thread_id.error()));
    fetched.gmail_message_id = decimal(*message_id);
    fetched.gmail_thread_id = decimal(*thread_id);
    if (!fetched.gmail_message_id || !fetched.gmail_thread_id)
        co_return refused;
    fetched.size = budget == 0 ? ingest::truncation_limit + 1 : 0;
    fetched.uid = 0;
    fetched.uid_validity = 1;
    auto record = ingest::record(fetched, address);
    if (!record)
        co_return refused;
    record->category = category(message);
    co_return std::move(*record);
}

} // namespace corvella::gmail::mime
