/*
 * Lets the engine call application objects that it knows only by number. Lowering stores an object
 * in the handle map of its interface; the functions in the two tables turn the engine's buffers
 * into strings, find the object through dispatch and write its result to the engine's out
 * location. The tables' free and clone entries work on the same maps. A missing handle is handled
 * by kind of call: a method reports it in the status, free prints it, and clone ends the process.
 */
#include "bindings/Callbacks.h"

#include <cstdio>

namespace corvella::ffi {

// Allocated once and not deleted, so an engine thread that still calls while the process exits
// finds the map intact.
HandleMap<AppHost>& appHostHandles() {
    static auto* map = new HandleMap<AppHost>();
    return *map;
}

HandleMap<McpReader>& mcpReaderHandles() {
    static auto* map = new HandleMap<McpReader>();
    return *map;
}

// The map's shared_ptr keeps the object alive after the caller drops its own, until the engine
// releases the handle.
std::uint64_t lowerAppHost(std::shared_ptr<AppHost> host) {
    return appHostHandles().insert(std::move(host));
}

std::uint64_t lowerMcpReader(std::shared_ptr<McpReader> reader) {
    return mcpReaderHandles().insert(std::move(reader));
}

namespace {

// A stale handle reaches the engine as status 2 with the error's short form; nothing is written to
// the out location. The argument buffers are ours whatever happens, so they are read (and freed)
// before the lookup.
template <class T, class Method>
void dispatch(HandleMap<T>& map, std::uint64_t handle, CallStatus* status, Method method) {
    auto object = map.get(handle);
    if (!object) {
        status->code = CORVELLA_CALL_UNEXPECTED;
        status->error_buf = lowerText(object.error().shortForm());
        return;
    }
    // Runs on the engine's calling thread, which waits for it. The status is left untouched on
    // this path, so only a failed lookup writes to it.
    method(**object);
}

// A release has no status to report through, and with the handle already gone there is nothing
// left to undo, so a line on standard output is enough.
template <class T> void release(HandleMap<T>& map, const char* name, std::uint64_t handle) {
    if (!map.remove(handle)) {
        std::printf("corvella: %s handle %llu was missing when releasing it\n", name,
                    static_cast<unsigned long long>(handle));
        std::fflush(stdout);
    }
}

// The engine expects a usable handle back and passes no status, so there is no value that could
// stand for failure.
template <class T> std::uint64_t cloneOf(HandleMap<T>& map, const char* name, std::uint64_t handle) {
    auto clone = map.clone(handle);
    // fatal() does not return; were it to, the line below would read a value that is not there.
    if (!clone)
        fatal(std::string(name) + " handle " + std::to_string(handle) + " was missing when cloning it");
    return *clone;
}

HandleMap<AppHost>& hosts() {
    return appHostHandles();
}

// Lambdas without captures convert to the plain function pointers the table holds. The designated
// initialisers must keep the order of the struct's fields, or this does not compile. The table has
// static storage because the engine is given its address.
const AppHostCallbackTable hostTable = {
    .free = [](std::uint64_t handle) { release(hosts(), "AppHost", handle); },
    .clone = [](std::uint64_t handle) { return cloneOf(hosts(), "AppHost", handle); },
    .emit =
        [](std::uint64_t handle, EngineBuffer event, EngineBuffer payload, void*, CallStatus* status) {
            auto e = liftText(event);
            auto p = liftText(payload);
            // dispatch runs the lambda at most once and before it returns, so capturing by
            // reference and moving the strings out are both fine.
            dispatch(hosts(), handle, status, [&](AppHost& host) { host.emit(std::move(e), std::move(p)); });
        },
    .notify =
        [](std::uint64_t handle, EngineBuffer title, EngineBuffer body, std::int8_t* out,
           CallStatus* status) {
            auto t = liftText(title);
            auto b = liftText(body);
            // The bool crosses as an int8, 1 or 0. With a stale handle `*out` keeps whatever it
            // held, so the engine has to look at the status first.
            dispatch(hosts(), handle, status,
                     [&](AppHost& host) { *out = host.notify(std::move(t), std::move(b)) ? 1 : 0; });
        },
    .notify_code =
        [](std::uint64_t handle, EngineBuffer locale, EngineBuffer title, EngineBuffer body,
           EngineBuffer notice, std::int8_t* out, CallStatus* status) {
            auto l = liftText(locale);
            auto t = liftText(title);
            auto b = liftText(body);
            auto n = liftText(notice);
            dispatch(hosts(), handle, status, [&](AppHost& host) {
                *out = host.notifyCode(std::move(l), std::move(t), std::move(b), std::move(n)) ? 1 : 0;
            });
        },
    .open_url =
        [](std::uint64_t handle, EngineBuffer url, std::int8_t* out, CallStatus* status) {
            auto u = liftText(url);
            dispatch(hosts(), handle, status,
                     [&](AppHost& host) { *out = host.openUrl(std::move(u)) ? 1 : 0; });
        },
    .open_path =
        [](std::uint64_t handle, EngineBuffer path, std::int8_t* out, CallStatus* status) {
            auto p = liftText(path);
            dispatch(hosts(), handle, status,
                     [&](AppHost& host) { *out = host.openPath(std::move(p)) ? 1 : 0; });
        },
    .reveal_path =
        [](std::uint64_t handle, EngineBuffer path, std::int8_t* out, CallStatus* status) {
            auto p = liftText(path);
            dispatch(hosts(), handle, status,
                     [&](AppHost& host) { *out = host.revealPath(std::move(p)) ? 1 : 0; });
        },
    .focus =
        [](std::uint64_t handle, void*, CallStatus* status) {
            // focus has no result, so the pointer that sits where other entries have their out
            // location is left unnamed and unused.
            dispatch(hosts(), handle, status, [](AppHost& host) { host.focus(); });
        },
    .text_availability =
        [](std::uint64_t handle, EngineBuffer* out, CallStatus* status) {
            dispatch(hosts(), handle, status,
                     [&](AppHost& host) { *out = lowerText(host.textAvailability()); });
        },
    .text_generate =
        [](std::uint64_t handle, EngineBuffer instructions, EngineBuffer prompt, EngineBuffer* out,
           CallStatus* status) {
            auto i = liftText(instructions);
            auto p = liftText(prompt);
            // The engine's thread is held until textGenerate returns; the whole reply then crosses
            // as one buffer.
            dispatch(hosts(), handle, status, [&](AppHost& host) {
                *out = lowerTextReply(host.textGenerate(std::move(i), std::move(p)));
            });
        },
    .copy_text =
        [](std::uint64_t handle, EngineBuffer text, std::int8_t* out, CallStatus* status) {
            auto t = liftText(text);
            dispatch(hosts(), handle, status,
                     [&](AppHost& host) { *out = host.copyText(std::move(t)) ? 1 : 0; });
        },
};

// Readers have a map of their own, so a handle is meaningful only with the table of its interface:
// an AppHost handle must not be passed here.
const McpReaderCallbackTable readerTable = {
    .free = [](std::uint64_t handle) { release(mcpReaderHandles(), "McpReader", handle); },
    .clone = [](std::uint64_t handle) { return cloneOf(mcpReaderHandles(), "McpReader", handle); },
    .read =
        [](std::uint64_t handle, EngineBuffer request, EngineBuffer* out, CallStatus* status) {
            auto r = liftText(request);
            dispatch(mcpReaderHandles(), handle, status,
                     [&](McpReader& reader) { *out = lowerText(reader.read(std::move(r))); });
        },
};

} // namespace

const AppHostCallbackTable& appHostCallbackTable() {
    return hostTable;
}

const McpReaderCallbackTable& mcpReaderCallbackTable() {
    return readerTable;
}

} // namespace corvella::ffi
