#include "accounts/rename.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "base/text/unicode.h"
#include "host/core.h"

#include <algorithm>

namespace corvella::accounts::rename {

namespace {

constexpr std::size_t kMaxLabel = 80;

} // namespace

Outcome<std::string> clean_label(std::string_view label) {
    const std::string_view trimmed = text::trim(label);
    const std::u32string characters = text::decode(trimmed);
    if (characters.empty() || characters.size() > kMaxLabel ||
        std::ranges::any_of(characters, [](char32_t c) { return text::is_control(c); }))
        return std::unexpected(std::string("invalid_label"));
    return std::string(trimmed);
}

asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>>
mail_rename_account(std::shared_ptr<host::Core> core, std::string account_id, std::string label) {
    auto cleaned = clean_label(label);
    if (!cleaned)
        co_return std::unexpected(std::move(cleaned.error()));
    auto renamed = core->storage.rename_account(account_id, *cleaned);
    if (!renamed)
        co_return std::unexpected(std::string("storage_failed"));
    if (!*renamed)
        co_return std::unexpected(std::string("not_connected"));
    auto snapshot = flow_snapshot(*core);
    if (!snapshot)
        co_return std::unexpected(ui_error(snapshot.error()));
    co_return snapshot;
}

} // namespace corvella::accounts::rename
