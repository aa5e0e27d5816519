/*
 * Builds display records for attachments and contacts from stored data and writes them as JSON,
 * taking each source by value so its strings can be moved.
 */
#include "domain/views.h"

#include "host/local_files.h"

namespace corvella::domain {

AttachmentView AttachmentView::from(MailAttachment attachment) {
    // Has to be worked out before the name is moved into the result below, since the moved-from
    // string would no longer hold the file name.
    const bool openable = local_files::openable(attachment.name);
    return AttachmentView{std::move(attachment.section), std::move(attachment.name),
                          std::move(attachment.mime),    attachment.size,
                          attachment.is_inline,          openable};
}

ContactView ContactView::from(storage::contacts::Contact contact) {
    return ContactView{std::move(contact.name), std::move(contact.address)};
}

void write(json::Writer& w, const AttachmentView& a) {
    w.object([&] {
        w.member("section", a.section);
        w.member("name", a.name);
        w.member("mime", a.mime);
        w.member("size", a.size);
        // The key is "inline", a C++ keyword, hence the member's different name.
        w.member("inline", a.is_inline);
        w.member("openable", a.openable);
    });
}

void write(json::Writer& w, const ContactView& c) {
    w.object([&] {
        w.member("name", c.name);
        w.member("address", c.address);
    });
}

} // namespace corvella::domain
