#include "storage/migrations.h"

#include <array>
#include <string>

namespace corvella::storage::migrations {

namespace {

// Empty e-mail conversations: nothing stored, drafted or queued in them.
#define CORVELLA_DELETE_EMPTY_EMAIL_CONVERSATIONS                                                            \
    "DELETE FROM conversations WHERE kind = 'email'"                                                         \
    " AND NOT EXISTS (SELECT 1 FROM messages m"                                                              \
    "   WHERE m.account_id = conversations.account_id AND m.conversation_id = conversations.id)"             \
    " AND NOT EXISTS (SELECT 1 FROM drafts d"                                                                \
    "   WHERE d.account_id = conversations.account_id AND d.conversation_id = conversations.id)"             \
    " AND NOT EXISTS (SELECT 1 FROM send_operations s"                                                       \
    "   WHERE s.account_id = conversations.account_id AND s.conversation_id = conversations.id);\n"

// The full-text index is keyed by the message row's rowid, so keeping it current costs one
// rowid lookup per message: deleting by the UNINDEXED account/message columns would scan the whole
// index on every change. The update trigger fires only for the columns the index or its source view
// reads, so flag and read-state changes never touch the index. The insert trigger first clears the
// rowid it is about to use, so an entry left behind by a REPLACE (which deletes without firing
// delete triggers) can never block a later row that reuses the rowid.
#define CORVELLA_MAIL_SEARCH_COLUMNS "account_id, message_id, subject, people, body, files"
#define CORVELLA_MAIL_SEARCH_WATCHED                                                                         \
    "account_id, id, scope, subject, sender_name, sender_address, to_json, cc_json, body, attachments_json"
#define CORVELLA_MAIL_SEARCH_TRIGGERS(INSERT_WHEN, UPDATE_WHEN, UPDATE_INSERT_AND, DELETE_WHEN)              \
    "CREATE TRIGGER mail_search_insert AFTER INSERT ON messages" INSERT_WHEN " BEGIN\n"                      \
    "  DELETE FROM mail_search WHERE rowid = new.rowid;\n"                                                   \
    "  INSERT INTO mail_search(rowid, " CORVELLA_MAIL_SEARCH_COLUMNS ")\n"                                   \
    "    SELECT new.rowid, " CORVELLA_MAIL_SEARCH_COLUMNS " FROM mail_search_source\n"                       \
    "    WHERE account_id = new.account_id AND message_id = new.id;\n"                                       \
    "END;\n"                                                                                                 \
    "CREATE TRIGGER mail_search_update AFTER UPDATE OF " CORVELLA_MAIL_SEARCH_WATCHED                        \
    " ON messages" UPDATE_WHEN " BEGIN\n"                                                                    \
    "  DELETE FROM mail_search WHERE rowid = old.rowid;\n"                                                   \
    "  INSERT INTO mail_search(rowid, " CORVELLA_MAIL_SEARCH_COLUMNS ")\n"                                   \
    "    SELECT new.rowid, " CORVELLA_MAIL_SEARCH_COLUMNS " FROM mail_search_source\n"                       \
    "    WHERE account_id = new.account_id AND message_id = new.id" UPDATE_INSERT_AND ";\n"                  \
    "END;\n"                                                                                                 \
    "CREATE TRIGGER mail_search_delete AFTER DELETE ON messages" DELETE_WHEN " BEGIN\n"                      \
    "  DELETE FROM mail_search WHERE rowid = old.rowid;\n"                                                   \
    "END;\n"

#define CORVELLA_MAIL_AI_FACTS(KINDS)                                                                        \
    "CREATE TABLE mail_ai_facts_new (\n"                                                                     \
    "  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,\n"                                \
    "  message_id TEXT NOT NULL,\n"                                                                          \
    "  kind TEXT NOT NULL CHECK (kind IN (" KINDS ")),\n"                                                    \
    "  answer TEXT,\n"                                                                                       \
    "  score REAL NOT NULL CHECK (score >= 0 AND score <= 1),\n"                                             \
    "  model TEXT NOT NULL,\n"                                                                               \
    "  sent_chars INTEGER NOT NULL,\n"                                                                       \
    "  dismissed INTEGER NOT NULL DEFAULT 0,\n"                                                              \
    "  classified_at TEXT NOT NULL,\n"                                                                       \
    "  PRIMARY KEY (account_id, message_id, kind)\n"                                                         \
    ");\n"

#define CORVELLA_REBUILD_MAIL_AI_FACTS(KINDS)                                                                \
    CORVELLA_MAIL_AI_FACTS(KINDS)                                                                            \
    "INSERT INTO mail_ai_facts_new SELECT * FROM mail_ai_facts;\n"                                           \
    "DROP TABLE mail_ai_facts;\n"                                                                            \
    "ALTER TABLE mail_ai_facts_new RENAME TO mail_ai_facts;\n"

// Each step's statements, without the final user_version statement (added when it runs).
const std::array<const char*, kStepCount> kSteps = {
    // 1
    R"sql(
CREATE TABLE accounts (
  id TEXT PRIMARY KEY NOT NULL,
  service TEXT NOT NULL,
  provider TEXT NOT NULL,
  external_identity TEXT NOT NULL,
  name TEXT NOT NULL,
  address TEXT NOT NULL,
  color TEXT NOT NULL,
  connection_state TEXT NOT NULL,
  UNIQUE (service, provider, external_identity)
);
CREATE TABLE conversations (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  external_id TEXT,
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  subject TEXT,
  participants_json TEXT NOT NULL,
  archived INTEGER NOT NULL DEFAULT 0,
  muted INTEGER NOT NULL DEFAULT 0,
  remind_at TEXT,
  PRIMARY KEY (account_id, id)
);
CREATE TABLE messages (
  account_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  id TEXT NOT NULL,
  external_id TEXT,
  author_self INTEGER NOT NULL,
  sent_at TEXT NOT NULL,
  body TEXT NOT NULL,
  to_json TEXT NOT NULL,
  cc_json TEXT NOT NULL,
  attachments_json TEXT NOT NULL,
  send_state TEXT,
  PRIMARY KEY (account_id, id),
  FOREIGN KEY (account_id, conversation_id) REFERENCES conversations(account_id, id) ON DELETE CASCADE,
  UNIQUE (account_id, conversation_id, external_id)
);
CREATE TABLE drafts (
  account_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  body TEXT NOT NULL,
  reply_mode TEXT NOT NULL CHECK (reply_mode IN ('reply', 'replyAll')),
  to_json TEXT NOT NULL,
  cc_json TEXT NOT NULL,
  bcc_json TEXT NOT NULL,
  subject TEXT NOT NULL,
  revision INTEGER NOT NULL CHECK (revision > 0),
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, conversation_id),
  FOREIGN KEY (account_id, conversation_id) REFERENCES conversations(account_id, id) ON DELETE CASCADE
);
CREATE TABLE sync_state (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  scope TEXT NOT NULL,
  cursor TEXT,
  remote_identity TEXT,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, scope)
);
CREATE TABLE send_operations (
  id TEXT PRIMARY KEY NOT NULL,
  account_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  body TEXT NOT NULL,
  reply_mode TEXT NOT NULL CHECK (reply_mode IN ('reply', 'replyAll')),
  to_json TEXT NOT NULL,
  cc_json TEXT NOT NULL,
  subject TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('queued', 'pending', 'sent', 'failed', 'uncertain')),
  attempts INTEGER NOT NULL DEFAULT 0,
  remote_reference TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (account_id, conversation_id) REFERENCES conversations(account_id, id) ON DELETE CASCADE
);
CREATE INDEX messages_conversation_idx ON messages(account_id, conversation_id, sent_at);
CREATE INDEX conversations_account_idx ON conversations(account_id, archived, muted);
)sql",
    // 2
    R"sql(
