"""Walks of dragging: a conversation of the list dropped on the sidebar's archive, then another on
its trash, in one session. Each outcome is read at Dovecot, and the program's log must hold no view
error: the system's drag runs a loop of its own until the drop, and a row's drag once reported a
binding loop there at every drop."""
import subprocess
import time

from walk import LIST_X, MEETING, QUESTION, REPORT, ROW, WalkFailed, begin, poll

# The sidebar's views a row is dropped on (points of the 1240x720 window).
SIDEBAR_ARCHIVE = (140, 260)
SIDEBAR_TRASH = (140, 289)


def drag(s, start, end, steps=10):
    """A press at `start`, the pointer carried to `end` in steps (past the drag's threshold at the
    first), a release there: points of the window."""
    (x, y), (tx, ty) = start, end
    subprocess.run(["xdotool", "mousemove", str(s.wx + x), str(s.wy + y), "mousedown", "1"], capture_output=True)
    for n in range(1, steps + 1):
        subprocess.run(["xdotool", "mousemove", str(s.wx + x + (tx - x) * n // steps),
                        str(s.wy + y + (ty - y) * n // steps)], capture_output=True)
        time.sleep(0.05)
    time.sleep(0.3)
    subprocess.run(["xdotool", "mouseup", "1"], capture_output=True)
    time.sleep(0.2)


def folders(s):
    state = s.folder_state()
    return {folder: sorted(subject for subject, _ in state.get(folder, [])) for folder in ("INBOX", "Archive", "Trash")}


def walk_drag_to_folder(s):
    begin(s)
    wanted = {"INBOX": sorted([MEETING["subject"], REPORT["subject"]]), "Archive": [QUESTION["subject"]], "Trash": []}
    drag(s, (LIST_X, ROW[2]), SIDEBAR_ARCHIVE)
    s.grab("question-dropped-on-archive")
    s.check_log()
    try:
        poll(lambda: folders(s) == wanted, 40, "the dropped conversation reaches the archive", step=0.5)
    except WalkFailed:
        raise WalkFailed(f"after a drop on the archive the server holds {folders(s)!r}, not {wanted!r}")
    # The same again, the first row onto the trash.
    drag(s, (LIST_X, ROW[1]), SIDEBAR_TRASH)
    s.grab("meeting-dropped-on-trash")
    s.check_log()
    wanted = {"INBOX": [REPORT["subject"]], "Archive": [QUESTION["subject"]], "Trash": [MEETING["subject"]]}
    try:
        poll(lambda: folders(s) == wanted, 40, "the second dropped conversation reaches the trash", step=0.5)
    except WalkFailed:
        raise WalkFailed(f"after a drop on the trash the server holds {folders(s)!r}, not {wanted!r}")


WALKS = {"drag_to_folder": walk_drag_to_folder}
