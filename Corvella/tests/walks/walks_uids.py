"""A UID the server gives twice, in the real program: the inbox is numbered anew under its UIDVALIDITY
while the program is closed (as Courier does with a UID handed out to a delivery seen read-only), and a
newcomer takes the UID the first conversation had. Started again, the program lists the newcomer
beside the three conversations it knew, each under its new UID, and keeps them after one more start."""

import os
import re
import sqlite3
import sys
import time
from datetime import datetime, timezone
import email.utils

from walk import begin, expect, mail, poll

sys.path.insert(0, str(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "peers")))
import imap_box  # noqa: E402

NEWCOMER = {"subject": "Novidades da semana", "from": "Loja Ação <novidades@loja.example>",
            "to": "Ana <ana@example.org>", "id": "<novidades-1@loja.example>",
            "body": "Promoções de verão: até 30% em calçados e acessórios."}


def inbox_rows(s):
    """(UID, subject) of the stored inbox, ascending by UID."""
    found = list(s.data.rglob("corvella.sqlite3"))
    if not found:
        return []
    db = sqlite3.connect(f"file:{found[0]}?mode=ro", uri=True, timeout=10)
    try:
        return db.execute("SELECT remote_uid, subject FROM messages WHERE scope = 'INBOX'"
                          " ORDER BY remote_uid").fetchall()
    except sqlite3.Error:
        return []
    finally:
        db.close()


def number_inbox_anew(s, first):
    """Makes the inbox again under its UIDVALIDITY: its messages and Dovecot's indexes go, a UID list
    that keeps the UIDVALIDITY makes the next message appended take UID 1, and `first` is appended
    before the old messages, which come back in their order under the UIDs after it."""
    imap = imap_box.connect(s.imap_port, str(s.imap_ca))
    imap.select("INBOX")
    _, data = imap.uid("FETCH", "1:*", "(BODY.PEEK[])")
    old = [item[1] for item in data if isinstance(item, tuple)]
    imap.logout()
    maildir = s.scratch / "imap" / "home" / "alice" / "Maildir"
    validity = re.search(r" V(\d+)", (maildir / "dovecot-uidlist").read_text().split("\n", 1)[0]).group(1)
    for sub in ("cur", "new"):
        for entry in (maildir / sub).iterdir():
            entry.unlink()
    for entry in list(maildir.iterdir()):
        if entry.name.startswith("dovecot.index") or entry.name == "dovecot-uidlist":
            entry.unlink()
    uidlist = maildir / "dovecot-uidlist"
    uidlist.write_text(f"3 V{validity} N1\n")
    os.chown(uidlist, 65534, 65534)
    s.seed(first, "INBOX", "dated")
    for raw in old:
        s.seed(raw, "INBOX", "dated")
    return len(old)


def walk_uid_given_twice(s):
    begin(s)
    before = [subject for _, subject in inbox_rows(s)]
    expect("conversations stored before", len(before), 3)
    s.quit_program()
    now = email.utils.format_datetime(datetime.now(timezone.utc).replace(microsecond=0))
    expect("messages numbered anew", number_inbox_anew(s, mail(dict(NEWCOMER, date=now))), 3)
    s.start_program()
    wanted = [(1, NEWCOMER["subject"])] + [(uid, subject) for uid, subject in zip((2, 3, 4), before)]
    try:
        poll(lambda: inbox_rows(s) == wanted, 60, "the newcomer stored beside the three conversations", step=0.5)
    except Exception:
        s.grab("not-stored")
        print(f"walk uid_given_twice: stored {inbox_rows(s)}, wanted {wanted}", flush=True)
        raise
    time.sleep(2)
    s.grab("started-again")
    s.quit_program()
    s.start_program()
    time.sleep(6)  # a pass of its own on the same store
    s.grab("started-once-more")
    expect("the inbox after one more start", inbox_rows(s), wanted)


WALKS = {"uid_given_twice": walk_uid_given_twice}
