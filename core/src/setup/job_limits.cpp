/*
 * Keeps one mutex-guarded set of job limits as a service of the core, and builds the jobs' network
 * settings and Gmail REST options from the watchers' limits.
 */
#include "setup/job_limits.h"

#include "host/core.h"
#include "sync/watchers.h"

#include <mutex>

namespace corvella::accounts {
namespace {

struct Held {
    std::mutex lock;
    JobLimits limits;
};

} // namespace

JobLimits job_limits(const host::Core& core) {
    auto& held = core.service<Held>();
    std::lock_guard guard(held.lock);
    // The copy is made before the guard lets go, so a caller's set never mixes two updates.
    return held.limits;
}

void set_job_limits(const host::Core& core, JobLimits limits) {
    auto& held = core.service<Held>();
    std::lock_guard guard(held.lock);
    held.limits = limits;
}

net::Settings job_network(const host::Core& core) {
    return sync::watchers(core).limits().network;
}

gmail::ClientOptions rest_options(const host::Core& core) {
    gmail::ClientOptions options;
    options.network = job_network(core);
    return options;
}

} // namespace corvella::accounts
