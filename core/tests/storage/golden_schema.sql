-- The database at version 58, written out by hand as the tables are documented (columns in their
-- documented order, every constraint, default, key, index, view and trigger). The schema test builds
-- a database from this file and compares it, normalised, with what the migration ladder produces.
-- Never regenerate this file from the code.

-- Accounts and mail store ---------------------------------------------------------------------

CREATE TABLE accounts (
    id TEXT NOT NULL PRIMARY KEY,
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
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    id TEXT NOT NULL,
    external_id TEXT,
    kind TEXT NOT NULL,
    title TEXT NOT NULL,
    subject TEXT,
    participants_json TEXT NOT NULL,
    archived INTEGER NOT NULL DEFAULT 0,
    muted INTEGER NOT NULL DEFAULT 0,
    remind_at TEXT,
    unread INTEGER NOT NULL DEFAULT 0,
    muted_until INTEGER,
    members_json TEXT,
    members_checked INTEGER,
    peer_id TEXT,
    PRIMARY KEY (account_id, id)
);
CREATE INDEX conversations_account_idx ON conversations (account_id, archived, muted);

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
    scope TEXT,
    remote_uid INTEGER,
    subject TEXT,
    sender_name TEXT,
    sender_address TEXT,
    segments_json TEXT,
    quoted TEXT,
    truncated INTEGER NOT NULL DEFAULT 0,
    rfc_message_id TEXT,
    references_json TEXT,
    reply_to_json TEXT,
    media_kind TEXT,
    edited INTEGER NOT NULL DEFAULT 0,
    media_blob BLOB,
    quote_text TEXT,
    quote_author TEXT,
    quote_media TEXT,
    receipt TEXT,
    reactions_json TEXT,
    thread_ts TEXT,
    reply_count INTEGER,
    latest_reply TEXT,
    wa_participant TEXT,
    layout TEXT,
    signature TEXT,
    view_html TEXT,
    view_json TEXT,
    list_id TEXT,
    list_name TEXT,
    list_unsubscribe TEXT,
    list_one_click INTEGER NOT NULL DEFAULT 0,
    list_read INTEGER NOT NULL DEFAULT 0,
    unread INTEGER NOT NULL DEFAULT 0,
    flagged INTEGER NOT NULL DEFAULT 0,
    sender_auth TEXT,
    invite_json TEXT,
    category TEXT,
    witness TEXT,
    PRIMARY KEY (account_id, id),
    FOREIGN KEY (account_id, conversation_id) REFERENCES conversations (account_id, id) ON DELETE CASCADE,
    UNIQUE (account_id, conversation_id, external_id)
);
CREATE INDEX messages_conversation_idx ON messages (account_id, conversation_id, sent_at);
CREATE INDEX messages_scope_marks_idx ON messages (account_id, scope, remote_uid, unread, flagged);
CREATE INDEX messages_unsettled_idx ON messages (account_id, scope, remote_uid)
    WHERE layout IS NULL OR list_read = 0;
CREATE INDEX messages_search_order_idx ON messages (sent_at, account_id, conversation_id) WHERE scope IS NOT NULL;
CREATE INDEX messages_account_newest_idx ON messages (account_id, sent_at DESC, conversation_id)
    WHERE scope IS NOT NULL;
CREATE INDEX messages_conversation_scope_idx ON messages (account_id, conversation_id, scope, author_self, sent_at)
    WHERE scope IS NOT NULL;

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
    mirror_id TEXT,
    mirrored_revision INTEGER,
    PRIMARY KEY (account_id, conversation_id),
    FOREIGN KEY (account_id, conversation_id) REFERENCES conversations (account_id, id) ON DELETE CASCADE
);

CREATE TABLE mail_draft_removals (
    account_id TEXT NOT NULL,
    mirror_id TEXT NOT NULL,
    created_at TEXT NOT NULL,
    PRIMARY KEY (account_id, mirror_id)
);

