"""Ctrl+Q while the engine still works: a conversation just moved to the trash, then a draft typed
and discarded at the question, then a move again. The engine's threads are never joined, so they
sync and dial while the process ends; the program must end with status 0 and no sanitizer report.
The process's exit is held open for a while by a library of the walk's own, whose destructor runs
after every other exit handler: what the exit would tear down beneath those threads is then gone
while they still run, as on a slow machine, rather than for a few microseconds. Each move is read
at Dovecot once the program is started again, or still held by its store where the quit cut its
sending short (taken back once that claim is stale): a quit loses none."""
import sqlite3
import subprocess
import time

from walk import (FIRST_ROW, LIST_X, MEETING, NEW_MAIL, QUESTION, ROW, WalkFailed, begin, ending, inbox_shown,
                  poll, region_pixels)

DISCARD_DRAFTS = (784, 399)  # "Descartar" of the question before quitting with drafts open
MOVE_DELAY = 10  # seconds; the engine's wait before a move reaches the server

LINGER = r"""
#include <unistd.h>
__attribute__((destructor)) static void linger_after_every_exit_handler(void) { usleep(1500 * 1000); }
"""


def lingering_exit(s):
    """The program's start, with the library that holds its exit open preloaded (after the address
    sanitizer's runtime, which must come first where the program has one)."""
    source = s.scratch / "linger.c"
    source.write_text(LINGER)
    library = s.scratch / "linger.so"
    built = subprocess.run(["cc", "-shared", "-fPIC", "-o", str(library), str(source)], capture_output=True, text=True)
    if built.returncode != 0:
        raise WalkFailed(f"the lingering library does not build: {built.stderr}")
    preload = [str(library)]
    linked = subprocess.run(["ldd", str(s.program)], capture_output=True, text=True).stdout
    for line in linked.splitlines():
        if "libasan.so" in line and "=>" in line:
            preload.insert(0, line.split("=>")[1].split()[0])
    return ["env", "LD_PRELOAD=" + " ".join(preload)]


def quit_now(s, what, discard=False):
    s.quit_asked = True
    s.key("ctrl+q")
    if discard:
        time.sleep(1.5)
        s.grab(f"{what}-question")
        s.at(*DISCARD_DRAFTS)
    try:
        s.proc.wait(15)
    except subprocess.TimeoutExpired:
        raise WalkFailed(f"{what}: the program did not quit on Ctrl+Q")
    s.check_log()
    if s.proc.returncode != 0:
        raise WalkFailed(f"{what}: the program ended with {ending(s.proc.returncode)} on Ctrl+Q")
    s.start_program()
    s.quit_asked = False
    # Keys before the inbox shows are lost while the window still says it is starting.
    poll(lambda: inbox_shown(s), 30, f"{what}: the inbox shows again", step=0.3)
    s.grab(f"{what}-started-again")


def trash_first_row(s, what):
    """The list's first conversation opened and moved to the trash with BackSpace, once the list
    shows it gone (another subject in the first row): a key the window missed right after a start
    would otherwise pass for a lost move. A missed key is pressed again, once."""
    for attempt in range(2):
        s.at(LIST_X, ROW[1])
        s.settle(3)
        before = region_pixels(s, FIRST_ROW)
        s.key("BackSpace")
        try:
            poll(lambda: region_pixels(s, FIRST_ROW) != before, 5, f"{what}: the row leaves the list", step=0.1)
            s.grab(what, settle=1)
            return
        except WalkFailed:
            if attempt == 1:
                raise


def in_trash(s):
    return sorted(subject for subject, _ in s.folder_state().get("Trash", []))


def held(s):
    """{subject: state} of the moves the program's store still holds to take to the server:
    queued, or sending where a process that quit cut its sending short (its successor takes such a
    claim back once it is stale, minutes later)."""
    found = list(s.data.rglob("corvella.sqlite3"))
    if not found:
        return {}
    db = sqlite3.connect(f"file:{found[0]}?mode=ro", uri=True, timeout=10)
    try:
        return dict(db.execute("SELECT subject, state FROM mail_actions WHERE state IN ('queued', 'sending')"))
    finally:
        db.close()


def kept(s):
    """Each move at the server's Trash or being sent, once none waits in the queue any more."""
    holding = held(s)
    if "queued" in holding.values():
        return None
    return sorted(set(in_trash(s)) | set(holding))


def walk_quit_while_working(s):
    s.prefix = lingering_exit(s)
    begin(s)
    # The newest conversation to the trash, and Ctrl+Q at once.
    trash_first_row(s, "trashed")
    quit_now(s, "trashed")
    # A draft typed and discarded at the question Ctrl+Q asks.
    s.key("ctrl+n")
    time.sleep(1.0)
    s.at(*NEW_MAIL["subject"])
    s.type("Rascunho de ação")
    s.at(*NEW_MAIL["body"])
    s.type("Olá, é só um rascunho.")
    time.sleep(2)
    quit_now(s, "draft-discarded", discard=True)
    # The same as the first, on the next conversation.
    trash_first_row(s, "trashed-again")
    quit_now(s, "trashed-again")
    wanted = sorted([MEETING["subject"], QUESTION["subject"]])
    try:
        poll(lambda: kept(s) == wanted, MOVE_DELAY + 30, "both moves kept", step=0.5)
    except WalkFailed:
        raise WalkFailed(f"after the quits the server's Trash holds {in_trash(s)!r} and the store {held(s)!r}, "
                         f"not {wanted!r} between them")
    s.grab("both-moves-kept")


WALKS = {"quit_while_working": walk_quit_while_working}
