#pragma once
// Conversation completion after the inbox pass: the messages of the stored inbox conversations
// that live in another folder (Gmail's all-mail folder by thread identifier, the sent folder of
// other servers by Message-ID and References) are stored in the "CONTEXT" scope, whose identity is
// "<UIDVALIDITY>:<folder>". Every stage is bounded, and the scope is trimmed to what the current
// inbox explains on every run, so the context never outgrows the inbox. Nothing already stored in
// any scope is fetched again. Runs inside the pass, under its lock and on its session.

#include "domain/account.h"
#include "imap/session.h"
#include "storage/storage.h"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::sync {

namespace completion {

struct Completed {
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
    bool reset = false;    // the completion folder's identity changed
    bool examined = false; // another folder than INBOX was opened
};

using Outcome = std::expected<Completed, std::string>;

// `threads::complete` for a Gmail account, `sent::complete` for any other.
asio::awaitable<Outcome> run(imap::Session& session, storage::Storage& storage,
                             domain::AccountRecord account);

inline constexpr std::string_view scope = "CONTEXT";

} // namespace completion

namespace threads {
// The newest 100 inbox threads, looked up by X-GM-THRID in the \All folder (else \Sent): at most
// the 50 newest messages of each, at most 200 new ones per run.
asio::awaitable<completion::Outcome> complete(imap::Session& session, storage::Storage& storage,
                                              domain::AccountRecord account);
} // namespace threads

namespace sent {
// The roots of the newest 300 inbox messages, searched in the sent folder: at most 500 sent UIDs
// looked at, at most 200 new replies per run.
asio::awaitable<completion::Outcome> complete(imap::Session& session, storage::Storage& storage,
                                              domain::AccountRecord account);
} // namespace sent

namespace keys {
// "m" and the FNV-1a hash of the trimmed Message-ID: the id a message without a Gmail id is
// stored under.
std::string message_key(std::string_view message_id);
// "t" and the hash of the conversation's root (the first reference, else the Message-ID), so every
// message of one conversation gets one key whichever arrives first.
std::string thread_key(const std::vector<std::string>& references, std::string_view message_id);
} // namespace keys

} // namespace corvella::sync
