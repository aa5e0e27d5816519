"""The task detail in the real window: a task made from a mail with a deadline and a title that
wraps, opened for the first time after a start in light and in dark, by the task list and by the
inbox's "Hoje" card, in a narrower window, and its deadline taken away and given back while it is
shown. Read from the screen, the state line ("Aberta") stands on rows of its own between the title
and the chips, and what follows the chips stands where a fresh opening of the task puts it: the
chips' row neither keeps the space of a deadline taken away nor lies over what follows when a
deadline arrives."""

import email.utils
import os
import time
from datetime import datetime, timezone
from pathlib import Path

from walk import WalkFailed, expect, inbox_shown, mail, poll, region_pixels, region_text, run, seed_mailbox

CONTRACT = {"from": "Ana Souza <ana@example.com>", "to": "alice@example.org",
            "subject": "Contrato de aluguel da casa de praia para a temporada de verão com a família",
            "id": "<contrato-1@example.com>",
            "body": "Olá! Pode me mandar o contrato assinado até sexta? Preciso dele para a reserva."}

# Points of the 1240x720 window (measured on its screens).
CONTRACT_ROW = (480, 257)            # the newest conversation, the contract
DEADLINE_TASK = (818, 244)           # the deadline card's "Criar tarefa com o prazo"
EDITOR_SAVE = (825, 78)              # the task editor's "Adicionar" or "Salvar"
EDITOR_DUE = (409, 277)              # the editor's "Data" switch
EDIT_TASK = (1218, 48)               # the detail's pencil
TASKS_RAIL = (36, 108)
INBOX_RAIL = (36, 58)
TODAY_CARD_TASK = (488, 254)         # the inbox's "Hoje" card: its first task
TASK_ROW = (480, 170)                # the task list's first task
SIDEBAR_TOP = (86, 40, 200, 30)      # the sidebar's first line
EDITOR_TITLE = (566, 70, 90, 18)     # the editor's title ("Nova tarefa", "Editar tarefa"), left of the list's edge
DETAIL = (686, 70, 540, 260)         # x, y, width, height: the top of the task detail
DETAIL_NARROW = (626, 70, 360, 260)  # the same in the window 1000 wide
# In the detail's box: the strip left of the title (the check, then the chips' first symbol) and the
# title's column (its lines, the state line, the rest of the chips and what follows).
LEFT_STRIP = range(4, 36)
STATE_LINE_MOST = 13                 # rows of ink of the 13-pixel state line; the 22-pixel title has more


def seed_contract(s):
    now = datetime.now(timezone.utc).replace(microsecond=0)
    s.seed(mail(dict(CONTRACT, date=email.utils.format_datetime(now))), "INBOX", "dated")


def bands(rows):
    """Runs of consecutive row numbers: [(first, last), ...]."""
    out = []
    for y in rows:
        if out and y == out[-1][1] + 1:
            out[-1] = (out[-1][0], y)
        else:
            out.append((y, y))
    return out


def detail_lines(s, box=DETAIL):
    """The rows of ink in the top of the detail, as bands of window rows: (left strip, title strip).
    Ink: a channel 60 away from the detail's background, read at its bottom right."""
    x0, y0, w, h = box
    pixels = region_pixels(s, box)
    if len(pixels) != w * h * 3:
        raise WalkFailed("the detail could not be read from the screen")
    corner = ((h - 1) * w + w - 10) * 3
    background = pixels[corner:corner + 3]

    def ink(y, xs):
        return any(max(abs(pixels[(y * w + x) * 3 + c] - background[c]) for c in range(3)) > 60 for x in xs)
    return (bands([y0 + y for y in range(h) if ink(y, LEFT_STRIP)]),
            bands([y0 + y for y in range(h) if ink(y, range(42, w - 30))]))


def header(s, chips, box=DETAIL):
    """The detail's top as read from the screen: {"title": lines of the title, "state": the state
    line's band, "chips": the chips' first row or None, "next": the first row of what follows them}.
    With `chips`, they are the left strip's second band (its first is the check, the chips' first
    symbol comes next) and the state line is the band right above them; without, the state line is
    the first band after the title's lines. Either way it is short, as a 13-pixel line is, where a
    line of the 22-pixel title is not."""
    left, right = detail_lines(s, box)
    if chips:
        if len(left) < 2:
            raise WalkFailed(f"no chips under the state line: the detail's left bands are {left}")
        top = left[1][0]
        above = [i for i, band in enumerate(right) if band[1] < top]
        if not above:
            raise WalkFailed(f"nothing above the chips: the detail's bands are {right}")
        i = above[-1]
        after = [band for band in right[i + 1:] if band[0] > top + 14]
    else:
        top = None
        short = [i for i, (first, last) in enumerate(right) if last - first + 1 <= STATE_LINE_MOST]
        if not short:
            raise WalkFailed(f"no state line under the title: the detail's bands are {right}")
        i = short[0]
        after = right[i + 1:]
    return {"title": i, "state": right[i], "chips": top, "next": after[0][0] if after else None,
            "bands": right}


def expect_state_above_chips(s, what, box=DETAIL):
    """The state line on rows of its own above the chips, a gap between them, under a title that
    wraps."""
    top = header(s, chips=True, box=box)
    first, last = top["state"]
    if last - first + 1 > STATE_LINE_MOST or top["title"] < 2:
        raise WalkFailed(f"{what}: the band right above the chips (rows {top['state']}) is not the state line "
                         f"under a title of two lines or more: the detail's bands are {top['bands']}")
    if last + 4 > top["chips"]:
        raise WalkFailed(f"{what}: the state line (rows {top['state']}) reaches the chips (from row {top['chips']})")
    return top


