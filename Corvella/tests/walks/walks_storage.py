"""A data folder whose store was planted as a symbolic link into another user's folder, as a FIFO, or
as a second name of another user's world-writable file: the program starts, says in its window that
it cannot open its data and names the file, and writes nothing where the plant leads."""

import os
import stat
import subprocess

from walk import WalkFailed, expect, poll, region_text

# The start-up problem's lines, in the middle of the window.
PROBLEM = (320, 300, 600, 160)


def walk_planted_store(s):
    s.data = s.scratch / "data"
    s.data.mkdir(mode=0o700)
    # Another user's folder that this user may write into, as a shared /tmp folder would be.
    elsewhere = s.scratch / "other-user"
    elsewhere.mkdir(mode=0o777)
    os.chmod(elsewhere, 0o777)
    (s.data / "corvella.sqlite3").symlink_to(elsewhere / "corvella.sqlite3")
    s.cas = s.scratch / "none.pem"
    s.cas.write_text("")
    s.start_program()
    poll(lambda: region_text(s, PROBLEM), 30, "the window says what went wrong", step=0.3)
    s.grab("refused")
    expect("files made where the link points", sorted(os.listdir(elsewhere)), [])
    expect("the link itself", os.readlink(s.data / "corvella.sqlite3"), str(elsewhere / "corvella.sqlite3"))
    # Return presses the default button, "Sair do Corvella".
    subprocess.run(["xdotool", "key", "Return"], capture_output=True)
    try:
        s.proc.wait(10)
    except subprocess.TimeoutExpired:
        raise WalkFailed("the program did not quit from its start-up problem")
    expect("files made where the link points after quitting", sorted(os.listdir(elsewhere)), [])


def refused_and_quit(s, what):
    s.cas = s.scratch / "none.pem"
    s.cas.write_text("")
    s.start_program()
    # A FIFO would hold the engine's start, and the window would never say anything.
    poll(lambda: region_text(s, PROBLEM), 30, "the window says what went wrong", step=0.3)
    s.grab(what)
    subprocess.run(["xdotool", "key", "Return"], capture_output=True)
    try:
        s.proc.wait(10)
    except subprocess.TimeoutExpired:
        raise WalkFailed("the program did not quit from its start-up problem")


def walk_planted_fifo_store(s):
    s.data = s.scratch / "data"
    s.data.mkdir(mode=0o700)
    os.mkfifo(s.data / "corvella.sqlite3", 0o600)
    refused_and_quit(s, "fifo-refused")
    expect("the FIFO", stat.S_ISFIFO(os.lstat(s.data / "corvella.sqlite3").st_mode), True)


def walk_planted_hard_link(s):
    s.data = s.scratch / "data"
    s.data.mkdir(mode=0o700)
    # Another user's file that everyone may write, given a second name as the store.
    theirs = s.scratch / "theirs.sqlite3"
    theirs.write_bytes(b"")
    os.chmod(theirs, 0o666)
    os.chown(theirs, 65534, 65534)
    os.link(theirs, s.data / "corvella.sqlite3")
    refused_and_quit(s, "hard-link-refused")
    expect("what the other user's file holds", theirs.read_bytes(), b"")
    expect("its mode", stat.S_IMODE(os.stat(theirs).st_mode), 0o666)


WALKS = {
    "planted_store": walk_planted_store,
    "planted_fifo_store": walk_planted_fifo_store,
    "planted_hard_link": walk_planted_hard_link,
}
