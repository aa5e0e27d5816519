/*
 * Turns many completions into one resumption of the awaiting coroutine. The tasks share a state
 * that holds one slot per operation and a countdown under a mutex. The callback that brings the
 * countdown to zero collects the slots and hands them to the caller's handler, which is posted to
 * the caller's executor.
 */
#pragma once
// Runs several operations at once, each as a task of its own on the runtime, and answers their
// results in the order given once the last one has finished. An operation that throws answers
// `on_throw` in its place, so one failing account never ends the others.

#include "host/runtime.h"

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvella::sync {

template <class T>
asio::awaitable<std::vector<T>> gather(std::vector<asio::awaitable<T>> operations, T on_throw) {
    // Without operations no callback would ever run, and the caller would wait forever.
    if (operations.empty())
        co_return std::vector<T>{};
    auto executor = co_await asio::this_coro::executor;
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::vector<T>)>(
        [](auto handler, std::vector<asio::awaitable<T>> operations, T on_throw,
           asio::any_io_executor executor) {
            struct State {
                std::mutex mutex;
                std::vector<std::optional<T>> results;
                std::size_t left = 0;
                std::move_only_function<void(std::vector<T>)> finish;
            };
            auto state = std::make_shared<State>();
            state->results.resize(operations.size());
            // Set in full before the first spawn, because tasks may finish while others are still
            // being started. Three operations count 3, 2, 1, 0.
            state->left = operations.size();
            auto handler_executor = asio::get_associated_executor(handler, executor);
            state->finish = [handler = std::move(handler), handler_executor](std::vector<T> all) mutable {
                // Posted, so the caller resumes on its own executor and not inside the last task's
                // callback.
                asio::post(handler_executor, [handler = std::move(handler), all = std::move(all)]() mutable {
                    std::move(handler)(std::move(all));
                });
            };
            for (std::size_t i = 0; i < operations.size(); ++i)
                asio::co_spawn(host::task_executor(), std::move(operations[i]),
                               [state, i, on_throw](std::exception_ptr error, T value) {
                                   std::vector<T> all;
                                   {
                                       std::lock_guard held(state->mutex);
                                       // The index was captured at the spawn, so the order of
                                       // finishing does not matter.
                                       state->results[i] = error ? on_throw : std::move(value);
                                       if (--state->left != 0)
                                           return;
                                       // At zero each slot has been filled, so the dereference is
                                       // valid.
                                       for (auto& r : state->results)
                                           all.push_back(std::move(*r));
                                   }
                                   // The lock is released by now, and only the callback that saw
                                   // zero gets here.
                                   state->finish(std::move(all));
                               });
        },
        asio::use_awaitable, std::move(operations), std::move(on_throw), executor);
}

} // namespace corvella::sync
