#pragma once
// The full-text index merged while the engine has little else to write. Every write adds segments
// to the index and every search term is looked up once per segment, so a store that has taken in a
// backlog answers searches at up to twice the cost of one whose index is a single segment. Merging
// a large index at once would hold the store's lock for a second or more; here it is merged a few
// pages per transaction (storage::search::merge_index), with a pause after each step in which a
// command or the next sync batch takes the lock, until nothing is left to merge.
//
// A run begins only when the index is worth merging (storage::search::index_worth_merging): a few
// new messages beside a merged index are left to the automerge. It follows every watcher pass. One
// run at a time for the whole store, whose index every account shares: a start that finds one
// running does nothing. A failed step ends the run quietly; the next pass starts another, and the
// index answers the same whatever a run left half done.

#include <asio/awaitable.hpp>
#include <chrono>
#include <memory>

namespace corvella::host {
struct Core;
}

namespace corvella::sync::search_merge {

// Pages written per step. FTS5 ends a step only between two words, so a step writes at least one
// word's whole postings: on 100,000 messages the longest step is about 25 ms of work whatever this
// number, and below it the steps only grow more numerous, each paying its own start and commit.
// search_beside_notmuch_bench prints how long the steps held the lock.
inline constexpr int kPagesPerStep = 64;
// The lock is left free this long between steps, so that a writer waiting for it gets it first.
inline constexpr std::chrono::milliseconds kPause{20};
// A bound on one run: an index still written to while it is merged is taken up by the next run.
inline constexpr int kMaxSteps = 5000;

struct Run {
    bool wanted = false; // the index was worth merging when the run began
    int steps = 0;       // steps that merged something
    bool done = false;   // the merge was carried to its end (what was written meanwhile waits)
};

// The job. `pause` stands between two steps.
asio::awaitable<Run> run(std::shared_ptr<host::Core> core, std::chrono::milliseconds pause = kPause);
// `run` as a task of its own on the engine's runtime, unless one is already running.
void start(const std::shared_ptr<host::Core>& core);

} // namespace corvella::sync::search_merge
