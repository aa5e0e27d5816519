#pragma once
// The limits of reading mail on demand (folder views, downloads, forwarded files) and of the two
// background fill jobs (offline index, people scan of Gmail REST accounts), in one struct so that
// tests can shrink them. The engine keeps one per `Core`; tests set it before anything runs.

#include "gmail/client.h"
#include "gmail/quota.h"
#include "host/core.h"
#include "net/transport.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace corvella::sync {

struct ReadingLimits {
    // IMAP and HTTPS time limits (`limits.download`: one part or message fetch, 180 s) and the
    // test CA.
    net::Settings network;
    // The Gmail REST quota of the requests made here; none takes the account's shared one (tests
    // hand one on a fake clock).
    std::shared_ptr<gmail::Quota> rest_quota;

    // Folder views: the newest messages listed, and UIDs per FETCH.
    std::uint32_t folder_messages = 60;
    std::uint32_t fetch_batch = 20;

    // Downloads: one attachment (stated and fetched size), one whole message (fetched size).
    std::uint64_t attachment_bytes = 52'428'800;
    std::uint64_t message_bytes = 104'857'600;
    // Scratch copies older than this are pruned before a new one is written.
    std::chrono::seconds scratch_age{86'400};

    // Offline index: least rest after a run with nothing left; REST references listed and IMAP
    // UIDs kept per folder; messages fetched per folder and run.
    std::chrono::seconds index_rest{1'800};
    std::uint32_t index_window = 2'000;
    std::uint32_t index_fetch = 120;

    // People scan: least time between two complete scans of a set, messages per page, messages
    // per scan after which paging stops.
    std::chrono::seconds people_rest{1'800};
    std::uint32_t people_page = 100;
    std::uint32_t people_cap = 5'000;
};

// The engine's limits (made with the defaults on first use).
inline ReadingLimits& reading_limits(host::Core& core) {
    return core.service<ReadingLimits>();
}

// The REST client options of these requests.
inline gmail::ClientOptions rest_options(host::Core& core) {
    gmail::ClientOptions options;
    options.network = reading_limits(core).network;
    options.quota = reading_limits(core).rest_quota;
    return options;
}

} // namespace corvella::sync
