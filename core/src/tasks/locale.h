#pragma once
// The language the engine writes task mails and reminders in.

#include "base/outcome.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::tasks {

// "task_set_locale": keeps the first 16 characters (not bytes) of `locale` as the setting
// "locale"; a storage failure answers its display text, not a code.
asio::awaitable<Outcome<void>> task_set_locale(std::shared_ptr<host::Core> core, std::string locale);

} // namespace corvella::tasks
