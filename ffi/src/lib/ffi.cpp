// The C entry points of corvella/engine.h. Every entry catches what the C++ below it may
// throw: nothing but a status crosses the interface.

#include "buffers.h"
#include "callback_tables.h"
#include "corvella/engine.h"
#include "engine.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace corvella::ffi {

namespace {

std::mutex tables_mutex;
std::optional<AppHostCallbackTable> registered_app_host;
std::optional<McpReaderCallbackTable> registered_mcp_reader;

// Raises a callback's failure in the engine thread that called it; the command on whose
// behalf it ran fails with this text.
void check_callback(CallStatus& status) {
    switch (status.code) {
    case CORVELLA_CALL_SUCCESS:
        return;
    case CORVELLA_CALL_ERROR:
        release_buffer(status.error_buf);
        throw std::runtime_error("Callback interface method returned unexpected error");
    case CORVELLA_CALL_UNEXPECTED:
        throw std::runtime_error("Callback interface failure: " + take_bytes(status.error_buf));
    default:
        release_buffer(status.error_buf);
        throw std::runtime_error("Callback interface failure: unexpected call status");
    }
}

bool flag(std::int8_t byte) {
    if (byte != 0 && byte != 1)
        throw std::runtime_error("unexpected byte for Boolean");
    return byte == 1;
}

// An AppHost lent by the application: the handle and the registered table. Released with
// the table's free when the last engine reference goes.
class ForeignAppHost final : public engine::AppHost {
public:
    ForeignAppHost(std::uint64_t handle, AppHostCallbackTable table) : handle_(handle), table_(table) {}
    ~ForeignAppHost() override {
        if (table_.free)
            table_.free(handle_);
    }

    void emit(std::string event, std::string payload) override {
        CallStatus status{};
        table_.emit(handle_, make_buffer(event), make_buffer(payload), nullptr, &status);
        check_callback(status);
    }
    bool notify(std::string title, std::string body) override {
        return flag_call(table_.notify, make_buffer(title), make_buffer(body));
    }
    bool notify_code(std::string locale, std::string title, std::string body, std::string notice) override {
        std::int8_t out = 0;
        CallStatus status{};
        table_.notify_code(handle_, make_buffer(locale), make_buffer(title), make_buffer(body),
                           make_buffer(notice), &out, &status);
        check_callback(status);
        return flag(out);
    }
    bool open_url(std::string url) override { return flag_call(table_.open_url, make_buffer(url)); }
    bool open_path(std::string path) override { return flag_call(table_.open_path, make_buffer(path)); }
    bool reveal_path(std::string path) override { return flag_call(table_.reveal_path, make_buffer(path)); }
    void focus() override {
        CallStatus status{};
        table_.focus(handle_, nullptr, &status);
        check_callback(status);
    }
    std::string text_availability() override {
        EngineBuffer out{};
        CallStatus status{};
        table_.text_availability(handle_, &out, &status);
        check_callback(status);
        return take_bytes(out);
    }
    host::TextReply text_generate(std::string instructions, std::string prompt) override {
        EngineBuffer out{};
        CallStatus status{};
        table_.text_generate(handle_, make_buffer(instructions), make_buffer(prompt), &out, &status);
        check_callback(status);
        std::string bytes = take_bytes(out);
        BufferReader reader(bytes);
        host::TextReply reply;
        reply.availability = reader.text();
        reply.text = reader.optional_text();
        reply.error = reader.optional_text();
        if (!reader.at_end())
            throw std::runtime_error("bytes left after the text reply");
        return reply;
    }

    bool copy_text(std::string text) override { return flag_call(table_.copy_text, make_buffer(text)); }

private:
    template <typename Entry, typename... Buffers> bool flag_call(Entry entry, Buffers... buffers) {
        std::int8_t out = 0;
        CallStatus status{};
        entry(handle_, buffers..., &out, &status);
        check_callback(status);
        return flag(out);
    }

    std::uint64_t handle_;
    AppHostCallbackTable table_;
};

// The object behind an engine handle: one count per handle reference the application holds.
struct EngineObject {
    std::atomic<std::uint64_t> references{1};
    std::shared_ptr<engine::Engine> engine;
};

std::uint64_t engine_handle(EngineObject* object) {
    return reinterpret_cast<std::uintptr_t>(object);
}
EngineObject* engine_object(std::uint64_t handle) {
    return reinterpret_cast<EngineObject*>(static_cast<std::uintptr_t>(handle));
}

void drop_reference(std::uint64_t handle) {
    auto* object = engine_object(handle);
    if (object->references.fetch_sub(1) == 1)
        delete object;
}

// Takes the engine out of a reference that a method entry consumes.
std::shared_ptr<engine::Engine> consume_reference(std::uint64_t handle) {
    if (handle == 0)
        throw std::invalid_argument("engine handle 0");
    auto engine = engine_object(handle)->engine;
    drop_reference(handle);
    return engine;
}

// The state of one `call` between the application's polls and the command's task.
struct CallFuture {
    std::mutex mutex;
    bool ready = false;
    bool cancelled = false;
    std::optional<engine::Answer> answer;
    CorvellaFutureCallback waker = nullptr;
    std::uint64_t waker_data = 0;

