"""A seeded random walk through the real window: the program on a mailbox as people have one (a few
hundred messages in threads, designed mail, bills with PDFs, an invitation, folders and a hostile
set), worked for a bounded time as people work it: the keys of the shortcut sheet, clicks, the
palette, searches, previews, moves and their undo, drags onto the sidebar's folders, mail written,
replied to (to one and to all), forwarded and sent with a file, the settings and their panes, a
rule made from a message and removed, tasks made, completed and cancelled, the window resized,
dark and light, closed and opened again, wheel scrolls, text selected in a message, each hostile
mail opened and the protected bill's password asked, restarts and kill -9.

  CORVELLA_WALK_SEED     the seed (default: a fresh one); the same seed makes the same mailbox and
                         the same steps, so a failed run is replayed with the seed it printed
  CORVELLA_WALK_SECONDS  how long it acts (default 180); as long as wanted by hand
  CORVELLA_WALK_HOSTILE  0 leaves the hostile mail out of the mailbox (default 1)
  CORVELLA_WALK_STEADY   1 makes the run a steady one whatever the seed: one in three seeds (those
                         divisible by three) kill the program once, as a move is carried out, and
                         never restart it after, so that in a long run it lives past the bound
                         after which a claim left behind is taken up again

It prints the seed and one line per step, grabs the screen after every step (NNN-step.png) and on a
failure, prints the steps by kind at the end, and fails on a crash or a sanitizer report, a view's
TypeError or ReferenceError, a window that answers no ping for 5 s, a mail it sent that does not
arrive whole at the SMTP server, and, once the program is left alone, a server that holds the
messages in other folders or with other read and star marks than the program's store says, or an
action the program still holds past its bound. Whatever it opened (dialogs, sheets, previews, the
settings) it closes before it quits, so that what fails is the program.
"""
import collections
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

from walk import (DRAFTS_BAR, FILE_DIALOG_CANCEL, LOG_FAULTS, NEW_MAIL, PASSWORD, REPLY, ROOT, SEND_DELAY,
                  WalkFailed, ending, inbox_shown, poll, program_windows, region_pixels, region_text)
from walks_bills import PASSWORD_FIELD, asks_password, bill_pdf, preview_window
from walks_drags import drag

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


def server_places(s, marks=None):
    """{Message-ID: folder} of every folder at Dovecot, and the inbox's Message-IDs, the last arrived
    (the highest UID) first; with `marks` (a dict), each message's (seen, flagged) in it too."""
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
        status, data = imap.uid("FETCH", "1:*", "(FLAGS BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])")
        for part in data or []:
            if isinstance(part, tuple):
                mid = re.search(rb"<[^>]*>", part[1])
                uid = re.search(rb"UID (\d+)", part[0])
                flags = re.search(rb"FLAGS \(([^)]*)\)", part[0])
                if mid:
                    mid = mid.group(0).decode(errors="replace")
                    out[mid] = folder
                    if marks is not None and flags:
                        marks[mid] = (b"\\Seen" in flags.group(1), b"\\Flagged" in flags.group(1))
                    if folder == "INBOX" and uid:
                        inbox.append((int(uid.group(1)), mid))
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
KEEP_WRITING = (667, 399)    # its "Continuar escrevendo"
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
              "Atenção: o preço da peça mudou, e a entrega é amanhã à tarde.",
              "Obrigada! Confirmo a visita à obra e a medição às 9h, então até lá."]
# Points over an open conversation: the reply's "Para" once it is open, and the undo toast that a
# send shows ("Enviando… Desfazer") under the window's middle.
REPLY_OPEN = (690, 548, 40, 16)
SEND_TOAST = (548, 677, 60, 14)
CONVERSATION_HEADER = (686, 70, 500, 60)
# A composer's recipients' line and its body (under the subject).
COMPOSER_TO_LINE = (740, 150, 420, 30)
COMPOSER_BODY = (682, 260, 540, 400)
# A forward's own text, over the forwarded message's quoted block.
FORWARD_BODY = (900, 490)
# The reading view's "…" and its "Criar regra a partir desta conversa…"; the rule sheet's "Salvar",
# from the middle of the window under its menu bar.
MORE_BUTTON = (1131, 44)
MAKE_RULE = (1100, 123)
RULE_SAVE = (173, 167)
RULE_CANCEL = (88, 167)
# The task sheet, in front of the window's middle: its title ("Nova tarefa", "Editar tarefa") and
# its "Cancelar", from the middle of the window.
TASK_SHEET_TITLE = (566, 70, 90, 18)  # left of the list column's edge and its focus ring
TASK_SHEET_CANCEL = (-206, 78)
# The settings window (its own 640x480 window): the pane bar's tabs, the rule's "…" and its
# "Apagar" in "Regras", the appearances in "Geral", the tray icon's switch in "Janela".
SETTINGS_TABS = {"Contas": (36, 20), "Geral": (107, 20), "E-mails": (178, 20), "Notificações": (249, 20),
                 "Regras": (320, 20), "Janela": (391, 20), "IA": (462, 20), "MCP": (533, 20), "Suporte": (604, 20)}
RULE_MORE = (600, 78)
RULE_DELETE = (468, 146)
APPEARANCES = {"Automático": (173, 135), "Claro": (319, 135), "Escuro": (465, 135)}
TRAY_SWITCH = (56, 158)
# The task area: the list's first task and, in its detail, the circle that completes it.
TASK_FIRST_ROW = (480, 163)
TASK_DONE_CIRCLE = (704, 91)
TASK_DETAIL = (686, 70, 540, 400)
# A conversation dropped on the sidebar: the archive, the trash and the account's two folders.
DROPS = {"Arquivo": (140, 260), "Lixeira": (140, 289), "Projetos": (140, 447), "Viagens": (140, 475)}
# The search's first result, under the list's filter rows.
FIRST_RESULT = (480, 261)
# The window's sizes: the one the points above were measured at, the program's opening size on a
# desktop, its minimum and a large one.
DEFAULT_SIZE = (1240, 720)
SIZES = [(1240, 760), (1010, 486), (1600, 1000)]
# The hostile mails' subjects as a search finds them, and the protected bill's.
HOSTILE_SEARCHES = ["Caixas dentro de caixas", "Mensagem dentro de mensagem", "Dez mil partes", "Cabeçalho enorme",
                    "Conjunto 0", "Conjunto 1", "Conjunto 2", "Conjunto 3"]
