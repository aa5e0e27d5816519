"""A data folder whose store was planted as a symbolic link into another user's folder: the program
starts, says in its window that it cannot open its data and names the link, and makes nothing where
the link points."""

import os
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


WALKS = {"planted_store": walk_planted_store}
