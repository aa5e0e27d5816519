"""A bill's PDF previewed from its message, as a person does it: "Visualizar" on a plain bill shows its
page in the preview window; on a bill protected by a password the preview says so, and nothing is
handed to another application."""

import email.utils
import os
import signal
import subprocess
import time
import zlib
from datetime import datetime, timedelta, timezone
from pathlib import Path

from walk import WalkFailed, expect, inbox_shown, mail, poll, region_text, screen_pixels, window_origin


def bill_pdf(lines, shapes=0):
    """A one-page A4 PDF whose text is `lines`, in Helvetica, over `shapes` light grey specks (each a
    filled curve), which make its page take seconds to draw."""
    specks = "".join(f"{(i * 37) % 590} {(i * 53) % 840} m {(i * 37) % 590 + 3} {(i * 53) % 840 + 1} "
                     f"{(i * 37) % 590 + 1} {(i * 53) % 840 + 4} {(i * 37) % 590 + 2} {(i * 53) % 840 + 2} c f "
                     for i in range(shapes))
    text = ("0.9 g " + specks + "0 g " if shapes else "") + "BT /F1 22 Tf 60 760 Td 28 TL " + \
        " ".join(f"({line}) '" for line in lines) + " ET"
    packed = zlib.compress(text.encode("latin-1")) if shapes else text.encode("latin-1")
    stream = b"<< /Length %d /Filter /FlateDecode >>" if shapes else b"<< /Length %d >>"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
               b" /Resources << /Font << /F1 5 0 R >> >> >>",
               stream % len(packed) + b"\nstream\n" + packed + b"\nendstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


PLAIN = {"subject": "Fatura de março", "from": "Banco Exemplo <cobranca@banco.example>",
         "to": "Alice <alice@example.org>", "cc": None, "id": "<walk-bill-plain@banco.example>",
         "body": "Sua fatura de março está disponível. Total a pagar: R$ 189,90."}
LOCKED = {"subject": "Fatura protegida", "from": "Banco Exemplo <cobranca@banco.example>",
          "to": "Alice <alice@example.org>", "cc": None, "id": "<walk-bill-locked@banco.example>",
          "body": "Sua fatura está no PDF anexo, protegido com os 4 primeiros dígitos do CPF."}

# Points of the 1240x720 window (measured on its screens): the list's rows with a file chip, and the
# attachment row's "Visualizar" in the reading view.
ROWS = {1: 265, 2: 340}
LIST_X = 480
PREVIEW_BUTTON = {1: (909, 379), 2: (909, 404)}  # the protected bill's card has one more line


def seed_bills(s):
    plain = bill_pdf(["Banco Exemplo S.A.", "Fatura de marco", "Total a pagar: R$ 189,90",
                      "Vencimento: 10/04/2026"])
    files = s.scratch / "bills"
    files.mkdir()
    (files / "plain.pdf").write_bytes(plain)
    subprocess.run(["qpdf", "--encrypt", "4321", "owner-4321", "256", "--", str(files / "plain.pdf"),
                    str(files / "locked.pdf")], check=True)
    now = datetime.now(timezone.utc).replace(microsecond=0)
    for minutes, (fields, name, data) in enumerate(
            ((PLAIN, "fatura-marco.pdf", plain),
             (LOCKED, "fatura-protegida.pdf", (files / "locked.pdf").read_bytes())), 1):
        dated = dict(fields, date=email.utils.format_datetime(now - timedelta(minutes=minutes)))
        s.seed(mail(dated, (name, data)), "INBOX", "dated")


def preview_window(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


# Points of the 720x560 preview window: its password field, the title of the locked state, the label
# of its "Abrir", and the bill's first line on its page.
PASSWORD_FIELD = (360, 315)
LOCKED_TITLE = (220, 245, 280, 28)
OPEN_LABEL = (330, 346, 60, 18)
PAGE_FIRST_LINE = (80, 115, 250, 40)


def shows_text(box, window, dark=0.4):
    """Whether a part of the preview window shows text: pixels darker than `dark` beside light ones.
    A window mapped again but not drawn yet is all black, which is dark everywhere: a step that
    waited for dark pixels alone went on into a window that showed nothing yet, and its keys were
    lost."""
    x, y, w, h = box
    ox, oy = window_origin(window)
    pixels = screen_pixels(ox + x, oy + y, w, h)
    return bool(pixels) and min(pixels) / 255 < dark and max(pixels) / 255 > 0.6


# The "Abrir" of the locked state is dimmed until a password is typed: grey on the light background.
DIMMED = 0.85


def asks_password(s, window):
    """The locked state drawn: its title and its "Abrir" (the busy state before it has neither)."""
    return shows_text(LOCKED_TITLE, window) and shows_text(OPEN_LABEL, window, DIMMED)


def shows_page(s, window):
    """The page drawn where the locked state was: the bill's first line, and no "Abrir"."""
    return shows_text(PAGE_FIRST_LINE, window) and not shows_text(OPEN_LABEL, window, DIMMED)


def unlock_preview(s, name, password, shot):
    """The protected file's preview asks for its password: typed there, the page shows."""
    window = poll(lambda: preview_window(name), 30, f"the preview of {name} shows", step=0.3)
    poll(lambda: asks_password(s, window), 30, f"the preview of {name} asks for the password")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "mousemove", "--window", window, *map(str, PASSWORD_FIELD), "click", "1"],
                   capture_output=True)
    s.type(password)
    s.key("Return")
    try:
        poll(lambda: shows_page(s, window), 30, f"the preview of {name} shows its page")
    finally:
        time.sleep(2)  # the page comes from the PDF program
        s.grab(shot)


