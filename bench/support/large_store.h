#pragma once

// The large mailbox of the start-up benchmarks: one account, `messages` messages in threads of five,
// each with about 1.4 kB of text in short words, so the search index grows as a real mailbox's does
// (165,000 messages make about 1 GB on disk). Every other message is the user's own, written to one
// of 900 addresses, so the lookalike guard's written domains have many recipient lists to read.
// Every message has its server UID, as every message a synchronisation stores does (the snapshot
// reads it).

#include <fmt/core.h>
#include <string>

namespace corvella::bench {

inline std::string large_store_fill(int messages, const char* connection_state = "connected") {
    return fmt::format(R"sql(
INSERT INTO accounts VALUES ('a', 'email', 'imap', 'a', 'A', 'eu@exemplo.com', 'blue', '{2}');
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {0} - 1)
INSERT INTO conversations (account_id, id, external_id, kind, title, participants_json)
SELECT 'a', 'thread:' || i, i, 'email', 'Proposta ' || i, '[]' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {1} - 1)
INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,
                      attachments_json, scope, remote_uid, subject, sender_name, sender_address)
SELECT 'a', 'thread:' || (i / 5), 'm' || i, i % 2,
       strftime('%Y-%m-%dT%H:%M:%SZ', 1735689600 + i * 97, 'unixepoch'),
       'Olá, segue a proposta revisada. ' || replace(replace(hex(randomblob(600)), 'A', ' a '), 'E', ' e '),
       '[{{"name":"Ana Souza","address":"ana' || (i % 900) || '@cliente.com.br"}}]', '[]', '[]', 'INBOX', i + 1,
       'Proposta ' || (i / 5), 'Ana Souza', 'ana' || (i % 900) || '@cliente.com.br' FROM n;
)sql",
                       (messages + 4) / 5, messages, connection_state);
}

} // namespace corvella::bench