LOCKED_BILL = ("Telefonia Aurora", "fatura-protegida.pdf", "4321")
# An action the program holds: a move or a star still queued this long after it fell due (its
# worker wakes 300 ms after), or a claim left in 'sending' past the 300 s after which it returns to
# the queue, with a margin for the account's next claim.
QUEUED_BOUND = 120
SENDING_BOUND = 300 + 90
# A file a person attaches: small, with a Portuguese name.
ATTACHED = ("orçamento-revisão.txt", "Orçamento revisado: peça, ação e preço à vista.\n".encode())


def drafts_bar(s):
    """Whether the drafts' bar ("Conversas", "Rascunho 1") is drawn over the detail column: text
    beside its background in either appearance (in dark the whole corner is dark, with or without
    the bar). It stays while any draft is open, over a conversation too, which it moves down."""
    return region_text(s, DRAFTS_BAR)


# Under the drafts' bar: the conversation's toolbar, where a draft in front has none.
TOOLBAR_UNDER_BAR = (1090, 77, 100, 14)


def region_ink(s, box):
    """Whether a part of the window draws anything on its background: its symbols are grey, lighter
    than text, in both appearances."""
    pixels = region_pixels(s, box)
    return bool(pixels) and max(pixels) - min(pixels) > 64


def composer_shown(s):
    """Whether a draft holds the reading view: the drafts' bar, and no conversation's toolbar
    under it."""
    return drafts_bar(s) and not region_ink(s, TOOLBAR_UNDER_BAR)


def below_bar(s, point_or_box):
    """A point or box of the detail column, moved down under the drafts' bar where it is drawn."""
    x, y, *rest = point_or_box
    return (x, y + (40 if drafts_bar(s) else 0), *rest)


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


