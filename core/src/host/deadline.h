#pragma once
// Network deadlines: every network step is raced against a timer. Kept apart from
// runtime.h because the awaitable operators are costly to compile.

#include <asio/awaitable.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <optional>
#include <variant>

namespace corvella::host {

// Answers `step`'s result, or nothing when `limit` passed first; the step is then cancelled
// (it must be a cancellable Asio operation, as every socket and timer operation is).
template <typename T>
asio::awaitable<std::optional<T>> with_deadline(asio::awaitable<T> step,
                                                std::chrono::steady_clock::duration limit) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto outcome = co_await (std::move(step) || timer.async_wait(asio::use_awaitable));
    if (outcome.index() == 0)
        co_return std::move(std::get<0>(outcome));
    co_return std::nullopt;
}

// The same for a step without a result: true when it finished in time.
inline asio::awaitable<bool> with_deadline(asio::awaitable<void> step,
                                           std::chrono::steady_clock::duration limit) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto outcome = co_await (std::move(step) || timer.async_wait(asio::use_awaitable));
    co_return outcome.index() == 0;
}

} // namespace corvella::host
