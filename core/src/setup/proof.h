#pragma once
// The connection proof of a Gmail REST account: a test message sent from the account to itself,
// looked for until it arrives, and looked for again after the access token was refreshed and the
// client rebuilt. Its outcome is the account's proof report (accounts/report.h), saved before the
// message is sent and after every stage, so a run that stops midway leaves the last stage's
// report. A later "gmail_refresh" completes an unfinished proof with its re-check.
//
// The test message's Message-ID is a fresh UUID at the proof domain, a name under the reserved
// top-level domain "invalid" (RFC 2606), so no mail can ever be addressed to it.

#include "base/outcome.h"
#include "imap/session.h"
#include "wire/snapshot.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}
namespace corvella::gmail {
class Client;
}

namespace corvella::accounts::proof {

inline constexpr std::string_view proof_text =
    "Prova CON-02 do Corvella. Mensagem de teste enviada para a propria conta.";
inline constexpr std::string_view subject = "Corvella \u2014 prova CON-02";
inline constexpr std::string_view invalid_identity_text = "identidade da prova inválida";
inline constexpr std::string_view search_failed_text = "busca da mensagem de teste falhou";
inline constexpr std::string_view fetch_failed_text = "leitura da mensagem de teste falhou";

// Whether `text` is a UUID in any of its usual text forms.
bool is_uuid(std::string_view text);
// A fresh version-4 UUID, hyphenated, lower case.
std::string new_proof_id();
// "{proof id}@{proof domain}", without angle brackets.
std::string message_id(std::string_view proof_id);

// The test message from and to `address`, as raw bytes with CRLF line ends, or a Portuguese
// failure text.
Outcome<std::string> test_message(std::string_view address, std::string_view proof_id);
// Whether `raw` is the test message of `expected_message_id` (given without brackets): its
// Message-ID, or its "X-Google-Original-Message-ID", is that identifier, and its first text body,
// trimmed, is the proof text.
bool matches_test(std::string_view raw, std::string_view expected_message_id);

// Looks the test message up once through the REST client: "verify_unavailable" for an identifier
// that is not a UUID, the client's codes otherwise.
asio::awaitable<Outcome<bool>> verify(gmail::Client client, std::string proof_id);

// Looks the test message up once over an IMAP session that has a mailbox selected: by Message-ID,
// then by subject, fetching the 20 highest UIDs found.
asio::awaitable<Outcome<bool>> find_over_imap(imap::Session& session, std::string proof_id);

// "gmail_test_send".
asio::awaitable<Outcome<wire::snapshot::StatusSnapshot>> gmail_test_send(std::shared_ptr<host::Core> core,
                                                                         std::string account_id);

} // namespace corvella::accounts::proof
