// The MCP bridge object and the engine-side callback objects of corvella/engine.h. A bridge handle
// holds the running socket bridge (corvella_mcp::bridge::Server) behind a lock; the application's
// McpReader answers each request line on the bridge's connection threads. No engine-side AppHost
// or McpReader is ever handed out, so their entries only ever see unknown handles.

#include "bridge/server.h"
#include "buffers.h"
#include "callback_tables.h"
#include "corvella/engine.h"
#include "engine_error.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvella::ffi {
namespace {

// Starting a bridge turns the application's folder and reader handle into a running server, and
// the address of a heap object comes back as the bridge handle. Requests then flow from the
// server's threads through the foreign reader's callback table and back as text. Clone, stop and
// free share one atomic count in that object, and the last reference to go deletes it. The
// remaining entries refuse calls on engine-side objects: they release the buffers passed in and
// report an unexpected failure.
void unknown_handle(CallStatus* status, const char* kind) {
    set_unexpected(status, std::string("no engine-side ") + kind + " has this handle");
}

// The application's reader, by its handle and the registered table; the handle is freed once, when
// the last holder (the start that failed, or the bridge's threads) lets go of it.
class ForeignMcpReader final : public corvella_mcp::bridge::Reader {
public:
    // The table is kept by value, so this object depends only on the handle staying valid until
    // its destructor gives it back.
    ForeignMcpReader(std::uint64_t handle, McpReaderCallbackTable table) : handle_(handle), table_(table) {}
    ~ForeignMcpReader() override {
        if (table_.free)
            table_.free(handle_);
    }

    // A reader that reports a failure gives no answer: the bridge closes the connection unanswered.
    std::string read(std::string request) override {
        EngineBuffer out{};
        CallStatus status{};
        // The request buffer passes to the application, which releases it, so it is not released
        // here on either path.
        table_.read(handle_, make_buffer(request), &out, &status);
        // After a failure only error_buf is released; out is read after success alone.
        if (status.code != CORVELLA_CALL_SUCCESS) {
            release_buffer(status.error_buf);
            throw std::runtime_error("the McpReader failed");
        }
        return take_bytes(out);
    }

private:
    std::uint64_t handle_;
    McpReaderCallbackTable table_;
};

// The object behind a bridge handle: one count per handle reference the application holds.
struct BridgeObject {
    std::atomic<std::uint64_t> references{1};
    std::mutex mutex;
    // Empty until the constructor fills it and again after the first stop, which is how a later
    // stop knows there is nothing to do.
    std::optional<corvella_mcp::bridge::Server> server;

    // Takes the server out under the lock and stops it after the lock is released, so the mutex is
    // not held while the server shuts down. Of two concurrent calls one gets the server; the other
    // finds the optional empty and returns at once, possibly before the shutdown has ended.
    void stop() {
        std::optional<corvella_mcp::bridge::Server> taken;
        {
            std::lock_guard lock(mutex);
            taken.swap(server);
        }
        if (taken)
            taken->stop();
    }
};

// A handle is the object's address widened to 64 bits, with no lookup table behind it. The caller
// must pass a nonzero handle that still owns a reference.
BridgeObject* bridge_object(std::uint64_t handle) {
    return reinterpret_cast<BridgeObject*>(static_cast<std::uintptr_t>(handle));
}

void drop_bridge_reference(std::uint64_t handle) {
    if (handle == 0)
        return;
    auto* object = bridge_object(handle);
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference. After
    // start (1) and clone (2), the first drop reads 2 and leaves the object alone; the second
    // reads 1, stops the server if it still runs and deletes the object.
    if (object->references.fetch_sub(1) == 1) {
        object->stop();
        delete object;
    }
}

} // namespace
} // namespace corvella::ffi

using namespace corvella;
using namespace corvella::ffi;

