/*
 * Builds the attachment and contact records of command results from stored records taken by value,
 * and writes attachments as JSON.
 */
#include "wire/views.h"

#include "host/local_files.h"

namespace corvella::wire {

AttachmentView AttachmentView::from(domain::MailAttachment attachment) {
    // Must be worked out before the return statement, which moves the name into the result; a test
    // made after that would see a moved-from string.
    const bool openable = host::local_files::openable(attachment.name);
    return AttachmentView{std::move(attachment.section), std::move(attachment.name),
                          std::move(attachment.mime),    attachment.size,
                          attachment.is_inline,          openable};
}

domain::ContactView contact_view(storage::contacts::Contact contact) {
    return domain::ContactView{std::move(contact.name), std::move(contact.address)};
}

void write(json::Writer& w, const AttachmentView& a) {
    w.object([&] {
        w.member("section", a.section);
        w.member("name", a.name);
        w.member("mime", a.mime);
        w.member("size", a.size);
        w.member("inline", a.is_inline);
        w.member("openable", a.openable);
    });
}

} // namespace corvella::wire
