"""A seeded random walk through the real window: the program on a mailbox as people have one (a few
hundred messages in threads, designed mail, bills with PDFs, an invitation, folders and a hostile
set), worked for a bounded time with the keys of the shortcut sheet, clicks on the window, the
palette, searches, previews, moves and their undo, mail written and sent, restarts and kill -9.

  CORVELLA_WALK_SEED     the seed (default: a fresh one); the same seed makes the same mailbox and
                         the same steps, so a failed run is replayed with the seed it printed
  CORVELLA_WALK_SECONDS  how long it acts (default 180); as long as wanted by hand
  CORVELLA_WALK_HOSTILE  0 leaves the hostile mail out of the mailbox (default 1)

It prints the seed and one line per step, grabs the screen after every step (NNN-step.png) and on a
failure, and fails on a crash or a sanitizer report, a view's TypeError or ReferenceError, a window
that answers no ping for 5 s, and a server that, once the program is left alone, holds the
messages in other folders than the program's store says.
"""
import ctypes
import email.policy
import email.utils
import imaplib
import os
import random
import re
import shutil
import signal
import sqlite3
import ssl
import subprocess
import time
from datetime import datetime, timedelta, timezone
from email.message import EmailMessage

from walk import (LOG_FAULTS, NEW_MAIL, PASSWORD, WalkFailed, drafts_bar_shown, ending, inbox_shown, poll,
                  region_pixels, region_text)
from walks_bills import bill_pdf

PING_LIMIT = 5.0  # seconds the window may take to answer a ping
NEWEST = 20  # the server's last arrived inbox messages that the store must hold once left alone

# ---- the mailbox ----

PEOPLE = [("José Silva", "jose@cliente.example"), ("Carla Souza", "carla@cliente.example"),
          ("Davi Rocha", "davi@parceiro.example"), ("Bruno Lima", "bruno@cliente.example"),
          ("Márcia Gonçalves", "marcia@escola.example"), ("João Araújo", "joao@obra.example"),
          ("Luísa Câmara", "luisa@viagens.example"), ("Otávio Peçanha", "otavio@estudio.example"),
          ("Helena Brandão", "helena@clinica.example"), ("Ângela Simões", "angela@condominio.example")]
TOPICS = ["reunião", "orçamento", "proposta", "relatório", "contrato", "viagem", "reforma", "consulta",
          "matrícula", "entrega", "projeto", "apresentação", "planilha", "cronograma", "assembleia",
          "férias", "aniversário", "mudança", "seguro", "pedido"]
WORDS = ["prazo", "valor", "semana", "amanhã", "cliente", "equipe", "documento", "revisão", "reserva",
         "horário", "endereço", "pagamento", "aprovação", "detalhes", "confirmação", "agenda", "sala",
         "material", "convite", "ajuste", "pendência", "versão", "arquivo", "quinta", "sexta", "março",
         "abril", "maio", "correção", "orçado", "medição", "vistoria"]
FOLDERS = ["Projetos", "Viagens"]
BANKS = [("Banco Exemplo", "cobranca@banco.example"), ("Energia Sul", "faturas@energia.example"),
         ("Telefonia Aurora", "conta@aurora.example"), ("Condomínio Jardim", "sindico@condominio.example")]


def sentence(rng, topic):
    words = rng.sample(WORDS, 6)
    return (f"Olá, sobre a {topic}: {words[0]} e {words[1]} ficam para {words[2]}. "
            f"Preciso da {words[3]} do {words[4]} até a {words[5]}, combinado?")


def plain_mail(fields, body, html=None, files=(), calendar=None):
    m = EmailMessage(policy=email.policy.SMTP)
    for header, value in fields.items():
        m[header] = value
    m.set_content(body + "\n", charset="utf-8")
    if html:
        m.add_alternative(html, subtype="html", charset="utf-8")
    if calendar:
        m.add_attachment(calendar.encode(), maintype="text", subtype="calendar", filename="convite.ics",
                         params={"method": "REQUEST"})
    for name, data in files:
        m.add_attachment(data, maintype="application", subtype="pdf", filename=name)
    return m.as_bytes()


def designed_html(rng, title, lines):
    cells = "".join(f'<tr><td style="padding:12px;border-bottom:1px solid #ddd;font:14px sans-serif">{line}'
                    "</td></tr>" for line in lines)
    colour = rng.choice(["#0D707E", "#7551BE", "#8A5B00", "#2261BD"])
    return (f'<!DOCTYPE html><html><body style="margin:0;background:#f4f4f4">'
            f'<table width="600" align="center" style="background:#fff"><tr><td style="background:{colour};'
            f'color:#fff;padding:24px;font:bold 22px sans-serif">{title}</td></tr>{cells}'
            '<tr><td style="font:11px sans-serif;color:#888;padding:12px">Para deixar de receber, '
            'responda com SAIR.</td></tr></table></body></html>')


