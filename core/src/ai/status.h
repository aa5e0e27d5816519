#pragma once
// The commands around the hosted AI service's settings: the application hands over the address
// and credential, and reads back whether the service is configured and how much was sent to it.

#include "base/json/fields.h"
#include "base/outcome.h"
#include "domain/identity.h"

#include <asio/awaitable.hpp>
#include <memory>

namespace corvella::host {
struct Core;
}

namespace corvella::ai {

// "app_set_ai_access": hands the pair to the client only when both arrive as texts (otherwise the
// access is cleared); always true.
asio::awaitable<bool> app_set_ai_access(std::shared_ptr<host::Core> core, json::LenientText server,
                                        json::LenientText token);

// "mail_ai_status": configured or not, the label shown, and the last 30 days' usage, whether or not
// the service is configured now. "storage_failed" when the usage cannot be read.
asio::awaitable<Outcome<domain::identity::AiStatus>> mail_ai_status(std::shared_ptr<host::Core> core);

} // namespace corvella::ai
