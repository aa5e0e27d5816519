"""The window worked by keyboard alone, with the focus read from the screen at every step: the first
stops of the main window, every pane of the settings window, a task made, chosen and completed in
the task list, a new mail with Cc, Cco and a file sent, a turn set from the reading view's turn
menu, the first stops again at the window's minimum, then dark chosen by keys in the settings and
the stops again at the minimum and at the default size. At each step the focused control must draw
the focus ring (its colour, a blue nothing else in the window uses, found where the focus moved);
the walk fails where it is not drawn. A second task is cancelled from its detail by keys, and what
is typed into the task sheet never reaches the list as it closes. What each step does is read where
it lands: the mail at aiosmtpd (Python's email), the folders and marks at Dovecot, the tasks and the
turn in the program's store."""
import sqlite3
import subprocess
import time

from walk import (FILE_DIALOG_CANCEL, WalkFailed, begin, files_of, poll, recipients,
                  region_text, screen_pixels, text_of, window_origin)

# The focus ring's colours (Appearance.focusRingColor), light and dark.
RING = {"light": bytes((0x0a, 0x5c, 0xd6)), "dark": bytes((0x8a, 0xb4, 0xf8))}
# A ring is at least this many pixels of its colour: two pixels wide around the smallest control.
RING_LEAST = 60

TO, CC, BCC = "bruno@cliente.example", "carla@cliente.example", "davi@parceiro.example"
SUBJECT = "Orçamento da ação de março"
BODY = "Olá Bruno, segue o preço à vista; a reunião é às 15h."
TASK = "Ligar para a obra às 15h"
TASK_CANCELLED = "Pedir o orçamento da pintura"
# A title of the list's one-key commands: star, archive, next, move, snooze, tags, forward.
SHEET_LETTERS = " sejvblf"
FILE = ("orçamento.csv", "peça;preço\nação;10\n".encode())
# Points of the window (1240x720 on the 1240x800 screen).
ATTACH = (711, 676)       # the new mail's paperclip
LIST_COLUMN = (300, 670)  # the list column's left and right, at the default width
TOOLBAR_TOP = 70          # the reading view's actions stand above this line


def ring_box(s, window=None, appearance="light"):
    """Where the focus ring is drawn in a window of the program (the main one unless an X window id
    is given): (left, top, right, bottom) in that window, or None where no ring shows."""
    if window:
        ox, oy = window_origin(window)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                                  text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        w, h = int(values["WIDTH"]), int(values["HEIGHT"])
    else:
        ox, oy, w, h = s.wx, s.wy, s.ww, s.wh
    pixels = screen_pixels(ox, oy, w, h)
    colour = RING[appearance]
    xs, ys, count = [], [], 0
    at = pixels.find(colour)
    while at >= 0:
        if at % 3 == 0:
            n = at // 3
            xs.append(n % w)
            ys.append(n // w)
            count += 1
        at = pixels.find(colour, at + 1)
    if count < RING_LEAST:
        return None
    return min(xs), min(ys), max(xs), max(ys)


class Focus:
    """The walk's look at the focus: each step must show the ring, and a Tab must move it."""

    def __init__(self, s):
        self.s = s
        self.last = None
        self.steps = 0
        self.appearance = "light"

    def press(self, key, what, window=None, moves=True):
        self.s.key(key)
        return self.check(what, window, moves)

    def check(self, what, window=None, moves=True):
        before = self.last
        try:
            box = poll(lambda: (lambda b: b if b and (not moves or b != before) else None)(ring_box(self.s, window, self.appearance)),
                       5, f"{what}: the focused control draws the focus ring", step=0.2)
        except WalkFailed:
            self.s.grab("no-ring", settle=1)
            raise
        self.last = box
        self.steps += 1
        return box


def window_size(window):
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                              text=True).stdout
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


def store(s):
    return sqlite3.connect(f"file:{s.data / 'corvella.sqlite3'}?mode=ro", uri=True, timeout=5)


def tab_until(focus, found, what, most=40, window=None):
    """Tab until the ring stands where `found(box)` says, each press drawing the ring."""
    for n in range(most):
        box = focus.press("Tab", f"{what}, Tab {n + 1}", window)
        if found(box):
            return box
    focus.s.grab("not-reached", settle=1)
    raise WalkFailed(f"{what}: not reached in {most} presses of Tab")


