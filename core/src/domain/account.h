#pragma once

#include <string>

namespace corvella::domain {

// One connected mail account, as the accounts table keeps it. Server settings of password accounts
// are not here: they live in the account's mail_servers row.
struct AccountRecord {
    std::string id;                // key of every account-keyed row in the database
    std::string service;           // "email" for every account of the mail engine
    std::string provider;          // "gmail", "gmail_password", "outlook", other password presets
    std::string external_identity; // the identity at the provider, as the sign-in normalised it
    std::string name;              // the user's label
    std::string address;
    std::string color;
    std::string connection_state; // "connected" or "reconnect"

    // Synchronised through the Gmail REST interface (browser sign-in to Google).
    bool uses_gmail_api() const { return provider == "gmail"; }
    // Any Gmail account, REST or IMAP with an application password.
    bool is_gmail() const { return provider == "gmail" || provider == "gmail_password"; }

    bool operator==(const AccountRecord&) const = default;
};

} // namespace corvella::domain
