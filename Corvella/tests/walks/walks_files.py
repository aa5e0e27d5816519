"""Files as the real window handles them. A new mail whose attached web page and calendar go as
attachments, read at the SMTP server: the body is what was typed, never the page. And a received
mail whose files hide a listed type behind characters that draw nothing ("x.jar" and a zero-width
space): their rows offer no "Abrir" and nothing reaches the desktop's opener, which a file of the
same mail that may be opened does reach."""

import email.utils
import hashlib
import os
from datetime import datetime, timezone
from email.message import EmailMessage

import email.policy

from walk import (FIRST_ROW, NEW_MAIL, WalkFailed, attach_files, begin, files_of, poll, region_pixels,
                  region_text, write_new_mail)

# A page and a calendar of the person's own, named in Portuguese.
PAGE = ("página do evento.html",
        "<html><body><h1>Convite da festa</h1><p>Esta página não é a mensagem.</p></body></html>\r\n".encode())
CALENDAR = ("reunião.ics",
            b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//walk//pt\r\nMETHOD:PUBLISH\r\nBEGIN:VEVENT\r\n"
            b"UID:walk-ics-1@cliente.example\r\nDTSTAMP:20270105T120000Z\r\nDTSTART:20270105T150000Z\r\n"
            b"DTEND:20270105T160000Z\r\nSUMMARY:Reuni\xc3\xa3o\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
TYPED = "Olá Bruno, a ação da peça é às 15h; segue a página do evento."


def walk_attached_page(s):
    begin(s)
    files = s.scratch / "files"
    files.mkdir()
    for name, data in (PAGE, CALENDAR):
        (files / name).write_bytes(data)
    write_new_mail(s, "bruno@cliente.example", "Página e reunião")
    s.type(TYPED)
    s.grab("written")
    attach_files(s, files, [PAGE[0], CALENDAR[0]])
    s.grab("files-attached")
    s.at(*NEW_MAIL["body"])
    s.key("ctrl+Return")
    (message, _), = s.wait_sent(1, "the mail arrives at the SMTP server")
    s.grab("sent")
    misses = []
    # What a recipient's program shows: the richest body it finds.
    shown = message.get_body(preferencelist=("html", "plain"))
    shown_text = shown.get_content() if shown is not None else ""
    if TYPED not in shown_text or "Convite da festa" in shown_text:
        misses.append(f"the body shown is {shown_text!r}")
    plain = message.get_body(preferencelist=("plain",))
    if plain is None or TYPED not in plain.get_content():
        misses.append("the plain text lacks what was typed")
    wanted = {name: hashlib.sha256(data).hexdigest() for name, data in (PAGE, CALENDAR)}
    if files_of(message) != wanted:
        misses.append(f"files {files_of(message)}, not {wanted}")
    # No page or calendar of the person's stands among the text's alternatives.
    for part in message.walk():
        if part.get_content_type() in ("text/html", "text/calendar") and part.get_filename() is None:
            if "Convite da festa" in part.get_content() or "walk-ics-1" in part.get_content():
                misses.append(f"the file is an alternative of the text ({part.get_content_type()})")
    if misses:
        raise WalkFailed("; ".join(misses) + f" (structure {[p.get_content_type() for p in message.walk()]})")


# A file that may be opened, then files whose names read as listed types once what draws nothing
# is left out: a zero-width space (the review's two), a word joiner, a soft hyphen and a byte order
# mark.
OPENABLE = "nota.txt"
HIDDEN = ["x.jar\u200b", "x.lnk\u200b", "setup.exe\u2060", "instalar.sh\u00ad", "atalho.desktop\ufeff"]
# Points of the window (1240x720 on the 1240x800 screen), measured on its screens: the actions of
# the message's attachment rows (left of their save buttons, above the line of links under them).
ACTIONS = (860, 218, 125, 310)  # x, y, width, height
OPEN_X = 963                    # the middle of a row's "Abrir"
ROW_PITCH = 51                  # from one attachment row to the next


def files_mail():
    m = EmailMessage(policy=email.policy.SMTP)
    m["From"] = "Loja Oficial <loja@evil.example>"
    m["To"] = "Alice <alice@example.org>"
    m["Subject"] = "Seus arquivos chegaram"
    m["Date"] = email.utils.format_datetime(datetime.now(timezone.utc).replace(microsecond=0))
    m["Message-ID"] = "<files-hidden-types@evil.example>"
    m.set_content("Olá, abra os arquivos anexos.\n", charset="utf-8")
    m.add_attachment("Lista de compras: pão, café.\n", subtype="plain", charset="utf-8", filename=OPENABLE)
    for name in HIDDEN:
        m.add_attachment(b"PK\x03\x04 not a file to run\n", maintype="application", subtype="octet-stream",
                         filename=name)
    return m.as_bytes()


def accent(pixels, offset):
    r, g, b = pixels[offset], pixels[offset + 1], pixels[offset + 2]
    return b > 200 and b - r > 100 and g < 180


def accent_lines(s, box):
    """The rows of pixels of a part of the window that hold the accent colour (a row's "Visualizar"
    and "Abrir"), as runs (first y, last y) in the window's points."""
    x0, y0, width, height = box
    pixels = region_pixels(s, box)
    rows = [y0 + y for y in range(height)
            if any(accent(pixels, (y * width + x) * 3) for x in range(width))]
    runs = []
    for y in rows:
        if runs and y == runs[-1][1] + 1:
            runs[-1][1] = y
        else:
            runs.append([y, y])
    return [tuple(run) for run in runs]


def walk_hidden_types(s):
    s.start_peers()
    s.seed(files_mail(), "INBOX", "dated")
    # The desktop's opener, as the program finds it on its path: each call written down.
    opener = s.scratch / "bin"
    opener.mkdir()
    calls = s.scratch / "xdg-open.calls"
    (opener / "xdg-open").write_text(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{calls}'\n")
    (opener / "xdg-open").chmod(0o755)
    os.environ["PATH"] = f"{opener}:{os.environ['PATH']}"
    s.start_program()
    s.connect()
    poll(lambda: region_text(s, FIRST_ROW), 30, "the inbox shows its first row", step=0.3)
    s.grab("inbox")
    s.at(FIRST_ROW[0] + 150, FIRST_ROW[1] + 7)
    s.grab("open")
    poll(lambda: accent_lines(s, ACTIONS), 20, "the openable file's row shows its actions", step=0.3)
    s.grab("files")
    # Only the openable file's row has "Visualizar" and "Abrir": one line of accent in the actions.
    lines = accent_lines(s, ACTIONS)
    if len(lines) != 1:
        raise WalkFailed(f"accent lines in the rows' actions at {lines}, not the openable file's alone")
    # "Abrir" of the openable file reaches the opener; the same place on each other row reaches nothing.
    top, bottom = lines[0]
    s.at(OPEN_X, (top + bottom) // 2)
    poll(lambda: calls.exists() and OPENABLE in calls.read_text(), 20, "the openable file goes to xdg-open")
    s.grab("opened")
    for row in range(1, len(HIDDEN) + 1):
        s.at(OPEN_X, (top + bottom) // 2 + row * ROW_PITCH)
    s.settle()
    s.grab("hidden-clicked")
    opened = calls.read_text().splitlines()
    if len(opened) != 1:
        raise WalkFailed(f"xdg-open was called with {opened}")


WALKS = {"attached_page": walk_attached_page, "hidden_types": walk_hidden_types}
