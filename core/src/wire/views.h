#pragma once

#include "base/json/writer.h"
#include "domain/identity.h"
#include "domain/mail.h"
#include "storage/contacts.h"

#include <cstdint>
#include <string>

// Records built from stored data for command results.
namespace corvella::wire {

// One attachment as the thread and mailbox results show it.
struct AttachmentView {
    std::string section;
    std::string name;
    std::string mime;
    std::uint64_t size = 0;
    bool is_inline = false;
    bool openable = false; // the saved file would not be of a blocked type

    // Drops the transfer encoding; `openable` judges the name a download would get.
    static AttachmentView from(domain::MailAttachment attachment);

    bool operator==(const AttachmentView&) const = default;
};

// Its form in command results.
void write(json::Writer& w, const AttachmentView& attachment);

// The contacts result's entry for a stored contact.
domain::ContactView contact_view(storage::contacts::Contact contact);

} // namespace corvella::wire
