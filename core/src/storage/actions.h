#pragma once

// The remote-action queue, mail_actions: moves, stars and unstars of server threads that still have
// to reach the mail server. Each change is stored together with its local effect (the archive mark
// of a move out of the inbox, the flagged column of a star), claimed by the remote-action worker,
// retried with a growing delay and kept when it fails for good until the user dismisses it. The
// operations are members of Storage (storage.h, section "Queues").
//
// Times of this table are signed Unix seconds supplied by the caller.

#include "storage/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage::actions {

// Invalid-state texts of the action queue. kBusy is passed on to the interface as a code.
inline constexpr const char* kBusy = "action_busy";
inline constexpr const char* kBadRequest = "pedido inválido";
inline constexpr const char* kBadTarget = "destino inválido";
inline constexpr const char* kBadAnchor = "arquivo inválido";
inline constexpr const char* kUnknownPlace = "lugar desconhecido";
inline constexpr const char* kInboxNotSynced = "caixa sem sincronização";
inline constexpr const char* kBadIdentity = "identidade inválida";
inline constexpr const char* kEmptyConversation = "conversa vazia";

// A claim older than this is taken for a batch that never reported (the process ended mid-send).
inline constexpr std::int64_t kStaleClaimSeconds = 300;
// An action is tried at most this many times; the last failure is final.
inline constexpr std::uint32_t kMaxAttempts = 5;
// The first retry waits this long; each later one twice as long as the one before.
inline constexpr std::int64_t kFirstRetrySeconds = 30;

// Where a thread's messages stand in one server folder.
struct ThreadPlace {
    std::string folder;
    std::vector<std::uint32_t> uids;
    std::uint32_t validity = 0; // the folder's UIDVALIDITY

    bool operator==(const ThreadPlace&) const = default;
};

// A move of one thread between two folder keys: "inbox", "archive", "trash", "spam" or
// "folder:<name>". "spam" is accepted only as a target.
struct MoveRequest {
    std::string id;
    std::string account_id;
    std::string thread_id;
    std::string source;
    std::string target;
    std::optional<ThreadPlace> place;  // where the thread stands in `source`; computed for the inbox
    std::string subject;               // for the list of failed actions
    std::optional<std::string> anchor; // the archive mark's anchor of a move out of the inbox
    std::int64_t due_at = 0;
};

// A stored message as the server is asked about it before an action reaches its UID: what it was
// stored as must still be what the UID holds (imap::folders::carried).
struct KnownMessage {
    std::uint32_t remote_uid = 0; // 0 for a row without one
    std::optional<std::string> message_id;
    std::optional<std::string> witness;

    bool operator==(const KnownMessage&) const = default;
};

// One action row as the queue reads it.
struct MailAction {
    std::string id;
    std::string account_id;
    std::string thread_id;
    std::string kind; // "move", "star", "unstar", or "read" (only ever failed: a read mark kept to be shown)
    std::string source;
    std::string target;
    std::string folder;
    std::uint32_t validity = 0;
    std::vector<std::uint32_t> uids;
    std::string subject;
    std::uint32_t attempts = 0; // failed attempts so far
    std::optional<std::string> error;

    bool operator==(const MailAction&) const = default;
};

// The result of one attempt as the worker reports it.
struct ActionOutcome {
    enum class Kind {
        Done,   // the server change was made
        Retry,  // the attempt failed and may be repeated
        Failed, // the attempt failed for good
    };
    Kind kind = Kind::Done;
    std::string error; // Retry and Failed

    static ActionOutcome done() { return {Kind::Done, {}}; }
    static ActionOutcome retry(std::string error) { return {Kind::Retry, std::move(error)}; }
    static ActionOutcome failed(std::string error) { return {Kind::Failed, std::move(error)}; }
};

// The archive mark's destination word of a move to `target`; none for the inbox (no mark).
std::optional<std::string> destination_word(std::string_view target);

} // namespace corvella::storage::actions
