#pragma once
// The time limits of the account jobs (sign-in, refresh, proof), kept with the core for the life of
// the engine so that tests can shrink them. The network limits and trusted roots of the mail
// protocols and of HTTPS are the watchers' (sync/watchers.h): one set for every connection.

#include "gmail/client.h"
#include "net/transport.h"

#include <chrono>

namespace corvella::host {
struct Core;
}

namespace corvella::accounts {

struct JobLimits {
    // How long a browser sign-in waits for the provider's redirect.
    net::Duration callback_wait = std::chrono::seconds(300);
    // The loopback listener's windows for reading one request and writing its reply; a slow
    // client holds the next one back by at most their sum. A browser sends its request as soon as
    // it connects, so a connection silent for a second (a speculative connection, another local
    // process) is let go quickly.
    net::Duration callback_read = std::chrono::seconds(1);
    net::Duration callback_write = std::chrono::seconds(2);
    // The pause between two look-ups of the proof message.
    net::Duration proof_pause = std::chrono::seconds(2);
};

JobLimits job_limits(const host::Core& core);
void set_job_limits(const host::Core& core, JobLimits limits);

// The network settings every account job connects with.
net::Settings job_network(const host::Core& core);
// The Gmail REST client's options with those settings.
gmail::ClientOptions rest_options(const host::Core& core);

} // namespace corvella::accounts
