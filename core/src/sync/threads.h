#pragma once
// The Gmail threads a listing fetches: each thread identifier once, at its first place in the
// fetched headers, at most a limit of them. Headers without a thread identifier are passed over
// and do not count against the limit.

#include "imap/command.h"
#include "imap/connect.h"

#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvella::sync::threads {

// A lazy walk over header records that carry `gmail_thread_id` (an optional 64-bit number).
template <class Record> class ThreadPick {
public:
    ThreadPick(std::span<const Record> records, std::size_t limit) : records_(records), left_(limit) {}

    std::optional<std::uint64_t> next() {
        while (left_ > 0 && position_ < records_.size()) {
            const auto& thread = records_[position_++].gmail_thread_id;
            if (!thread || !given_.insert(*thread).second)
                continue;
            --left_;
            return *thread;
        }
        return std::nullopt;
    }

private:
    std::span<const Record> records_;
    std::size_t position_ = 0;
    std::size_t left_;
    std::unordered_set<std::uint64_t> given_;
};

// Every thread identifier the walk gives, in order.
template <class Record>
std::vector<std::uint64_t> pick_threads(std::span<const Record> records, std::size_t limit) {
    ThreadPick<Record> pick(records, limit);
    std::vector<std::uint64_t> threads;
    while (auto thread = pick.next())
        threads.push_back(*thread);
    return threads;
}

// "NOT DRAFT" and the thread identifiers OR-ed together: "NOT DRAFT OR OR X-GM-THRID 1 X-GM-THRID 2
// X-GM-THRID 3" reads as NOT DRAFT and ((1 or 2) or 3), since OR takes exactly two keys.
imap::SearchKeys query(std::span<const std::uint64_t> thread_ids);

// The Gmail identifiers of `uids`, read 100 UIDs per fetch.
asio::awaitable<std::expected<std::vector<imap::ThreadRecord>, std::string>>
records(imap::Session& session, const std::vector<std::uint32_t>& uids);

// Per thread the `n` highest UIDs of the records that are no drafts and carry both Gmail
// identifiers; all of them ascending by UID.
std::vector<imap::ThreadRecord> newest_per_thread(std::vector<imap::ThreadRecord> records, std::size_t n);

// The `n` highest UIDs, ascending, of the records whose Gmail message identifier (in decimal, the
// form messages are stored under) is not in `stored`. Records without one are skipped.
std::vector<std::uint32_t> missing(const std::vector<imap::ThreadRecord>& records,
                                   const std::set<std::string>& stored, std::size_t n);

} // namespace corvella::sync::threads
