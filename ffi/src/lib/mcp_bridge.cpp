// The MCP bridge object and the engine-side callback objects of corvella/engine.h. The socket
// listener of the bridge is not built yet, so a start always fails as a listener that cannot
// start does; the application then records that local access is off. No engine-side AppHost
// or McpReader is ever handed out, so their entries only ever see unknown handles.

#include "buffers.h"
#include "callback_tables.h"
#include "corvella/engine.h"
#include "engine_error.h"

#include <string>

namespace corvella::ffi {
namespace {

void unknown_handle(CallStatus* status, const char* kind) {
    set_unexpected(status, std::string("no engine-side ") + kind + " has this handle");
}

} // namespace
} // namespace corvella::ffi

using namespace corvella;
using namespace corvella::ffi;

extern "C" {

CORVELLA_API std::uint64_t
corvella_ffi_fn_constructor_mcpbridge_start(EngineBuffer folder, std::uint64_t reader, CallStatus* status) {
    release_buffer(folder);
    // Seam until the socket listener exists: the start fails as a listener that cannot start
    // does, and the reader handle, ours from the call on, goes back at once.
    if (auto table = mcp_reader_table(); table && table->free)
        table->free(reader);
    try {
        set_error(status, engine::EngineError::command("mcp_unavailable"));
    } catch (const std::bad_alloc&) {
        set_unexpected(status, "out of memory");
    }
    return 0;
}

// No bridge handle is ever given out (see above): these receive 0 or an unknown handle.
CORVELLA_API void corvella_ffi_fn_method_mcpbridge_stop(std::uint64_t, CallStatus*) {}
CORVELLA_API std::uint64_t corvella_ffi_fn_clone_mcpbridge(std::uint64_t bridge, CallStatus*) {
    return bridge;
}
CORVELLA_API void corvella_ffi_fn_free_mcpbridge(std::uint64_t, CallStatus*) {}

CORVELLA_API void corvella_ffi_fn_method_apphost_emit(std::uint64_t, EngineBuffer event, EngineBuffer payload,
                                                      CallStatus* status) {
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
