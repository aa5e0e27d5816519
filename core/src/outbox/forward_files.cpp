/*
 * Takes a forward's attachments from the located message to staged files: they are narrowed by
 * section, then by name and size, and what remains is downloaded and staged. A failed step ends
 * the command with its code passed through `ui_error`, but attachments that `pick` skips are no
 * failure: their names come back in the answer.
 */
#include "outbox/forward_files.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "content/compose/outgoing.h"
#include "host/core.h"
#include "outbox/download.h"
#include "outbox/forward.h"

namespace corvella::outbox::forward {

asio::awaitable<Outcome<domain::outbox::ForwardFiles>>
mail_forward_files(std::shared_ptr<host::Core> core, std::string account_id, std::string message_id,
                   std::optional<std::vector<std::string>> sections) {
    auto fail = [](std::string code) {
        return std::unexpected(accounts::ui_error(code));
    };
    auto account = accounts::account(core->storage, account_id);
    if (!account)
        co_return fail(account.error());
    auto located = download::locate(core->storage, account_id, message_id);
    if (!located)
        co_return fail(located.error());
    // Without `sections`, inline attachments come through here too; `pick` then drops them without
    // naming them as skipped.
    auto chosen = selected(located->record.attachments, sections);
    if (!chosen)
        co_return fail(chosen.error());
    auto split = pick(*chosen);
    domain::outbox::ForwardFiles answer{{}, std::move(split.skipped)};
    if (split.picked.empty())
        co_return answer; // nothing to fetch: no connection

    // `split.picked` holds its own copies, so `located` can be moved away here. One failed
    // download fails the whole call, before anything is staged.
    auto fetched = co_await download::fetch_parts(core, std::move(*account), std::move(*located),
                                                  std::move(split.picked));
    if (!fetched)
        co_return fail(fetched.error());
    std::vector<content::compose::outgoing::OutgoingPart> parts;
    parts.reserve(fetched->size());
    for (auto& file : *fetched)
        parts.push_back({std::move(file.name), std::move(file.mime), std::move(file.bytes)});
    auto staged = content::compose::outgoing::stage_received(core->data_dir, parts);
    if (!staged)
        co_return fail(staged.error());
    answer.attachments = std::move(*staged);
    co_return answer;
}

} // namespace corvella::outbox::forward
