#pragma once
// Work that follows a pass's fetches, done in the order it was handed in on one thread of its own,
// so that the pass can send its next command while the answer before is read into records and
// stored. A job that answers false (its store failed) ends the line: nothing handed in after it
// runs, so nothing after a failed store is stored.
//
// The line's thread ends with the line. Dropping a line (a pass cut off half-way) lets the job
// that is running finish and drops those still waiting.

#include <asio/awaitable.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace corvella::sync {

class StoreLine {
public:
    StoreLine();
    ~StoreLine();
    StoreLine(const StoreLine&) = delete;
    StoreLine& operator=(const StoreLine&) = delete;

    // Runs `job` after every job handed in before it; after a failed job, never.
    void push(std::move_only_function<bool()> job);
    // Waits, without holding the caller's thread, until every job handed in so far has run or been
    // dropped; answers false when one of them failed.
    asio::awaitable<bool> drained();
    // Whether a job has failed already: the caller need not fetch what would never be stored.
    bool failed() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::move_only_function<bool()>> jobs;
        // Called (on the line's thread) once the queue is empty and no job runs.
        std::deque<std::move_only_function<void()>> waiting;
        bool running = false;
        bool failed = false;
        bool stopping = false;
    };
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace corvella::sync
