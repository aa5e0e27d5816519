"""A preview as the first act after a restart: "Visualizar" on a message still in INBOX, right after
the program starts again on the data folder it left, shows the file and never says the message
moved."""

import subprocess
import time

from walk import expect, poll
from walks_bills import LIST_X, PLAIN, PREVIEW_BUTTON, ROWS, preview_window, seed_bills


def walk_preview_after_restart(s):
    s.start_peers()
    seed_bills(s)
    s.start_program()
    s.connect()
    poll(lambda: s.settle() or True, 20, "the inbox shows")
    s.grab("inbox-before")
    s.quit_program()
    s.start_program()
    poll(lambda: s.settle() or True, 20, "the inbox shows again")
    s.grab("started-again")
    # The first act of the started program, before anything else is asked of it.
    s.at(LIST_X, ROWS[1])
    s.grab("bill-open")
    s.at(*PREVIEW_BUTTON[1])
    s.grab("preview-asked")
    name = "fatura-marco.pdf"
    window = poll(lambda: preview_window(name), 30, f"the preview of {name} shows", step=0.3)
    time.sleep(2)  # the page comes from the PDF program
    s.grab("preview-shown")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "mousemove", "--window", window, "360", "500", "click", "1"],
                   capture_output=True)
    s.key("Escape")
    poll(lambda: not preview_window(name), 10, f"the preview of {name} closes", step=0.3)
    subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
    s.grab("after")
    log = s.log_text()
    expect("the message said to have moved", "message_moved" in log, False)


WALKS = {"preview_after_restart": walk_preview_after_restart}
