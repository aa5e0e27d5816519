#include "domain/views.h"

#include "local_files.h"

namespace corvella::domain {

AttachmentView AttachmentView::from(MailAttachment attachment) {
    const bool openable = local_files::openable(attachment.name);
    return AttachmentView{std::move(attachment.section), std::move(attachment.name),
                          std::move(attachment.mime),    attachment.size,
                          attachment.is_inline,          openable};
}

ContactView ContactView::from(storage::contacts::Contact contact) {
    return ContactView{std::move(contact.name), std::move(contact.address)};
}

} // namespace corvella::domain