def walk_keyboard_focus(s):
    begin(s)
    focus = Focus(s)
    # The window's first stops: the rail, the sidebar's foot, the list's buttons and fields.
    subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
    for n in range(10):
        focus.press("Tab", f"main window, stop {n + 1}")
        if n < 6:
            s.grab(f"stop-{n + 1}")

    # Every settings pane, by Ctrl+Tab, and Tab into each: the ring on the tab, then in the pane.
    s.key("ctrl+comma")
    settings = poll(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ajustes$"],
                                           capture_output=True, text=True).stdout.split(), 10,
                    "Ctrl+, opens the settings window")[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", settings], capture_output=True)
    time.sleep(0.5)
    focus.last = None
    for pane in range(9):
        focus.press("ctrl+Tab", f"settings, pane {pane + 2 if pane < 8 else 1}", settings)
        s.grab(f"settings-pane-{(pane + 1) % 9 + 1}")
    for pane in range(9):
        focus.press("Tab", f"settings, Tab from tab {pane + 1}", settings)
        focus.press("ctrl+Tab", f"settings, on to tab {(pane + 1) % 9 + 1}", settings, moves=False)
    s.key("Escape")
    poll(lambda: not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ajustes$"],
                                    capture_output=True, text=True).stdout.split(), 10, "Esc closes the settings")
    subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)

    # A task: "t" in the task area opens the sheet with its title taking the keys; Ctrl+Return adds
    # it; Tab reaches the list, Down chooses the task, Space completes it.
    s.key("ctrl+6")
    s.settle()
    s.key("t")
    time.sleep(1)
    s.type(TASK)
    s.grab("task-typed")
    s.key("ctrl+Return")
    poll(lambda: store(s).execute("select count(*) from tasks where title = ?", (TASK,)).fetchone()[0] == 1,
         10, "the task typed in the sheet is stored")
    s.settle()
    focus.last = None
    tab_until(focus, lambda b: LIST_COLUMN[0] - 10 <= b[0] <= LIST_COLUMN[0] + 30 and b[2] - b[0] > 250,
              "the task list")
    focus.press("Down", "the task list's first task", moves=False)
    s.grab("task-chosen")
    focus.press("space", "the task completed", moves=False)
    poll(lambda: store(s).execute("select state from tasks where title = ?", (TASK,)).fetchone()[0] == "done",
         10, "Space on the chosen task completes it")
    s.grab("task-completed")

    # A second task, cancelled by keys alone: "t" and Ctrl+Return add it; the arrows in the list go up
    # to it (open tasks come first), then Tab goes on through its detail to "Cancelar tarefa" at the
    # foot of the column, and Space cancels it. The first task stays done.
    s.key("t")
    time.sleep(1)
    s.type(TASK_CANCELLED)
    s.key("ctrl+Return")
    poll(lambda: store(s).execute("select count(*) from tasks where title = ?", (TASK_CANCELLED,)).fetchone()[0] == 1,
         10, "the second task typed in the sheet is stored")
    s.settle()
    focus.last = None
    tab_until(focus, lambda b: LIST_COLUMN[0] - 10 <= b[0] <= LIST_COLUMN[0] + 30 and b[2] - b[0] > 250,
              "the task list again")
    for _ in range(3):
        focus.press("Up", "the list's first task", moves=False)
    s.grab("second-task-chosen")
    tab_until(focus, lambda b: b[0] > LIST_COLUMN[1] and b[1] > TOOLBAR_TOP + 100 and b[2] > 1000
              and b[3] - b[1] < 60, "\"Cancelar tarefa\"", most=20)
    s.grab("cancel-focused")
    def state_becomes(state, what):
        poll(lambda: store(s).execute("select state from tasks where title = ?", (TASK_CANCELLED,)).fetchone()[0]
             == state, 10, what)

    s.key("space")
    state_becomes("canceled", "Space on \"Cancelar tarefa\" cancels the task")
    # The button gone, "Reabrir tarefa" in its place takes the focus; the same twice: Space reopens
    # the task and "Cancelar tarefa" takes the focus back, Space cancels it again.
    focus.check("\"Reabrir tarefa\" after the cancel")
    s.grab("task-cancelled")
    s.key("space")
    state_becomes("open", "Space on \"Reabrir tarefa\" reopens the task")
    focus.check("\"Cancelar tarefa\" after the reopening")
    s.key("space")
    state_becomes("canceled", "Space on \"Cancelar tarefa\" cancels the task again")
    focus.check("\"Reabrir tarefa\" after the second cancel")
    states = dict(store(s).execute("select title, state from tasks").fetchall())
    if states != {TASK: "done", TASK_CANCELLED: "canceled"}:
        raise WalkFailed(f"the tasks after the cancel: {states}")
    s.grab("task-cancelled-again")

    # What is typed into the task sheet stays there as it closes: over an open conversation, the
    # sheet of Ctrl+Shift+T takes a title full of the list's letters, once dropped with Escape and
    # once added with Ctrl+Return; nothing moves or is starred at Dovecot.
    s.key("ctrl+1")
    s.settle()
    s.key("j")
    s.settle()
    mail_before = s.folder_state()
    for closing in ("Escape", "ctrl+Return"):
        s.key("ctrl+shift+t")
        time.sleep(1)
        s.type(SHEET_LETTERS)
        s.grab(f"sheet-letters-{closing.replace('+', '-')}")
        s.key(closing)
        s.settle()
        focus.last = None
        focus.check(f"after the sheet closed with {closing}", moves=False)
    poll(lambda: store(s).execute("select count(*) from tasks where title like ?",
                                  (f"%{SHEET_LETTERS.strip()}",)).fetchone()[0] == 1,
         10, "the task of the sheet closed with Ctrl+Return is stored, the other is not")
    time.sleep(1)
    if s.folder_state() != mail_before:
        raise WalkFailed(f"letters typed into the task sheet reached the list: {mail_before} became {s.folder_state()}")
    s.grab("sheet-closed")

    # A new mail with Cc, Cco and a file, by keys: Para, "Cc e Cco", Cc, Cco, Assunto, the body,
    # Tab out of the body to the paperclip, the file dialog, then Ctrl+Return.
    files = s.scratch / "files"
    files.mkdir()
    (files / FILE[0]).write_bytes(FILE[1])
    s.key("ctrl+1")
    s.settle()
    s.key("ctrl+n")
    time.sleep(1)
    focus.last = None
    s.type(TO)
    s.key("Return")
    focus.check("Para", moves=False)
    focus.press("Tab", "\"Cc e Cco\"")
    s.key("space")
    s.type(CC)
    s.key("Return")
    focus.check("Cc", moves=False)
    focus.press("Tab", "Cco")
    s.type(BCC)
    s.key("Return")
    focus.press("Tab", "Assunto")
    s.type(SUBJECT)
    focus.press("Tab", "the body")
    s.type(BODY)
    s.grab("mail-written")
    tab_until(focus, lambda b: b[0] <= ATTACH[0] <= b[2] and b[1] <= ATTACH[1] <= b[3], "the paperclip", most=12)
    s.grab("paperclip-focused")
    s.key("space")
    poll(lambda: region_text(s, FILE_DIALOG_CANCEL), 30, "the file dialog is drawn", step=0.3)
    s.settle()
    # Without a window manager the keys go where the pointer is: the dialog is given them, as a
    # desktop gives a new dialog the focus.
    def dialogs():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(s.proc.pid), "--name", "."],
                               capture_output=True, text=True).stdout.split()
        return [w for w in found if w != s.window and window_size(w)[0] > 50 and window_size(w)[1] > 50]
    dialog = dialogs()
    if dialog:
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog[-1]], capture_output=True)
    time.sleep(0.5)
    # The name field holds the focus: the file's whole path typed over what it shows, then Return.
    s.key("ctrl+a")
    s.type(str(files / FILE[0]))
    s.settle()
    s.grab("file-named")
    # The first Return takes the name the field's completion offers under it; the next opens it.
    s.key("Return")
    s.settle()
    if dialogs():
        s.key("Return")
    try:
        poll(lambda: not dialogs(), 10, "the file dialog closes on Return", step=0.3)
    except WalkFailed:
        s.grab("file-dialog-stays", settle=1)
        raise
    # The dialog is a window of its own; without a window manager nothing hands the keys back to
    # the main window when it closes.
    subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
    s.grab("file-attached")
    s.key("ctrl+Return")
    (message, envelope), = s.wait_sent(1, "the mail arrives at the SMTP server")
    misses = []
    if recipients(envelope) != sorted([TO, CC, BCC]):
        misses.append(f"recipients {recipients(envelope)}")
    if message["cc"] != CC or message["bcc"] is not None:
        misses.append(f"Cc {message['cc']!r}, Bcc {message['bcc']!r}")
    if message["subject"] != SUBJECT:
        misses.append(f"subject {message['subject']!r}")
    if text_of(message, "plain").strip() != BODY:
        misses.append(f"text {text_of(message, 'plain')!r}")
    if list(files_of(message)) != [FILE[0]]:
        misses.append(f"files {files_of(message)}")
    if misses:
        raise WalkFailed("the mail sent by keyboard: " + "; ".join(misses))
    s.grab("sent")

    # A turn from the reading view: the first conversation chosen with j, Tab to the turn menu, Space
    # opens it, the arrows and Return choose "Vez deles".
    s.key("ctrl+1")
    s.settle()
    s.key("j")
    s.settle()
    focus.last = None
    # The first of the actions over the conversation, and the only one with a label beside its symbol.
    tab_until(focus, lambda b: b[3] < TOOLBAR_TOP and b[0] > LIST_COLUMN[1] and b[2] - b[0] > 60, "the turn menu")
    s.grab("turn-menu-focused")
    s.key("space")
    s.settle()
    s.grab("turn-menu-open")
    # The picker's choices: "Automático (…)", "Sua vez", "Vez deles", "Nada pendente".
    s.key("Down", "Down", "Down", "Return")
    poll(lambda: store(s).execute("select count(*) from mail_turns where turn = 'theirs'").fetchone()[0] == 1,
         10, "the turn chosen by keyboard is stored")
    s.grab("turn-set")

    # The first stops again at the window's minimum.
    subprocess.run(["xdotool", "windowsize", "--sync", s.window, "1010", "486"], capture_output=True)
    s.wx, s.wy, s.ww, s.wh = s._geometry()
    s.key("Escape")
    s.settle()
    focus.last = None
    for n in range(8):
        focus.press("Tab", f"at the minimum, stop {n + 1}")
    s.grab("minimum")

    # Dark, chosen by keys in "Geral": Tab over the tabs to the third miniature, Space. The stops
    # again at the minimum, then at the default size, now in the dark ring's colour.
    s.key("ctrl+comma")
    settings = poll(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ajustes$"],
                                           capture_output=True, text=True).stdout.split(), 10,
                    "Ctrl+, opens the settings window again")[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", settings], capture_output=True)
    time.sleep(0.5)
    focus.last = None
    focus.press("ctrl+Tab", "settings, Geral", settings)
    for n in range(10):  # the seven tabs after "Geral", then "Automático", "Claro", "Escuro"
        focus.press("Tab", f"Geral, Tab {n + 1}", settings)
    s.key("space")
    focus.appearance = "dark"
    focus.check("\"Escuro\" chosen", settings, moves=False)
    s.grab("dark-chosen")
    s.key("Escape")
    subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
    s.settle()
    focus.last = None
    for n in range(8):
        focus.press("Tab", f"dark, at the minimum, stop {n + 1}")
    s.grab("dark-minimum")
    subprocess.run(["xdotool", "windowsize", "--sync", s.window, "1240", "720"], capture_output=True)
    s.wx, s.wy, s.ww, s.wh = s._geometry()
    s.settle()
    for n in range(8):
        focus.press("Tab", f"dark, stop {n + 1}")
    s.grab("dark")
    print(f"walk keyboard_focus: the ring read at {focus.steps} steps", flush=True)


WALKS = {"keyboard_focus": walk_keyboard_focus}
