#pragma once

// Server settings of password accounts (table mail_servers). Plain data, so the transport can name the
// record without pulling in the database.

#include <cstdint>
#include <string>

namespace corvella::storage::mail_servers {

struct ServerRecord {
    std::string imap_host;
    std::uint16_t imap_port = 0;
    std::string smtp_host;
    std::uint16_t smtp_port = 0;
    std::string smtp_security; // "tls" or "starttls"
    std::string username;

    bool operator==(const ServerRecord&) const = default;
};

} // namespace corvella::storage::mail_servers