CREATE TABLE connector_proofs (
  account_id TEXT PRIMARY KEY NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  report TEXT NOT NULL
);
)sql",
    // 3
    R"sql(
ALTER TABLE messages ADD COLUMN scope TEXT;
ALTER TABLE messages ADD COLUMN remote_uid INTEGER;
ALTER TABLE messages ADD COLUMN subject TEXT;
ALTER TABLE messages ADD COLUMN sender_name TEXT;
ALTER TABLE messages ADD COLUMN sender_address TEXT;
ALTER TABLE messages ADD COLUMN segments_json TEXT;
ALTER TABLE messages ADD COLUMN quoted TEXT;
ALTER TABLE messages ADD COLUMN truncated INTEGER NOT NULL DEFAULT 0;
CREATE INDEX messages_scope_uid_idx ON messages(account_id, scope, remote_uid);
)sql",
    // 4: scoped rows were stored without Message-ID and References; drop them so the next sync
    // fetches the inbox again with the new columns filled.
    "ALTER TABLE messages ADD COLUMN rfc_message_id TEXT;\n"
    "ALTER TABLE messages ADD COLUMN references_json TEXT;\n"
    "DELETE FROM messages WHERE scope IS NOT NULL;\n"
    "DELETE FROM sync_state WHERE scope = 'INBOX';\n" CORVELLA_DELETE_EMPTY_EMAIL_CONVERSATIONS,
    // 5: likewise for Reply-To, and the context scope is rebuilt too.
    "ALTER TABLE send_operations ADD COLUMN bcc_json TEXT NOT NULL DEFAULT '[]';\n"
    "ALTER TABLE send_operations ADD COLUMN message_id TEXT NOT NULL DEFAULT '';\n"
    "ALTER TABLE send_operations ADD COLUMN in_reply_to TEXT;\n"
    "ALTER TABLE send_operations ADD COLUMN references_json TEXT NOT NULL DEFAULT '[]';\n"
    "ALTER TABLE send_operations ADD COLUMN error TEXT;\n"
    "ALTER TABLE send_operations ADD COLUMN checked_at TEXT;\n"
    "ALTER TABLE messages ADD COLUMN reply_to_json TEXT;\n"
    "CREATE INDEX send_operations_account_idx ON send_operations(account_id, state);\n"
    "DELETE FROM messages WHERE scope IS NOT NULL;\n"
    "DELETE FROM sync_state WHERE scope IN ('INBOX', 'CONTEXT');\n" CORVELLA_DELETE_EMPTY_EMAIL_CONVERSATIONS,
    // 6
    R"sql(
