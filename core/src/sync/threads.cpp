/*
 * Turns thread identifiers into an IMAP search, reads Gmail's identifiers for given UIDs, and
 * picks from such records what to keep. The two pickers work on memory alone: `newest_per_thread`
 * caps each thread, while `missing` leaves out what is stored and caps the total. Both choose from
 * the highest UID down but return ascending order.
 */
#include "sync/threads.h"

#include "imap/commands.h"
#include "sync/chunks.h"

#include <algorithm>
#include <map>

namespace corvella::sync::threads {

imap::SearchKeys query(std::span<const std::uint64_t> thread_ids) {
    imap::SearchKeys keys;
    keys.atom("NOT").atom("DRAFT");
    // One OR fewer than there are identifiers, all written in front: three identifiers give two, a
    // single one gives none. An empty span leaves plain NOT DRAFT, which matches every message
    // that is no draft.
    for (std::size_t i = 1; i < thread_ids.size(); ++i)
        keys.atom("OR");
    for (auto id : thread_ids)
        keys.atom("X-GM-THRID").number(id);
    return keys;
}

asio::awaitable<std::expected<std::vector<imap::ThreadRecord>, std::string>>
records(imap::Session& session, const std::vector<std::uint32_t>& uids) {
    // UID FETCH of Gmail's identifiers takes at most 100 UIDs.
    constexpr std::size_t per_fetch = 100;
    std::vector<imap::ThreadRecord> found;
    for (auto& chunk : chunks(uids, per_fetch)) {
        auto answered = co_await imap::message_ids(session, std::move(chunk));
        // One failed chunk fails the whole call; records of earlier chunks are discarded, so a
        // caller never gets a partial list.
        if (!answered)
            co_return std::unexpected(std::move(answered.error()));
        std::ranges::move(*answered, std::back_inserter(found));
    }
    co_return found;
}

std::vector<imap::ThreadRecord> newest_per_thread(std::vector<imap::ThreadRecord> records, std::size_t n) {
    std::map<std::uint64_t, std::vector<imap::ThreadRecord>> by_thread;
    for (auto& record : records)
        if (!record.draft && record.gmail_message_id && record.thread_id)
            by_thread[*record.thread_id].push_back(std::move(record));
    std::vector<imap::ThreadRecord> kept;
    for (auto& [thread, group] : by_thread) {
        // Descending, so the cut drops the lowest UIDs: with `n` 2, UIDs 5, 9, 7 become 9, 7.
        std::ranges::sort(group, std::ranges::greater{}, &imap::ThreadRecord::uid);
        if (group.size() > n)
            group.resize(n);
        std::ranges::move(group, std::back_inserter(kept));
    }
    // The groups were appended in order of thread identifier, so the joined list needs its own
    // sort by UID.
    std::ranges::sort(kept, {}, &imap::ThreadRecord::uid);
    return kept;
}

std::vector<std::uint32_t> missing(const std::vector<imap::ThreadRecord>& records,
                                   const std::set<std::string>& stored, std::size_t n) {
    std::vector<std::uint32_t> uids;
    for (const auto& record : records)
        if (record.gmail_message_id && !stored.contains(std::to_string(*record.gmail_message_id)))
            uids.push_back(record.uid);
    // With `n` 2, UIDs 4, 8, 6 sort to 8, 6, 4, are cut to 8, 6 and returned as 6, 8.
    std::ranges::sort(uids, std::ranges::greater{});
    if (uids.size() > n)
        uids.resize(n);
    std::ranges::reverse(uids);
    return uids;
}

} // namespace corvella::sync::threads