    void finish(std::optional<engine::Answer> outcome) {
        CorvellaFutureCallback callback;
        std::uint64_t data;
        {
            std::lock_guard lock(mutex);
            if (ready)
                return;
            ready = true;
            if (outcome)
                answer = std::move(outcome);
            else
                cancelled = true;
            callback = std::exchange(waker, nullptr);
            data = waker_data;
        }
        if (callback)
            callback(data, CORVELLA_POLL_READY);
    }
};

struct FutureBox {
    std::shared_ptr<CallFuture> state;
};

FutureBox* future_box(std::uint64_t handle) {
    return reinterpret_cast<FutureBox*>(static_cast<std::uintptr_t>(handle));
}

} // namespace

std::optional<AppHostCallbackTable> app_host_table() {
    std::lock_guard lock(tables_mutex);
    return registered_app_host;
}

std::optional<McpReaderCallbackTable> mcp_reader_table() {
    std::lock_guard lock(tables_mutex);
    return registered_mcp_reader;
}

} // namespace corvella::ffi

using namespace corvella;
using namespace corvella::ffi;

extern "C" {

CORVELLA_API EngineBuffer corvella_ffi_buffer_from_bytes(ForeignBytes bytes, CallStatus* status) {
    if (bytes.len < 0 || (bytes.data == nullptr && bytes.len != 0)) {
        set_unexpected(status, "invalid foreign bytes");
        return EngineBuffer{0, 0, nullptr};
    }
    try {
        return make_buffer(
            std::string_view(reinterpret_cast<const char*>(bytes.data), static_cast<std::size_t>(bytes.len)));
    } catch (const std::bad_alloc&) {
        set_unexpected(status, "out of memory");
        return EngineBuffer{0, 0, nullptr};
    }
}

CORVELLA_API void corvella_ffi_buffer_free(EngineBuffer buffer, CallStatus*) {
    release_buffer(buffer);
}

CORVELLA_API EngineBuffer corvella_ffi_buffer_alloc(std::uint64_t size, CallStatus* status) {
    if (size == 0)
        return EngineBuffer{0, 0, nullptr};
    auto* data = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (data == nullptr) {
        set_unexpected(status, "out of memory");
        return EngineBuffer{0, 0, nullptr};
    }
    return EngineBuffer{size, size, data};
}

CORVELLA_API EngineBuffer corvella_ffi_buffer_reserve(EngineBuffer buffer, std::uint64_t additional,
                                                      CallStatus* status) {
    if (buffer.capacity - buffer.len >= additional)
        return buffer;
    std::uint64_t capacity = buffer.len + additional;
    std::uint8_t* data = nullptr;
    if (capacity >= buffer.len) // no overflow
        data = static_cast<std::uint8_t*>(std::realloc(buffer.data, capacity));
    if (data == nullptr) {
        release_buffer(buffer);
        set_unexpected(status, "out of memory");
        return EngineBuffer{0, 0, nullptr};
    }
    return EngineBuffer{capacity, buffer.len, data};
}

CORVELLA_API void corvella_ffi_fn_init_callback_vtable_apphost(const AppHostCallbackTable* table) {
    std::lock_guard lock(tables_mutex);
    registered_app_host = *table;
}

CORVELLA_API void corvella_ffi_fn_init_callback_vtable_mcpreader(const McpReaderCallbackTable* table) {
    std::lock_guard lock(tables_mutex);
    registered_mcp_reader = *table;
}

CORVELLA_API std::uint64_t corvella_ffi_fn_constructor_engine_start(EngineBuffer data_dir,
                                                                    EngineBuffer cache_dir,
                                                                    EngineBuffer downloads_dir,
                                                                    std::uint64_t host, CallStatus* status) {
    std::string data = take_bytes(data_dir);
    std::string cache = take_bytes(cache_dir);
    std::string downloads = take_bytes(downloads_dir);
    auto table = app_host_table();
    if (!table) {
        set_unexpected(status, "the AppHost callback table was not registered");
        return 0;
    }
    try {
        // From here the host handle is ours: released with the table's free when the last
        // reference to the host goes, also when the start fails.
        auto app_host = std::make_shared<ForeignAppHost>(host, *table);
        auto started = engine::Engine::start(data, cache, downloads, std::move(app_host));
        if (!started) {
            set_error(status, started.error());
            return 0;
        }
        auto* object = new EngineObject;
        object->engine = std::move(*started);
        return engine_handle(object);
    } catch (const std::exception& e) {
        set_unexpected(status, e.what());
        return 0;
    }
}

CORVELLA_API std::uint64_t corvella_ffi_fn_method_engine_call(std::uint64_t engine, EngineBuffer command,
                                                              EngineBuffer args) {
    auto state = std::make_shared<CallFuture>();
    std::string name = take_bytes(command);
    std::string arguments = take_bytes(args);
    try {
        auto called = consume_reference(engine);
        called->call(std::move(name), std::move(arguments),
                     [state](engine::Answer answer) { state->finish(std::move(answer)); });
    } catch (const std::exception& e) {
        // The task could not be spawned (no runtime): the call fails alone.
        state->finish(engine::Answer(std::unexpected(engine::EngineError::command(e.what()))));
    }
    return reinterpret_cast<std::uintptr_t>(new FutureBox{std::move(state)});
}

CORVELLA_API std::int8_t corvella_ffi_fn_method_engine_copy_code_from_notice(std::uint64_t engine,
                                                                             EngineBuffer notice,
                                                                             CallStatus* status) {
    std::string text = take_bytes(notice);
    try {
        return consume_reference(engine)->copy_code_from_notice(text) ? 1 : 0;
    } catch (const std::exception& e) {
        set_unexpected(status, e.what());
        return 0;
    }
}

CORVELLA_API EngineBuffer corvella_ffi_fn_method_engine_startup_notice(std::uint64_t engine,
                                                                       CallStatus* status) {
    try {
        auto notice = consume_reference(engine)->startup_notice();
        std::vector<std::uint8_t> out{static_cast<std::uint8_t>(notice ? 1 : 0)};
        if (notice)
            engine::write_text(out, *notice);
        return make_buffer(out);
    } catch (const std::exception& e) {
        set_unexpected(status, e.what());
        return EngineBuffer{0, 0, nullptr};
    }
}

CORVELLA_API std::uint64_t corvella_ffi_fn_clone_engine(std::uint64_t engine, CallStatus* status) {
    if (engine == 0) {
        set_unexpected(status, "engine handle 0");
        return 0;
    }
    engine_object(engine)->references.fetch_add(1);
    return engine;
}

CORVELLA_API void corvella_ffi_fn_free_engine(std::uint64_t engine, CallStatus*) {
    if (engine != 0)
        drop_reference(engine);
}

CORVELLA_API void corvella_ffi_future_poll_buffer(std::uint64_t future, CorvellaFutureCallback callback,
                                                  std::uint64_t data) {
    auto& state = *future_box(future)->state;
    CorvellaFutureCallback replaced = nullptr;
    std::uint64_t replaced_data = 0;
    {
        std::unique_lock lock(state.mutex);
        if (!state.ready) {
            replaced = std::exchange(state.waker, callback);
            replaced_data = std::exchange(state.waker_data, data);
            lock.unlock();
            if (replaced)
                replaced(replaced_data, CORVELLA_POLL_WAKE);
            return;
        }
    }
    callback(data, CORVELLA_POLL_READY);
}

CORVELLA_API EngineBuffer corvella_ffi_future_complete_buffer(std::uint64_t future, CallStatus* status) {
    auto& state = *future_box(future)->state;
    std::optional<engine::Answer> answer;
    {
        std::lock_guard lock(state.mutex);
        if (!state.ready) {
            set_unexpected(status, "the future was completed before it was ready");
            return EngineBuffer{0, 0, nullptr};
        }
        if (state.cancelled) {
            status->code = CORVELLA_CALL_CANCELLED;
            return EngineBuffer{0, 0, nullptr};
        }
        answer = std::exchange(state.answer, std::nullopt);
    }
    try {
        if (!answer) {
            set_unexpected(status, "the future's result was already taken");
            return EngineBuffer{0, 0, nullptr};
        }
        if (!*answer) {
            set_error(status, answer->error());
            return EngineBuffer{0, 0, nullptr};
        }
        return make_buffer(**answer);
    } catch (const std::bad_alloc&) {
        set_unexpected(status, "out of memory");
        return EngineBuffer{0, 0, nullptr};
    }
}

CORVELLA_API void corvella_ffi_future_free_buffer(std::uint64_t future) {
    delete future_box(future);
}

CORVELLA_API void corvella_ffi_future_cancel_buffer(std::uint64_t future) {
    future_box(future)->state->finish(std::nullopt);
}

} // extern "C"
