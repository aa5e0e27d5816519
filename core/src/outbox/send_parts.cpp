/*
 * Prepares the sender and the self-made parts of a send. sender_identity looks the chosen address
 * up in storage, while store_html writes files tied to the operation id under the data folder and
 * returns the caller's list grown by them. The two share no state.
 */
#include "outbox/send_parts.h"

#include "base/text/unicode.h"
#include "content/compose/inline_images.h"
#include "content/compose/markup.h"
#include "content/compose/outgoing.h"
#include "storage/storage.h"

namespace corvella::outbox {

namespace compose = content::compose;

Outcome<std::optional<domain::SenderIdentity>> sender_identity(storage::Storage& storage,
                                                               std::string_view account_id,
                                                               const std::optional<std::string>& sender) {
    if (!sender || text::trim(*sender).empty())
        return std::optional<domain::SenderIdentity>();
    auto alias = storage.alias_identity(account_id, *sender);
    if (!alias)
        return std::unexpected("storage_failed");
    // The outer value tells whether the lookup worked and the inner one whether an alias exists,
    // so they are tested in this order.
    if (!*alias)
        return std::unexpected("invalid_sender");
    return std::move(*alias);
}

Outcome<std::vector<domain::SendFile>> store_html(const std::filesystem::path& data_dir,
                                                  std::string_view operation_id, std::string_view body,
                                                  std::vector<domain::SendFile> files) {
    // Runs before the formatting test, so the inline images are handled whichever way that test
    // goes.
    if (auto frozen = compose::inline_images::freeze(data_dir, operation_id, body, files); !frozen)
        return std::unexpected(frozen.error());
    if (!compose::markup::has_formatting(body))
        return files;
    const std::vector<compose::outgoing::OutgoingPart> html = {
        {std::string(compose::inline_images::html_part_name),
         std::string(compose::inline_images::html_part_type), compose::markup::to_html(body), true}};
    // The suffix gives the HTML part a storage id of its own, distinct from the plain operation
    // id.
    auto stored = compose::outgoing::store(data_dir, std::string(operation_id) + "-html", html);
    if (!stored)
        return std::unexpected(stored.error());
    files.insert(files.end(), stored->begin(), stored->end());
    return files;
}

} // namespace corvella::outbox