CREATE TRIGGER drafts_mirror_removed AFTER DELETE ON drafts
WHEN old.mirror_id IS NOT NULL AND old.mirrored_revision IS NOT NULL
BEGIN
    INSERT OR IGNORE INTO mail_draft_removals (account_id, mirror_id, created_at)
    VALUES (old.account_id, old.mirror_id, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'));
END;

CREATE TABLE sync_state (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    scope TEXT NOT NULL,
    cursor TEXT,
    remote_identity TEXT,
    updated_at TEXT NOT NULL,
    recheck_from INTEGER,
    PRIMARY KEY (account_id, scope)
);

CREATE TABLE connector_proofs (
    account_id TEXT NOT NULL PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
    report TEXT NOT NULL
);

CREATE TABLE mail_seen_pending (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    remote_uid INTEGER NOT NULL,
    remote_identity TEXT NOT NULL,
    created_at TEXT NOT NULL,
    PRIMARY KEY (account_id, remote_uid)
);

CREATE TABLE gmail_api_state (
    account_id TEXT NOT NULL PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
    history_id TEXT
);

CREATE TABLE gmail_api_ids (
    uid INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    message_id TEXT NOT NULL,
    UNIQUE (account_id, message_id)
);

CREATE TABLE gmail_api_people (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    role TEXT NOT NULL,
    message_id TEXT NOT NULL,
    PRIMARY KEY (account_id, role, message_id)
);

-- Full-text index: keyed by the message's rowid, with prefix entries for the first two and three
-- characters of every word; the update trigger watches only the columns the index and its source
-- view read.

CREATE VIRTUAL TABLE mail_search USING fts5 (
    account_id UNINDEXED, message_id UNINDEXED, subject, people, body, files,
    tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3'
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

-- While the deferral row is held (inside a batch writer's transaction only), a new message is noted
-- in mail_search_pending instead, and the writer indexes every noted row with one statement.
CREATE TABLE mail_search_deferral (
    held INTEGER PRIMARY KEY CHECK (held = 1)
);

CREATE TABLE mail_search_pending (
    entry INTEGER PRIMARY KEY
);

CREATE TRIGGER mail_search_insert AFTER INSERT ON messages
WHEN new.scope IS NOT 'whatsapp' AND NOT EXISTS (SELECT 1 FROM mail_search_deferral)
BEGIN
    DELETE FROM mail_search WHERE rowid = new.rowid;
    INSERT INTO mail_search (rowid, account_id, message_id, subject, people, body, files)
        SELECT new.rowid, account_id, message_id, subject, people, body, files FROM mail_search_source
        WHERE account_id = new.account_id AND message_id = new.id;
END;

CREATE TRIGGER mail_search_defer AFTER INSERT ON messages
WHEN new.scope IS NOT 'whatsapp' AND EXISTS (SELECT 1 FROM mail_search_deferral)
BEGIN
    INSERT OR IGNORE INTO mail_search_pending (entry) VALUES (new.rowid);
END;

CREATE TRIGGER mail_search_update
AFTER UPDATE OF account_id, id, scope, subject, sender_name, sender_address, to_json, cc_json, body, attachments_json
ON messages
WHEN old.scope IS NOT 'whatsapp' OR new.scope IS NOT 'whatsapp'
BEGIN
    DELETE FROM mail_search WHERE rowid = old.rowid;
    INSERT INTO mail_search (rowid, account_id, message_id, subject, people, body, files)
        SELECT new.rowid, account_id, message_id, subject, people, body, files FROM mail_search_source
        WHERE account_id = new.account_id AND message_id = new.id AND new.scope IS NOT 'whatsapp';
END;

CREATE TRIGGER mail_search_delete AFTER DELETE ON messages
WHEN old.scope IS NOT 'whatsapp'
BEGIN
    DELETE FROM mail_search WHERE rowid = old.rowid;
END;

-- Send and action queues, tasks, app settings ---------------------------------------------------

CREATE TABLE send_operations (
    id TEXT NOT NULL PRIMARY KEY,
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
    bcc_json TEXT NOT NULL DEFAULT '[]',
    message_id TEXT NOT NULL DEFAULT '',
    in_reply_to TEXT,
    references_json TEXT NOT NULL DEFAULT '[]',
    error TEXT,
    checked_at TEXT,
    hold_until TEXT,
    FOREIGN KEY (account_id, conversation_id) REFERENCES conversations (account_id, id) ON DELETE CASCADE
);
CREATE INDEX send_operations_account_idx ON send_operations (account_id, state);

-- Counters of the rows behind per-account results the engine keeps between reads.
CREATE TABLE mail_generations (
    account_id TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('coverage', 'written')),
    generation INTEGER NOT NULL,
    PRIMARY KEY (account_id, kind)
);

CREATE TRIGGER mail_coverage_insert AFTER INSERT ON messages
WHEN new.scope IS NOT NULL
BEGIN
    INSERT INTO mail_generations VALUES (new.account_id, 'coverage', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;

CREATE TRIGGER mail_coverage_delete AFTER DELETE ON messages
WHEN old.scope IS NOT NULL
BEGIN
    INSERT INTO mail_generations VALUES (old.account_id, 'coverage', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;

CREATE TRIGGER mail_coverage_update AFTER UPDATE OF account_id, conversation_id, scope, sent_at ON messages
WHEN old.scope IS NOT NULL OR new.scope IS NOT NULL
BEGIN
    INSERT INTO mail_generations VALUES (old.account_id, 'coverage', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
    INSERT INTO mail_generations VALUES (new.account_id, 'coverage', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;

CREATE TRIGGER mail_written_insert AFTER INSERT ON messages
WHEN new.author_self = 1
BEGIN
    INSERT INTO mail_generations VALUES (new.account_id, 'written', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;

CREATE TRIGGER mail_written_delete AFTER DELETE ON messages
WHEN old.author_self = 1
BEGIN
    INSERT INTO mail_generations VALUES (old.account_id, 'written', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;

CREATE TRIGGER mail_written_update AFTER UPDATE OF account_id, author_self, to_json, cc_json ON messages
WHEN old.author_self = 1 OR new.author_self = 1
BEGIN
    INSERT INTO mail_generations VALUES (old.account_id, 'written', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
    INSERT INTO mail_generations VALUES (new.account_id, 'written', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;

CREATE TRIGGER send_written_insert AFTER INSERT ON send_operations
BEGIN
    INSERT INTO mail_generations VALUES (new.account_id, 'written', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;

CREATE TRIGGER send_written_delete AFTER DELETE ON send_operations
BEGIN
    INSERT INTO mail_generations VALUES (old.account_id, 'written', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;

CREATE TRIGGER send_written_update AFTER UPDATE OF account_id, to_json, cc_json ON send_operations
BEGIN
    INSERT INTO mail_generations VALUES (old.account_id, 'written', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
    INSERT INTO mail_generations VALUES (new.account_id, 'written', 1)
        ON CONFLICT (account_id, kind) DO UPDATE SET generation = generation + 1;
END;

-- The domains an account has written to, as worked out at the "written" counter beside them.
CREATE TABLE mail_written_domains (
    account_id TEXT PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
    generation INTEGER NOT NULL,
    domains_json TEXT NOT NULL
);

CREATE TABLE send_attachments (
    operation_id TEXT NOT NULL REFERENCES send_operations (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    mime TEXT NOT NULL,
    size INTEGER NOT NULL,
    path TEXT NOT NULL,
    alternative INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (operation_id, position)
);

CREATE TABLE send_identities (
    operation_id TEXT NOT NULL PRIMARY KEY REFERENCES send_operations (id) ON DELETE CASCADE,
    from_address TEXT NOT NULL,
    from_name TEXT NOT NULL DEFAULT '',
    reply_to TEXT NOT NULL DEFAULT ''
);

CREATE TABLE mail_actions (
    id TEXT NOT NULL PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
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
CREATE INDEX mail_actions_thread_idx ON mail_actions (account_id, thread_id);

CREATE TABLE tasks (
    id TEXT NOT NULL PRIMARY KEY,
    title TEXT NOT NULL,
    notes TEXT NOT NULL DEFAULT '',
    state TEXT NOT NULL CHECK (state IN ('open', 'done', 'canceled')),
    due_date TEXT,
    due_time TEXT,
    time_zone TEXT NOT NULL,
    remind_at TEXT,
    reminded_at TEXT,
    source_account_id TEXT REFERENCES accounts (id) ON DELETE SET NULL,
    source_thread_id TEXT,
    source_message_id TEXT,
    source_title TEXT,
    source_excerpt TEXT,
    source_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    completed_at TEXT,
    repeat_json TEXT,
    occurrences INTEGER NOT NULL DEFAULT 0,
    notified_at TEXT,
    action_json TEXT,
    action_at TEXT,
    prepared_id TEXT
);
CREATE INDEX tasks_source_idx ON tasks (source_account_id, source_thread_id);

CREATE TABLE task_events (
    task_id TEXT NOT NULL REFERENCES tasks (id) ON DELETE CASCADE,
    at TEXT NOT NULL,
    kind TEXT NOT NULL,
    detail TEXT
);
CREATE INDEX task_events_task_idx ON task_events (task_id, at);

CREATE TABLE task_runs (
    task_id TEXT NOT NULL REFERENCES tasks (id) ON DELETE CASCADE,
    due_date TEXT NOT NULL,
    operation_id TEXT,
    account_id TEXT,
    state TEXT NOT NULL CHECK (state IN ('sending', 'failed')),
    detail TEXT,
    created_at TEXT NOT NULL,
    reply_message_id TEXT,
    reply_state TEXT,
    reply_detail TEXT,
    forward_operation_id TEXT,
    PRIMARY KEY (task_id, due_date)
);

CREATE TABLE prepared_mails (
    id TEXT NOT NULL PRIMARY KEY,
    task_id TEXT NOT NULL REFERENCES tasks (id) ON DELETE CASCADE,
    due_date TEXT NOT NULL,
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    to_json TEXT NOT NULL,
    cc_json TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('ready', 'sent', 'discarded')),
    created_at TEXT NOT NULL
);

CREATE TABLE prepared_files (
    prepared_id TEXT NOT NULL REFERENCES prepared_mails (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    mime TEXT NOT NULL,
    size INTEGER NOT NULL,
    path TEXT NOT NULL,
    PRIMARY KEY (prepared_id, position)
);

CREATE TABLE app_settings (
    key TEXT NOT NULL PRIMARY KEY,
    value TEXT NOT NULL
);

-- Mail feature tables --------------------------------------------------------------------------

CREATE TABLE mail_turns (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    thread_id TEXT NOT NULL,
    turn TEXT NOT NULL CHECK (turn IN ('mine', 'theirs', 'none')),
    anchor TEXT NOT NULL,
    marked_at TEXT NOT NULL,
    PRIMARY KEY (account_id, thread_id)
);

CREATE TABLE mail_archive (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    thread_id TEXT NOT NULL,
    anchor TEXT NOT NULL,
    archived_at TEXT NOT NULL,
    destination TEXT NOT NULL DEFAULT 'archive',
    PRIMARY KEY (account_id, thread_id)
);

CREATE TABLE mail_snoozes (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    thread_id TEXT NOT NULL,
    anchor TEXT NOT NULL,
    until TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT,
    PRIMARY KEY (account_id, thread_id)
);

CREATE TABLE mail_snooze_removed (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    thread_id TEXT NOT NULL,
    removed_at TEXT NOT NULL,
    PRIMARY KEY (account_id, thread_id)
);

CREATE TABLE mail_muted (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    thread_id TEXT NOT NULL,
    muted_at TEXT NOT NULL,
    PRIMARY KEY (account_id, thread_id)
);

CREATE TABLE mail_ai (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    message_id TEXT NOT NULL,
    needs_reply REAL NOT NULL,
    urgent REAL NOT NULL,
    model TEXT NOT NULL,
    sent_chars INTEGER NOT NULL,
    classified_at TEXT NOT NULL,
    evidence TEXT,
    PRIMARY KEY (account_id, message_id)
);

CREATE TABLE mail_signin (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    message_id TEXT NOT NULL,
    thread_id TEXT NOT NULL,
    code TEXT,
    link TEXT,
    found_at TEXT NOT NULL,
    archived_at TEXT,
    copied_at TEXT,
    PRIMARY KEY (account_id, message_id)
);

CREATE TABLE mail_followups (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    message_id TEXT NOT NULL,
    conversation_id TEXT NOT NULL,
    sent_at TEXT NOT NULL,
    due_at TEXT NOT NULL,
    subject TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    PRIMARY KEY (account_id, message_id)
);

CREATE TABLE mail_rules_seen (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    message_id TEXT NOT NULL,
    rule_id TEXT NOT NULL,
    applied_at TEXT NOT NULL,
    PRIMARY KEY (account_id, message_id)
);

CREATE TABLE mail_bills_paid (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    message_id TEXT NOT NULL,
    paid_at TEXT NOT NULL,
    PRIMARY KEY (account_id, message_id)
);

CREATE TABLE mail_bills (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    message_id TEXT NOT NULL,
    amount TEXT,
    due TEXT,
    source TEXT NOT NULL CHECK (source IN ('manual', 'pdf')),
    dismissed INTEGER NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (account_id, message_id)
);

CREATE TABLE mail_ai_facts (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    message_id TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('notice', 'bill', 'bill_total', 'tab', 'awaits', 'folder', 'signin')),
    answer TEXT,
    score REAL NOT NULL CHECK (score >= 0 AND score <= 1),
    model TEXT NOT NULL,
    sent_chars INTEGER NOT NULL,
    dismissed INTEGER NOT NULL DEFAULT 0,
    classified_at TEXT NOT NULL,
    PRIMARY KEY (account_id, message_id, kind)
);

CREATE TABLE mail_trusted_domains (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    domain TEXT NOT NULL,
    trusted_at TEXT NOT NULL,
    PRIMARY KEY (account_id, domain)
);

CREATE TABLE mail_servers (
    account_id TEXT NOT NULL PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
    imap_host TEXT NOT NULL,
    imap_port INTEGER NOT NULL,
    smtp_host TEXT NOT NULL,
    smtp_port INTEGER NOT NULL,
    smtp_security TEXT NOT NULL,
    username TEXT NOT NULL
);

CREATE TABLE mail_subscriptions (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    list_key TEXT NOT NULL,
    organized INTEGER NOT NULL DEFAULT 0,
    not_newsletter INTEGER NOT NULL DEFAULT 0,
    unsubscribe_state TEXT,
    unsubscribe_method TEXT,
    unsubscribe_at TEXT,
    unsubscribe_detail TEXT,
    PRIMARY KEY (account_id, list_key)
);

CREATE TABLE conversation_tags (
    tag_id TEXT NOT NULL REFERENCES tags (id) ON DELETE CASCADE,
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    thread_id TEXT NOT NULL,
    tagged_at TEXT NOT NULL,
    PRIMARY KEY (tag_id, account_id, thread_id)
);

CREATE TABLE mail_people (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    address TEXT NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    name_at TEXT NOT NULL DEFAULT '',
    sent INTEGER NOT NULL DEFAULT 0,
    received INTEGER NOT NULL DEFAULT 0,
    last_at TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (account_id, address)
);

CREATE TABLE mail_people_scans (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    folder TEXT NOT NULL CHECK (folder IN ('sent', 'inbox')),
    identity TEXT NOT NULL,
    newest_uid INTEGER NOT NULL,
    floor_uid INTEGER NOT NULL,
    scanned INTEGER NOT NULL,
    done INTEGER NOT NULL,
    checked_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, folder)
);

CREATE TABLE mail_signatures (
    account_id TEXT NOT NULL PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
    text TEXT NOT NULL,
    in_replies INTEGER NOT NULL DEFAULT 1,
    updated_at TEXT NOT NULL
);

CREATE TABLE mail_invite_answers (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    uid TEXT NOT NULL,
    answer TEXT NOT NULL CHECK (answer IN ('accept', 'maybe', 'decline')),
    sequence INTEGER NOT NULL,
    answered_at TEXT NOT NULL,
    PRIMARY KEY (account_id, uid)
);

CREATE TABLE mail_aliases (
    account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    address TEXT NOT NULL COLLATE NOCASE,
    name TEXT NOT NULL DEFAULT '',
    reply_to TEXT NOT NULL DEFAULT '',
    signature TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    PRIMARY KEY (account_id, address)
);

CREATE TABLE mail_folder_names (
    account_id TEXT PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
    names_json TEXT NOT NULL,
    fetched_at TEXT NOT NULL
);

CREATE TABLE tags (
    id TEXT NOT NULL PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    created_at TEXT NOT NULL
);

CREATE TABLE mail_blocked (
    address TEXT NOT NULL COLLATE NOCASE PRIMARY KEY,
    created_at TEXT NOT NULL
);

CREATE TABLE mail_templates (
    id TEXT NOT NULL PRIMARY KEY,
    name TEXT NOT NULL,
    body TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE mail_rules (
    id TEXT NOT NULL PRIMARY KEY,
    name TEXT NOT NULL,
    account_id TEXT REFERENCES accounts (id) ON DELETE CASCADE,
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