extern "C" {

CORVELLA_API std::uint64_t
corvella_ffi_fn_constructor_mcpbridge_start(EngineBuffer folder, std::uint64_t reader, CallStatus* status) {
    // Exceptions must not cross the C boundary, so those derived from std::exception become a
    // status and the handle 0.
    try {
        const std::string path = take_bytes(folder);
        auto table = mcp_reader_table();
        if (!table) {
            set_error(status, engine::EngineError::command("mcp_unavailable"));
            return 0;
        }
        // Ours from here on: a failed start drops the only holder, which frees the handle once.
        auto held = std::make_shared<ForeignMcpReader>(reader, *table);
        auto server = corvella_mcp::bridge::Server::start(path, std::move(held));
        if (!server) {
            // The cause stays inside the engine: the application learns only that it is unavailable.
            set_error(status, engine::EngineError::command("mcp_unavailable"));
            return 0;
        }
        auto* object = new BridgeObject;
        object->server.emplace(std::move(*server));
        return reinterpret_cast<std::uintptr_t>(object);
    } catch (const std::bad_alloc&) {
        set_unexpected(status, "out of memory");
    } catch (const std::exception& error) {
        set_unexpected(status, error.what());
    }
    return 0;
}

CORVELLA_API void corvella_ffi_fn_method_mcpbridge_stop(std::uint64_t bridge, CallStatus*) {
    if (bridge == 0)
        return;
    // Stopping uses up the caller's reference: the handle passed in must not be freed again for
    // it. Other clones stay valid, but their bridge is already stopped, and their own stop or free
    // only lowers the count.
    bridge_object(bridge)->stop();
    drop_bridge_reference(bridge);
}
CORVELLA_API std::uint64_t corvella_ffi_fn_clone_mcpbridge(std::uint64_t bridge, CallStatus*) {
    // The clone has the same value as the original; only the count tells them apart, so each needs
    // its own stop or free.
    if (bridge != 0)
        bridge_object(bridge)->references.fetch_add(1);
    return bridge;
}
CORVELLA_API void corvella_ffi_fn_free_mcpbridge(std::uint64_t bridge, CallStatus*) {
    drop_bridge_reference(bridge);
}

CORVELLA_API void corvella_ffi_fn_method_apphost_emit(std::uint64_t, EngineBuffer event, EngineBuffer payload,
                                                      CallStatus* status) {
    // The buffers belong to this call even when it is refused, so they are released before the
    // failure is reported.
    release_buffer(event), release_buffer(payload);
    unknown_handle(status, "AppHost");
}
CORVELLA_API std::int8_t corvella_ffi_fn_method_apphost_notify(std::uint64_t, EngineBuffer title,
                                                               EngineBuffer body, CallStatus* status) {
    release_buffer(title), release_buffer(body);
    unknown_handle(status, "AppHost");
    return 0;
}
CORVELLA_API std::int8_t corvella_ffi_fn_method_apphost_notify_code(std::uint64_t, EngineBuffer locale,
                                                                    EngineBuffer title, EngineBuffer body,
                                                                    EngineBuffer notice, CallStatus* status) {
    release_buffer(locale), release_buffer(title), release_buffer(body), release_buffer(notice);
    unknown_handle(status, "AppHost");
    return 0;
}
CORVELLA_API std::int8_t corvella_ffi_fn_method_apphost_open_url(std::uint64_t, EngineBuffer url,
                                                                 CallStatus* status) {
    release_buffer(url);
    unknown_handle(status, "AppHost");
    return 0;
}
CORVELLA_API std::int8_t corvella_ffi_fn_method_apphost_open_path(std::uint64_t, EngineBuffer path,
                                                                  CallStatus* status) {
    release_buffer(path);
    unknown_handle(status, "AppHost");
    return 0;
}
CORVELLA_API std::int8_t corvella_ffi_fn_method_apphost_reveal_path(std::uint64_t, EngineBuffer path,
                                                                    CallStatus* status) {
    release_buffer(path);
    unknown_handle(status, "AppHost");
    return 0;
}
CORVELLA_API void corvella_ffi_fn_method_apphost_focus(std::uint64_t, CallStatus* status) {
    unknown_handle(status, "AppHost");
}
CORVELLA_API EngineBuffer corvella_ffi_fn_method_apphost_text_availability(std::uint64_t,
                                                                           CallStatus* status) {
    unknown_handle(status, "AppHost");
    // An empty buffer with a null pointer owns nothing, so the failure leaves the caller no answer
    // to release.
    return EngineBuffer{0, 0, nullptr};
}
CORVELLA_API EngineBuffer corvella_ffi_fn_method_apphost_text_generate(std::uint64_t,
                                                                       EngineBuffer instructions,
                                                                       EngineBuffer prompt,
                                                                       CallStatus* status) {
    release_buffer(instructions), release_buffer(prompt);
    unknown_handle(status, "AppHost");
    return EngineBuffer{0, 0, nullptr};
}
CORVELLA_API std::int8_t corvella_ffi_fn_method_apphost_copy_text(std::uint64_t, EngineBuffer text,
                                                                  CallStatus* status) {
    release_buffer(text);
    unknown_handle(status, "AppHost");
    return 0;
}
CORVELLA_API std::uint64_t corvella_ffi_fn_clone_apphost(std::uint64_t, CallStatus* status) {
    unknown_handle(status, "AppHost");
    return 0;
}
CORVELLA_API void corvella_ffi_fn_free_apphost(std::uint64_t, CallStatus* status) {
    unknown_handle(status, "AppHost");
}
CORVELLA_API EngineBuffer corvella_ffi_fn_method_mcpreader_read(std::uint64_t, EngineBuffer request,
                                                                CallStatus* status) {
    release_buffer(request);
    unknown_handle(status, "McpReader");
    return EngineBuffer{0, 0, nullptr};
}
CORVELLA_API std::uint64_t corvella_ffi_fn_clone_mcpreader(std::uint64_t, CallStatus* status) {
    unknown_handle(status, "McpReader");
    return 0;
}
CORVELLA_API void corvella_ffi_fn_free_mcpreader(std::uint64_t, CallStatus* status) {
    unknown_handle(status, "McpReader");
}

} // extern "C"
