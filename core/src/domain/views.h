#pragma once

#include "domain/mail.h"
#include "storage/contacts.h"

#include "base/json/writer.h"
#include <cstdint>
#include <string>

// Records built from stored data for command results.
namespace corvella::domain {

// One attachment as the thread and mailbox results show it.
struct AttachmentView {
    std::string section;
    std::string name;
    std::string mime;
    std::uint64_t size = 0;
    bool is_inline = false;
    bool openable = false; // the saved file would not be of a blocked type

    // Drops the transfer encoding; `openable` judges the name a download would get.
    static AttachmentView from(MailAttachment attachment);

    bool operator==(const AttachmentView&) const = default;
};

// One entry of the contacts result.
struct ContactView {
    std::string name;
    std::string address;

    static ContactView from(storage::contacts::Contact contact);

    bool operator==(const ContactView&) const = default;
};

// Their forms in command results.
void write(json::Writer& w, const AttachmentView& attachment);
void write(json::Writer& w, const ContactView& contact);

} // namespace corvella::domain