class Walker:
    def __init__(self, s, rng, box, seconds, steady=False):
        self.s, self.rng, self.box = s, rng, box
        self.seconds = seconds
        self.steady = steady
        self.started = time.monotonic()
        self.steps = 0
        self.pinger = Pinger()
        self.sent_subjects = []
        # Every mail the walk saw the program take (its toast shown): its kind, its text with a
        # reference of its own, its recipient where the walk typed one, its file.
        self.sends = []
        self.quiet_until = 0.0  # until then nothing may undo the last send (no click, no Ctrl+Z)
        self.counts = collections.Counter()  # steps by kind
        self.outcomes = collections.Counter()  # what the areas' steps reached
        self.dark = False
        self.hostile_next = 0
        self.references = 0
        self.files = s.scratch / "walk-files"
        self.files.mkdir(exist_ok=True)
        (self.files / ATTACHED[0]).write_bytes(ATTACHED[1])
        self.stray = {}  # a program window left open: the step it was first seen at
        self.killed_in_a_move = False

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
            if k == "ctrl+z" and self.quiet():
                k = "j"  # the last send stays sent: its arrival is checked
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
        if not links and composer_shown(self.s):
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
        self.s.grab(f"{self.steps:03d}-preview-window", settle=2)
        # A person looks, then closes it: it never stays in front of what follows.
        self.close_all("the preview")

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
        kill = self.steady and not self.killed_in_a_move and not self.quiet()
        if kill:
            self.open_conversation()
        how = self.rng.choice(["e", "BackSpace", "ctrl+alt+a", "toolbar"])
        undo = self.rng.random() < 0.3 and not self.quiet() and (self.killed_in_a_move or not self.steady)
        self.say(f"move {how}{' then undo' if undo else ''}")
        if how == "toolbar":
            self.s.at(*self.rng.choice(TOOLBAR[2:4]))  # archive, trash
        else:
            self.s.key(how)
        if undo:
            time.sleep(0.5)
            self.s.key("ctrl+z")
        elif kill and self.wait(lambda: self.count("SELECT count(*) FROM mail_actions WHERE kind = 'move' "
                                                   "AND state = 'queued'"), 2):
            # A steady run's one kill: as the move falls due and its worker takes it to the server,
            # so that a claim may be left behind for the program, never restarted again, to take
            # up once its bound has passed.
            self.killed_in_a_move = True
            time.sleep(10.3 + self.rng.random() * 0.6)
            self.counts["restart"] += 1
            self.restart(hard=True)

    def write(self, attach=False):
        """A new mail (Ctrl+N), to one person, with a file picked in the file dialog when `attach`."""
        subject = f"Nota {self.rng.randint(100, 999)} sobre a ação"
        text = self.text()
        to = self.rng.choice(PEOPLE)[1]
        self.say(f"write {subject!r} to {to}{' with a file' if attach else ''}")
        self.mail_area()
        self.s.key("Escape", "ctrl+n")
        if not self.wait(lambda: composer_shown(self.s), 5):
            self.outcomes["write: no composer"] += 1
            return
        self.s.at(*NEW_MAIL["to"])
        self.s.type(to)
        self.s.key("Return")
        self.s.at(*NEW_MAIL["subject"])
        self.s.type(subject)
        if not self.type_into(NEW_MAIL["body"], text):
            self.outcomes["write: text not in the body"] += 1
            return
        if attach and not self.attach():
            return
        self.send("attach" if attach else "write", text, to=to, file=ATTACHED[0] if attach else None)
        self.sent_subjects.append((subject, text))

    def type_into(self, point, text):
        """A click in a composer's body, then the text: false where the text is not drawn in the
        body but in the recipients' line (the click fell beside the body), so that no mail goes
        out with the text elsewhere."""
        s = self.s
        s.at(*point)
        s.settle(1)
        line, body = region_pixels(s, COMPOSER_TO_LINE), region_pixels(s, COMPOSER_BODY)
        s.type(text)
        s.settle(2)
        if region_pixels(s, COMPOSER_TO_LINE) != line or region_pixels(s, COMPOSER_BODY) == body:
            print("         the text is not drawn in the body: the draft is left", flush=True)
            s.grab(f"{self.steps:03d}-text-elsewhere", settle=1)
            return False
        return True

    def attach(self):
        """The paperclip, the file dialog's name field, the file chosen; the body clicked after, as the
        dialog leaves no window with the keys."""
        s = self.s
        s.at(*NEW_MAIL["attach"])
        if not self.wait(lambda: region_text(s, FILE_DIALOG_CANCEL), 20):
            self.outcomes["attach: no file dialog"] += 1
            return False
        s.settle()
        dialog = program_windows(s)
        if dialog:
            subprocess.run(["xdotool", "windowfocus", "--sync", dialog[-1]], capture_output=True)
        time.sleep(0.3)
        s.key("ctrl+a")
        s.type(str(self.files / ATTACHED[0]))
        s.settle()
        s.grab(f"{self.steps:03d}-file-dialog", settle=1)
        s.key("Return")
        s.settle()
        if program_windows(s):
            s.key("Return")
        if not self.wait(lambda: not program_windows(s), 10):
            raise WalkFailed(f"the file dialog stays open after its file was chosen, at step {self.steps}")
        subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
        s.at(*NEW_MAIL["body"])
        s.grab(f"{self.steps:03d}-file-attached", settle=1)
        return True

    # -- sending, and what arrives --

    def text(self):
        """A text to send, Latin-1 only, with a reference that finds it at the SMTP server."""
        self.references += 1
        return f"{self.rng.choice(SENT_TEXTS)} Ref. {self.rng.randint(1000, 9999)}{self.references:02d}"

    def quiet(self):
        return time.monotonic() < self.quiet_until

    def send(self, kind, text, to=None, file=None):
        """Ctrl+Return; the mail counts as sent once the program shows it is on its way, and from
        then on nothing in the walk undoes it until it has left."""
        s = self.s
        if kind.startswith("reply"):
            # The reply stays open under the conversation: its toast says it went. A toast of an
            # earlier send or move goes first, so that this send's own is seen.
            self.wait(lambda: not region_text(s, SEND_TOAST), SEND_DELAY + 2)
            before = region_pixels(s, SEND_TOAST)
            s.key("ctrl+Return")
            taken = self.wait(lambda: region_pixels(s, SEND_TOAST) != before and region_text(s, SEND_TOAST), 4)
        else:
            # A new mail's or a forward's pane closes as it goes, its toast shown.
            s.key("ctrl+Return")
            taken = self.wait(lambda: not composer_shown(s) and region_text(s, SEND_TOAST), 4)
        if not taken:
            print(f"         {kind}: no toast, not counted as sent", flush=True)
            self.outcomes[f"{kind}: not taken"] += 1
            return
        print(f"         {kind}: sent, to arrive with {text!r}", flush=True)
        self.outcomes[f"{kind}: sent"] += 1
        self.quiet_until = time.monotonic() + SEND_DELAY + 6
        self.sends.append({"kind": kind, "text": text, "to": to, "file": file, "at": time.monotonic(),
                           "step": self.steps})

    def check_arrived(self, final=False):
        """Every mail the program took arrives at aiosmtpd within the send delay and a margin, its
        Latin-1 text whole, to the address typed and with its file."""
        arrived = []
        for message, envelope in self.s.sent():
            part = message.get_body(preferencelist=("plain",))
            arrived.append((part.get_content() if part else "", message, envelope))
        for send in self.sends:
            if send.get("arrived"):
                continue
            found = [(m, e) for text, m, e in arrived if send["text"] in text]
            if not found:
                if final or time.monotonic() - send["at"] > SEND_DELAY + 60:
                    near = [text[:80] for text, _, _ in arrived if send["text"].split(" Ref. ")[1] in text]
                    raise WalkFailed(f"the {send['kind']} sent at step {send['step']} did not arrive at the SMTP "
                                     f"server with its text {send['text']!r}" + (f" (arrived: {near})" if near else ""))
                continue
            message, envelope = found[0]
            if send["to"] and send["to"] not in envelope["to"]:
                raise WalkFailed(f"the {send['kind']} of step {send['step']} went to {envelope['to']}, not {send['to']}")
            if send["file"] and send["file"] not in [p.get_filename() for p in message.iter_attachments()]:
                raise WalkFailed(f"the {send['kind']} of step {send['step']} arrived without {send['file']}")
            send["arrived"] = True

    def wait(self, condition, timeout, step=0.3):
        try:
            return poll(condition, timeout, "", step=step)
        except WalkFailed:
            return None

    # -- the areas people go to --

    def mail_area(self):
        """Back to the mail at the size the points were measured at, nothing in front."""
        if (self.s.ww, self.s.wh) != DEFAULT_SIZE:
            self.size(*DEFAULT_SIZE)
        self.close_all("before going to the mail")
        self.s.key("Escape")
        self.close_task_sheet()

    def close_task_sheet(self):
        """A task sheet a step opened (the toolbar's task button, "t", the deadline card) and left in
        front: a person closes it with its "Cancelar" before going on."""
        s = self.s
        if (s.ww, s.wh) == DEFAULT_SIZE and region_text(s, TASK_SHEET_TITLE):
            print("         a task sheet in front: its \"Cancelar\"", flush=True)
            s.at(s.ww // 2 + TASK_SHEET_CANCEL[0], TASK_SHEET_CANCEL[1])
            s.settle(2)
            self.outcomes["task sheet: left open, cancelled"] += 1

    def open_conversation(self):
        """The inbox, and one of its first rows opened: the reading view's header shows it."""
        s = self.s
        self.mail_area()
        s.key("Escape", "ctrl+1")
        s.settle(3)
        y = self.rng.choice([257, 317, 377, 437, 497, 557, 617])
        s.at(LIST_X, y)
        s.settle(5)
        if composer_shown(s):
            # A draft holds the reading view: its bar's "Conversas" goes back to the conversation.
            s.at(*DRAFT_CONTROLS[0])
            s.settle(3)
            s.at(LIST_X, y)
            s.settle(5)
        return region_text(s, below_bar(s, CONVERSATION_HEADER)) and not composer_shown(s)

    def reply(self, everyone=False):
        kind = "reply all" if everyone else "reply"
        self.say(kind)
        if not self.open_conversation():
            self.outcomes[f"{kind}: no conversation"] += 1
            return
        s = self.s
        s.at(*REPLY["field"])
        if not self.wait(lambda: region_text(s, REPLY_OPEN), 4):
            self.outcomes[f"{kind}: no reply field"] += 1
            return
        text = self.text()
        s.type(text)
        if everyone:
            s.at(*REPLY["reply all"])
            s.at(*REPLY["field"])
            s.key("ctrl+End")
        s.grab(f"{self.steps:03d}-{kind.replace(' ', '-')}-written", settle=1)
        self.send(kind, text)

    def reply_all(self):
        self.reply(everyone=True)

    def forward(self):
        self.say("forward")
        if not self.open_conversation():
            self.outcomes["forward: no conversation"] += 1
            return
        s = self.s
        s.key("ctrl+shift+f")
        if not self.wait(lambda: composer_shown(s), 5):
            self.outcomes["forward: no composer"] += 1
            return
        to = self.rng.choice(PEOPLE)[1]
        s.at(*NEW_MAIL["to"])
        s.type(to)
        s.key("Return")
        text = self.text()
        if not self.type_into(FORWARD_BODY, text):
            self.outcomes["forward: text not in the body"] += 1
            return
        s.grab(f"{self.steps:03d}-forward-written", settle=1)
        self.send("forward", text, to=to)

    def attach_and_send(self):
        self.write(attach=True)

    def settings_window(self):
        s = self.s
        s.key("ctrl+comma")
        found = self.wait(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ajustes$"],
                                                 capture_output=True, text=True).stdout.split(), 10)
        if not found:
            return None
        window = found[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
        time.sleep(0.3)
        return window

    def in_settings(self, window, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], capture_output=True)
        time.sleep(0.4)

    def close_settings(self, window):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
        self.s.key("Escape")
        if not self.wait(lambda: window not in program_windows(self.s), 5):
            self.close_all("the settings")
        subprocess.run(["xdotool", "windowfocus", "--sync", self.s.window], capture_output=True)

    def settings(self):
        """Ctrl+, and a few panes, by their tabs or Ctrl+Tab; in "Janela" the tray icon's switch turned
        off and on again."""
        self.say("settings")
        self.mail_area()
        window = self.settings_window()
        if not window:
            raise WalkFailed(f"Ctrl+, opened no settings window at step {self.steps}")
        for _ in range(self.rng.randint(1, 4)):
            if self.rng.random() < 0.5:
                pane = self.rng.choice(list(SETTINGS_TABS))
                print(f"         the pane {pane}", flush=True)
                self.in_settings(window, *SETTINGS_TABS[pane])
            else:
                print("         Ctrl+Tab", flush=True)
                self.s.key("ctrl+Tab")
            self.s.grab(f"{self.steps:03d}-settings", settle=1)
        if self.rng.random() < 0.5:
            print("         the tray icon's switch, off and on", flush=True)
            self.in_settings(window, *SETTINGS_TABS["Janela"])
            self.in_settings(window, *TRAY_SWITCH)
            self.s.grab(f"{self.steps:03d}-settings-switched", settle=1)
            self.in_settings(window, *TRAY_SWITCH)
        self.outcomes["settings: panes seen"] += 1
        self.close_settings(window)

    def appearance(self, dark=None):
        """Dark or light, chosen in "Geral"."""
        dark = (not self.dark) if dark is None else dark
        self.say(f"appearance {'dark' if dark else 'light'}")
        self.mail_area()
        window = self.settings_window()
        if not window:
            raise WalkFailed(f"Ctrl+, opened no settings window at step {self.steps}")
        self.in_settings(window, *SETTINGS_TABS["Geral"])
        self.in_settings(window, *APPEARANCES["Escuro" if dark else "Claro"])
        self.s.grab(f"{self.steps:03d}-appearance", settle=1)
        self.close_settings(window)
        self.dark = dark
        self.outcomes[f"appearance: {'dark' if dark else 'light'}"] += 1

    def store(self):
        found = list(self.s.data.rglob("corvella.sqlite3"))
        return sqlite3.connect(f"file:{found[0]}?mode=ro", uri=True, timeout=10) if found else None

    def count(self, sql, *args):
        db = self.store()
        if db is None:
            return 0
        try:
            return db.execute(sql, args).fetchone()[0]
        finally:
            db.close()

    def rule(self):
        """A rule made from the open conversation (its "…"), saved, then removed in "Regras"."""
        self.say("rule from a message")
        if not self.open_conversation():
            self.outcomes["rule: no conversation"] += 1
            return
        s = self.s
        before = self.count("SELECT count(*) FROM mail_rules")
        s.at(*below_bar(s, MORE_BUTTON))
        s.settle(2)
        s.at(*below_bar(s, MAKE_RULE))
        s.settle(3)
        s.grab(f"{self.steps:03d}-rule-sheet", settle=1)
        x, y = RULE_SAVE
        s.at(s.ww // 2 + x, 26 + (s.wh - 26) // 2 + y)
        if not self.wait(lambda: self.count("SELECT count(*) FROM mail_rules") > before, 5):
            print("         no rule saved: the sheet, if any, cancelled", flush=True)
            self.outcomes["rule: not saved"] += 1
            x, y = RULE_CANCEL
            s.at(s.ww // 2 + x, 26 + (s.wh - 26) // 2 + y)
            s.key("Escape")
            return
        self.outcomes["rule: saved"] += 1
        window = self.settings_window()
        if not window:
            raise WalkFailed(f"Ctrl+, opened no settings window at step {self.steps}")
        self.in_settings(window, *SETTINGS_TABS["Regras"])
        s.grab(f"{self.steps:03d}-rules", settle=1)
        self.in_settings(window, *RULE_MORE)
        self.in_settings(window, *RULE_DELETE)
        if not self.wait(lambda: self.count("SELECT count(*) FROM mail_rules") == before, 5):
            s.grab(f"{self.steps:03d}-rule-stays", settle=1)
            raise WalkFailed(f"the rule's \"Apagar\" in the settings left it in the store, at step {self.steps}")
        self.outcomes["rule: removed"] += 1
        self.close_settings(window)

    def task(self):
        """A task made with "t" in the task area, then the first task completed or cancelled."""
        self.say("task")
        self.mail_area()
        s = self.s
        s.key("Escape", "ctrl+6")
        s.settle(3)
        if self.rng.random() < 0.7 or not self.count("SELECT count(*) FROM tasks WHERE state = 'open'"):
            title = f"Tarefa {self.rng.randint(100, 999)}: revisão da ação às 15h"
            s.key("t")
            time.sleep(1)
            s.type(title)
            s.key("ctrl+Return")
            made = self.wait(lambda: self.count("SELECT count(*) FROM tasks WHERE title = ?", title), 6)
            print(f"         {title!r} {'made' if made else 'not made'}", flush=True)
            self.outcomes["task: made" if made else "task: not made"] += 1
            s.settle(2)
        open_tasks = self.count("SELECT count(*) FROM tasks WHERE state = 'open'")
        if not open_tasks:
            return
        s.at(*TASK_FIRST_ROW)
        s.settle(3)
        s.grab(f"{self.steps:03d}-task-detail", settle=1)
        if self.rng.random() < 0.5:
            print("         completed by its circle", flush=True)
            s.at(*TASK_DONE_CIRCLE)
            what = "done"
        else:
            red = self.red_text(TASK_DETAIL)
            if not red:
                self.outcomes["task: no \"Cancelar tarefa\""] += 1
                return
            print(f"         \"Cancelar tarefa\" at {red}", flush=True)
            s.at(*red)
            what = "canceled"
        changed = self.wait(lambda: self.count("SELECT count(*) FROM tasks WHERE state = 'open'") < open_tasks, 5)
        self.outcomes[f"task: {what}" if changed else f"task: not {what}"] += 1
        s.grab(f"{self.steps:03d}-task-{what}", settle=1)

    def red_text(self, box):
        """The middle of the red text in a part of the window (a destructive button's label)."""
        x0, y0, w, h = box
        pixels = region_pixels(self.s, box)
        if len(pixels) != w * h * 3:
            return None
        points = [(n % w, n // w) for n in range(w * h)
                  if pixels[3 * n] > 170 and pixels[3 * n + 1] < 90 and pixels[3 * n + 2] < 90]
        if len(points) < 20:
            return None
        xs, ys = sorted(p[0] for p in points), sorted(p[1] for p in points)
        return x0 + xs[len(xs) // 2], y0 + ys[len(ys) // 2]

    def drag(self):
        """A row of the list dragged onto one of the sidebar's folders."""
        target = self.rng.choice(list(DROPS))
        x, y = LIST_X, self.point_in(LIST)[1]
        self.say(f"drag the row at {x},{y} onto {target}")
        drag(self.s, (x, y), DROPS[target])

    def size(self, width, height):
        s = self.s
        subprocess.run(["xdotool", "windowsize", "--sync", s.window, str(width), str(height)], capture_output=True)
        time.sleep(0.3)
        s.wx, s.wy, s.ww, s.wh = s._geometry()

    def resize(self):
        """The window at another size for a few looks, then back."""
        width, height = self.rng.choice(SIZES)
        self.say(f"resize to {width}x{height}")
        self.size(width, height)
        self.s.grab(f"{self.steps:03d}-size-{width}x{height}", settle=2)
        for _ in range(self.rng.randint(1, 3)):
            self.rng.choice([self.wheel, self.open_item, self.area])()
            self.check("resize")
        self.s.grab(f"{self.steps:03d}-size-{width}x{height}-after", settle=1)
        self.size(*DEFAULT_SIZE)

    def wheel(self):
        box = self.rng.choice([LIST, DETAIL])
        x, y = self.point_in(box)
        button = self.rng.choice(["4", "5", "5"])
        times = self.rng.randint(1, 12)
        self.say(f"wheel {'up' if button == '4' else 'down'} x{times} at {x},{y}")
        subprocess.run(["xdotool", "mousemove", str(self.s.wx + x), str(self.s.wy + y), "click", "--repeat",
                        str(times), "--delay", "30", button], capture_output=True)

    def select_text(self):
        """Text of a message chosen by a drag, then, as people do, a command key (the palette) or a
        copy."""
        s = self.s
        # The first message's text, under the conversation's day line.
        x, y = self.rng.randrange(700, 820), self.rng.randrange(232, 262)
        x2, y2 = x + self.rng.randrange(60, 360), y + self.rng.choice([0, 0, 18, 120])
        self.say(f"select text {x},{y} to {x2},{y2}")
        if not self.open_conversation():
            self.outcomes["select text: no conversation"] += 1
            return
        subprocess.run(["xdotool", "mousemove", str(s.wx + x), str(s.wy + y), "mousedown", "1"], capture_output=True)
        for n in range(1, 6):
            subprocess.run(["xdotool", "mousemove", str(s.wx + x + (x2 - x) * n // 5), str(s.wy + y + (y2 - y) * n // 5)],
                           capture_output=True)
            time.sleep(0.04)
        subprocess.run(["xdotool", "mouseup", "1"], capture_output=True)
        after = self.rng.choice(["ctrl+c", "ctrl+k", "ctrl+k"])
        print(f"         then {after}", flush=True)
        s.key(after)
        if after == "ctrl+k":
            s.grab(f"{self.steps:03d}-palette-after-selection", settle=1)
            s.key("Escape")

    def close_and_reopen(self):
        """The window closed as a desktop closes it (the program stays, in the tray), then opened
        again as a launcher opens it: the program started again hands over to the running one."""
        self.say("close the window, then open it again")
        s = self.s
        self.close_all("before closing the window")
        old = s.window
        close_window(int(old))
        if not self.wait(lambda: not visible_main(), 3):
            # With drafts open the window asks first ("Descartar os rascunhos abertos?").
            s.grab(f"{self.steps:03d}-close-asks", settle=1)
            if self.rng.random() < 0.25:
                print("         \"Continuar escrevendo\": the window stays", flush=True)
                s.at(*KEEP_WRITING)
                self.outcomes["window: close asked, kept writing"] += 1
                return
            print("         \"Descartar\"", flush=True)
            s.at(*DISCARD_DRAFTS)
            if not self.wait(lambda: not visible_main(), 10):
                raise WalkFailed(f"the window did not close when asked, its drafts discarded, at step {self.steps}")
        if s.proc.poll() is not None:
            raise WalkFailed(f"the program ended with {ending(s.proc.returncode)} when its window closed, "
                             f"at step {self.steps}")
        time.sleep(self.rng.choice([0.5, 1.5, 4]))
        env = dict(os.environ, CORVELLA_DATA_DIR=str(s.data), SSL_CERT_FILE=str(s.cas))
        env.setdefault("ASAN_OPTIONS", "abort_on_error=1:handle_sigill=1")
        with open(s.scratch / "reopen.log", "ab") as sink:
            try:
                second = subprocess.run([str(s.program.resolve())], cwd=ROOT, env=env, stdout=sink,
                                        stderr=subprocess.STDOUT, timeout=60)
            except subprocess.TimeoutExpired:
                raise WalkFailed(f"the program started again did not hand over to the running one within 60 s, "
                                 f"at step {self.steps}")
        if second.returncode != 0:
            raise WalkFailed(f"the program started again ended with {ending(second.returncode)} instead of "
                             f"handing over, at step {self.steps}")
        found = self.wait(lambda: visible_main(), 15)
        if not found:
            raise WalkFailed(f"the running program did not open its window again, at step {self.steps}")
        s.window = found[0]
        s.wx, s.wy, s.ww, s.wh = s._geometry()
        if (s.ww, s.wh) != DEFAULT_SIZE:
            self.size(*DEFAULT_SIZE)
        subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
        s.settle(3)
        self.outcomes["window: closed and opened again"] += 1

    def hostile(self):
        """The next two hostile mails, each found by its subject in the inbox's search and opened."""
        for _ in range(2):
            subject = HOSTILE_SEARCHES[self.hostile_next % len(HOSTILE_SEARCHES)]
            self.hostile_next += 1
            self.say(f"hostile mail {subject!r}")
            if not self.search_and_open(subject):
                self.outcomes["hostile: not in the inbox"] += 1
                continue
            self.s.grab(f"{self.steps:03d}-hostile", settle=5)
            self.outcomes[f"hostile: opened {subject}"] += 1
            self.clear_search()
            self.check("hostile")

    def clear_search(self):
        """The search's words taken away, as a person does once the mail is found: the list whole
        again for what follows."""
        self.s.key("ctrl+f", "ctrl+a", "BackSpace", "Escape")

    def search_and_open(self, words):
        """The mail found by its words and opened: through the list's search, or, where the list's
        filters hide it, through the palette's, which they do not narrow."""
        s = self.s
        self.mail_area()
        s.key("Escape", "ctrl+1")
        s.settle(2)
        if self.rng.random() < 0.5:
            s.key("ctrl+k")
            s.type(words)
            time.sleep(1.2)
            s.key("Return")
            s.settle(8)
            if region_text(s, below_bar(s, CONVERSATION_HEADER)) and not composer_shown(s):
                return True
            s.key("Escape")
        s.key("ctrl+f")
        s.type(words)
        s.settle(3)
        if not region_text(s, (FIRST_RESULT[0] - 150, FIRST_RESULT[1] - 22, 300, 44)):
            self.clear_search()
            return False
        s.at(*FIRST_RESULT)
        s.settle(8)
        return region_text(s, below_bar(s, CONVERSATION_HEADER)) and not composer_shown(s)

    def locked_bill(self):
        """The protected bill's file previewed: its password asked, typed right or wrong, then closed."""
        words, name, password = LOCKED_BILL
        self.say("the protected bill's preview")
        if not self.search_and_open(words):
            self.outcomes["protected bill: not found"] += 1
            return
        links = preview_links(self.s)
        if not links:
            self.outcomes["protected bill: no preview link"] += 1
            return
        self.s.at(*links[0])
        window = self.wait(lambda: preview_window(name), 15)
        if not window:
            self.outcomes["protected bill: no preview window"] += 1
            self.close_all("the preview")
            return
        if self.wait(lambda: asks_password(self.s, window), 20):
            self.outcomes["protected bill: password asked"] += 1
            subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
            subprocess.run(["xdotool", "mousemove", "--window", window, *map(str, PASSWORD_FIELD), "click", "1"],
                           capture_output=True)
            typed = self.rng.choice([password, password, "1234"])
            print(f"         the password {typed!r} typed", flush=True)
            self.s.type(typed)
            self.s.key("Return")
            time.sleep(2)
        self.s.grab(f"{self.steps:03d}-protected-bill", settle=2)
        self.close_all("the protected bill's preview")
        self.clear_search()

    def close_all(self, what):
        """Every window of the program but the main one closed with Escape, as a person closes what
        they opened; one that stays is the program's fault."""
        for attempt in range(3):
            if not program_windows(self.s):
                break
            self.close_windows(1.0)
            time.sleep(0.5)
        left = program_windows(self.s)
        subprocess.run(["xdotool", "windowfocus", self.s.window], capture_output=True)
        if left:
            self.s.grab(f"{self.steps:03d}-stays", settle=1)
            names = [subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
                     for w in left]
            raise WalkFailed(f"{what}: the windows {names} stay open after Escape three times, at step {self.steps}")


    def restart(self, hard=None):
        hard = self.rng.random() < 0.5 if hard is None else hard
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
    # palette and moves often enough that a few minutes visit each many times; each of the other
    # areas (sending in its four ways, settings, rules, tasks, drags, sizes, appearance, the window
    # closed, the wheel, a selection, the hostile mail and the protected bill) comes a few times in
    # three minutes. A send takes a while (the composer, then its toast), so those weigh less.
    ACTIONS = {"key": 14, "click": 6, "area": 16, "open_item": 16, "control": 4, "drafts": 4, "preview": 10,
               "palette": 8, "search": 3, "move": 7, "write": 1.5, "other_window": 2, "restart": 4,
               "reply": 2, "reply_all": 1.5, "forward": 1.5, "attach_and_send": 1.5, "settings": 2, "appearance": 1.5,
               "rule": 1.5, "task": 2.5, "drag": 3, "resize": 2, "close_and_reopen": 1.5, "wheel": 5,
               "select_text": 3, "hostile": 4, "locked_bill": 1.5}
    # While the last send is young nothing may undo it: no click (its toast's "Desfazer" is in the
    # window) and no restart (a kill -9 within the delay keeps it back).
    QUIET = {"click": 0, "restart": 0}

    # For a few steps after going to an area or a view, a person works there: items and their files
    # more, another area less.
    DWELL = {"area": 0.2, "open_item": 1.5, "preview": 1.8, "restart": 0.3, "wheel": 1.5, "select_text": 1.5}
    DWELL_STEPS = 4

    # The areas every run reaches, in an order of the seed: until each has been visited (the hostile
    # mail until each of them is opened), about one step in two goes to the next of them.
    COVER = ["reply", "reply_all", "forward", "attach_and_send", "write", "settings", "appearance", "rule", "task",
             "drag", "resize", "close_and_reopen", "wheel", "select_text", "hostile", "locked_bill", "preview",
             "palette", "search", "move", "restart"]
    COVER_SHARE = 0.5
    # An area counts as visited once its step got there (up to three tries): a reply sent, a rule
    # made and removed, the protected bill's password asked.
    REACHED = {"reply": "reply: sent", "reply_all": "reply all: sent", "forward": "forward: sent",
               "attach_and_send": "attach: sent", "write": "write: sent", "rule": "rule: removed", "task": "task: made",
               "locked_bill": "protected bill: password asked", "close_and_reopen": "window: closed and opened again"}
    STEADY_KILL_AFTER = 20  # seconds

    def walk(self):
        names = list(self.ACTIONS)
        since_area = self.DWELL_STEPS
        cover = [n for n in self.COVER if not (self.steady and n == "restart")]
        self.rng.shuffle(cover)
        while time.monotonic() - self.started < self.seconds:
            dwell = self.DWELL if since_area < self.DWELL_STEPS else {}
            quiet = self.QUIET if self.quiet() else {}
            weights = [self.ACTIONS[n] * dwell.get(n, 1) * quiet.get(n, 1) * (0 if self.steady and n == "restart" else 1)
                       for n in names]
            left = [n for n in cover if quiet.get(n, 1)]
            if (self.steady and not self.killed_in_a_move and not quiet
                    and time.monotonic() - self.started > self.STEADY_KILL_AFTER):
                name = "move"  # the steady run's one kill comes with a move, early in the run
            elif left and self.rng.random() < self.COVER_SHARE:
                name = left[0]
            else:
                name = self.rng.choices(names, weights)[0]
            since_area = 0 if name == "area" else since_area + 1
            self.counts[name] += 1
            getattr(self, name)()
            if name in cover and (name != "hostile" or self.hostile_next >= len(HOSTILE_SEARCHES)) and (
                    name not in self.REACHED or self.outcomes[self.REACHED[name]] or self.counts[name] >= 3):
                cover.remove(name)
            time.sleep(0.3)
            self.check(name)
            self.grab(name)
            self.close_strays()
            self.check_arrived()

    def close_strays(self):
        """A window of the program that a step left open (a preview opened by a click, the print
        dialog) is closed within two steps, as a person closes it: it never holds the window for
        long."""
        open_now = program_windows(self.s)
        self.stray = {w: self.stray.get(w, self.steps) for w in open_now}
        if any(self.steps - first >= 2 for first in self.stray.values()):
            print(f"         closing what stays open: {sorted(self.stray)}", flush=True)
            self.close_all("a window left open")
            self.stray = {}

    def table(self):
        """The steps by kind, and what the areas' steps reached."""
        lines = [f"walk random: {self.steps} steps; by kind:"]
        lines += [f"  {name:18} {self.counts[name]:4d}" for name in sorted(self.ACTIONS, key=lambda n: -self.counts[n])]
        lines.append("walk random: reached:")
        lines += [f"  {what:46} {n:4d}" for what, n in sorted(self.outcomes.items())]
        print("\n".join(lines), flush=True)

    def wind_down(self):
        """What the walk opened is closed, the window at its size and in light, before the end check."""
        self.say("everything closed, the window back to its size and light")
        self.close_all("at the end")
        if (self.s.ww, self.s.wh) != DEFAULT_SIZE:
            self.size(*DEFAULT_SIZE)
        if self.dark:
            self.appearance(dark=False)
        self.s.key("Escape", "Escape")


def close_window(window):
    """Asks a window to close, as a desktop's close button does (WM_DELETE_WINDOW)."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = window
    event.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


def visible_main():
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvella$"], capture_output=True,
                          text=True).stdout.split()


def store_places(s):
    """What the program's store says, read read-only: {Message-ID: folder} where the window puts each
    message of the inbox's copy (in INBOX, or in the archive, the trash or a folder where the program
    has marked its thread moved there), the Message-IDs it holds, and each inbox thread's marks
    {thread: (Message-IDs, unread, starred)}. A thread with an action still to take to the server
    is compared as the window shows it: the server must come to agree within the action's bound,
    and an action held past it fails the walk apart. The older folders' copies (the offline index)
    are brought up to date only every half hour, so the inbox's copy and the marks on it are what
    is compared."""
    found = list(s.data.rglob("corvella.sqlite3"))
    if not found:
        return {}, set(), {}
    db = sqlite3.connect(f"file:{found[0]}?mode=ro", uri=True, timeout=10)
    try:
        marked = dict(db.execute("SELECT thread_id, destination FROM mail_archive").fetchall())
        rows = db.execute("SELECT rfc_message_id, conversation_id, unread, flagged FROM messages "
                          "WHERE scope = 'INBOX' AND rfc_message_id IS NOT NULL").fetchall()
    finally:
        db.close()
    out, held, threads = {}, set(), {}
    for mid, conversation, unread, flagged in rows:
        mid = mid if mid.startswith("<") else f"<{mid}>"
        held.add(mid)
        thread = conversation.removeprefix("thread:")
        out[mid] = {None: "INBOX", "archive": "Archive", "trash": "Trash", "folder": "a folder"}.get(
            marked.get(thread), marked.get(thread))
        mids, any_unread, any_flagged = threads.get(thread, ([], False, False))
        threads[thread] = (mids + [mid], any_unread or bool(unread), any_flagged or bool(flagged))
    return out, held, threads


def archive_copy(s):
    """The store's offline copy of the archive beside the server's: how many of its messages outside
    the inbox's copy the server holds in Archive, and how many elsewhere. The copy is brought up to
    date only every half hour, so a message the walk took out of the archive may still be in it: told,
    not failed."""
    found = list(s.data.rglob("corvella.sqlite3"))
    if not found:
        return 0, 0
    db = sqlite3.connect(f"file:{found[0]}?mode=ro", uri=True, timeout=10)
    try:
        rows = db.execute("SELECT rfc_message_id, scope FROM messages WHERE rfc_message_id IS NOT NULL AND "
                          "scope IN ('INBOX', 'INDEX:archive')").fetchall()
    finally:
        db.close()
    inbox = {m if m.startswith("<") else f"<{m}>" for m, scope in rows if scope == "INBOX"}
    archived = {m if m.startswith("<") else f"<{m}>" for m, scope in rows if scope == "INDEX:archive"} - inbox
    server, _ = server_places(s)
    there = sum(1 for m in archived if server.get(m) == "Archive")
    return there, len(archived) - there


def pending_past_bound(s):
    """The actions the program still holds past their bound: queued long after they fell due, or
    claimed ('sending') longer than a claim may last before it is taken again; and those that
    failed, for the report."""
    found = list(s.data.rglob("corvella.sqlite3"))
    if not found:
        return [], []
    db = sqlite3.connect(f"file:{found[0]}?mode=ro", uri=True, timeout=10)
    try:
        rows = db.execute("SELECT kind, state, due_at, claimed_at, subject, attempts, error FROM mail_actions").fetchall()
    finally:
        db.close()
    now = time.time()
    seconds = lambda v: None if v is None else (v / 1000 if v > 1e11 else v)
    late, failed = [], []
    for kind, state, due, claimed, subject, attempts, error in rows:
        due, claimed = seconds(due), seconds(claimed)
        what = f"{kind} of {subject!r} ({state}, {attempts} attempts{', ' + error if error else ''})"
        if state == "queued" and due is not None and now - due > QUEUED_BOUND:
            late.append(f"{what} due {now - due:.0f} s ago")
        elif state == "sending" and claimed is not None and now - claimed > SENDING_BOUND:
            late.append(f"{what} claimed {now - claimed:.0f} s ago")
        elif state == "failed":
            failed.append(what)
    return late, failed


def settled_agreement(s):
    """Once nothing is asked of the program for a while, every message of the inbox's copy in the
    store is where the server has it (in INBOX, or in the folder the window moved it to), with the
    read and star marks the window shows, and the store holds the inbox's last arrived messages (a
    mail moved back comes last): an account that stopped taking mail fails here."""
    def differences():
        marks = {}
        (server, newest), (store, held, threads) = server_places(s, marks), store_places(s)
        both = store.keys() & server.keys()
        elsewhere = {mid: (store[mid], server[mid]) for mid in both
                     if store[mid] != server[mid] and not (store[mid] == "a folder" and server[mid] in FOLDERS)}
        # The marks of each thread still in the inbox at both: unread where a message is, starred
        # where a message is.
        marked = {}
        for thread, (mids, unread, starred) in threads.items():
            at_server = [marks[m] for m in mids if m in marks and server.get(m) == "INBOX" and store.get(m) == "INBOX"]
            if not at_server:
                continue
            server_unread = any(not seen for seen, _ in at_server)
            server_starred = any(flagged for _, flagged in at_server)
            if (unread, starred) != (server_unread, server_starred):
                marked[mids[0]] = ((unread, starred), (server_unread, server_starred))
        # A hostile message the program may leave out whole; none of the others.
        newest = [mid for mid in newest if not mid.endswith("@hostil.example>")][:NEWEST]
        missing = [mid for mid in newest if mid not in held]
        return elsewhere, marked, missing, len(both), len(threads)
    end = time.monotonic() + 60
    while True:
        elsewhere, marked, missing, compared, threads = differences()
        if not elsewhere and not missing and not marked:
            return compared, threads
        if time.monotonic() > end:
            break
        time.sleep(2)
    if elsewhere:
        shown = ", ".join(f"{mid} store {a} server {b}" for mid, (a, b) in sorted(elsewhere.items())[:5])
        raise WalkFailed(f"after a minute left alone, {len(elsewhere)} messages are elsewhere at the server than "
                         f"in the program's store: {shown}")
    if marked:
        shown = ", ".join(f"{mid} store (unread, starred) {a} server {b}" for mid, (a, b) in sorted(marked.items())[:5])
        raise WalkFailed(f"after a minute left alone, {len(marked)} inbox threads have other read or star marks at "
                         f"the server than in the program's store: {shown}")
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
    steady = os.environ.get("CORVELLA_WALK_STEADY") == "1" or int(seed) % 3 == 0
    if steady:
        print("walk random: a steady run, killed once as a move is carried out and never restarted after", flush=True)
    walker = Walker(s, rng, box, seconds, steady)
    try:
        try:
            walker.walk()
        finally:
            walker.table()
        # Left alone: whatever the window asked of the server lands, and both say the same.
        walker.wind_down()
        walker.say("left alone, then the server and the store compared")
        time.sleep(12)
        walker.check("left alone")
        compared, threads = settled_agreement(s)
        print(f"walk random: {compared} messages in every folder at both, in the same folder; the marks of "
              f"{threads} inbox threads alike", flush=True)
        there, elsewhere = archive_copy(s)
        print(f"walk random: the store's copy of the archive: {there} messages in Archive at the server, "
              f"{elsewhere} elsewhere (taken out of it by the walk, brought up to date every half hour)", flush=True)
        late, failed = pending_past_bound(s)
        if late:
            raise WalkFailed(f"the program holds {len(late)} actions past their bound: {'; '.join(late[:5])}")
        if failed:
            print(f"walk random: actions that failed and wait for the person: {'; '.join(failed[:5])}", flush=True)
        check_sent(s, walker)
        walker.check_arrived(final=True)
        print(f"walk random: {sum(1 for m in walker.sends if m.get('arrived'))} mails sent, every one arrived whole",
              flush=True)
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
