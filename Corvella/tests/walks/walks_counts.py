"""Walks of the inbox's counts and list after a large new-mail sync: a first pass of 100 messages, then
400 more arriving as new mail, each its own unread conversation, so that the store holds more inbox
conversations than the window carries. The launcher badge (read on the session bus), the sidebar's
inbox row, the heading and "Todas" must count all 500, as the store and Dovecot do; after 50 are
archived the list must still reach 100 conversations down (the 150th newest at its foot) before the
server has the move, and the counts read 450 once it has."""
import email.policy
import email.utils
import re
import sqlite3
import subprocess
import time
from datetime import datetime, timedelta, timezone
from email.message import EmailMessage

from walk import LIST_X, ROW, WalkFailed, append_dated, expect, inbox_shown, poll, run

FIRST_PASS = 100
STORE = 500
ARCHIVED = 50
MOVE_DELAY = 10  # seconds; the engine's wait before a move reaches the server
# x, y, width, height in the window
INBOX_BADGE = (248, 71, 50, 22)     # the sidebar's inbox row: its badge
ACCOUNT_BADGE = (248, 340, 50, 22)  # the account's row: its badge
SUBTITLE = (310, 66, 345, 40)       # the list's title and subtitle
SEGMENTS = (315, 142, 335, 26)      # the category segments
LIST = (300, 200, 360, 520)         # the list's rows
SUBJECT = re.compile(r"reforma (\d+)")


def mailbox():
    """Raw messages oldest first, each its own conversation; number k is the k-th newest."""
    now = datetime.now(timezone.utc).replace(microsecond=0)
    out = []
    for k in range(STORE):
        m = EmailMessage(policy=email.policy.SMTP)
        m["From"] = f"José Conceição <jose{k % 7}@cliente.example>"
        m["To"] = "Alice <alice@example.org>"
        m["Subject"] = f"Orçamento da reforma {k}"
        m["Date"] = email.utils.format_datetime(now - timedelta(minutes=3 * (k + 1)))
        m["Message-ID"] = f"<contagem-{k}@cliente.example>"
        m.set_content(f"Olá Alice, segue o orçamento número {k}, com a revisão da cozinha e da sala.",
                      charset="utf-8")
        out.append((now - timedelta(minutes=3 * (k + 1)), m.as_bytes()))
    return list(reversed(out))


def store_inbox(s):
    """(inbox conversations, unread inbox messages) in the program's store, read beside it."""
    db = sqlite3.connect(f"file:{s.data / 'corvella.sqlite3'}?mode=ro", uri=True, timeout=10)
    try:
        return db.execute("SELECT COUNT(DISTINCT conversation_id), COALESCE(SUM(unread), 0) FROM messages"
                          " WHERE scope = 'INBOX'").fetchone()
    finally:
        db.close()


def server_inbox(s):
    state = s.folder_state()
    return len(state.get("INBOX", [])), len(state.get("Archive", []))


class BadgeWatch:
    """The launcher badge's counts as the program sends them on the session bus."""

    def __init__(self):
        self.proc = subprocess.Popen(
            ["dbus-monitor", "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = []
        import threading
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line)

    def last(self):
        """The count of the last update that shows one, or None."""
        text = "".join(self.lines)
        counts = re.findall(r'string "count"\s+variant\s+int64 (\d+)', text)
        return int(counts[-1]) if counts else None

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def read_text(s, box, name, line=False):
    """The words a part of the window shows, read by tesseract from its picture, enlarged."""
    x, y, w, h = box
    shot = s.out / f"{name}.png"
    run("import", "-window", "root", "-crop", f"{w}x{h}+{s.wx + x}+{s.wy + y}", "-resize", "400%",
        "-colorspace", "Gray", str(shot))
    return subprocess.run(["tesseract", str(shot), "-", "-l", "por", "--psm", "7" if line else "6"],
                          capture_output=True, text=True).stdout.strip()


def expect_counts(s, badge, n, step):
    """The launcher badge, the sidebar's inbox and account rows, the heading and "Todas" all count n
    unread conversations."""
    poll(lambda: badge.last() == n, 30, f"the launcher badge counts {n}", step=0.5)
    s.grab(step)
    seen = {"inbox row": read_text(s, INBOX_BADGE, f"{step}-inbox-badge", line=True),
            "account row": read_text(s, ACCOUNT_BADGE, f"{step}-account-badge", line=True),
            "heading": read_text(s, SUBTITLE, f"{step}-heading"),
            "segments": read_text(s, SEGMENTS, f"{step}-segments")}
    wanted = {"inbox row": str(n), "account row": str(n), "heading": f"{n} novas", "segments": f"Todas {n}"}
    for what, text in wanted.items():
        if text not in seen[what]:
            raise WalkFailed(f"the {what} does not count {n}: {seen[what]!r}")


def lowest_row(s, name):
    """The list scrolled to its foot: the number of its last conversation."""
    run("xdotool", "mousemove", s.wx + LIST_X, s.wy + ROW[2])
    for _ in range(12):
        run("xdotool", "click", "--repeat", "20", "--delay", "5", "5")
    s.settle()
    numbers = [int(k) for k in SUBJECT.findall(read_text(s, LIST, name))]
    if not numbers:
        raise WalkFailed("no row's subject could be read at the list's foot")
    return max(numbers)


def walk_counts_after_new_mail(s):
    s.start_peers()
    messages = mailbox()
    append_dated(s, messages[:FIRST_PASS], batch=len(messages))
    badge = BadgeWatch()
    try:
        s.start_program()
        s.connect()
        poll(lambda: inbox_shown(s), 60, "the inbox shows its account and first row", step=0.3)
        # The newer 400 arrive as new mail: the passes bring them 100 at a time.
        append_dated(s, messages[FIRST_PASS:], batch=len(messages))
        poll(lambda: store_inbox(s) == (STORE, STORE), 120, f"the store holds {STORE} unread inbox messages",
             step=1)
        expect("the server's INBOX and Archive", server_inbox(s), (STORE, 0))
        expect_counts(s, badge, STORE, "after-new-mail")

        # The fifty newest archived at once: the list is refilled with older ones before the server
        # has the move, so its foot is the 150th newest, not the 100th.
        s.at(LIST_X, ROW[1])
        s.settle()
        for _ in range(ARCHIVED - 1):
            run("xdotool", "key", "shift+Down")
        s.grab("fifty-selected")
        moved_at = time.monotonic()
        s.key("e")
        s.grab("archived", settle=3)
        foot = lowest_row(s, "foot-before-the-move")
        if time.monotonic() - moved_at < MOVE_DELAY:
            expect("the store's inbox before the server has the move", store_inbox(s)[0], STORE)
        s.grab("foot-of-the-list")
        # The undo offer may cover the very last row; the one above it is the 149th newest. A list of
        # fifty would end at the 100th.
        if foot not in (ARCHIVED + 100 - 2, ARCHIVED + 100 - 1):
            raise WalkFailed(f"the list's foot is conversation {foot}, not the 150th newest")

        poll(lambda: server_inbox(s) == (STORE - ARCHIVED, ARCHIVED), 60,
             "the fifty reach Archive on the server", step=1)
        poll(lambda: store_inbox(s)[0] == STORE - ARCHIVED, 60, "the store's inbox follows the server", step=1)
        s.key("ctrl+1")
        expect_counts(s, badge, STORE - ARCHIVED, "after-the-move")
    finally:
        badge.stop()


WALKS = {"counts_after_new_mail": walk_counts_after_new_mail}