CREATE VIRTUAL TABLE mail_search USING fts5(
  account_id UNINDEXED, message_id UNINDEXED, subject, people, body, files,
  tokenize = 'unicode61 remove_diacritics 2'
);
CREATE VIEW mail_search_source AS
SELECT
  m.account_id AS account_id,
  m.id AS message_id,
  coalesce(m.subject, '') AS subject,
  concat_ws(' ', m.sender_name, m.sender_address,
    (SELECT group_concat(CASE WHEN j.type = 'object'
       THEN concat_ws(' ', json_extract(j.value, '$.name'), json_extract(j.value, '$.address'))
       ELSE j.value END, ' ') FROM json_each(m.to_json) AS j),
    (SELECT group_concat(CASE WHEN j.type = 'object'
       THEN concat_ws(' ', json_extract(j.value, '$.name'), json_extract(j.value, '$.address'))
       ELSE j.value END, ' ') FROM json_each(m.cc_json) AS j)) AS people,
  m.body AS body,
  coalesce((SELECT group_concat(json_extract(j.value, '$.name'), ' ')
    FROM json_each(m.attachments_json) AS j WHERE j.type = 'object'), '') AS files
FROM messages AS m
WHERE m.scope IS NOT NULL;
)sql" CORVELLA_MAIL_SEARCH_TRIGGERS(
        "", "", "", "") "INSERT INTO mail_search(rowid, " CORVELLA_MAIL_SEARCH_COLUMNS ")\n"
                        "  SELECT m.rowid, s.account_id, s.message_id, s.subject, s.people, s.body, s.files\n"
                        "  FROM mail_search_source AS s JOIN messages AS m ON m.account_id = s.account_id "
                        "AND m.id = s.message_id;\n",
    // 7
    "ALTER TABLE messages ADD COLUMN media_kind TEXT;\n"
    "CREATE TABLE wa_contacts (\n"
    "  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,\n"
    "  jid TEXT NOT NULL,\n"
    "  saved_name TEXT,\n"
    "  push_name TEXT,\n"
    "  phone TEXT,\n"
    "  PRIMARY KEY (account_id, jid)\n"
    ");\n"
    "DROP TRIGGER mail_search_insert;\n"
    "DROP TRIGGER mail_search_update;\n"
    "DROP TRIGGER mail_search_delete;\n" CORVELLA_MAIL_SEARCH_TRIGGERS(
        " WHEN new.scope IS NOT 'whatsapp'",
        " WHEN old.scope IS NOT 'whatsapp' OR new.scope IS NOT 'whatsapp'",
        " AND new.scope IS NOT 'whatsapp'", " WHEN old.scope IS NOT 'whatsapp'"),
    // 8
    R"sql(
ALTER TABLE messages ADD COLUMN edited INTEGER NOT NULL DEFAULT 0;
CREATE VIRTUAL TABLE wa_search USING fts5(
  body, sender_name, content = 'messages', content_rowid = 'rowid',
  tokenize = 'unicode61 remove_diacritics 2'
);
CREATE TRIGGER wa_search_insert AFTER INSERT ON messages WHEN new.scope = 'whatsapp' BEGIN
  INSERT INTO wa_search(rowid, body, sender_name) VALUES (new.rowid, new.body, new.sender_name);
END;
CREATE TRIGGER wa_search_delete AFTER DELETE ON messages WHEN old.scope = 'whatsapp' BEGIN
  INSERT INTO wa_search(wa_search, rowid, body, sender_name) VALUES ('delete', old.rowid, old.body, old.sender_name);
END;
CREATE TRIGGER wa_search_update AFTER UPDATE ON messages WHEN old.scope = 'whatsapp' BEGIN
  INSERT INTO wa_search(wa_search, rowid, body, sender_name) VALUES ('delete', old.rowid, old.body, old.sender_name);
  INSERT INTO wa_search(rowid, body, sender_name) SELECT new.rowid, new.body, new.sender_name WHERE new.scope = 'whatsapp';
END;
INSERT INTO wa_search(rowid, body, sender_name) SELECT rowid, body, sender_name FROM messages WHERE scope = 'whatsapp';
)sql",
    // 9
    R"sql(
ALTER TABLE messages ADD COLUMN media_blob BLOB;
ALTER TABLE wa_contacts ADD COLUMN avatar_url TEXT;
ALTER TABLE wa_contacts ADD COLUMN avatar_checked INTEGER;
)sql",
    // 10
    R"sql(
ALTER TABLE messages ADD COLUMN quote_text TEXT;
ALTER TABLE messages ADD COLUMN quote_author TEXT;
ALTER TABLE messages ADD COLUMN quote_media TEXT;
)sql",
    // 11
    R"sql(
ALTER TABLE conversations ADD COLUMN unread INTEGER NOT NULL DEFAULT 0;
ALTER TABLE conversations ADD COLUMN muted_until INTEGER;
ALTER TABLE conversations ADD COLUMN members_json TEXT;
ALTER TABLE conversations ADD COLUMN members_checked INTEGER;
ALTER TABLE messages ADD COLUMN receipt TEXT;
)sql",
    // 12
    R"sql(
CREATE TABLE slack_users (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY (account_id, user_id)
);
)sql",
    // 13
    R"sql(
ALTER TABLE slack_users ADD COLUMN avatar TEXT;
ALTER TABLE conversations ADD COLUMN peer_id TEXT;
)sql",
    // 14
    "ALTER TABLE messages ADD COLUMN reactions_json TEXT;\n",
    // 15
    R"sql(
ALTER TABLE messages ADD COLUMN thread_ts TEXT;
ALTER TABLE messages ADD COLUMN reply_count INTEGER;
ALTER TABLE messages ADD COLUMN latest_reply TEXT;
)sql",
    // 16
    R"sql(
