#pragma once
// Pacing of one account's Gmail REST requests: every request costs units by its method and path
// (12.5 ms each, so 80 units a second), reserved from the moment it starts, never from a saved-up
// past; overload answers push the next start later. One quota per mailbox address for the life of
// the process, shared by every client of that account.

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::gmail {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

class Quota {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;
    using Clock = std::function<Instant()>;
    // Suspends the caller until the instant (tests advance a fake clock instead).
    using Sleep = std::function<asio::awaitable<void>(Instant)>;

    static constexpr Duration interval = std::chrono::nanoseconds(12'500'000);
    // The longest deferral honoured: a server asking for more is waited for this long, so that an
    // absurd "retry-after" neither overflows the clock nor stalls the account for good.
    static constexpr Duration longest_deferral = std::chrono::hours(1);

    // The steady clock and a timer on the awaiting coroutine's executor.
    Quota();
    Quota(Clock clock, Sleep sleep);

    // Waits until a request of `cost` units may start, and reserves it.
    asio::awaitable<void> acquire(std::uint32_t cost);
    // The next request waits at least `delay` from now (at most `longest_deferral`).
    void defer(Duration delay);
    // `defer` by whole seconds, without overflow for any value.
    void defer_seconds(std::uint64_t seconds);

    // Without pacing, reservations are counted but never waited for (benchmarks).
    void set_paced(bool paced);
    Instant next() const;
    // Units reserved since construction.
    std::uint64_t spent() const;

private:
    mutable std::mutex mutex_;
    Clock clock_;
    Sleep sleep_;
    Instant next_;
    std::uint64_t spent_ = 0;
    bool paced_ = true;
};

namespace quota {

// The account's quota: keyed by the address trimmed and ASCII lower-cased, made on first use.
std::shared_ptr<Quota> for_account(std::string_view address);

// The cost of a request by its method, its path below the base address and its query pairs.
std::uint32_t units(std::string_view method, std::string_view path, const QueryPairs& query);

} // namespace quota
} // namespace corvella::gmail
