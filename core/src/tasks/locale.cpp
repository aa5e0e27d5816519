/*
 * Shortens the locale to a bounded length before writing it to the settings, so an overlong value
 * is cut, not refused.
 */
#include "tasks/locale.h"

#include "base/text/unicode.h"
#include "host/core.h"

namespace corvella::tasks {

asio::awaitable<Outcome<void>> task_set_locale(std::shared_ptr<host::Core> core, std::string locale) {
    auto stored = core->storage.set_setting("locale", text::first_chars(locale, 16));
    if (!stored)
        co_return std::unexpected(stored.error().message());
    co_return Outcome<void>();
}

} // namespace corvella::tasks
