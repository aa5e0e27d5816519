/*
 * Carries calls into the engine and turns what comes back into values or errors. ensureInitialized
 * compares the engine's contract with the application's and registers the callback tables; this
 * must precede other engine calls, and callAsync sees to it itself. An asynchronous call circles
 * between poll, the engine's continuation callback and the pool until the engine reports it ready;
 * complete then fetches the result, frees the future and hands the result to `done` on a pool
 * thread. checkStatus maps a call's status to success, an error or the end of the process.
 */
#include "bindings/Calls.h"

#include "bindings/Callbacks.h"

#include <cerrno>
#include <corvella/engine_contract.h>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <semaphore>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace corvella::ffi {

// The precision in `%.*s` is needed because a string_view need not end in a null byte. abort()
// runs no destructors and does not return, which callers rely on.
void fatal(std::string_view message) {
    std::fprintf(stderr, "corvella: fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

namespace {

enum class InitialisationState { matches = 0, versionDiffers = 1, checksumDiffers = 2 };

// The version is compared first, so a differing version is reported as such even if checksums
// differ too. The tables are registered only after every comparison has passed, so the engine is
// not handed a table whose layout it may read differently.
InitialisationState checkContract() {
    if (corvella_ffi_contract_version() != CORVELLA_CONTRACT_VERSION)
        return InitialisationState::versionDiffers;
    struct Pair {
        std::uint16_t (*engine)();
        std::uint16_t ours;
    };
    // Each entry pairs the engine's own checksum function with the constant this application was
    // built with. An interface method without an entry here could change unnoticed.
    const Pair pairs[] = {
        {corvella_ffi_checksum_constructor_engine_start, CORVELLA_CHECKSUM_CONSTRUCTOR_ENGINE_START},
        {corvella_ffi_checksum_constructor_mcpbridge_start, CORVELLA_CHECKSUM_CONSTRUCTOR_MCPBRIDGE_START},
        {corvella_ffi_checksum_method_apphost_emit, CORVELLA_CHECKSUM_METHOD_APPHOST_EMIT},
        {corvella_ffi_checksum_method_apphost_notify, CORVELLA_CHECKSUM_METHOD_APPHOST_NOTIFY},
        {corvella_ffi_checksum_method_apphost_notify_code, CORVELLA_CHECKSUM_METHOD_APPHOST_NOTIFY_CODE},
        {corvella_ffi_checksum_method_apphost_open_url, CORVELLA_CHECKSUM_METHOD_APPHOST_OPEN_URL},
        {corvella_ffi_checksum_method_apphost_open_path, CORVELLA_CHECKSUM_METHOD_APPHOST_OPEN_PATH},
        {corvella_ffi_checksum_method_apphost_reveal_path, CORVELLA_CHECKSUM_METHOD_APPHOST_REVEAL_PATH},
        {corvella_ffi_checksum_method_apphost_focus, CORVELLA_CHECKSUM_METHOD_APPHOST_FOCUS},
        {corvella_ffi_checksum_method_apphost_text_availability,
         CORVELLA_CHECKSUM_METHOD_APPHOST_TEXT_AVAILABILITY},
        {corvella_ffi_checksum_method_apphost_text_generate, CORVELLA_CHECKSUM_METHOD_APPHOST_TEXT_GENERATE},
        {corvella_ffi_checksum_method_apphost_copy_text, CORVELLA_CHECKSUM_METHOD_APPHOST_COPY_TEXT},
        {corvella_ffi_checksum_method_engine_call, CORVELLA_CHECKSUM_METHOD_ENGINE_CALL},
        {corvella_ffi_checksum_method_engine_copy_code_from_notice,
         CORVELLA_CHECKSUM_METHOD_ENGINE_COPY_CODE_FROM_NOTICE},
        {corvella_ffi_checksum_method_engine_startup_notice, CORVELLA_CHECKSUM_METHOD_ENGINE_STARTUP_NOTICE},
        {corvella_ffi_checksum_method_mcpbridge_stop, CORVELLA_CHECKSUM_METHOD_MCPBRIDGE_STOP},
        {corvella_ffi_checksum_method_mcpreader_read, CORVELLA_CHECKSUM_METHOD_MCPREADER_READ},
    };
    for (const auto& pair : pairs)
        if (pair.engine() != pair.ours)
            return InitialisationState::checksumDiffers;
    corvella_ffi_fn_init_callback_vtable_apphost(&appHostCallbackTable());
    corvella_ffi_fn_init_callback_vtable_mcpreader(&mcpReaderCallbackTable());
    return InitialisationState::matches;
}

} // namespace

void ensureInitialized() {
    static std::once_flag once;
    // Written inside call_once and read after it: threads that arrive during the check wait for
    // it, so the read needs no lock. The result is kept, so the comparison runs once however many
    // calls follow.
    static InitialisationState state = InitialisationState::matches;
    std::call_once(once, [] { state = checkContract(); });
    switch (state) {
    case InitialisationState::matches:
        return;
    case InitialisationState::versionDiffers:
        fatal("the engine interface contract version does not match this application: the engine and "
              "the application were built from different interface descriptions; clean the project "
              "and rebuild it");
    case InitialisationState::checksumDiffers:
        fatal("the engine interface checksum does not match this application: the engine and the "
              "application were built from different interface descriptions; clean the project and "
              "rebuild it");
    }
}

Checked<void> checkStatus(CallStatus& status, bool declaresEngineError) {
    switch (status.code) {
    case CORVELLA_CALL_SUCCESS:
        return {};
    case CORVELLA_CALL_ERROR: {
        // The call declares no error type, so the buffer's contents cannot be interpreted; it is
        // freed unread.
        if (!declaresEngineError) {
            freeBuffer(status.error_buf);
            return std::unexpected(InterfaceError::of(InterfaceError::Case::unexpectedCallError));
        }
        // Either way the caller gets a failure: the reason the error could not be decoded, or the
        // decoded engine error itself.
        auto error = liftEngineError(status.error_buf);
        if (!error)
            return std::unexpected(error.error());
        return std::unexpected(std::move(*error));
    }
    case CORVELLA_CALL_UNEXPECTED: {
        // liftText reads and frees the buffer; an empty one is not lifted, so it is freed here and
        // a fixed message takes its place.
        std::string message = status.error_buf.len > 0 ? liftText(status.error_buf) : std::string();
        if (status.error_buf.len == 0) {
            freeBuffer(status.error_buf);
            message = enginePanicWithoutMessage;
        }
        return std::unexpected(InterfaceError::enginePanic(std::move(message)));
    }
    case CORVELLA_CALL_CANCELLED:
        fatal("Cancellation not supported yet");
    default:
        return std::unexpected(InterfaceError::of(InterfaceError::Case::unexpectedCallStatusCode));
    }
}

// ---- the background pool ----

void yieldToMainThread() {
    // A nice value of the thread alone (Linux keeps one per thread), never raised: a thread already
    // lower keeps its value. A refusal leaves the thread as it was: the work is the same, only the
    // main thread may wait longer for a processor.
    constexpr int background = 10;
    // The thread's id, not the process's: with it, the priority calls below touch this thread
    // alone.
    const id_t self = id_t(gettid());
    // -1 is a legal nice value as well as getpriority's error result, so only errno, cleared
    // beforehand, tells them apart. A thread at 0 goes to 10; one at 15 stays there.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && now < background)
        setpriority(PRIO_PROCESS, self, background);
}

namespace {

// A queue served by a fixed number of threads. The semaphore counts the queued items, one release
// for each push, so a thread that gets past acquire() has an item waiting for it.
class Pool {
public:
    // The threads are detached and hold `this`, so a Pool must outlive them: it cannot be
    // destroyed once built with threads.
    explicit Pool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i)
            std::thread([this] {
                yieldToMainThread();
                run();
            }).detach();
    }
    void post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        // A count, not a condition variable: glibc's pthread_cond_signal can wait until a waiter
        // it woke earlier has run, and the pool's threads yield to the main thread, which posts
        // here: on busy processors the main thread stalled for tens of milliseconds.
        queued_.release();
    }

private:
    void run() {
        for (;;) {
            queued_.acquire();
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                // The item is taken under the lock but run outside it, so work may post more work
                // without deadlock and the other threads can go on. Items start in order but may
                // finish out of order.
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            // Nothing catches here: an exception that leaves `work` ends the process.
            work();
        }
    }

    std::mutex mutex_;
    std::counting_semaphore<> queued_{0};
    std::deque<std::function<void()>> queue_;
};

} // namespace

