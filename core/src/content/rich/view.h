#pragma once

#include "domain/mail.h"
#include "message/mime.h"

#include <memory>
#include <optional>
#include <string_view>

namespace corvella::content::rich::document {
class Document;
}

// Decides whether a received message is a designed message (newsletter, receipt, notification)
// shown as a rich card, and builds its safe rich view: trackers cut out, tracking parameters
// stripped, inline images embedded, one filtered style sheet in front.
namespace corvella::content::rich {

struct Presentation {
    std::optional<domain::MailRich> rich; // present exactly when designed
    // When designed: the body the view was built from and its parsed tree (trackers cut out), for
    // readers of the same body that would otherwise parse it again.
    const message::Part* source = nullptr;
    std::shared_ptr<const document::Document> parsed;
    bool designed() const { return rich.has_value(); }
};

// `from_self`: the message was sent by the account itself. `large`: its size is known and above
// 262,144 bytes (inline images are then not embedded). Never fails.
Presentation present(const message::Message& message, bool from_self, bool large);

// The display name of the tracking platform that serves `host` (lower case), if any.
std::optional<std::string_view> tracker_platform(std::string_view host);

} // namespace corvella::content::rich
