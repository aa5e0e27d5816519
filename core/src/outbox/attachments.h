#pragma once
// The composer's attached files, staged under "outgoing/staging" until a send takes them.

#include "base/outcome.h"
#include "domain/outbox.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::outbox {

// "mail_attachment_stage": `data` is standard Base64.
asio::awaitable<Outcome<domain::outbox::StagedFile>>
mail_attachment_stage(std::shared_ptr<host::Core> core, std::string name, std::string mime, std::string data);
// "mail_attachment_unstage": always succeeds; an id that is not a UUID removes nothing.
asio::awaitable<Outcome<void>> mail_attachment_unstage(std::shared_ptr<host::Core> core, std::string id);

} // namespace corvella::outbox
