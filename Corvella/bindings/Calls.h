#pragma once

#include "bindings/Values.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

// How every call reaches the engine: the one-time contract check, the checked synchronous call, the
// handle maps that lend application objects to the engine, and the asynchronous protocol of futures.
//
// Failure rule, stated once: only the three operations that declare EngineError (start of Engine,
// start of McpBridge, call of Engine) hand a failure to their caller. Any failure of any other
// operation (clones, releases, buffer entries, the other methods, callback-side steps) stops the
// application: it writes the failure on standard error and aborts.
namespace corvella::ffi {

[[noreturn]] void fatal(std::string_view message);

// Compares the engine's contract version and the sixteen operation checksums with the values
// generated from the same description, and registers the two callback tables, once per process
// (std::call_once). A mismatch stops the application with a message saying which of the two
// differs and that the build must be cleaned. Every path into the engine runs it first.
void ensureInitialized();

// Runs a synchronous entry with a zeroed status and reads the status. An error of a declared
// EngineError is lifted; status 2 becomes enginePanic (with the engine's text, or the fixed text when
// it gave none); status 3 stops the application ("Cancellation not supported yet").
template <class Result> using Checked = std::expected<Result, CallFailure>;
Checked<void> checkStatus(CallStatus& status, bool declaresEngineError);

template <class Entry>
auto checkedCall(bool declaresEngineError, Entry&& entry)
    -> Checked<decltype(entry(std::declval<CallStatus*>()))> {
    ensureInitialized();
    CallStatus status{};
    using Result = decltype(entry(&status));
    if constexpr (std::is_void_v<Result>) {
        entry(&status);
        return checkStatus(status, declaresEngineError);
    } else {
        Result result = entry(&status);
        if (auto checked = checkStatus(status, declaresEngineError); !checked)
            return std::unexpected(checked.error());
        return result;
    }
}

// The same for an operation that declares no error: any failure stops the application.
template <class Entry> auto mustCall(std::string_view what, Entry&& entry) {
    auto result = checkedCall(false, std::forward<Entry>(entry));
    if (!result)
        fatal(std::string(what) + ": " + shortForm(result.error()));
    if constexpr (!std::is_void_v<typename decltype(result)::value_type>)
        return std::move(*result);
}

// Lends objects to the engine under odd handles (1, 3, 5, ...), so that the engine's even handles
// and the application's never meet. The lock is held for the table operation only, never while an
// object's method runs.
template <class T> class HandleMap {
public:
    std::uint64_t insert(std::shared_ptr<T> object) {
        std::lock_guard lock(mutex_);
        return insertLocked(std::move(object));
    }
    Lifted<std::shared_ptr<T>> get(std::uint64_t handle) const {
        std::lock_guard lock(mutex_);
        auto found = map_.find(handle);
        if (found == map_.end())
            return std::unexpected(InterfaceError::of(InterfaceError::Case::unexpectedStaleHandle));
        return found->second;
    }
    Lifted<std::shared_ptr<T>> remove(std::uint64_t handle) {
        std::lock_guard lock(mutex_);
        auto found = map_.find(handle);
        if (found == map_.end())
            return std::unexpected(InterfaceError::of(InterfaceError::Case::unexpectedStaleHandle));
        auto object = std::move(found->second);
        map_.erase(found);
        return object;
    }
    Lifted<std::uint64_t> clone(std::uint64_t handle) {
        std::lock_guard lock(mutex_);
        auto found = map_.find(handle);
        if (found == map_.end())
            return std::unexpected(InterfaceError::of(InterfaceError::Case::unexpectedStaleHandle));
        return insertLocked(found->second);
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return map_.size();
    }

private:
    std::uint64_t insertLocked(std::shared_ptr<T> object) {
        // Two handles per insert: 2^63 inserts are out of reach, but wrapping would hand out a
        // handle that is still lent.
        if (current_ > UINT64_MAX - 2)
            fatal("handle map exhausted");
        const std::uint64_t handle = current_;
        current_ += 2;
        map_.emplace(handle, std::move(object));
        return handle;
    }

    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::shared_ptr<T>> map_;
    std::uint64_t current_ = 1;
};

// Gives the calling thread a lower share of the processors than the main thread, which has frames
// to draw: under load the kernel then lets the main thread run first. Threads the caller starts
// afterwards inherit the share.
void yieldToMainThread();

// The shared background threads on which asynchronous calls are started, polled and completed. A
// call holds none of them while the engine works: between polls only its continuation is stored.
void postToPool(std::function<void()> work);

// Drives one engine future: `start` makes it (runs on the pool), then polls until ready, completes
// and frees it, and hands the result buffer (or the failure) to `done`, on a pool or engine thread.
void callAsync(std::function<std::uint64_t()> start,
               std::function<void(std::expected<EngineBuffer, CallFailure>)> done);

// The continuation handed to every poll (exposed for tests of an unknown handle).
extern "C" void corvella_ffi_continuation_callback(std::uint64_t handle, std::int8_t pollResult);

} // namespace corvella::ffi