CREATE TABLE wa_reactions (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  message_id TEXT NOT NULL,
  reactor TEXT NOT NULL,
  emoji TEXT NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY (account_id, message_id, reactor)
);
ALTER TABLE messages ADD COLUMN wa_participant TEXT;
)sql",
    // 17
    R"sql(
ALTER TABLE messages ADD COLUMN layout TEXT;
ALTER TABLE messages ADD COLUMN signature TEXT;
ALTER TABLE messages ADD COLUMN view_html TEXT;
ALTER TABLE messages ADD COLUMN view_json TEXT;
)sql",
    // 18
    R"sql(
CREATE TABLE mail_trusted_domains (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  domain TEXT NOT NULL,
  trusted_at TEXT NOT NULL,
  PRIMARY KEY (account_id, domain)
);
)sql",
    // 19: the chat services are gone; their accounts go with everything that cascades from them.
    R"sql(
DROP TRIGGER IF EXISTS wa_search_insert;
DROP TRIGGER IF EXISTS wa_search_update;
DROP TRIGGER IF EXISTS wa_search_delete;
DELETE FROM accounts WHERE provider IN ('whatsapp-web', 'slack');
DROP TABLE IF EXISTS wa_search;
DROP TABLE IF EXISTS wa_reactions;
DROP TABLE IF EXISTS wa_contacts;
DROP TABLE IF EXISTS slack_users;
)sql",
    // 20
    R"sql(
CREATE TABLE mail_servers (
  account_id TEXT PRIMARY KEY NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  imap_host TEXT NOT NULL,
  imap_port INTEGER NOT NULL,
  smtp_host TEXT NOT NULL,
  smtp_port INTEGER NOT NULL,
  smtp_security TEXT NOT NULL,
  username TEXT NOT NULL
);
)sql",
    // 21
    R"sql(
CREATE TABLE mail_turns (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  thread_id TEXT NOT NULL,
  turn TEXT NOT NULL CHECK (turn IN ('mine', 'theirs', 'none')),
  anchor TEXT NOT NULL,
  marked_at TEXT NOT NULL,
  PRIMARY KEY (account_id, thread_id)
);
)sql",
    // 22
    R"sql(
CREATE TABLE tasks (
  id TEXT PRIMARY KEY NOT NULL,
  title TEXT NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL CHECK (state IN ('open', 'done', 'canceled')),
  due_date TEXT,
  due_time TEXT,
  time_zone TEXT NOT NULL,
  remind_at TEXT,
  reminded_at TEXT,
  source_account_id TEXT REFERENCES accounts(id) ON DELETE SET NULL,
  source_thread_id TEXT,
  source_message_id TEXT,
  source_title TEXT,
  source_excerpt TEXT,
  source_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  completed_at TEXT
);
CREATE INDEX tasks_source_idx ON tasks(source_account_id, source_thread_id);
CREATE TABLE task_events (
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  at TEXT NOT NULL,
  kind TEXT NOT NULL,
  detail TEXT
);
CREATE INDEX task_events_task_idx ON task_events(task_id, at);
)sql",
    // 23
    R"sql(
ALTER TABLE tasks ADD COLUMN repeat_json TEXT;
ALTER TABLE tasks ADD COLUMN occurrences INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tasks ADD COLUMN notified_at TEXT;
)sql",
    // 24
    R"sql(
ALTER TABLE messages ADD COLUMN list_id TEXT;
ALTER TABLE messages ADD COLUMN list_name TEXT;
ALTER TABLE messages ADD COLUMN list_unsubscribe TEXT;
ALTER TABLE messages ADD COLUMN list_one_click INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN list_read INTEGER NOT NULL DEFAULT 0;
CREATE TABLE mail_subscriptions (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  list_key TEXT NOT NULL,
  organized INTEGER NOT NULL DEFAULT 0,
  not_newsletter INTEGER NOT NULL DEFAULT 0,
  unsubscribe_state TEXT,
  unsubscribe_method TEXT,
  unsubscribe_at TEXT,
  unsubscribe_detail TEXT,
  PRIMARY KEY (account_id, list_key)
);
)sql",
    // 25
    R"sql(
CREATE TABLE mail_archive (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  thread_id TEXT NOT NULL,
  anchor TEXT NOT NULL,
  archived_at TEXT NOT NULL,
  PRIMARY KEY (account_id, thread_id)
);
CREATE TABLE tags (
  id TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  created_at TEXT NOT NULL
);
CREATE TABLE conversation_tags (
  tag_id TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  thread_id TEXT NOT NULL,
  tagged_at TEXT NOT NULL,
  PRIMARY KEY (tag_id, account_id, thread_id)
);
)sql",
    // 26
    R"sql(
CREATE TABLE mail_ai (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  message_id TEXT NOT NULL,
  needs_reply REAL NOT NULL,
  urgent REAL NOT NULL,
  model TEXT NOT NULL,
  sent_chars INTEGER NOT NULL,
  classified_at TEXT NOT NULL,
  PRIMARY KEY (account_id, message_id)
);
)sql",
    // 27
    R"sql(
CREATE TABLE send_attachments (
  operation_id TEXT NOT NULL REFERENCES send_operations(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  mime TEXT NOT NULL,
  size INTEGER NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY (operation_id, position)
);
)sql",
    // 28
    R"sql(