def expect_next_at(got, wanted, what):
    # Antialiased text read against two backgrounds starts within a row or two.
    if got is None or wanted is None or abs(got - wanted) > 2:
        raise WalkFailed(f"{what}: what follows the chips starts at row {got}, a fresh opening puts it at {wanted}")


def restart(s, appearance):
    """The program quit and started again in `appearance`, written to its settings file while it is
    closed; it comes back in the area it was left in."""
    s.quit_program()
    conf = Path(os.environ["HOME"]) / ".config" / "com.corvella.app" / "Corvella.conf"
    conf.parent.mkdir(parents=True, exist_ok=True)
    lines = [line for line in (conf.read_text().splitlines() if conf.exists() else [])
             if not line.startswith("appearance=")]
    if "[General]" not in lines:
        lines.insert(0, "[General]")
    lines.insert(lines.index("[General]") + 1, f"appearance={appearance}")
    conf.write_text("\n".join(lines) + "\n")
    s.start_program()
    poll(lambda: s.settle() or region_text(s, SIDEBAR_TOP), 30, "the window shows again", step=0.3)


def open_task(s, what):
    """The tasks, then the first task by a click: its detail once its title shows."""
    s.at(*TASKS_RAIL)
    poll(lambda: s.settle() or region_text(s, (TASK_ROW[0] - 130, TASK_ROW[1] - 10, 260, 20)), 20,
         f"{what}: the task list shows the task", step=0.3)
    s.at(*TASK_ROW)
    poll(lambda: s.settle() or len(detail_lines(s)[1]) > 4, 20, f"{what}: the detail shows the task", step=0.3)


def edit_due(s, what):
    """The deadline switched off or on in the editor, from the detail's pencil, and saved."""
    s.at(*EDIT_TASK)
    poll(lambda: s.settle() or region_text(s, EDITOR_TITLE), 20, f"{what}: the editor opens", step=0.3)
    s.at(*EDITOR_DUE)
    s.grab(f"{what}-editor")
    s.at(*EDITOR_SAVE)
    poll(lambda: s.settle() or not region_text(s, EDITOR_TITLE), 20, f"{what}: the editor closes", step=0.3)


def walk_task_detail(s):
    s.start_peers()
    seed_mailbox(s)
    seed_contract(s)
    s.start_program()
    s.connect()
    poll(lambda: inbox_shown(s), 30, "the inbox shows", step=0.3)
    s.at(*CONTRACT_ROW)
    s.grab("contract")
    s.at(*DEADLINE_TASK)
    poll(lambda: s.settle() or region_text(s, EDITOR_TITLE), 20, "the editor opens on the deadline", step=0.3)
    s.grab("editor")
    s.at(*EDITOR_SAVE)
    open_task(s, "made")
    s.grab("detail-made")
    made = expect_state_above_chips(s, "the task just made")

    # The first opening after a start, in light and then in dark.
    restart(s, "light")
    open_task(s, "light")
    s.grab("detail-first-light")
    light = expect_state_above_chips(s, "the first opening after a start")
    expect("the first opening's rows", light["bands"], made["bands"])

    # The deadline taken away while the task is shown: the chips go, and so does their space.
    edit_due(s, "due-removed")
    s.grab("detail-due-removed")
    removed = header(s, chips=False)

    restart(s, "dark")
    open_task(s, "dark")
    s.grab("detail-first-dark-no-deadline")
    fresh = header(s, chips=False)
    expect_next_at(removed["next"], fresh["next"], "the deadline taken away while shown")

    # A deadline given while the task is shown: the chips come between the state line and what
    # follows, which moves down for them.
    edit_due(s, "due-given")
    s.grab("detail-due-given-dark")
    given = expect_state_above_chips(s, "a deadline given while shown")
    expect_next_at(given["next"], made["next"], "a deadline given while shown")

    # Narrower, with the window's own resize: the title wraps further, the chips stay under the state
    # line.
    run("xdotool", "windowsize", s.window, 1000, s.wh)
    time.sleep(0.5)
    s.wx, s.wy, s.ww, s.wh = s._geometry()
    s.grab("detail-narrow-dark")
    narrow = expect_state_above_chips(s, "narrower", DETAIL_NARROW)
    if narrow["title"] <= given["title"]:
        raise WalkFailed(f"the title takes {narrow['title']} lines in the narrower window, {given['title']} before")

    # The other road after a start: the inbox's "Hoje" card, which now holds the task due today.
    restart(s, "dark")
    if s.ww != 1240:
        run("xdotool", "windowsize", s.window, 1240, s.wh)
        time.sleep(0.5)
        s.wx, s.wy, s.ww, s.wh = s._geometry()
    s.at(*INBOX_RAIL)
    x, y = TODAY_CARD_TASK
    poll(lambda: s.settle() or region_text(s, (x - 100, y - 7, 200, 14)), 30, "the inbox shows its today card",
         step=0.3)
    s.grab("inbox-today-card")
    s.at(*TODAY_CARD_TASK)
    poll(lambda: s.settle() or len(detail_lines(s)[1]) > 4, 20, "the today card opens the task", step=0.3)
    s.grab("detail-from-today-card")
    card = expect_state_above_chips(s, "opened from the today card after a start")
    expect("the rows opened from the today card", card["bands"], given["bands"])


WALKS = {"task_detail": walk_task_detail}
