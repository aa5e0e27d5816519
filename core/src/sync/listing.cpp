/*
 * Implements a two-level lookup, account and then role, over one ordered map. Because keys compare
 * by account first, an operation on an account walks a contiguous range, and the roles within it
 * come in byte order: "archive" before "folder:Work" before "trash". The helpers in the unnamed
 * namespace take no lock themselves; the table's methods lock first and call them while holding
 * it. The free functions at the end forward to the process-wide table.
 */
#include "sync/listing.h"

#include <fmt/core.h>

namespace corvella::sync::listing {

namespace {

// The entries of one account form one contiguous run of the map: keys order by account first.
template <class Map> auto account_range(Map& entries, std::string_view account_id) {
    // The empty role sorts before every other, so this key is the lowest the account can have. An
    // account without entries yields two equal iterators, an empty range.
    auto first =
        entries.lower_bound(std::pair<std::string, std::string>(std::string(account_id), std::string()));
    auto last = first;
    while (last != entries.end() && last->first.first == account_id)
        ++last;
    return std::pair(first, last);
}

// The place of the UIDs, in one role's listing, of the records `wanted` picks; none when the role has
// no listing or nothing is picked.
template <class Map, class Wanted>
std::optional<Place> place_of(const Map& entries, std::string_view account_id, std::string_view role,
                              Wanted wanted) {
    auto found = entries.find(std::pair<std::string, std::string>(account_id, role));
    if (found == entries.end())
        return std::nullopt;
    Place place{found->second.folder, {}, found->second.uidvalidity};
    for (const auto& record : found->second.messages)
        if (wanted(record))
            place.uids.push_back(record.remote_uid);
    // A Place that is returned therefore has at least one UID.
    if (place.uids.empty())
        return std::nullopt;
    return place;
}

} // namespace

void Table::remember(std::string_view account_id, std::string_view role, Listing listing) {
    std::lock_guard held(lock_);
    // The former listing is replaced as a whole; the messages of the two are not merged.
    entries_.insert_or_assign(Key(account_id, role), std::move(listing));
}

void Table::forget(std::string_view account_id, std::string_view role_prefix) {
    std::lock_guard held(lock_);
    auto [first, last] = account_range(entries_, account_id);
    while (first != last) {
        // erase returns the following entry and leaves `last` valid. The prefix "folder:" drops
        // "folder:Work" and keeps "trash"; an empty prefix drops all entries of the account.
        if (first->first.second.starts_with(role_prefix))
            first = entries_.erase(first);
        else
            ++first;
    }
}

std::optional<Location> Table::locate(std::string_view account_id, std::string_view message_id) const {
    std::lock_guard held(lock_);
    // If a message is in more than one listing, the lowest role in byte order wins.
    auto [first, last] = account_range(entries_, account_id);
    for (; first != last; ++first) {
        const Listing& listing = first->second;
        // UIDVALIDITY 7 and folder Trash give the value "7:Trash". The record is copied, so the
        // answer outlives a later replacement of the listing.
        for (const auto& record : listing.messages)
            if (record.id == message_id)
                return Location{"FOLDER", fmt::format("{}:{}", listing.uidvalidity, listing.folder), record,
                                record.remote_uid};
    }
    return std::nullopt;
}

std::optional<Place> Table::place(std::string_view account_id, std::string_view role,
                                  std::string_view message_id) const {
    std::lock_guard held(lock_);
    return place_of(entries_, account_id, role, [&](const auto& record) { return record.id == message_id; });
}

std::optional<Place> Table::thread_place(std::string_view account_id, std::string_view role,
                                         std::string_view thread_id) const {
    std::lock_guard held(lock_);
    // 0 is no valid IMAP UID, so records carrying it are left out; if that leaves nothing, the
    // answer is none.
    return place_of(entries_, account_id, role, [&](const auto& record) {
        return record.thread_id == thread_id && record.remote_uid != 0;
    });
}

std::optional<Place> Table::thread_place_under(std::string_view account_id, std::string_view role_prefix,
                                               std::string_view thread_id) const {
    std::lock_guard held(lock_);
    auto [first, last] = account_range(entries_, account_id);
    for (; first != last; ++first) {
        if (!first->first.second.starts_with(role_prefix))
            continue;
        // That place_of takes no lock matters here: the mutex is not recursive and is already
        // held.
        auto place = place_of(entries_, account_id, first->first.second, [&](const auto& record) {
            return record.thread_id == thread_id && record.remote_uid != 0;
        });
        // A matching role without the thread does not end the search.
        if (place)
            return place;
    }
    return std::nullopt;
}

std::optional<domain::MailRich> Table::rich(std::string_view account_id, std::string_view message_id) const {
    std::lock_guard held(lock_);
    auto [first, last] = account_range(entries_, account_id);
    for (; first != last; ++first)
        for (const auto& record : first->second.messages)
            if (record.id == message_id)
                return record.rich; // the first match decides, with or without a rich view
    return std::nullopt;
}

Table& table() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static Table shared;
    return shared;
}

void remember(std::string_view account_id, std::string_view role, Listing listing) {
    table().remember(account_id, role, std::move(listing));
}

void forget(std::string_view account_id, std::string_view role_prefix) {
    table().forget(account_id, role_prefix);
}

std::optional<Location> locate(std::string_view account_id, std::string_view message_id) {
    return table().locate(account_id, message_id);
}

std::optional<Place> place(std::string_view account_id, std::string_view role, std::string_view message_id) {
    return table().place(account_id, role, message_id);
}

std::optional<Place> thread_place(std::string_view account_id, std::string_view role,
                                  std::string_view thread_id) {
    return table().thread_place(account_id, role, thread_id);
}

std::optional<Place> thread_place_under(std::string_view account_id, std::string_view role_prefix,
                                        std::string_view thread_id) {
    return table().thread_place_under(account_id, role_prefix, thread_id);
}

std::optional<domain::MailRich> rich(std::string_view account_id, std::string_view message_id) {
    return table().rich(account_id, message_id);
}

} // namespace corvella::sync::listing