ALTER TABLE tasks ADD COLUMN action_json TEXT;
ALTER TABLE tasks ADD COLUMN action_at TEXT;
CREATE TABLE task_runs (
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  due_date TEXT NOT NULL,
  operation_id TEXT,
  account_id TEXT,
  state TEXT NOT NULL CHECK (state IN ('sending', 'failed')),
  detail TEXT,
  created_at TEXT NOT NULL,
  PRIMARY KEY (task_id, due_date)
);
)sql",
    // 29
    R"sql(
ALTER TABLE task_runs ADD COLUMN reply_message_id TEXT;
ALTER TABLE task_runs ADD COLUMN reply_state TEXT;
ALTER TABLE task_runs ADD COLUMN reply_detail TEXT;
ALTER TABLE task_runs ADD COLUMN forward_operation_id TEXT;
ALTER TABLE tasks ADD COLUMN prepared_id TEXT;
CREATE TABLE prepared_mails (
  id TEXT PRIMARY KEY NOT NULL,
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  due_date TEXT NOT NULL,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  to_json TEXT NOT NULL,
  cc_json TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('ready', 'sent', 'discarded')),
  created_at TEXT NOT NULL
);
CREATE TABLE prepared_files (
  prepared_id TEXT NOT NULL REFERENCES prepared_mails(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  mime TEXT NOT NULL,
  size INTEGER NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY (prepared_id, position)
);
)sql",
    // 30
    R"sql(
CREATE TABLE app_settings (
  key TEXT PRIMARY KEY NOT NULL,
  value TEXT NOT NULL
);
)sql",
    // 31
    R"sql(
CREATE TABLE mail_signin (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  message_id TEXT NOT NULL,
  thread_id TEXT NOT NULL,
  code TEXT,
  link TEXT,
  found_at TEXT NOT NULL,
  archived_at TEXT,
  PRIMARY KEY (account_id, message_id)
);
)sql",
    // 32
    "ALTER TABLE mail_signin ADD COLUMN copied_at TEXT;\n",
    // 33
    R"sql(
ALTER TABLE messages ADD COLUMN unread INTEGER NOT NULL DEFAULT 0;
CREATE TABLE mail_seen_pending (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  remote_uid INTEGER NOT NULL,
  remote_identity TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (account_id, remote_uid)
);
)sql",
    // 34
    R"sql(
CREATE TABLE mail_people (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  address TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  name_at TEXT NOT NULL DEFAULT '',
  sent INTEGER NOT NULL DEFAULT 0,
  received INTEGER NOT NULL DEFAULT 0,
  last_at TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (account_id, address)
);
CREATE TABLE mail_people_scans (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder TEXT NOT NULL CHECK (folder IN ('sent', 'inbox')),
  identity TEXT NOT NULL,
  newest_uid INTEGER NOT NULL,
  floor_uid INTEGER NOT NULL,
  scanned INTEGER NOT NULL,
  done INTEGER NOT NULL,
  checked_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, folder)
);
)sql",
    // 35
    R"sql(
ALTER TABLE mail_archive ADD COLUMN destination TEXT NOT NULL DEFAULT 'archive';
ALTER TABLE messages ADD COLUMN flagged INTEGER NOT NULL DEFAULT 0;
CREATE TABLE mail_actions (
  id TEXT PRIMARY KEY NOT NULL,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  thread_id TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('move', 'star', 'unstar')),
  source TEXT NOT NULL,
  target TEXT NOT NULL DEFAULT '',
  folder TEXT NOT NULL,
  validity INTEGER NOT NULL,
  uids_json TEXT NOT NULL,
  subject TEXT NOT NULL DEFAULT '',
  due_at INTEGER NOT NULL,
  state TEXT NOT NULL DEFAULT 'queued' CHECK (state IN ('queued', 'sending', 'failed')),
  attempts INTEGER NOT NULL DEFAULT 0,
  claimed_at INTEGER,
  error TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX mail_actions_thread_idx ON mail_actions(account_id, thread_id);
)sql",
    // 36
    "ALTER TABLE send_operations ADD COLUMN hold_until TEXT;\n",
    // 37
    R"sql(
CREATE TABLE mail_signatures (
  account_id TEXT PRIMARY KEY NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  text TEXT NOT NULL,
  in_replies INTEGER NOT NULL DEFAULT 1,
  updated_at TEXT NOT NULL
);
ALTER TABLE drafts ADD COLUMN mirror_id TEXT;
ALTER TABLE drafts ADD COLUMN mirrored_revision INTEGER;
CREATE TABLE mail_draft_removals (
  account_id TEXT NOT NULL,
  mirror_id TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (account_id, mirror_id)
);
CREATE TRIGGER drafts_mirror_removed AFTER DELETE ON drafts
WHEN old.mirror_id IS NOT NULL AND old.mirrored_revision IS NOT NULL BEGIN
  INSERT OR IGNORE INTO mail_draft_removals(account_id, mirror_id, created_at)
  VALUES (old.account_id, old.mirror_id, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'));
END;
)sql",
    // 38
    R"sql(
CREATE TABLE mail_snoozes (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  thread_id TEXT NOT NULL,
  anchor TEXT NOT NULL,
  until TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (account_id, thread_id)
);
CREATE TABLE mail_followups (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  message_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  sent_at TEXT NOT NULL,
  due_at TEXT NOT NULL,
  subject TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  PRIMARY KEY (account_id, message_id)
);
)sql",
    // 39: inbox rows are written again by the current store, which fills the new column.
    R"sql(
