#pragma once
// The records of the composer's helpers: people to complete recipients from, sender aliases,
// reply templates, signatures, the sign-in code preferences and the state of the hosted AI
// service.

#include "base/json/writer.h"

#include <cstdint>
#include <string>

namespace corvella::domain {

// One person the user has mailed with, as the contacts result shows them.
struct ContactView {
    std::string name;
    std::string address;

    bool operator==(const ContactView&) const = default;
};

// Its form in command results.
void write(json::Writer& w, const ContactView& contact);

} // namespace corvella::domain

namespace corvella::domain::identity {

using ContactView = domain::ContactView;

// A sender identity of an account besides its own address.
struct MailAlias {
    std::string account_id;
    std::string address;
    std::string name;
    std::string reply_to;  // may be empty
    std::string signature; // may be empty
};

struct ReplyTemplate {
    std::string id;
    std::string name;
    std::string body;
};

struct Signature {
    std::string account_id;
    std::string text;
    bool in_replies = false;
};

struct SignInPrefs {
    bool copy = false;
    bool archive = true;
};

struct AiStatus {
    bool configured = false;
    std::string provider;
    std::uint32_t messages_30_days = 0;
    std::uint64_t chars_30_days = 0;
};

void write(json::Writer& w, const MailAlias& alias);
void write(json::Writer& w, const ReplyTemplate& reply_template);
void write(json::Writer& w, const Signature& signature);
void write(json::Writer& w, const SignInPrefs& prefs);
void write(json::Writer& w, const AiStatus& status);

} // namespace corvella::domain::identity