// Two threads serve everything posted, continuations included. Work that blocks until another
// asynchronous call finishes can therefore hold up the very thread that call needs.
void postToPool(std::function<void()> work) {
    // Never destroyed: its threads may still be parked when the process exits.
    static Pool* pool = new Pool(2);
    pool->post(std::move(work));
}

// ---- asynchronous calls ----

namespace {

// Owned by the continuation map while the engine is working and by the pool's closure in between,
// so it lives until `done` has run.
struct AsyncCall {
    std::uint64_t future = 0;
    std::function<void(std::expected<EngineBuffer, CallFailure>)> done;
};

HandleMap<AsyncCall>& continuations() {
    static auto* map = new HandleMap<AsyncCall>();
    return *map;
}

void poll(std::shared_ptr<AsyncCall> call) {
    // Read before `call` is moved into the map, after which the pointer is empty.
    const std::uint64_t future = call->future;
    // The handle must be in the map before the poll starts, since the engine may call back before
    // the poll function returns.
    const std::uint64_t handle = continuations().insert(std::move(call));
    corvella_ffi_future_poll_buffer(future, corvella_ffi_continuation_callback, handle);
}

// Runs once per call, after the engine reported it ready. The result is taken before the future is
// freed, and `done` comes last, when the engine no longer holds anything for this call.
void complete(const std::shared_ptr<AsyncCall>& call) {
    auto result = checkedCall(
        true, [&](CallStatus* status) { return corvella_ffi_future_complete_buffer(call->future, status); });
    corvella_ffi_future_free_buffer(call->future);
    call->done(std::move(result));
}

} // namespace

