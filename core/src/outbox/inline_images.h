#pragma once
// The composer's pasted images: staged as files in the data folder, read back for display.

#include "base/outcome.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::outbox {

// "mail_inline_image_stage": stores a pasted PNG (standard Base64) and answers its content id.
asio::awaitable<Outcome<std::string>> mail_inline_image_stage(std::shared_ptr<host::Core> core,
                                                              std::string data);
// "mail_inline_image_load": the staged image as standard Base64.
asio::awaitable<Outcome<std::string>> mail_inline_image_load(std::shared_ptr<host::Core> core,
                                                             std::string cid);

} // namespace corvella::outbox
