#pragma once
// The sending identities the settings screens manage: aliases (other From addresses of an
// account), reply templates and one signature per account. Every command that changes something
// answers the whole list of its kind, freshly read, so the screen replaces its list at once.
// None touches the network, the job gate or the snapshot.

#include "base/outcome.h"
#include "domain/identity.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::accounts {

using domain::identity::MailAlias;
using domain::identity::ReplyTemplate;
using domain::identity::Signature;

asio::awaitable<Outcome<std::vector<MailAlias>>> mail_aliases(std::shared_ptr<host::Core> core);
// Checks that the account exists ("not_connected") before anything is written; a refused alias is
// "invalid_alias".
asio::awaitable<Outcome<std::vector<MailAlias>>> mail_alias_save(std::shared_ptr<host::Core> core,
                                                                 std::string account_id, std::string address,
                                                                 std::string name, std::string reply_to,
                                                                 std::string signature);
asio::awaitable<Outcome<std::vector<MailAlias>>>
mail_alias_delete(std::shared_ptr<host::Core> core, std::string account_id, std::string address);

asio::awaitable<Outcome<std::vector<ReplyTemplate>>> mail_templates(std::shared_ptr<host::Core> core);
// An absent or empty id makes a new template under a fresh random UUID; a refused template is
// "invalid_template".
asio::awaitable<Outcome<std::vector<ReplyTemplate>>> mail_template_save(std::shared_ptr<host::Core> core,
                                                                        std::optional<std::string> id,
                                                                        std::string name, std::string body);
asio::awaitable<Outcome<std::vector<ReplyTemplate>>> mail_template_delete(std::shared_ptr<host::Core> core,
                                                                          std::string id);

asio::awaitable<Outcome<std::vector<Signature>>> mail_signatures(std::shared_ptr<host::Core> core);
// Checks that the account exists ("not_connected"); a refused signature is "invalid_signature".
asio::awaitable<Outcome<std::vector<Signature>>> mail_set_signature(std::shared_ptr<host::Core> core,
                                                                    std::string account_id, std::string text,
                                                                    bool in_replies);

// A random (version 4) UUID in its hyphenated lower-case form.
std::string random_uuid();

} // namespace corvella::accounts
