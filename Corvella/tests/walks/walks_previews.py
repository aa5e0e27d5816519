"""A preview as the first act after a restart: "Visualizar" on a message still in INBOX, right after
the program starts again on the data folder it left, shows the file and never says the message
moved, even when the copy of it the program last saw was expunged while it was closed."""

import email.utils
import subprocess
import sys
import time
from datetime import datetime, timezone
from pathlib import Path

from walk import expect, poll
from walks_bills import LIST_X, PLAIN, PREVIEW_BUTTON, ROWS, look_at_preview, seed_bills
from walk import inbox_shown, mail, region_dark

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support" / "peers"))
import imap_box  # noqa: E402

# The second bill's sender and subject. The list can show its first row a moment before the rest,
# and a click made then finds no conversation once the rows below arrive.
SECOND_ROW = (LIST_X - 110, ROWS[2] - 25, 220, 40)


def expunge_latest(s, message_id):
    """Expunges the newest INBOX copy of `message_id`; answers how many copies stay."""
    imap = imap_box.connect(s.imap_port, str(s.imap_ca))
    imap.select("INBOX")
    _, found = imap.uid("SEARCH", None, "HEADER", "Message-ID", message_id)
    uids = sorted(int(u) for u in found[0].split())
    imap.uid("STORE", str(uids[-1]), "+FLAGS.SILENT", "(\\Deleted)")
    imap.expunge()
    imap.logout()
    return len(uids) - 1


def walk_preview_after_restart(s):
    s.start_peers()
    seed_bills(s)
    # A second copy of the plain bill (the same Message-ID and the same file), which the program keeps
    # as one row. The file is the same: a copy whose PDF lacked the due day would leave both bills
    # without one, and two bills of one sender without a due day are one alert, the older folded
    # into the newer's row.
    now = email.utils.format_datetime(datetime.now(timezone.utc).replace(microsecond=0))
    plain_pdf = (s.scratch / "bills" / "plain.pdf").read_bytes()
    s.seed(mail(dict(PLAIN, date=now), ("fatura-marco.pdf", plain_pdf)), "INBOX")
    s.start_program()
    s.connect()
    poll(lambda: inbox_shown(s) and region_dark(s, SECOND_ROW), 30, "the inbox shows both bills", step=0.3)
    s.grab("inbox-before")
    s.quit_program()
    # While the program is closed, another client removes the copy it saw last.
    expect("copies left in INBOX", expunge_latest(s, PLAIN["id"]), 1)
    s.start_program()
    poll(lambda: inbox_shown(s) and region_dark(s, SECOND_ROW), 30, "the inbox shows both bills again", step=0.3)
    s.grab("started-again")
    # The first act of the started program, before anything else is asked of it.
    s.at(LIST_X, ROWS[1])
    s.grab("bill-open")
    s.at(*PREVIEW_BUTTON[1])
    s.grab("preview-asked")
    name = "fatura-marco.pdf"
    look_at_preview(s, name, "preview-shown")
    subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
    s.grab("after")
    log = s.log_text()
    expect("the message said to have moved", "message_moved" in log, False)


WALKS = {"preview_after_restart": walk_preview_after_restart}