ALTER TABLE messages ADD COLUMN sender_auth TEXT;
UPDATE messages SET list_read = 0 WHERE scope = 'INBOX' AND author_self = 0;
CREATE TABLE mail_blocked (
  address TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
  created_at TEXT NOT NULL
);
)sql",
    // 40: likewise for messages that may carry an invitation.
    R"sql(
ALTER TABLE messages ADD COLUMN invite_json TEXT;
UPDATE messages SET list_read = 0
  WHERE scope = 'INBOX' AND (attachments_json LIKE '%calendar%' OR attachments_json LIKE '%.ics%');
CREATE TABLE mail_invite_answers (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  uid TEXT NOT NULL,
  answer TEXT NOT NULL CHECK (answer IN ('accept', 'maybe', 'decline')),
  sequence INTEGER NOT NULL,
  answered_at TEXT NOT NULL,
  PRIMARY KEY (account_id, uid)
);
)sql",
    // 41
    R"sql(
CREATE TABLE mail_muted (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  thread_id TEXT NOT NULL,
  muted_at TEXT NOT NULL,
  PRIMARY KEY (account_id, thread_id)
);
)sql",
    // 42
    R"sql(
CREATE TABLE mail_aliases (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  address TEXT NOT NULL COLLATE NOCASE,
  name TEXT NOT NULL DEFAULT '',
  reply_to TEXT NOT NULL DEFAULT '',
  signature TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  PRIMARY KEY (account_id, address)
);
CREATE TABLE send_identities (
  operation_id TEXT PRIMARY KEY NOT NULL REFERENCES send_operations(id) ON DELETE CASCADE,
  from_address TEXT NOT NULL,
  from_name TEXT NOT NULL DEFAULT '',
  reply_to TEXT NOT NULL DEFAULT ''
);
CREATE TABLE mail_templates (
  id TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL,
  body TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)sql",
    // 43: inbox rows are categorised by the current store.
    R"sql(
ALTER TABLE messages ADD COLUMN category TEXT;
CREATE TABLE mail_rules (
  id TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL,
  account_id TEXT REFERENCES accounts(id) ON DELETE CASCADE,
  from_contains TEXT NOT NULL DEFAULT '',
  subject_contains TEXT NOT NULL DEFAULT '',
  body_contains TEXT NOT NULL DEFAULT '',
  has_attachment INTEGER NOT NULL DEFAULT 0,
  only_lists INTEGER NOT NULL DEFAULT 0,
  action TEXT NOT NULL CHECK (action IN ('archive', 'trash', 'folder', 'read', 'star')),
  target TEXT NOT NULL DEFAULT '',
  enabled INTEGER NOT NULL DEFAULT 1,
  position INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE mail_rules_seen (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  message_id TEXT NOT NULL,
  rule_id TEXT NOT NULL,
  applied_at TEXT NOT NULL,
  PRIMARY KEY (account_id, message_id)
);
UPDATE messages SET list_read = 0 WHERE scope = 'INBOX' AND author_self = 0;
)sql",
    // 44
    R"sql(
CREATE TABLE mail_bills_paid (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  message_id TEXT NOT NULL,
  paid_at TEXT NOT NULL,
  PRIMARY KEY (account_id, message_id)
);
)sql",
    // 45
    R"sql(
ALTER TABLE mail_snoozes ADD COLUMN updated_at TEXT;
UPDATE mail_snoozes SET updated_at = created_at;
CREATE TABLE mail_snooze_removed (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  thread_id TEXT NOT NULL,
  removed_at TEXT NOT NULL,
  PRIMARY KEY (account_id, thread_id)
);
)sql",
    // 46
    R"sql(
CREATE TABLE mail_bills (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  message_id TEXT NOT NULL,
  amount TEXT,
  due TEXT,
  source TEXT NOT NULL CHECK (source IN ('manual', 'pdf')),
  dismissed INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, message_id)
);
)sql",
    // 47
    CORVELLA_MAIL_AI_FACTS(
        "'notice', 'bill_total', 'tab', 'awaits', 'folder'") "ALTER TABLE mail_ai_facts_new RENAME TO "
                                                             "mail_ai_facts;\n"
                                                             "CREATE TABLE mail_folder_names (\n"
                                                             "  account_id TEXT PRIMARY KEY REFERENCES "
                                                             "accounts(id) ON DELETE CASCADE,\n"
                                                             "  names_json TEXT NOT NULL,\n"
                                                             "  fetched_at TEXT NOT NULL\n"
                                                             ");\n",
    // 48: SQLite cannot change a CHECK constraint in place; rebuild and keep every row.
    CORVELLA_REBUILD_MAIL_AI_FACTS("'notice', 'bill', 'bill_total', 'tab', 'awaits', 'folder'"),
    // 49
    R"sql(
CREATE TABLE gmail_api_state (
  account_id TEXT PRIMARY KEY NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  history_id TEXT
);
CREATE TABLE gmail_api_ids (
  uid INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  message_id TEXT NOT NULL,
  UNIQUE (account_id, message_id)
);
CREATE TABLE gmail_api_people (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  message_id TEXT NOT NULL,
  PRIMARY KEY (account_id, role, message_id)
);
)sql",
    // 50
    "ALTER TABLE mail_ai ADD COLUMN evidence TEXT;\n",
    // 51
    CORVELLA_REBUILD_MAIL_AI_FACTS("'notice', 'bill', 'bill_total', 'tab', 'awaits', 'folder', 'signin'"),
    // 52: search speed. The full-text index keeps prefix entries for the first two and three
    // characters of every word, so a short word of the query (an address's "com" or "br") reads one
    // entry instead of merging the thousands of words it begins. FTS5 cannot add them to an existing
    // index: its rows are copied aside as they stand and indexed again. The date index lets a search
    // walk the scoped mail newest first and stop once it has found enough threads.
    R"sql(
