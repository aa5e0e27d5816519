/*
 * Answers both commands by handing the Base64 text or the content id to the compose module with
 * the core's data folder; neither body awaits anything, so the file work runs inline on the
 * executor that resumes it.
 */
#include "outbox/inline_images.h"

#include "content/compose/inline_images.h"
#include "host/core.h"

namespace corvella::outbox {

asio::awaitable<Outcome<std::string>> mail_inline_image_stage(std::shared_ptr<host::Core> core,
                                                              std::string data) {
    co_return content::compose::inline_images::stage(core->data_dir, data);
}

asio::awaitable<Outcome<std::string>> mail_inline_image_load(std::shared_ptr<host::Core> core,
                                                             std::string cid) {
    co_return content::compose::inline_images::load(core->data_dir, cid);
}

} // namespace corvella::outbox