def look_at_preview(s, name, shot):
    """Waits for the preview window of the file, grabs it once its page is drawn, closes it with Esc."""
    window = poll(lambda: preview_window(name), 30, f"the preview of {name} shows", step=0.3)
    time.sleep(2)  # the page comes from the PDF program
    s.grab(shot)
    # Esc in the preview window, which has no window manager here to give it the focus.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "mousemove", "--window", window, "360", "500", "click", "1"],
                   capture_output=True)
    s.key("Escape")
    poll(lambda: not preview_window(name), 10, f"the preview of {name} closes", step=0.3)

def begin_with_bills(s):
    """The program started on the two bills and connected, its inbox shown."""
    s.start_peers()
    seed_bills(s)
    s.start_program()
    s.connect()
    poll(lambda: inbox_shown(s), 30, "the inbox shows its account and first row", step=0.3)
    s.grab("inbox")


def walk_bill_preview(s):
    begin_with_bills(s)
    for row, name, fields in ((1, "fatura-marco.pdf", PLAIN), (2, "fatura-protegida.pdf", LOCKED)):
        s.at(LIST_X, ROWS[row])
        s.grab("bill-" + str(row))
        s.at(*PREVIEW_BUTTON[row])
        window = poll(lambda: preview_window(name), 30, f"the preview of {name} shows", step=0.3)
        if fields is PLAIN:
            poll(lambda: shows_page(s, window), 30, f"the preview of {name} shows its page")
        else:
            poll(lambda: asks_password(s, window), 30, f"the preview of {name} asks for the password")
        look_at_preview(s, name, "preview-" + name[:-4])
        if fields is LOCKED:
            s.at(LIST_X, ROWS[row])
            s.at(*PREVIEW_BUTTON[row])
            unlock_preview(s, name, "4321", "preview-" + name[:-4] + "-unlocked")
            look_at_preview(s, name, "preview-" + name[:-4] + "-closing")
    # Back in the main window, where Ctrl+Q ends the program.
    subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
    s.at(953, 600)
    s.grab("after")
    log = s.log_text()
    expect("a launcher asked for", "Unable to detect a launcher" in log, False)


# The sidebar's "Contas a pagar" and, in that view, the first bill's row and its "Visualizar".
BILLS_VIEW = (36, 208)  # the rail's card: "Contas a pagar"
BILLS_ROW = (480, 205)  # the first bill, "Fatura de março"
BILLS_PREVIEW_BUTTON = (909, 404)  # its attachment row, under the bill card


def page_shown_at_the_end(s, name, shot):
    """The preview of a plain bill just asked for shows its page and closes; the program goes on."""
    window = poll(lambda: preview_window(name), 30, f"the preview of {name} shows", step=0.3)
    poll(lambda: shows_page(s, window), 30, f"the preview of {name} shows its page")
    look_at_preview(s, name, shot)
    subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
    s.grab("after")
    if s.proc.poll() is not None:
        raise WalkFailed(f"the program ended with {s.proc.returncode}")


def walk_bill_preview_first(s):
    """The first preview after a start, reached as a person reaches a bill: "Contas a pagar" in the
    sidebar, the bill, its "Visualizar". The page shows; the program goes on."""
    begin_with_bills(s)
    s.at(*BILLS_VIEW)
    s.grab("bills-view")
    s.at(*BILLS_ROW)
    s.grab("bill-open")
    s.at(*BILLS_PREVIEW_BUTTON)
    page_shown_at_the_end(s, "fatura-marco.pdf", "preview-shown")


# A bill like the plain one whose page takes seconds to draw, and the points of the reading view's
# "Visualizar" for each kind of card.
HEAVY = dict(PLAIN, subject="Fatura de abril", id="<walk-bill-heavy@banco.example>")
LOCKED_PREVIEW_BUTTON = PREVIEW_BUTTON[2]
HEAVY_PREVIEW_BUTTON = (909, 400)  # its card names the due day on a line of its own
# Where the preview's states put their words: the title and the lines under it, and the red line that
# says a password did not open the PDF.
STATE_WORDS = (150, 200, 420, 120)
# The second row's sender, in the main window.
SECOND_ROW = (366, 315, 120, 14)
WRONG_PASSWORD = (200, 300, 320, 90)