extern "C" void corvella_ffi_continuation_callback(std::uint64_t handle, std::int8_t pollResult) {
    // A handle serves a single callback: it is removed here, and a further poll inserts the call
    // again under a new one.
    auto call = continuations().remove(handle);
    if (!call) {
        std::printf("corvella: the future continuation callback received an invalid handle %llu\n",
                    static_cast<unsigned long long>(handle));
        std::fflush(stdout);
        return;
    }
    // Resumed on the pool: the engine's thread returns at once, and a poll never nests inside
    // the callback of the previous one.
    postToPool([call = std::move(*call), pollResult] {
        // Any result other than ready means asking again: a call that is ready at the third poll
        // uses three handles and reaches complete once.
        if (pollResult == CORVELLA_POLL_READY)
            complete(call);
        else
            poll(call);
    });
}

// Returns at once; `start` and `done` both run on pool threads, so a `done` that touches
// main-thread objects has to move there itself. The lambda is mutable so that `done` can be moved
// out of it.
void callAsync(std::function<std::uint64_t()> start,
               std::function<void(std::expected<EngineBuffer, CallFailure>)> done) {
    postToPool([start = std::move(start), done = std::move(done)]() mutable {
        ensureInitialized();
        // Shared rather than unique because the continuation captures it in a std::function, which
        // accepts only copyable closures.
        auto call = std::make_shared<AsyncCall>();
        call->done = std::move(done);
        call->future = start();
        poll(std::move(call));
    });
}

} // namespace corvella::ffi
