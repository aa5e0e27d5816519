"""Several conversations at once, as a person gathers them: Ctrl+click on two rows, then one key that
archives both, taken back with Ctrl+Z and archived again; the outcome read at Dovecot, read marks
included."""
import json
import time

from walk import IMAP_BOX, LIST_X, MEETING, QUESTION, REPORT, ROW, WalkFailed, begin, expect, poll, run

MOVE_DELAY = 10  # seconds; the engine's wait before a move reaches the server


def ctrl_click(s, x, y):
    run("xdotool", "mousemove", s.wx + x, s.wy + y, "keydown", "ctrl", "click", "1", "keyup", "ctrl")


def seen_state(s):
    """{folder: [(subject, seen), ...]} for the folders that hold mail."""
    state = json.loads(run("/usr/bin/python3", IMAP_BOX, s.imap_port, s.imap_ca, "state"))
    return {name: sorted((m["subject"], "\\Seen" in m["flags"]) for m in messages)
            for name, messages in state.items() if messages}


def walk_multi_selection(s):
    begin(s)
    before = seen_state(s)
    if len(before.get("INBOX", [])) != 3 or any(seen for _, seen in before["INBOX"]):
        raise WalkFailed(f"the seeded inbox: {before!r}")
    # The first Ctrl+click picks the meeting: it opens nothing, so nothing is read yet.
    ctrl_click(s, LIST_X, ROW[1])
    s.grab("one-gathered")
    expect("after the first Ctrl+click", seen_state(s), before)
    ctrl_click(s, LIST_X, ROW[2])
    s.grab("two-gathered")
    s.key("e")
    # Both rows leave together; the picture, once still, shows the one offer for both.
    s.grab("archived", settle=2)
    # Taken back inside the engine's delay: the server never sees either move, and both rows are
    # back where they were.
    s.key("ctrl+z")
    s.grab("taken-back", settle=2)
    end = time.monotonic() + MOVE_DELAY + 4
    while time.monotonic() < end:
        expect("after the undo of both", seen_state(s), before)
        time.sleep(0.5)
    s.grab("back-in-the-inbox")
    # The same again, for good this time.
    ctrl_click(s, LIST_X, ROW[1])
    ctrl_click(s, LIST_X, ROW[2])
    s.grab("two-gathered-again")
    s.key("e")
    s.grab("archived-again")
    # The two first rows (the meeting and the question), and only they, went to Archive, still
    # unread; the report stays in the inbox.

    def landed():
        now = seen_state(s)
        return len(now.get("Archive", [])) == 2 and len(now.get("INBOX", [])) == 1 and now

    after = poll(landed, MOVE_DELAY + 20, "both conversations reach Archive")
    expect("what went to Archive", [subject for subject, _ in after["Archive"]],
           sorted([MEETING["subject"], QUESTION["subject"]]))
    expect("what stays in the inbox", [subject for subject, _ in after["INBOX"]], [REPORT["subject"]])
    expect("read marks after the archive", sorted(seen for _, seen in after["Archive"] + after["INBOX"]),
           [False, False, False])
    s.grab("server-agrees")


WALKS = {"multi_selection": walk_multi_selection}
