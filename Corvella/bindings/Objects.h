#pragma once

#include "bindings/Callbacks.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The engine's two objects as the application holds them: a number that stands for one reference to
// a reference-counted object inside the engine (even handles). Every method entry consumes a
// reference, so each call passes a fresh clone and the wrapper keeps its own until it is destroyed.
namespace corvella::ffi {

class Engine {
public:
    // Takes over an engine handle (0: holds nothing, releases nothing).
    explicit Engine(std::uint64_t handle) : handle_(handle) {}
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Synchronous: blocks the calling thread for the engine's disk work. Fails with Busy,
    // FutureData or DataUnavailable, or an InterfaceError. The engine owns the host from here on.
    static std::expected<std::shared_ptr<Engine>, CallFailure> start(std::string_view dataDir,
                                                                     std::string_view cacheDir,
                                                                     std::string_view downloadsDir,
                                                                     std::shared_ptr<AppHost> host);

    using Reply = std::expected<std::string, CallFailure>;
    // Runs a command. Returns at once; `done` runs once with the JSON answer or the failure, on a
    // background or engine thread, never on the caller's. An argument text of 2^31 bytes or more
    // fails with ArgumentError before the engine sees the call.
    void call(std::string_view command, std::string_view args, std::function<void(Reply)> done) const;

    bool copyCodeFromNotice(std::string_view notice) const;
    std::optional<std::string> startupNotice() const;

    std::uint64_t handle() const { return handle_; }
    std::uint64_t cloneHandle() const;

private:
    std::uint64_t handle_;
};

class McpBridge {
public:
    explicit McpBridge(std::uint64_t handle) : handle_(handle) {}
    ~McpBridge();
    McpBridge(const McpBridge&) = delete;
    McpBridge& operator=(const McpBridge&) = delete;

    // Fails with Command "mcp_unavailable" when the listener cannot start. The engine owns the
    // reader from here on, also when the start fails.
    static std::expected<std::shared_ptr<McpBridge>, CallFailure> start(std::string_view folder,
                                                                        std::shared_ptr<McpReader> reader);
    void stop() const;
    std::uint64_t cloneHandle() const;

private:
    std::uint64_t handle_;
};

} // namespace corvella::ffi
