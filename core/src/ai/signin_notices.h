#pragma once
// Sign-in codes after every sync of an account: the service is asked about the codes in the fresh
// mail (sent within the last 600 s), each confirmed code is recorded once and announced once (a
// code notification, a plain one when the host cannot show that, and the event "mail:signin"),
// optionally put on the clipboard at once, and, with "signin_archive" on, the mail of a code copied
// 900 s ago or more is archived unless a later message followed it in its thread.
//
// Nothing here reports a failure: a failing store, service, clipboard or notification only
// narrows what is done. Two runs for one account may overlap; the store's one row per message
// keeps a code from being announced twice.

#include "base/json/writer.h"
#include "host/host.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}

namespace corvella::ai::signin {

inline constexpr std::uint64_t kFreshSeconds = 600;
inline constexpr std::uint64_t kUsedSeconds = 900;

// The payload of "mail:signin". The host writes event payloads with their keys in byte order, so
// this is the order on the wire.
struct SignInEvent {
    std::string account_id;
    std::string thread_id;
    std::string code;
    bool copied = false;
};
void write(json::Writer& w, const SignInEvent& event);

// Starts `process` for the account on the runtime and returns at once.
void after_sync(const std::shared_ptr<host::Core>& core, const std::string& account_id);

// One run of the sign-in code handling for the account; it always ends by sending "gmail:sync"
// for the account.
asio::awaitable<void> process(std::shared_ptr<host::Core> core, std::string account_id);

// The "Copiar código" action of a code notification: the notice's message must still be stored in
// its thread, still show that very code, and the code must still be confirmed. True when the code
// went to the clipboard (the copy is then recorded and "gmail:sync" sent); false otherwise, with
// nothing changed.
bool copy_from_notice(host::Core& core, const host::CodeNotice& notice);

// Puts the text on the system clipboard through the application; any failure answers false.
bool copy_text(host::Core& core, std::string_view text);

} // namespace corvella::ai::signin
