// Only the engine's test variant answers a few probes of the call path itself first
// (ffi/tests/engine_probes.cpp); the shipped engine has none, so every name outside the command
// table is unknown. This file is compiled once per variant for that reason.

#include "call_path.h"

namespace corvella::engine {

asio::awaitable<Answer> run_command(std::shared_ptr<host::Core> core, std::string name, nlohmann::json args) {
#ifdef CORVELLA_ENGINE_PROBES
    if (auto probed = co_await probe(core, name, args))
        co_return std::move(*probed);
#endif
    co_return co_await commands::dispatch(std::move(core), std::move(name), std::move(args));
}

void prepare_core([[maybe_unused]] host::Core& core) {
#ifdef CORVELLA_ENGINE_PROBES
    prepare_probed_core(core);
#endif
}

} // namespace corvella::engine