CREATE TABLE mail_search_copy AS SELECT rowid AS entry, account_id, message_id, subject, people, body, files
  FROM mail_search;
DROP TABLE mail_search;
CREATE VIRTUAL TABLE mail_search USING fts5(
  account_id UNINDEXED, message_id UNINDEXED, subject, people, body, files,
  tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3'
);
INSERT INTO mail_search(rowid, account_id, message_id, subject, people, body, files)
  SELECT entry, account_id, message_id, subject, people, body, files FROM mail_search_copy ORDER BY entry;
DROP TABLE mail_search_copy;
CREATE INDEX messages_search_order_idx ON messages(sent_at, account_id, conversation_id) WHERE scope IS NOT NULL;
)sql",
    // 53: the status snapshot's reads. The first index walks an account's scoped mail newest first,
    // so the shown conversations are found without grouping the whole account; the second answers
    // a conversation's visibility and the account's coverage counts from the index alone. Each
    // mail_generations row counts the changes to the rows one cached per-account result is made
    // of: "coverage" (scoped messages coming, going or moving) and "written" (recipients of own
    // mail and of sends). The counters only grow, even past a deleted account, so an equal counter
    // always means unchanged rows. The store never REPLACEs these rows (a REPLACE deletes without
    // firing delete triggers).
    R"sql(
CREATE INDEX messages_account_newest_idx ON messages(account_id, sent_at DESC, conversation_id)
  WHERE scope IS NOT NULL;
CREATE INDEX messages_conversation_scope_idx ON messages(account_id, conversation_id, scope, author_self, sent_at)
  WHERE scope IS NOT NULL;