def invitation(now):
    start = (now + timedelta(days=2)).replace(hour=15, minute=0, second=0)
    stamp = lambda d: d.strftime("%Y%m%dT%H%M%SZ")
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Cliente//Agenda//PT\r\nMETHOD:REQUEST\r\n"
            "BEGIN:VEVENT\r\nUID:walk-random-invite@cliente.example\r\n"
            f"DTSTAMP:{stamp(now)}\r\nDTSTART:{stamp(start)}\r\nDTEND:{stamp(start + timedelta(hours=1))}\r\n"
            "SUMMARY:Revisão do cronograma\r\nLOCATION:Sala 3\r\n"
            "ORGANIZER;CN=José Silva:mailto:jose@cliente.example\r\n"
            "ATTENDEE;CN=Alice;RSVP=TRUE;PARTSTAT=NEEDS-ACTION:mailto:alice@example.org\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n")


def hostile_mails(now):
    """The mail that has stopped readers before: deep nesting both ways, ten thousand parts, a header
    of a megabyte and charsets few readers know."""
    date = email.utils.format_datetime(now - timedelta(days=3))
    head = lambda subject, mid: (f"From: Estranho <estranho@hostil.example>\r\nTo: alice@example.org\r\n"
                                 f"Subject: {subject}\r\nDate: {date}\r\nMessage-ID: <{mid}@hostil.example>\r\n"
                                 "MIME-Version: 1.0\r\n").encode()
    out = []
    # 100 nested multiparts in about 7 KB.
    body = b"texto no fundo\r\n"
    for level in range(100, 0, -1):
        body = (b"--b%d\r\nContent-Type: multipart/mixed; boundary=b%d\r\n\r\n" % (level, level + 1)
                if level < 100 else b"--b100\r\nContent-Type: text/plain\r\n\r\n") + body + b"--b%d--\r\n" % level
    out.append(head("Caixas dentro de caixas", "deep-multipart") + b"Content-Type: multipart/mixed; boundary=b1\r\n\r\n"
               + body)
    # A message/rfc822 nested 100 deep.
    inner = b"Subject: fundo\r\nContent-Type: text/plain\r\n\r\nchegou ao fundo\r\n"
    for level in range(100):
        inner = b"Subject: camada %d\r\nContent-Type: message/rfc822\r\n\r\n" % level + inner
    out.append(head("Mensagem dentro de mensagem", "deep-rfc822") + b"Content-Type: message/rfc822\r\n\r\n" + inner)
    # Ten thousand parts.
    parts = b"".join(b"--p\r\nContent-Type: text/plain\r\n\r\nparte %d\r\n" % n for n in range(10000))
    out.append(head("Dez mil partes", "many-parts") + b"Content-Type: multipart/mixed; boundary=p\r\n\r\n" + parts
               + b"--p--\r\n")
    # A header of a megabyte: one field folded over many lines.
    folded = b"X-Rastreio: " + b"\r\n ".join(b"a%07d" % n * 8 for n in range(14000)) + b"\r\n"
    out.append(head("Cabeçalho enorme", "huge-header") + folded + b"Content-Type: text/plain\r\n\r\ncorpo curto\r\n")
    # Charsets: a known odd one, an unknown one, a wrong declaration and a broken encoded word.
    for n, (charset, data) in enumerate((("koi8-r", "Привет, как дела?".encode("koi8-r")),
                                         ("iso-2022-jp", "こんにちは".encode("iso-2022-jp")),
                                         ("x-desconhecido", b"bytes \xff\xfe sem charset conhecido"),
                                         ("utf-8", b"utf-8 quebrado \xc3\x28 \xe2\x82"))):
        out.append(head(f"=?{charset}?B?////?= Conjunto {n}", f"charset-{n}")
                   + b"Content-Type: text/plain; charset=" + charset.encode()
                   + b"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + data + b"\r\n")
    return out


class Mailbox:
    """The seeded mailbox: every message's folder, Message-ID and words, made from the seed."""

    def __init__(self, rng, scratch, hostile):
        self.rng = rng
        self.now = datetime.now(timezone.utc).replace(microsecond=0, second=0)
        self.messages = []  # (folder, bytes, date, seen)
        self.words = set()  # words of subjects and bodies: what a person may search for
        self.subjects = []
        self._threads(scratch)
        if hostile:
            for raw in hostile_mails(self.now):
                self.messages.append(("INBOX", raw, self.now - timedelta(days=3), False))

    def add(self, folder, raw, date, seen):
        self.messages.append((folder, raw, date, seen))

    def _threads(self, scratch):
        rng, now = self.rng, self.now
        count = 0
        n = 0
        while count < 300:
            n += 1
            topic = rng.choice(TOPICS)
            subject = f"{topic.capitalize()} {rng.choice(WORDS)} {n}"
            self.subjects.append(subject)
            folder = rng.choices(["INBOX", "Archive", "Trash", *FOLDERS], [60, 20, 4, 8, 8])[0]
            start = now - timedelta(hours=rng.randint(1, 24 * 90))
            replies = rng.choices([0, 1, 2, 4], [50, 25, 15, 10])[0]
            ids = []
            person = rng.choice(PEOPLE)
            for r in range(replies + 1):
                sender = person if r % 2 == 0 else ("Alice", "alice@example.org")
                date = start + timedelta(minutes=37 * r)
                mid = f"<r{n}-{r}@walk.example>"
                fields = {"From": email.utils.formataddr(sender), "To": "Alice <alice@example.org>" if r % 2 == 0
                          else email.utils.formataddr(person), "Subject": ("Re: " if r else "") + subject,
                          "Date": email.utils.format_datetime(date), "Message-ID": mid}
                if ids:
                    fields["In-Reply-To"] = ids[-1]
                    fields["References"] = " ".join(ids)
                body = sentence(rng, topic)
                html = designed_html(rng, subject, body.split(". ")) if rng.random() < 0.15 else None
                self.words.update(w.strip(".,:?").lower() for w in (subject + " " + body).split() if len(w) > 4)
                self.add(folder, plain_mail(fields, body, html), date, rng.random() < 0.7)
                ids.append(mid)
                count += 1
        # The bills: plain PDFs, and one protected by a password.
        files = scratch / "bills"
        files.mkdir(exist_ok=True)
        for b in range(6):
            bank, address = BANKS[b % len(BANKS)]
            amount = f"{rng.randint(40, 900)},{rng.randint(0, 99):02d}"
            due = (now + timedelta(days=rng.randint(2, 20))).strftime("%d/%m/%Y")
            pdf = bill_pdf([f"{bank} S.A.", f"Fatura {b + 1}", f"Total a pagar: R$ {amount}", f"Vencimento: {due}"])
            name = f"fatura-{b + 1}.pdf"
            if b == 2:
                (files / "plain.pdf").write_bytes(pdf)
                subprocess.run(["qpdf", "--encrypt", "4321", "owner-4321", "256", "--", str(files / "plain.pdf"),
                                str(files / "locked.pdf")], check=True)
                pdf = (files / "locked.pdf").read_bytes()
                name = "fatura-protegida.pdf"
            date = now - timedelta(hours=rng.randint(1, 72))
            fields = {"From": f"{bank} <{address}>", "To": "Alice <alice@example.org>",
                      "Subject": f"Sua fatura {bank} de {rng.choice(['março', 'abril', 'maio'])}",
                      "Date": email.utils.format_datetime(date), "Message-ID": f"<bill-{b}@walk.example>"}
            # Most banks name the amount and the date in the mail; some only in the PDF, which the
            # program then reads itself.
            body = (f"Sua fatura está disponível. Total a pagar: R$ {amount}. Vencimento: {due}." if b % 3 == 0
                    else "Sua fatura está disponível no PDF anexo.")
            self.words.update(("fatura", "vencimento"))
            self.add("INBOX", plain_mail(fields, body, files=[(name, pdf)]), date, False)
        # An invitation, and a newsletter in the designed style.
        fields = {"From": "José Silva <jose@cliente.example>", "To": "Alice <alice@example.org>",
                  "Subject": "Convite: Revisão do cronograma",
                  "Date": email.utils.format_datetime(now - timedelta(hours=2)),
                  "Message-ID": "<invite@walk.example>"}
        self.add("INBOX", plain_mail(fields, "Você foi convidada para a revisão do cronograma.",
                                     calendar=invitation(now)), now - timedelta(hours=2), False)
        self.words.update(("cronograma", "convite"))


def seed_mailbox(s, box):
    """Every message appended through one IMAP connection, with its date as the arrival date."""
    context = ssl.create_default_context(cafile=s.imap_ca)
    imap = imaplib.IMAP4_SSL("127.0.0.1", int(s.imap_port), ssl_context=context)
    imap.login("alice", PASSWORD)
    for folder in FOLDERS:
        imap.create(folder)
    # In the order they arrived, as a server that took them one by one numbers them.
    for folder, raw, date, seen in sorted(box.messages, key=lambda m: m[2]):
        status, answer = imap.append(f'"{folder}"', "(\\Seen)" if seen else None, imaplib.Time2Internaldate(date),
                                     raw)
        if status != "OK":
            raise WalkFailed(f"append to {folder}: {answer!r}")
    imap.logout()


def server_places(s):
    """{Message-ID: folder} of every folder at Dovecot, and the inbox's Message-IDs, the last arrived
    (the highest UID) first."""
    context = ssl.create_default_context(cafile=s.imap_ca)
    imap = imaplib.IMAP4_SSL("127.0.0.1", int(s.imap_port), ssl_context=context)
    imap.login("alice", PASSWORD)
    out = {}
    inbox = []
    status, listed = imap.list()
    for line in listed:
        found = re.match(rb'\((.*?)\) (?:"(?:[^"\\]|\\.)*"|NIL) "?([^"]*)"?$', line)
        if not found or b"\\Noselect" in found.group(1):
            continue
        folder = found.group(2).decode()
        status, count = imap.select(f'"{folder}"', readonly=True)
        if status != "OK" or int(count[0]) == 0:
            continue
        status, data = imap.uid("FETCH", "1:*", "(BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])")
        for part in data or []:
            if isinstance(part, tuple):
                mid = re.search(rb"<[^>]*>", part[1])
                uid = re.search(rb"UID (\d+)", part[0])
                if mid:
                    out[mid.group(0).decode(errors="replace")] = folder
                    if folder == "INBOX" and uid:
                        inbox.append((int(uid.group(1)), mid.group(0).decode(errors="replace")))
        imap.close()
    imap.logout()
    return out, [mid for _, mid in sorted(inbox, reverse=True)]


# ---- the window's health ----

class ClientMessage(ctypes.Structure):
    """Xlib's XClientMessageEvent, padded to the size of an XEvent."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


class Pinger:
    """Asks the program's window to answer a _NET_WM_PING, as a window manager does: Qt answers it
    from the thread that handles the window's events, so an answer says the window takes input. The
    X server itself answers xdotool and xprop whatever the program does; a ping waits on the
    program's own event loop, and its answer comes back however loaded the machine is once that loop
    runs."""

    def __init__(self):
        self.c = ctypes
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self._on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda *_: 0)
        x.XSetErrorHandler(self._on_error)
        self.x = x
        self.display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
        os.set_inheritable(x.XConnectionNumber(self.display), False)
        self.root = x.XDefaultRootWindow(self.display)
        self.protocols = x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping_atom = x.XInternAtom(self.display, b"_NET_WM_PING", 0)
        # Qt sends the answer to the root window for the clients that watch its structure (a window
        # manager redirects its substructure): seen here without redirecting anything.
        x.XSelectInput(self.display, self.root, 1 << 17)  # StructureNotifyMask
        self.serial = 0

    def ping(self, window, timeout):
        """Seconds the window took to answer, or None if it did not within `timeout`."""
        c = self.c
        self.serial += 1
        stamp = self.serial
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = self.protocols
        event.format = 32
        event.data[0], event.data[1], event.data[2] = self.ping_atom, stamp, window
        started = time.monotonic()
        self.x.XSendEvent(self.display, window, 0, 0, c.byref(event))
        self.x.XFlush(self.display)
        answer = ClientMessage()
        while time.monotonic() - started < timeout:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, c.byref(answer))
                if (answer.type == 33 and answer.message_type == self.protocols and answer.data[0] == self.ping_atom
                        and answer.data[1] == stamp):
                    return time.monotonic() - started
            time.sleep(0.02)
        return None


# ---- the walker ----

# Points of the 1240x720 window where its controls are (measured on its screens): the rail of areas
# (mail, tasks, agenda, bills), the sidebar's views, the list, the reading view and its toolbar.
RAIL = [(36, 58), (36, 108), (36, 158), (36, 208)]
RAIL_WEIGHTS = [3, 1, 1, 5]
# Ctrl+1 to Ctrl+9: the inbox, the archive and the trash come most.
VIEW_KEY_WEIGHTS = [4, 1, 1, 1, 1, 1, 1, 3, 2]
SIDEBAR = (80, 47, 215, 260)     # x, y, width, height
LIST = (310, 180, 345, 530)
DETAIL = (670, 100, 560, 560)
LIST_X = 480
TOOLBAR = [(x, 44) for x in (981, 1011, 1041, 1071, 1101, 1131, 1161, 1191, 1221)]
# Over an open draft: the bar's "Conversas" (back to the reading view) and the draft's close box.
DRAFT_CONTROLS = [(714, 45), (714, 45), (1210, 94)]
DISCARD_DRAFTS = (784, 399)  # "Descartar" of the question before quitting with drafts open
# An attachment row's "Visualizar", then "Abrir", in the reading view's accent colour; the line of
# links under a message has no gap where the row has one between them.
PREVIEW_LINK = (882, 936)
OPEN_LINK = (950, 976)
LINK_GAP = (939, 947)

# The shortcut sheet's keys; those that open a composer or a sheet come less, or a composer would
# hold the reading view most of the walk.
SHEET_KEYS = {"j": 2, "k": 2, "e": 2, "BackSpace": 1, "v": 1, "s": 2, "f": 0.5, "b": 1, "l": 1, "t": 0.5, "n": 0.5,
              "ctrl+n": 0.5, "ctrl+shift+f": 0.5, "ctrl+p": 0.5, **{f"ctrl+{n}": 1 for n in range(1, 10)}, "ctrl+f": 1,
              "ctrl+z": 2, "ctrl+slash": 1}
PLAIN_KEYS = ["Escape", "Escape", "Return", "Down", "Up", "Tab", "space", "Page_Down", "End", "Home"]
# Latin-1 only: the text typed into mail that is sent.
SENT_TEXTS = ["Olá, a reunião ficou para às 15h; traga a ação e o orçamento.",
              "Bom dia! Segue a correção do relatório de março, até sexta.",
              "Atenção: o preço da peça mudou, e a entrega é amanhã à tarde."]


def accent(pixels, offset):
    r, g, b = pixels[offset], pixels[offset + 1], pixels[offset + 2]
    return b > 200 and b - r > 100 and g < 180


def preview_links(s):
    """Where the reading view shows an attachment's "Visualizar": the middle of each such line."""
    x0, y0, width, height = DETAIL[0], DETAIL[1], DETAIL[2], DETAIL[3]
    pixels = region_pixels(s, (x0, y0, width, height))
    if len(pixels) != width * height * 3:
        return []
    def blue(y, span):
        return any(accent(pixels, (y * width + x - x0) * 3) for x in range(span[0], span[1]))
    # A line of text: the rows with accent pixels in those spans, one after another.
    lines, run = [], []
    for y in range(height + 1):
        if y < height and blue(y, (PREVIEW_LINK[0], OPEN_LINK[1])):
            run.append(y)
        elif run:
            both = any(blue(r, PREVIEW_LINK) and blue(r, OPEN_LINK) for r in run)
            if both and not any(blue(r, LINK_GAP) for r in run):
                lines.append(y0 + (run[0] + run[-1]) // 2)
            run = []
    return [(sum(PREVIEW_LINK) // 2, y) for y in lines]


def program_windows(s):
    """The program's visible windows other than the main one (a preview, a dialog)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(s.proc.pid), "--name", "."],
                           capture_output=True, text=True).stdout.split()
    out = []
    for window in found:
        if window == s.window:
            continue
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                               text=True).stdout
        values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        if int(values.get("WIDTH", 0)) > 50 and int(values.get("HEIGHT", 0)) > 50:
            out.append(window)
    return out


class Walker:
    def __init__(self, s, rng, box, seconds):
        self.s, self.rng, self.box = s, rng, box
        self.seconds = seconds
        self.started = time.monotonic()
        self.steps = 0
        self.pinger = Pinger()
        self.sent_subjects = []

    def say(self, what):
        self.steps += 1
        print(f"step {self.steps:3d} {time.monotonic() - self.started:6.1f}s {what}", flush=True)

    # -- the checks after every step --

    def check(self, name):
        s = self.s
        at = f"at step {self.steps} ({name})"
        report = s.sanitizer_report()
        if report:
            raise WalkFailed(f"a sanitizer's report {at}: {report}")
        if s.proc is not None and s.proc.poll() is not None:
            raise WalkFailed(f"the program ended with {ending(s.proc.returncode)} {at}")
        faults = [line for line in s.log_text().splitlines() if LOG_FAULTS.search(line)]
        if faults:
            raise WalkFailed(f"the program's log {at}: {faults[0]}")
        if self.pinger.ping(int(s.window), PING_LIMIT) is None:
            if s.proc.poll() is not None:
                raise WalkFailed(f"the program ended with {ending(s.proc.returncode)} {at}")
            raise WalkFailed(f"the window did not answer a ping within {PING_LIMIT} s {at}")

    def grab(self, name):
        self.s.grab(f"{self.steps:03d}-{name}", settle=1.5)

    # -- the actions --

    def key(self):
        if self.rng.random() < 0.6:
            k = self.rng.choices(list(SHEET_KEYS), list(SHEET_KEYS.values()))[0]
        else:
            k = self.rng.choice(PLAIN_KEYS)
        self.say(f"key {k}")
        self.s.key(k)
        if k == "ctrl+p":
            self.close_print_dialog()

    def close_print_dialog(self):
        """Ctrl+P's dialog, where a conversation is open: a window of its own that holds the program
        until it closes. A person closes it before going on; the walk does so with Escape, so that
        what fails later is the program's and not a dialog the walk left in front."""
        try:
            poll(lambda: program_windows(self.s), 5, "the print dialog", step=0.3)
        except WalkFailed:
            return  # nothing to print here
        self.s.grab(f"{self.steps:03d}-print-dialog", settle=3)
        for _ in range(3):
            if not program_windows(self.s):
                break
            self.close_windows(1.0)
            time.sleep(0.5)
        subprocess.run(["xdotool", "windowfocus", self.s.window], capture_output=True)
        print(f"         the print dialog {'stays' if program_windows(self.s) else 'closed with Escape'}", flush=True)

    def point_in(self, box):
        x, y, w, h = box
        return x + self.rng.randrange(w), y + self.rng.randrange(h)

    def click(self):
        box = self.rng.choices([SIDEBAR, LIST, DETAIL, (0, 0, 1240, 720)], [2, 3, 4, 2])[0]
        x, y = self.point_in(box)
        self.say(f"click {x},{y}")
        self.s.at(x, y)

    def area(self):
        choice = self.rng.choices(["rail", "sidebar", "key"], [6, 2, 3])[0]
        if choice == "rail":
            x, y = self.rng.choices(RAIL, RAIL_WEIGHTS)[0]
            self.say(f"area rail {x},{y}")
            self.s.at(x, y)
        elif choice == "sidebar":
            x, y = self.point_in(SIDEBAR)
            self.say(f"area sidebar {x},{y}")
            self.s.at(x, y)
        else:
            k = f"ctrl+{self.rng.choices(range(1, 10), VIEW_KEY_WEIGHTS)[0]}"
            self.say(f"area key {k}")
            self.s.key(k)

    def open_item(self):
        if self.rng.random() < 0.25:
            k = self.rng.choice(["j", "k"])
            self.say(f"open the next item with {k}")
            self.s.key(k)
            return
        x, y = LIST_X, self.point_in(LIST)[1]
        self.say(f"open the item at {x},{y}")
        self.s.at(x, y)

    def control(self):
        x, y = self.rng.choice(TOOLBAR)
        self.say(f"toolbar {x},{y}")
        self.s.at(x, y)

    def drafts(self):
        x, y = self.rng.choice(DRAFT_CONTROLS)
        self.say(f"draft bar {x},{y}")
        self.s.at(x, y)

    def preview(self):
        """An attachment's "Visualizar", where the reading view shows one; its window then looked at
        and, most times, closed with Escape."""
        links = preview_links(self.s)
        if not links and drafts_bar_shown(self.s):
            # A draft holds the reading view: back to the conversation, whose files show there.
            print("         back to the conversation from the draft", flush=True)
            self.s.at(*DRAFT_CONTROLS[0])
            self.s.settle(2)
            links = preview_links(self.s)
        if not links:
            # Nothing to preview here: another item, as a person looks for the mail with the file.
            x, y = LIST_X, self.point_in(LIST)[1]
            self.say(f"preview: no attachment shown, open the item at {x},{y}")
            self.s.at(x, y)
            return
        x, y = self.rng.choice(links)
        self.say(f"preview at {x},{y}")
        self.s.at(x, y)
        time.sleep(2)
        self.close_windows(0.7)

    def close_windows(self, chance):
        for window in program_windows(self.s):
            if self.rng.random() < chance:
                print(f"         Escape in the window {window}", flush=True)
                subprocess.run(["xdotool", "mousemove", "--window", window, "100", "100"], capture_output=True)
                subprocess.run(["xdotool", "windowfocus", window], capture_output=True)
                self.s.key("Escape")

    def other_window(self):
        self.say("Escape in the program's other windows")
        self.close_windows(1.0)
        subprocess.run(["xdotool", "windowfocus", self.s.window], capture_output=True)

    def word(self):
        return self.rng.choice(sorted(self.box.words))

    def palette(self):
        word = self.word()
        # Up from the first row reaches the last: "Buscar … em todas as pastas" where no command
        # matches the word.
        moves = self.rng.choices(["", "Up", "Down", "Down Down", "Up Up"], [2, 6, 2, 1, 1])[0]
        self.say(f"palette {word!r} {moves or '-'} Return")
        self.s.key("ctrl+k")
        self.s.type(word)
        time.sleep(0.6)
        for k in moves.split():
            self.s.key(k)
        self.s.key("Return")
        if self.rng.random() < 0.8:
            # The server's results come into the palette in its place: one of them opened.
            time.sleep(self.rng.choice([1.5, 2.5, 3.5]))
            more = self.rng.choices(["Return", "Down Return", "Escape"], [6, 2, 1])[0]
            print(f"         then {more}", flush=True)
            self.s.key(*more.split())

    def search(self):
        word = self.word()
        self.say(f"search {word!r}")
        self.s.key("ctrl+f")
        self.s.type(word)
        time.sleep(0.5)
        if self.rng.random() < 0.5:
            self.s.at(LIST_X, self.rng.randrange(250, 450))  # one of the first results

    def move(self):
        how = self.rng.choice(["e", "BackSpace", "ctrl+alt+a", "toolbar"])
        undo = self.rng.random() < 0.3
        self.say(f"move {how}{' then undo' if undo else ''}")
        if how == "toolbar":
            self.s.at(*self.rng.choice(TOOLBAR[2:4]))  # archive, trash
        else:
            self.s.key(how)
        if undo:
            time.sleep(0.5)
            self.s.key("ctrl+z")

    def write(self):
        subject = f"Nota {self.rng.randint(100, 999)} sobre a ação"
        text = self.rng.choice(SENT_TEXTS)
        to = self.rng.choice(PEOPLE)[1]
        self.say(f"write {subject!r} to {to}")
        self.s.key("Escape", "ctrl+n")
        time.sleep(1.0)
        self.s.at(*NEW_MAIL["to"])
        self.s.type(to)
        self.s.key("Return")
        self.s.at(*NEW_MAIL["subject"])
        self.s.type(subject)
        self.s.at(*NEW_MAIL["body"])
        self.s.type(text)
        self.s.key("ctrl+Return")
        self.sent_subjects.append((subject, text))

    def restart(self):
        hard = self.rng.random() < 0.5
        self.say("kill -9 and start again" if hard else "quit and start again")
        s = self.s
        if hard:
            s.quit_asked = True
            os.killpg(s.proc.pid, signal.SIGKILL)
            s.proc.wait()
        else:
            self.quit()
        s.start_program()
        s.quit_asked = False
        poll(lambda: s.proc.poll() is not None or region_text(s, SIDEBAR), 60, "the window shows its sidebar again",
             step=0.5)

    def quit(self):
        """Ctrl+Q in the main window, and "Descartar" where it asks about open drafts."""
        s = self.s
        s.quit_asked = True
        # A dialog of the program's own (the print dialog, a preview) closes first: it holds the
        # window's keys.
        self.close_windows(1.0)
        subprocess.run(["xdotool", "mousemove", str(s.wx + 950), str(s.wy + 400)], capture_output=True)
        subprocess.run(["xdotool", "windowfocus", s.window], capture_output=True)
        # With a draft open the program asks first ("Descartar"); a sheet or the palette in front
        # takes Escape before the key reaches the window.
        tries = [lambda: s.key("ctrl+q"), lambda: s.at(*DISCARD_DRAFTS), lambda: s.key("Escape", "Escape", "ctrl+q"),
                 lambda: s.at(*DISCARD_DRAFTS)]
        for n, act in enumerate(tries):
            act()
            try:
                s.proc.wait(20 if n == len(tries) - 1 else 4)
                break
            except subprocess.TimeoutExpired:
                print(f"         still running after try {n + 1} to quit", flush=True)
        else:
            raise WalkFailed(f"the program did not quit on Ctrl+Q at step {self.steps}")
        if s.proc.returncode != 0:
            raise WalkFailed(f"the program ended with {ending(s.proc.returncode)} on Ctrl+Q")

    # How often each kind of step comes: the keys and clicks most, and the areas, items, previews,
    # palette and moves often enough that a few minutes visit each many times.
    ACTIONS = {"key": 14, "click": 6, "area": 20, "open_item": 18, "control": 4, "drafts": 5, "preview": 14,
               "palette": 10, "search": 3, "move": 7, "write": 2, "other_window": 3, "restart": 6}

    # For a few steps after going to an area or a view, a person works there: items and their files
    # more, another area less.
    DWELL = {"area": 0.2, "open_item": 1.5, "preview": 1.8, "restart": 0.3}
    DWELL_STEPS = 4

    def walk(self):
        names = list(self.ACTIONS)
        since_area = self.DWELL_STEPS
        while time.monotonic() - self.started < self.seconds:
            dwell = self.DWELL if since_area < self.DWELL_STEPS else {}
            weights = [self.ACTIONS[n] * dwell.get(n, 1) for n in names]
            name = self.rng.choices(names, weights)[0]
            since_area = 0 if name == "area" else since_area + 1
            getattr(self, name)()
            time.sleep(0.3)
            self.check(name)
            self.grab(name)


def store_places(s):
    """{Message-ID: folder} where the window puts each message of the inbox's copy in the program's
    store, read read-only: in INBOX, or in Archive or Trash where the program has marked its thread
    moved there. The threads whose move or star the program still has to take to the server are
    left out, and so are the older folders' copies (the offline index), which are brought up to date
    only every half hour."""
    found = list(s.data.rglob("corvella.sqlite3"))
    if not found:
        return {}, set()
    db = sqlite3.connect(f"file:{found[0]}?mode=ro", uri=True, timeout=10)
    try:
        busy = {row[0] for row in db.execute("SELECT thread_id FROM mail_actions")}
        marked = dict(db.execute("SELECT thread_id, destination FROM mail_archive").fetchall())
        rows = db.execute("SELECT rfc_message_id, conversation_id FROM messages "
                          "WHERE scope = 'INBOX' AND rfc_message_id IS NOT NULL").fetchall()
    finally:
        db.close()
    out, held = {}, set()
    for mid, conversation in rows:
        mid = mid if mid.startswith("<") else f"<{mid}>"
        held.add(mid)
        thread = conversation.removeprefix("thread:")
        if thread in busy:
            continue
        out[mid] = {None: "INBOX", "archive": "Archive", "trash": "Trash"}.get(marked.get(thread), "elsewhere")
    return out, held


def settled_agreement(s):
    """Once nothing is asked of the program for a while, every message of the inbox's copy in the
    store is where the server has it (in INBOX, or in the folder the window moved it to), and the
    store holds the inbox's last arrived messages (a mail moved back comes last): an account that
    stopped taking mail fails here."""
    def differences():
        (server, newest), (store, held) = server_places(s), store_places(s)
        both = store.keys() & server.keys()
        elsewhere = {mid: (store[mid], server[mid]) for mid in both if store[mid] != server[mid]}
        # A hostile message the program may leave out whole; none of the others.
        newest = [mid for mid in newest if not mid.endswith("@hostil.example>")][:NEWEST]
        missing = [mid for mid in newest if mid not in held]
        return elsewhere, missing, len(both)
    end = time.monotonic() + 60
    while True:
        elsewhere, missing, compared = differences()
        if not elsewhere and not missing:
            return compared
        if time.monotonic() > end:
            break
        time.sleep(2)
    if elsewhere:
        shown = ", ".join(f"{mid} store {a} server {b}" for mid, (a, b) in sorted(elsewhere.items())[:5])
        raise WalkFailed(f"after a minute left alone, {len(elsewhere)} messages are elsewhere at the server than "
                         f"in the program's store: {shown}")
    raise WalkFailed(f"after a minute left alone, {len(missing)} of the server's {NEWEST} last arrived inbox "
                     f"messages are not in the program's inbox: {', '.join(missing[:5])} "
                     f"(the store: {store_rows(s, missing)})")


def store_rows(s, mids):
    """Where the program's store keeps these messages, for the failure's line."""
    found = list(s.data.rglob("corvella.sqlite3"))
    if not found:
        return "no store"
    db = sqlite3.connect(f"file:{found[0]}?mode=ro", uri=True, timeout=10)
    try:
        rows = [db.execute("SELECT scope, conversation_id FROM messages WHERE rfc_message_id IN (?, ?)",
                           (mid, mid.strip("<>"))).fetchall() for mid in mids[:5]]
        marks = [db.execute("SELECT thread_id, destination FROM mail_archive").fetchall()]
    finally:
        db.close()
    return f"{rows}, moved by the window: {marks}"


def walk_random(s):
    seed = os.environ.get("CORVELLA_WALK_SEED") or str(random.SystemRandom().randrange(1, 2 ** 31))
    seconds = float(os.environ.get("CORVELLA_WALK_SECONDS") or 180)
    hostile = os.environ.get("CORVELLA_WALK_HOSTILE", "1") != "0"
    print(f"walk random: seed {seed}, {seconds:.0f} s (CORVELLA_WALK_SEED={seed} replays it)", flush=True)
    rng = random.Random(int(seed))
    s.start_peers()
    began = time.monotonic()
    box = Mailbox(rng, s.scratch, hostile)
    seed_mailbox(s, box)
    print(f"walk random: {len(box.messages)} messages seeded in {time.monotonic() - began:.1f} s", flush=True)
    s.start_program()
    s.connect()
    poll(lambda: inbox_shown(s), 60, "the inbox shows its account and first row", step=0.3)
    s.grab("000-inbox")
    walker = Walker(s, rng, box, seconds)
    try:
        walker.walk()
        # Left alone: whatever the window asked of the server lands, and both say the same.
        walker.say("left alone, then the server and the store compared")
        s.key("Escape", "Escape")
        time.sleep(12)
        walker.check("left alone")
        compared = settled_agreement(s)
        print(f"walk random: {compared} messages in INBOX, Archive or Trash at both, in the same folder", flush=True)
        check_sent(s, walker)
        walker.quit()
        s.check_log()
    except WalkFailed:
        s.grab(f"{walker.steps:03d}-failed", settle=1)
        # The program's store as it was, for a look afterwards.
        for file in s.data.rglob("corvella.sqlite3*"):
            shutil.copyfile(file, s.out / file.name)
        print(f"walk random: failed at step {walker.steps}, {time.monotonic() - walker.started:.1f} s "
              f"(CORVELLA_WALK_SEED={seed})", flush=True)
        raise
    print(f"walk random: {walker.steps} steps in {time.monotonic() - walker.started:.0f} s, seed {seed}", flush=True)


def check_sent(s, walker):
    """Every mail that reached aiosmtpd with a subject the walk wrote carries its Latin-1 text whole."""
    written = dict(walker.sent_subjects)
    for message, envelope in s.sent():
        subject = str(message["subject"])
        if subject in written:
            part = message.get_body(preferencelist=("plain",))
            text = part.get_content() if part else ""
            if written[subject] not in text:
                raise WalkFailed(f"the mail {subject!r} arrived with {text!r}, not {written[subject]!r}")


WALKS = {"random": walk_random}
