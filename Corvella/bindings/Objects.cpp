#include "bindings/Objects.h"

namespace corvella::ffi {

Engine::~Engine() {
    if (handle_ != 0)
        mustCall("corvella_ffi_fn_free_engine",
                 [&](CallStatus* s) { corvella_ffi_fn_free_engine(handle_, s); });
}

std::uint64_t Engine::cloneHandle() const {
    return mustCall("corvella_ffi_fn_clone_engine",
                    [&](CallStatus* s) { return corvella_ffi_fn_clone_engine(handle_, s); });
}

std::expected<std::shared_ptr<Engine>, CallFailure> Engine::start(std::string_view dataDir,
                                                                  std::string_view cacheDir,
                                                                  std::string_view downloadsDir,
                                                                  std::shared_ptr<AppHost> host) {
    // The first lowering runs the contract check, before the engine does any work.
    const EngineBuffer data = lowerText(dataDir);
    const EngineBuffer cache = lowerText(cacheDir);
    const EngineBuffer downloads = lowerText(downloadsDir);
    const std::uint64_t hostHandle = lowerAppHost(std::move(host));
    auto handle = checkedCall(true, [&](CallStatus* s) {
        return corvella_ffi_fn_constructor_engine_start(data, cache, downloads, hostHandle, s);
    });
    if (!handle)
        return std::unexpected(handle.error());
    return std::make_shared<Engine>(*handle);
}

void Engine::call(std::string_view command, std::string_view args, std::function<void(Reply)> done) const {
    if (command.size() > maxCrossingBytes || args.size() > maxCrossingBytes) {
        postToPool([done = std::move(done)] {
            done(std::unexpected(ArgumentError{"the arguments are too large to cross the engine interface"}));
        });
        return;
    }
    // The call's own reference is taken now, on the caller's thread: the pool may start the call
    // after this wrapper (the application's last reference) is gone.
    const std::uint64_t clone = cloneHandle();
    callAsync(
        [clone, command = std::string(command), args = std::string(args)] {
            return corvella_ffi_fn_method_engine_call(clone, lowerText(command), lowerText(args));
        },
        [done = std::move(done)](std::expected<EngineBuffer, CallFailure> result) {
            if (!result)
                done(std::unexpected(std::move(result.error())));
            else
                done(liftText(*result));
        });
}

bool Engine::copyCodeFromNotice(std::string_view notice) const {
    const std::uint64_t clone = cloneHandle();
    const EngineBuffer text = lowerText(notice);
    return mustCall("copy_code_from_notice", [&](CallStatus* s) {
               return corvella_ffi_fn_method_engine_copy_code_from_notice(clone, text, s);
           }) != 0;
}

std::optional<std::string> Engine::startupNotice() const {
    const std::uint64_t clone = cloneHandle();
    const EngineBuffer buffer = mustCall("startup_notice", [&](CallStatus* s) {
        return corvella_ffi_fn_method_engine_startup_notice(clone, s);
    });
    auto notice = liftOptionalText(buffer);
    if (!notice)
        fatal("startup_notice: " + notice.error().description());
    return *notice;
}

McpBridge::~McpBridge() {
    if (handle_ != 0)
        mustCall("corvella_ffi_fn_free_mcpbridge",
                 [&](CallStatus* s) { corvella_ffi_fn_free_mcpbridge(handle_, s); });
}

std::uint64_t McpBridge::cloneHandle() const {
    return mustCall("corvella_ffi_fn_clone_mcpbridge",
                    [&](CallStatus* s) { return corvella_ffi_fn_clone_mcpbridge(handle_, s); });
}

std::expected<std::shared_ptr<McpBridge>, CallFailure> McpBridge::start(std::string_view folder,
                                                                        std::shared_ptr<McpReader> reader) {
    const EngineBuffer path = lowerText(folder);
    const std::uint64_t readerHandle = lowerMcpReader(std::move(reader));
    auto handle = checkedCall(true, [&](CallStatus* s) {
        return corvella_ffi_fn_constructor_mcpbridge_start(path, readerHandle, s);
    });
    if (!handle)
        return std::unexpected(handle.error());
    return std::make_shared<McpBridge>(*handle);
}

void McpBridge::stop() const {
    const std::uint64_t clone = cloneHandle();
    mustCall("mcpbridge_stop", [&](CallStatus* s) { corvella_ffi_fn_method_mcpbridge_stop(clone, s); });
}

} // namespace corvella::ffi
