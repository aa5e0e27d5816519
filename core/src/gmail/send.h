#pragma once
// The Gmail road of outgoing mail: the raw send that the SMTP transport hands a REST account's
// message to, so that such an account never opens an SMTP connection.

#include "gmail/client.h"
#include "smtp/client.h"

namespace corvella::gmail::send {

// For `smtp::send_message`: builds the client from the sign-in record's access token and address
// (`SendFailure` retry when that fails) and answers `Client::send_raw` unchanged.
smtp::RestSend rest_send(ClientOptions options = {});

} // namespace corvella::gmail::send
