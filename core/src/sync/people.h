#pragma once
// Who the user writes to and hears from, read from the address headers of an account's mail. The
// scan is a short, resumable round that the watcher runs on its open session after a pass: per
// folder (the sent folder first, then INBOX) it reads up to 2500 new messages and, until the
// backward scan is done, up to 2500 older ones, newest first, going back at most 5000 messages;
// a finished folder is looked at again after `recheck` seconds. Progress is stored with the people
// in one transaction, so a round cut short loses only its own work and the next resumes from the
// stored record. Only header fields are fetched, with BODY.PEEK: nothing is marked read.

#include "domain/account.h"
#include "imap/session.h"
#include "storage/contacts.h"
#include "storage/storage.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::sync::people {

using storage::contacts::PeopleScan;
using storage::contacts::PersonRole;
using storage::contacts::SeenPerson;

// The people one header section names: for INBOX mail (`inbox`) its From addresses, none for
// mailing-list mail (List-Id); for sent mail its To, then its Cc addresses. Group members count,
// entries without an address and the owner's own address (ASCII case ignored) do not. `at` is the
// Date in UTC (YYYY-MM-DDTHH:MM:SSZ, the form every stored time takes), empty when unreadable.
// Unreadable input names nobody.
std::vector<SeenPerson> people(std::string_view header, bool inbox, std::string_view own_address);

struct Limits {
    std::uint32_t per_round = 2500; // new, and older, messages per folder and round
    std::uint32_t depth = 5000;     // messages the backward scan reads in all
    std::int64_t recheck = 1800;    // seconds before a finished folder is looked at again
};

// One round at Unix time `now`, on a session that has INBOX examined and ends with it examined
// again. Answers whether INBOX changed meanwhile. Fails only when planning cannot read the store
// ("storage_failed") or INBOX cannot be examined; a failure inside one folder's scan ends the round
// quietly with that folder's record unchanged.
asio::awaitable<std::expected<bool, std::string>> scan(imap::Session& session, storage::Storage& storage,
                                                       domain::AccountRecord account, std::int64_t now,
                                                       Limits limits = {});

// A folder's record at the start of its scan: the stored one while the folder keeps its identity;
// a fresh one for a folder never scanned; for a folder that was re-created (another identity) a
// finished record anchored at UIDNEXT - 1, so that only mail arriving from now on is read.
PeopleScan starting_point(const std::optional<PeopleScan>& stored, const std::string& identity,
                          std::optional<std::uint32_t> uid_next);

} // namespace corvella::sync::people
