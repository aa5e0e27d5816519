#pragma once

// Server settings of password accounts (table mail_servers); the record itself lives with the
// server settings in domain/.

#include "domain/server.h"

#include <cstdint>
#include <string>

namespace corvella::storage::mail_servers {

using ServerRecord = domain::server::ServerRecord;

} // namespace corvella::storage::mail_servers
