/*
 * Serves the identity settings from the store: a command checks its account where it needs one,
 * writes, then reads the list again for its answer. Three list builders turn stored rows into
 * domain values and report any failed read as "storage_failed". None of the commands awaits
 * anything, so each runs from write to re-read without suspending. The write and the re-read are
 * still separate store calls, and a failure of the second is answered as an error although the
 * change was made.
 */
#include "accounts/identities.h"

#include "accounts/errors.h"
#include "accounts/flow.h"
#include "base/clock.h"
#include "host/core.h"

#include <uuid/uuid.h>

namespace corvella::accounts {

namespace {

Outcome<std::vector<MailAlias>> alias_list(storage::Storage& storage) {
    auto rows = storage.aliases();
    if (!rows)
        return std::unexpected(std::string("storage_failed"));
    std::vector<MailAlias> list;
    list.reserve(rows->size());
    // Fields are moved out of the rows, which is fine because the answer of the store is a local
    // that is dropped on return.
    for (auto& row : *rows)
        list.push_back({std::move(row.account_id), std::move(row.address), std::move(row.name),
                        std::move(row.reply_to), std::move(row.signature)});
    return list;
}

Outcome<std::vector<ReplyTemplate>> template_list(storage::Storage& storage) {
    auto rows = storage.templates();
    if (!rows)
        return std::unexpected(std::string("storage_failed"));
    std::vector<ReplyTemplate> list;
    list.reserve(rows->size());
    for (auto& row : *rows)
        list.push_back({std::move(row.id), std::move(row.name), std::move(row.body)});
    return list;
}

Outcome<std::vector<Signature>> signature_list(storage::Storage& storage) {
    auto rows = storage.signatures();
    if (!rows)
        return std::unexpected(std::string("storage_failed"));
    std::vector<Signature> list;
    list.reserve(rows->size());
    for (auto& row : *rows)
        list.push_back({std::move(row.account_id), std::move(row.text), row.in_replies});
    return list;
}

template <class T> Outcome<T> normalised(Outcome<T> outcome) {
    if (!outcome)
        return std::unexpected(ui_error(outcome.error()));
    return outcome;
}

// A zero offset asks the clock for the present moment. The saves of aliases, templates and
// signatures pass this text to the store; the deletes take no time.
std::string now_text() {
    return clock::iso_ago(0);
}

} // namespace

std::string random_uuid() {
    uuid_t id;
    uuid_generate_random(id);
    // The text form has 32 hex digits and four hyphens, 36 characters, and `uuid_unparse_lower`
    // adds a terminating zero: 37 in all. A shorter buffer would be overrun.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

asio::awaitable<Outcome<std::vector<MailAlias>>> mail_aliases(std::shared_ptr<host::Core> core) {
    co_return normalised(alias_list(core->storage));
}

asio::awaitable<Outcome<std::vector<MailAlias>>> mail_alias_save(std::shared_ptr<host::Core> core,
                                                                 std::string account_id, std::string address,
                                                                 std::string name, std::string reply_to,
                                                                 std::string signature) {
    // Looked up first because the save needs two things from the stored row, the id for the alias
    // and the account's own address as a separate argument.
    auto owner = account(core->storage, account_id);
    if (!owner)
        co_return std::unexpected(ui_error(owner.error()));
    storage::identities::AliasRecord alias{owner->id, std::move(address), std::move(name),
                                           std::move(reply_to), std::move(signature)};
    // `owner->id` was copied into the alias and `owner` is still whole here. The code answered is
    // one that `ui_error` keeps, so it needs no normalising.
    if (!core->storage.save_alias(alias, owner->address, now_text()))
        co_return std::unexpected(std::string("invalid_alias"));
    co_return normalised(alias_list(core->storage));
}

asio::awaitable<Outcome<std::vector<MailAlias>>>
mail_alias_delete(std::shared_ptr<host::Core> core, std::string account_id, std::string address) {
    // Unlike the save, this does no account lookup: both values go straight to the store, so an
    // unknown account is not answered as "not_connected" here.
    if (!core->storage.delete_alias(account_id, address))
        co_return std::unexpected(std::string("storage_failed"));
    co_return normalised(alias_list(core->storage));
}

asio::awaitable<Outcome<std::vector<ReplyTemplate>>> mail_templates(std::shared_ptr<host::Core> core) {
    co_return normalised(template_list(core->storage));
}

asio::awaitable<Outcome<std::vector<ReplyTemplate>>> mail_template_save(std::shared_ptr<host::Core> core,
                                                                        std::optional<std::string> id,
                                                                        std::string name, std::string body) {
    // Presence is tested before the value is read, since dereferencing an empty optional is
    // undefined. An id "t1" is saved under "t1", while "" gets a new UUID. The caller learns that
    // new id from the list answered below.
    std::string key = id && !id->empty() ? std::move(*id) : random_uuid();
    if (!core->storage.save_template({std::move(key), std::move(name), std::move(body)}, now_text()))
        co_return std::unexpected(std::string("invalid_template"));
    co_return normalised(template_list(core->storage));
}

asio::awaitable<Outcome<std::vector<ReplyTemplate>>> mail_template_delete(std::shared_ptr<host::Core> core,
                                                                          std::string id) {
    if (!core->storage.delete_template(id))
        co_return std::unexpected(std::string("storage_failed"));
    co_return normalised(template_list(core->storage));
}

asio::awaitable<Outcome<std::vector<Signature>>> mail_signatures(std::shared_ptr<host::Core> core) {
    co_return normalised(signature_list(core->storage));
}

asio::awaitable<Outcome<std::vector<Signature>>> mail_set_signature(std::shared_ptr<host::Core> core,
                                                                    std::string account_id, std::string text,
                                                                    bool in_replies) {
    // The row's own id is used for the write below, so a signature is not stored for an account
    // that the lookup did not find.
    auto owner = account(core->storage, account_id);
    if (!owner)
        co_return std::unexpected(ui_error(owner.error()));
    if (!core->storage.set_signature(owner->id, text, in_replies, now_text()))
        co_return std::unexpected(std::string("invalid_signature"));
    co_return normalised(signature_list(core->storage));
}

} // namespace corvella::accounts
