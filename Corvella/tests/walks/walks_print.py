"""The print dialog holds the window: with Ctrl+P's dialog open over a conversation, the keys that
would move it (BackSpace, Delete, "e", "s") are sent to the main window, both as a desktop sends
them once the focus moves back to it (a click on it beside the dialog) and straight to its window.
Nothing may move at Dovecot while the dialog is up; once it is closed with Escape, "e" archives
again, so the window is not left deaf.

CORVELLA_WALK_WM=<program> starts that window manager on the walk's display first (openbox, for one),
where a desktop gives the dialog the focus and lets a click hand it back to the window behind."""
import os
import subprocess
import time

from walk import LIST_X, ROW, WalkFailed, begin, poll, program_windows

KEYS = ("BackSpace", "Delete", "e", "s", "j")


def start_window_manager(s):
    wm = os.environ.get("CORVELLA_WALK_WM")
    if not wm:
        return None
    manager = subprocess.Popen([wm], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    time.sleep(1)
    print(f"walk print_holds_window: under {wm}", flush=True)
    return manager


def walk_print_holds_window(s):
    manager = None
    try:
        begin(s)
        # The desktop comes once the account is connected: the walk's points of the welcome are
        # those of an undecorated window.
        manager = start_window_manager(s)
        if manager:
            s.wx, s.wy, s.ww, s.wh = s._geometry()
        before = s.folder_state()
        s.at(LIST_X, ROW[1])  # the first conversation open: every key has its target
        s.grab("conversation-open")
        s.key("ctrl+p")
        dialog = poll(lambda: program_windows(s), 15, "Ctrl+P opens the print dialog", step=0.3)[-1]
        s.grab("print-dialog")
        for k in KEYS:
            # As a desktop lets the focus move to the window behind the dialog, then the key.
            subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
            s.key(k)
            # And the key sent to the main window itself.
            subprocess.run(["xdotool", "key", "--window", s.window, k], capture_output=True)
            time.sleep(0.3)
        time.sleep(2)
        s.grab("keys-behind-the-dialog")
        if not program_windows(s):
            raise WalkFailed("the print dialog closed on keys sent to the main window")
        after = s.folder_state()
        if after != before:
            raise WalkFailed(f"keys sent behind the print dialog moved mail: {before} became {after}")
        # Escape closes the dialog; without a desktop the dialog takes the keys only once focused.
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], capture_output=True)
        s.key("Escape")
        poll(lambda: not program_windows(s), 10, "Escape closes the print dialog", step=0.3)
        subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
        s.grab("dialog-closed")
        if s.folder_state() != before:
            raise WalkFailed("closing the print dialog moved mail")
        # The window takes its keys again: "e" archives the open conversation.
        s.key("e")
        poll(lambda: len(s.folder_state().get("Archive", [])) == 1, 15,
             "\"e\" archives once the dialog is closed", step=0.5)
        s.grab("archived-after")
    finally:
        if manager:
            manager.terminate()


WALKS = {"print_holds_window": walk_print_holds_window}
