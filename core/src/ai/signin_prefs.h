#pragma once
// The two preferences of sign-in code handling and the commands that read and change them:
// "signin_copy" (put a newly confirmed code on the clipboard at once; off by default) and
// "signin_archive" (archive a sign-in mail once its code was used; on by default). Stored as the
// settings' "on" / "off"; any other stored value, a missing one or a failed read is the default.

#include "base/outcome.h"
#include "domain/identity.h"
#include "storage/storage.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}

namespace corvella::ai::signin {

using domain::identity::SignInPrefs;

inline constexpr std::string_view kCopySetting = "signin_copy";
inline constexpr std::string_view kArchiveSetting = "signin_archive";

// The preference stored under `setting` (one of the two above).
bool pref(storage::Storage& storage, std::string_view setting);

// "mail_signin_prefs"
asio::awaitable<SignInPrefs> mail_signin_prefs(std::shared_ptr<host::Core> core);
// "mail_set_signin_pref": key "copy" or "archive" ("invalid_pref" otherwise); "storage_failed"
// when the write fails; answers both preferences read back.
asio::awaitable<Outcome<SignInPrefs>> mail_set_signin_pref(std::shared_ptr<host::Core> core, std::string key,
                                                           bool on);
// "mail_signin_copied": records that the application copied the message's code; no event.
asio::awaitable<Outcome<void>> mail_signin_copied(std::shared_ptr<host::Core> core, std::string account_id,
                                                  std::string message_id, std::string thread_id);

} // namespace corvella::ai::signin