CREATE TABLE mail_generations (
  account_id TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('coverage', 'written')),
  generation INTEGER NOT NULL,
  PRIMARY KEY (account_id, kind)
);
CREATE TRIGGER mail_coverage_insert AFTER INSERT ON messages WHEN new.scope IS NOT NULL BEGIN
  INSERT INTO mail_generations VALUES (new.account_id, 'coverage', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;
CREATE TRIGGER mail_coverage_delete AFTER DELETE ON messages WHEN old.scope IS NOT NULL BEGIN
  INSERT INTO mail_generations VALUES (old.account_id, 'coverage', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;
CREATE TRIGGER mail_coverage_update AFTER UPDATE OF account_id, conversation_id, scope, sent_at ON messages
  WHEN old.scope IS NOT NULL OR new.scope IS NOT NULL BEGIN
  INSERT INTO mail_generations VALUES (old.account_id, 'coverage', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
  INSERT INTO mail_generations VALUES (new.account_id, 'coverage', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;
CREATE TRIGGER mail_written_insert AFTER INSERT ON messages WHEN new.author_self = 1 BEGIN
  INSERT INTO mail_generations VALUES (new.account_id, 'written', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;
CREATE TRIGGER mail_written_delete AFTER DELETE ON messages WHEN old.author_self = 1 BEGIN
  INSERT INTO mail_generations VALUES (old.account_id, 'written', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;
CREATE TRIGGER mail_written_update AFTER UPDATE OF account_id, author_self, to_json, cc_json ON messages
  WHEN old.author_self = 1 OR new.author_self = 1 BEGIN
  INSERT INTO mail_generations VALUES (old.account_id, 'written', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
  INSERT INTO mail_generations VALUES (new.account_id, 'written', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;
CREATE TRIGGER send_written_insert AFTER INSERT ON send_operations BEGIN
  INSERT INTO mail_generations VALUES (new.account_id, 'written', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;
CREATE TRIGGER send_written_delete AFTER DELETE ON send_operations BEGIN
  INSERT INTO mail_generations VALUES (old.account_id, 'written', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;
CREATE TRIGGER send_written_update AFTER UPDATE OF account_id, to_json, cc_json ON send_operations BEGIN
  INSERT INTO mail_generations VALUES (old.account_id, 'written', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
  INSERT INTO mail_generations VALUES (new.account_id, 'written', 1)
    ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;
)sql",
    // 54: the domains an account has written to, kept with the "written" counter they were worked
    // out at, so a start reads them back instead of parsing every own message's recipients again.
    // A row whose counter differs from mail_generations' is stale and is worked out again.
    R"sql(
CREATE TABLE mail_written_domains (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  generation INTEGER NOT NULL,
  domains_json TEXT NOT NULL
);
)sql",
    // 55: a batch of new mail is indexed by one statement. A statement that fires a trigger runs
    // under a statement journal, and FTS5 writes its pending terms out as a segment at every
    // savepoint, so indexing a backlog one message per statement left one tiny segment per message
    // for the automerge to merge again and again, more work the larger the index. While
    // mail_search_deferral holds its row (only ever inside a batch writer's transaction, which
    // clears it before it commits) the insert trigger notes the new row in mail_search_pending
    // instead, and the writer indexes every noted row with one statement. Every other insert is
    // indexed by the trigger as before.
    R"sql(
CREATE TABLE mail_search_deferral (
  held INTEGER PRIMARY KEY CHECK (held = 1)
);
CREATE TABLE mail_search_pending (
  entry INTEGER PRIMARY KEY
);
DROP TRIGGER mail_search_insert;
CREATE TRIGGER mail_search_insert AFTER INSERT ON messages
  WHEN new.scope IS NOT 'whatsapp' AND NOT EXISTS (SELECT 1 FROM mail_search_deferral) BEGIN
  DELETE FROM mail_search WHERE rowid = new.rowid;
  INSERT INTO mail_search(rowid, )sql" CORVELLA_MAIL_SEARCH_COLUMNS R"sql()
    SELECT new.rowid, )sql" CORVELLA_MAIL_SEARCH_COLUMNS R"sql( FROM mail_search_source
    WHERE account_id = new.account_id AND message_id = new.id;
END;
CREATE TRIGGER mail_search_defer AFTER INSERT ON messages
  WHEN new.scope IS NOT 'whatsapp' AND EXISTS (SELECT 1 FROM mail_search_deferral) BEGIN
  INSERT OR IGNORE INTO mail_search_pending(entry) VALUES (new.rowid);
END;
)sql",
    // 56: a pass reads every inbox row's UID with its unread and star marks to follow the server's
    // lists, and looks for the rows whose layout is not settled yet. Read through the table, each row
    // costs a seek and a walk down its overflow pages (the marks sit after the body), so every pass of
    // a backlog cost more as the inbox grew. The UID index now carries the marks, and the few unsettled
    // rows have an index of their own.
    R"sql(
DROP INDEX messages_scope_uid_idx;
CREATE INDEX messages_scope_marks_idx ON messages(account_id, scope, remote_uid, unread, flagged);
CREATE INDEX messages_unsettled_idx ON messages(account_id, scope, remote_uid)
  WHERE layout IS NULL OR list_read = 0;
)sql",
    // 57: a send's file keeps where it came from. Its type decided it before, so an HTML or calendar
    // file the person attached went as the alternative of the text and took its place. The rows
    // already queued are read as they were made: the program's rendering lives in the send's
    // "-html" folder, and an invitation's answer is the one "invite.ics" of its method.
    R"sql(
ALTER TABLE send_attachments ADD COLUMN alternative INTEGER NOT NULL DEFAULT 0;
UPDATE send_attachments SET alternative = 1
  WHERE path LIKE '%-html/%'
     OR (name = 'invite.ics' AND mime = 'text/calendar; method=REPLY; charset=UTF-8');
)sql",
    // 58: what a UID given twice needs. sync_state.recheck_from is the lowest UID whose stored row
    // moved to another UID or was displaced by another message: the next pass asks the server again
    // for the UIDs from there up to the cursor and reads those it holds that are not stored. Rows
    // keep a witness of the server message they were read from (size, arrival time and header), the
    // check of a message without a Message-ID; rows stored before have none. A read mark that
    // cannot reach its message is kept among the failed actions, so mail_actions takes the kind
    // 'read'; its rows are copied as they are (through a copy, not a rename: a rename reads every
    // trigger again, and the ladder runs before the functions some of them call exist).
    R"sql(
ALTER TABLE sync_state ADD COLUMN recheck_from INTEGER;
ALTER TABLE messages ADD COLUMN witness TEXT;
CREATE TABLE mail_actions_kept AS SELECT * FROM mail_actions;
DROP TABLE mail_actions;
CREATE TABLE mail_actions (
  id TEXT PRIMARY KEY NOT NULL,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  thread_id TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('move', 'star', 'unstar', 'read')),
  source TEXT NOT NULL,
  target TEXT NOT NULL DEFAULT '',
  folder TEXT NOT NULL,
  validity INTEGER NOT NULL,
  uids_json TEXT NOT NULL,
  subject TEXT NOT NULL DEFAULT '',
  due_at INTEGER NOT NULL,
  state TEXT NOT NULL DEFAULT 'queued' CHECK (state IN ('queued', 'sending', 'failed')),
  attempts INTEGER NOT NULL DEFAULT 0,
  claimed_at INTEGER,
  error TEXT,
  created_at TEXT NOT NULL
);
INSERT INTO mail_actions (id, account_id, thread_id, kind, source, target, folder, validity, uids_json,
  subject, due_at, state, attempts, claimed_at, error, created_at)
  SELECT id, account_id, thread_id, kind, source, target, folder, validity, uids_json, subject, due_at,
  state, attempts, claimed_at, error, created_at FROM mail_actions_kept;
DROP TABLE mail_actions_kept;
CREATE INDEX mail_actions_thread_idx ON mail_actions(account_id, thread_id);
)sql",
};

} // namespace

StorageResult<void> run(Connection db, std::uint32_t target) {
    if (target > kStepCount)
        target = kStepCount;
    auto version = db.user_version();
    if (!version)
        return std::unexpected(version.error());
    for (std::uint32_t step = *version + 1; step <= target; ++step) {
        if (auto begun = db.exec("BEGIN DEFERRED"); !begun)
            return begun;
        std::string batch = kSteps[step - 1];
        batch += "PRAGMA user_version = " + std::to_string(step) + ";\n";
        auto applied = db.exec(batch.c_str());
        if (applied)
            applied = db.exec("COMMIT");
        if (!applied) {
            if (db.in_transaction())
                (void)db.exec("ROLLBACK");
            return applied;
        }
    }
    return {};
}

} // namespace corvella::storage::migrations