def shows_red(box, window):
    """Whether a part of the preview window holds red text (the warning's #d70015)."""
    x, y, w, h = box
    ox, oy = window_origin(window)
    pixels = screen_pixels(ox + x, oy + y, w, h)
    return any(r > 150 and g < 80 and b < 80 for r, g, b in zip(pixels[0::3], pixels[1::3], pixels[2::3]))


def pdf_programs(s):
    """The pids of the PDF program now running under this walk's Corvella (never another's)."""
    program = str(Path(s.program).parent / "corvella-pdf")
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != program:
                continue
            pid = int(entry)
            while pid > 1 and pid != s.proc.pid:
                with open(f"/proc/{pid}/stat") as stat:
                    pid = int(stat.read().rsplit(")", 1)[1].split()[1])
            if pid == s.proc.pid:
                found.append(int(entry))
        except (OSError, ValueError, IndexError):
            continue
    return found


def walk_bill_preview_again(s):
    """Beside the path: the protected bill previewed first after a start, a wrong password then the
    right one, the same preview again (it asks again: the password went with it), and the PDF program
    killed with -9 while it draws a page, which the window says, and the next preview works."""
    s.start_peers()
    files = s.scratch / "bills"
    files.mkdir()
    lines = ["Banco Exemplo S.A.", "Fatura de abril", "Total a pagar: R$ 189,90", "Vencimento: 10/05/2026"]
    (files / "plain.pdf").write_bytes(bill_pdf(lines))
    subprocess.run(["qpdf", "--encrypt", "4321", "owner-4321", "256", "--", str(files / "plain.pdf"),
                    str(files / "locked.pdf")], check=True)
    now = datetime.now(timezone.utc).replace(microsecond=0)
    for minutes, (fields, name, data) in enumerate(
            ((LOCKED, "fatura-protegida.pdf", (files / "locked.pdf").read_bytes()),
             (HEAVY, "fatura-abril.pdf", bill_pdf(lines, shapes=40_000))), 1):
        dated = dict(fields, date=email.utils.format_datetime(now - timedelta(minutes=minutes)))
        s.seed(mail(dated, (name, data)), "INBOX", "dated")
    s.start_program()
    s.connect()
    poll(lambda: inbox_shown(s) and region_text(s, SECOND_ROW), 60, "the inbox shows both bills", step=0.3)
    s.grab("inbox")

    locked = "fatura-protegida.pdf"
    s.at(LIST_X, ROWS[1])
    s.grab("locked-bill")
    s.at(*LOCKED_PREVIEW_BUTTON)
    window = poll(lambda: preview_window(locked), 30, f"the preview of {locked} shows", step=0.3)
    poll(lambda: asks_password(s, window), 30, f"the preview of {locked} asks for the password")
    s.grab("locked-first")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "mousemove", "--window", window, *map(str, PASSWORD_FIELD), "click", "1"],
                   capture_output=True)
    s.type("9999")
    s.key("Return")
    poll(lambda: shows_red(WRONG_PASSWORD, window), 30, "the preview says the password did not open it")
    s.grab("wrong-password")
    # The field is empty again under the warning; whatever it held is selected first, as a person does.
    s.key("ctrl+a")
    s.type("4321")
    s.key("Return")
    poll(lambda: shows_page(s, window), 30, f"the preview of {locked} shows its page")
    s.grab("unlocked")
    look_at_preview(s, locked, "unlocked-closing")

    # The same preview again: the password went with the preview that was closed.
    s.at(*LOCKED_PREVIEW_BUTTON)
    window = poll(lambda: preview_window(locked), 30, f"the preview of {locked} shows again", step=0.3)
    poll(lambda: asks_password(s, window), 30, f"the preview of {locked} asks for the password again")
    look_at_preview(s, locked, "locked-again")

    # The PDF program killed while it draws the slow page: the window says the page could not be
    # shown, rather than wait on.
    heavy = "fatura-abril.pdf"
    s.at(LIST_X, ROWS[2])
    s.grab("heavy-bill")
    s.at(*HEAVY_PREVIEW_BUTTON)
    pids = poll(lambda: pdf_programs(s), 30, "the PDF program draws the page", step=0.05)
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    window = poll(lambda: preview_window(heavy), 30, f"the preview of {heavy} shows", step=0.3)
    poll(lambda: shows_text(STATE_WORDS, window) and not shows_text(PAGE_FIRST_LINE, window), 30,
         "the preview says the PDF could not be shown")
    look_at_preview(s, heavy, "killed")

    # Again, and the page shows: the program is started afresh for the next page.
    s.at(*HEAVY_PREVIEW_BUTTON)
    page_shown_at_the_end(s, heavy, "heavy-shown")


WALKS = {"bill_preview": walk_bill_preview, "bill_preview_first": walk_bill_preview_first,
         "bill_preview_again": walk_bill_preview_again}
