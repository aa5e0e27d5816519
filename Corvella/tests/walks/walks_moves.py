"""Walks of moving conversations: the archive key, its undo inside the engine's delay and after it,
and the archive as the first act of a program started again. Each outcome is read at Dovecot: which
message is in INBOX and which in Archive."""
import email.utils
import time
from datetime import datetime, timedelta, timezone

from walk import LIST_X, MEETING, QUESTION, REPORT, ROW, WalkFailed, begin, expect, mail, poll

MOVE_DELAY = 10  # seconds; the engine's wait before a move reaches the server

ARCHIVE_ROW = 291  # the Archive view's first row, under its note on the server

# A newsletter, the newest mail of the inbox: the first row once the program starts again.
NEWSLETTER = {"subject": "Novidades da semana", "from": "Boletim <boletim@loja.example>",
              "to": "Alice <alice@example.org>", "cc": None, "id": "<walk-newsletter@loja.example>",
              "body": "Promoções e notícias da loja, só para você."}


def places(s):
    """{folder: [subject, ...]} of INBOX and Archive at Dovecot."""
    state = s.folder_state()
    return {folder: sorted(subject for subject, _ in state.get(folder, [])) for folder in ("INBOX", "Archive")}


def wait_places(s, wanted, what, timeout=MOVE_DELAY + 20):
    try:
        poll(lambda: places(s) == wanted, timeout, what, step=0.5)
    except WalkFailed:
        raise WalkFailed(f"{what}: the server holds {places(s)!r}, not {wanted!r}")


def all_in_inbox(*extra):
    return {"INBOX": sorted([MEETING["subject"], QUESTION["subject"], REPORT["subject"], *extra]), "Archive": []}


def archived(subject, *extra):
    inbox = all_in_inbox(*extra)["INBOX"]
    return {"INBOX": [s for s in inbox if s != subject], "Archive": [subject]}


def hold_still(s, wanted, seconds, what):
    """The server keeps `wanted` for `seconds`: nothing reaches it late."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        expect(what, places(s), wanted)
        time.sleep(0.5)


def walk_archive_undo(s):
    begin(s)
    # Inside the delay: archived, then taken back at once; the server never sees a move.
    s.at(LIST_X, ROW[1])  # the meeting
    s.grab("meeting-open")
    archived_at = time.monotonic()
    # The picture shows the row gone, and waits no longer than that: on a slow machine too the undo
    # has to come inside the delay.
    s.until_changed(lambda: s.key("ctrl+alt+a"), (LIST_X - 150, ROW[1] - 25, 300, 50),
                    "the meeting's row leaves the list", timeout=5, settle=False)
    s.grab("archived", settle=1)
    s.key("ctrl+z")
    late = time.monotonic() - archived_at
    if late > MOVE_DELAY - 2:
        raise WalkFailed(f"the walk itself took {late:.1f} s from the archive to its undo, past the delay")
    s.grab("undone-inside-the-delay")
    hold_still(s, all_in_inbox(), MOVE_DELAY + 4, "after the undo inside the delay")
    s.grab("inbox-after-undo")
    # After the delay: archived and gone to the server; the offer is gone with it, so Ctrl+Z does
    # nothing, and the way back is the archive key on the conversation in Archive.
    s.at(LIST_X, ROW[1])
    s.key("ctrl+alt+a")
    wait_places(s, archived(MEETING["subject"]), "the meeting reaches Archive")
    s.grab("archived-on-the-server")
    s.key("ctrl+z")
    hold_still(s, archived(MEETING["subject"]), 3, "Ctrl+Z once the offer is gone")
    s.key("ctrl+8")
    s.grab("archive-view")
    s.at(LIST_X, ARCHIVE_ROW)
    s.grab("archived-meeting-open")
    s.key("ctrl+alt+a")
    s.grab("back-to-the-inbox")
    wait_places(s, all_in_inbox(), "the meeting back in INBOX")
    s.key("ctrl+1")
    s.grab("inbox-at-the-end")


def walk_archive_after_restart(s):
    begin(s)
    # A newsletter arrives last, then the program quits and starts again.
    now = datetime.now(timezone.utc).replace(microsecond=0)
    s.seed(mail(dict(NEWSLETTER, date=email.utils.format_datetime(now))), "INBOX", "dated")
    time.sleep(1)
    s.quit_program()
    s.start_program()
    # The started program lists the inbox again from the server, the newsletter on top.
    time.sleep(4)
    s.grab("started-again")
    # The second row is the meeting once the newsletter is in; open it and archive it first thing.
    s.at(LIST_X, ROW[2])
    s.grab("meeting-open")
    s.key("ctrl+alt+a")
    s.grab("archived")
    wait_places(s, archived(MEETING["subject"], NEWSLETTER["subject"]), "only the meeting reaches Archive")
    # And it stays so: the list does not bring it back, nor does another move follow.
    hold_still(s, archived(MEETING["subject"], NEWSLETTER["subject"]), 4, "after the archive")
    s.grab("after-the-move")


def walk_archive_found_again(s):
    """A conversation that two roads bring: archived, its Archive opened (Ctrl+8), then found again
    by the search in all folders for one of its words, and Ctrl+8 while the result shows. The list
    holds it once, and the program goes on."""
    begin(s)
    s.at(LIST_X, ROW[1])  # the meeting
    s.key("ctrl+alt+a")
    wait_places(s, archived(MEETING["subject"]), "the meeting reaches Archive")
    s.key("ctrl+8")
    s.grab("archive-view")
    s.key("ctrl+k")
    s.type("quinta")
    s.grab("palette-quinta")  # "Buscar “quinta” em todas as pastas" first: nothing here holds the word
    s.key("Return")
    time.sleep(3)  # the search on the server answers
    s.grab("palette-found")
    if s.proc.poll() is not None:
        raise WalkFailed(f"the search in all folders ended the program with {s.proc.returncode}")
    s.key("Escape")
    s.key("ctrl+8")
    s.grab("archive-view-again")
    s.at(LIST_X, ARCHIVE_ROW)
    s.grab("archived-meeting-open")
    if s.proc.poll() is not None:
        raise WalkFailed(f"Ctrl+8 after the search ended the program with {s.proc.returncode}")
    hold_still(s, archived(MEETING["subject"]), 2, "after the search and Ctrl+8")


WALKS = {"archive_undo": walk_archive_undo, "archive_after_restart": walk_archive_after_restart,
         "archive_found_again": walk_archive_found_again}
