#!/usr/bin/python3
"""The program as a person uses it: started as scripts/run starts it, worked with keys and clicks
(xdotool) at what the window draws, the screen grabbed after each step, and every outcome read where
it lands: the mail at aiosmtpd, the folders and flags at Dovecot.

  walk.py PROGRAM OUT WALK         one walk (see WALKS below), its screens in OUT/NN-step.png
  walk.py PROGRAM OUT hold         connects, then keeps the session for measuring and driving by
                                   hand: prints the display, the peers' ports and the scratch
                                   folder, and ends once a file "stop" is in that folder

Runs inside tests/peers/gnome-keyring.sh and tests/peers/xvfb-run.sh (a 1240x800 screen: the
window's points below are measured on it). Prints "walk: ok" or "walk: FAILED <why>" and the
program's log on a failure.

One Python file rather than shell: the walks poll (a file at the peer, the screen settling), parse
the captured mail with the email package and read Dovecot through imap_box.py (imaplib), in one process with
one clean-up.
"""
import ctypes
import email
import email.policy
import email.utils
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zlib
from datetime import datetime, timedelta, timezone
from email.message import EmailMessage
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[2]
PEERS = ROOT / "tests" / "peers"
IMAP_BOX = ROOT / "Corvella" / "tests" / "support" / "peers" / "imap_box.py"
PASSWORD = 's3cret "q"'
# The QML engine's warnings that mean a view is broken, whatever it still shows.
LOG_FAULTS = re.compile(r"TypeError|ReferenceError|Binding loop")
# A sanitizer's report in the program's log (the sanitizer build instruments the application's code
# as well as the engine's): the address sanitizer's, which also reports an undefined behaviour's
# trap ("ILL"), and the undefined behaviour sanitizer's own where it reports without a trap.
SANITIZER_FAULT = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error: |"
                             r"SUMMARY: UndefinedBehaviorSanitizer")
SEND_DELAY = 10  # seconds; the program's default delay before a mail leaves


class WalkFailed(Exception):
    pass


def ending(code):
    """A process's end as words: "exit status 1", "signal SIGSEGV"."""
    if code is not None and code < 0:
        try:
            return f"signal {signal.Signals(-code).name}"
        except ValueError:
            return f"signal {-code}"
    return f"exit status {code}"


def sanitizer_report(text):
    """The first line of a sanitizer's report in a log and the frames under it, or None."""
    lines = text.splitlines()
    for n, line in enumerate(lines):
        if SANITIZER_FAULT.search(line):
            frames = [f.strip() for f in lines[n + 1:n + 40] if re.match(r"\s*#\d+ ", f)][:8]
            return " | ".join([line.strip(), *frames])
    return None


def poll(condition, timeout, what, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise WalkFailed(f"{what}: not within {timeout} s")
        time.sleep(step)


def run(*args, stdin=None):
    # Through files, not pipes: a peer's server inherits the descriptors and outlives the script.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run([str(a) for a in args], input=stdin, stdout=out, stderr=err)
        out.seek(0)
        err.seek(0)
        if done.returncode != 0:
            raise WalkFailed(f"{args[0]} {args[1] if len(args) > 1 else ''}: {err.read().decode(errors='replace')}")
        return out.read().decode()


# Letters beyond the US keymap, put on spare keys of the display before the program starts: xdotool
# otherwise remaps a key for each such letter as it types, and the program, reading the new map a
# moment later, can take the key as another letter or drop it.
EXTRA_LETTERS = {"FK13": "aacute", "FK14": "atilde", "FK15": "eacute", "FK16": "agrave", "FK17": "ccedilla",
                 "FK18": "oacute", "FK20": "otilde", "FK21": "iacute", "FK22": "ecircumflex",
                 "FK23": "acircumflex", "FK24": "uacute"}


def add_letters_to_keymap():
    with tempfile.TemporaryDirectory() as folder:
        keymap = Path(folder) / "keymap.xkb"
        run("xkbcomp", "-xkb", os.environ["DISPLAY"], keymap)
        text = keymap.read_text()
        for key, letter in EXTRA_LETTERS.items():
            line = f"    key <{key}> {{ [ {letter}, {letter[0].upper() + letter[1:]} ] }};"
            text, found = re.subn(rf"^\s*key <{key}> \{{[^}}]*\}};$", line, text, flags=re.M)
            if not found:
                text = re.sub(r"^(xkb_symbols [^{]*\{)$", lambda m: m.group(1) + "\n" + line, text, flags=re.M)
        keymap.write_text(text)
        run("xkbcomp", keymap, os.environ["DISPLAY"])


class Screen:
    """The display's pixels read through one Xlib connection of this process (XGetImage, as ImageMagick's
    import does): a read costs milliseconds where starting import costs a tenth of a second or more,
    and the screen is read several times a step while it settles."""

    class _Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                    ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
                    ("create_image", ctypes.c_void_p),
                    ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]

    def __init__(self):
        self.x = None
        self.display = None
        try:
            x = ctypes.CDLL("libX11.so.6")
        except OSError:
            return
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(Screen._Image)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        # A request outside the screen answers no image instead of Xlib's default: ending the process.
        self._on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda *_: 0)
        x.XSetErrorHandler(self._on_error)
        self.display = x.XOpenDisplay(os.environ.get("DISPLAY", "").encode())
        if not self.display:
            return
        # The program and the peers the walk starts do not inherit the connection.
        os.set_inheritable(x.XConnectionNumber(self.display), False)
        self.root = x.XDefaultRootWindow(self.display)
        self.x = x

    def rgb(self, x, y, w, h):
        """The pixels of a part of the screen as 8-bit R, G, B bytes, row after row (import's rgb:-),
        or None where the display cannot be read this way (then the caller runs import)."""
        if self.x is None:
            return None
        image = self.x.XGetImage(self.display, self.root, x, y, w, h, ctypes.c_ulong(-1).value, 2)  # ZPixmap
        if not image:
            return None
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or im.byte_order != 0 or (im.red_mask, im.green_mask, im.blue_mask) != (
                    0xFF0000, 0xFF00, 0xFF):
                return None
            line = im.bytes_per_line
            raw = ctypes.string_at(im.data, line * h)
        finally:
            image.contents.destroy_image(ctypes.cast(image, ctypes.c_void_p))
        if line != w * 4:
            raw = b"".join(raw[row * line:row * line + w * 4] for row in range(h))
        # Each pixel is B, G, R, unused in memory (LSB first, 24 bits in 32).
        out = bytearray(w * h * 3)
        out[0::3] = raw[2::4]
        out[1::3] = raw[1::4]
        out[2::3] = raw[0::4]
        return bytes(out)


def write_png(path, rgb, width, height):
    """8-bit RGB pixels as a PNG file."""
    def chunk(kind, data):
        return len(data).to_bytes(4, "big") + kind + data + zlib.crc32(kind + data).to_bytes(4, "big")
    stride = width * 3
    rows = b"".join(b"\0" + rgb[row * stride:(row + 1) * stride] for row in range(height))
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 6))
                           + chunk(b"IEND", b""))


_screen = None


def screen():
    global _screen
    if _screen is None:
        _screen = Screen()
    return _screen


def screen_size():
    shell = run("xdotool", "getdisplaygeometry")
    width, height = shell.split()
    return int(width), int(height)


def program_windows(s):
    """The program's visible windows other than the main one (a preview, a dialog, the print dialog)."""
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


def append_dated(s, messages, batch=500):
    """(arrival, raw message) pairs appended to the inbox by MULTIAPPEND, `batch` at a time, each with
    its date as its arrival: one round trip for hundreds of messages."""
    import imaplib
    sys.path.insert(0, str(IMAP_BOX.parent))
    import imap_box
    imap = imap_box.connect(s.imap_port, s.imap_ca)
    for start in range(0, len(messages), batch):
        tag = imap._new_tag()
        line = tag + b" APPEND INBOX"
        for at, raw in messages[start:start + batch]:
            line += b" () " + imaplib.Time2Internaldate(at).encode() + b" {%d+}\r\n" % len(raw) + raw
        imap.send(line + b"\r\n")
        status, answer = imap._command_complete("APPEND", tag)
        if status != "OK":
            raise WalkFailed(f"append: {answer!r}")
    imap.logout()


class Session:
    def __init__(self, program, out):
        self.program = Path(program)
        self.out = Path(out)
        if self.out.exists():
            shutil.rmtree(self.out)
        self.out.mkdir(parents=True)
        self.scratch = Path(tempfile.mkdtemp(prefix="corvella-walk-"))
        self.scratch.chmod(0o755)  # Dovecot, run as root, keeps alice's mail as nobody
        self.step = 0
        self.proc = None
        self.logs = []
        self.imap_port = None

    # ---- peers ----

    def start_peers(self):
        self.imap_port = run(PEERS / "dovecot.sh", "start", self.scratch / "imap").strip()
        self.smtp_ports = run(PEERS / "smtp.sh", "start", self.scratch / "smtp").split()
        self.imap_ca = self.scratch / "imap" / "certs" / "ca.pem"
        self.cas = self.scratch / "cas.pem"
        self.cas.write_bytes(self.imap_ca.read_bytes() + (self.scratch / "smtp" / "certs" / "ca.pem").read_bytes())
        self.data = self.scratch / "data"
        self.data.mkdir(mode=0o700)

    def stop(self):
        self.quit_program(hard=True)
        for peer, folder in (("smtp.sh", "smtp"), ("dovecot.sh", "imap")):
            subprocess.run([str(PEERS / peer), "stop", str(self.scratch / folder)], capture_output=True)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def seed(self, raw, folder="INBOX", *options):
        run("/usr/bin/python3", IMAP_BOX, self.imap_port, self.imap_ca, "append", folder, *options,
            stdin=raw.encode("utf-8") if isinstance(raw, str) else raw)

    def folder_state(self):
        """Every folder's messages: {folder: [(subject, flags), ...]}, leaving out the flags the server
        and a reading set (recent, seen)."""
        state = json.loads(run("/usr/bin/python3", IMAP_BOX, self.imap_port, self.imap_ca, "state"))
        kept = lambda flags: tuple(sorted(f for f in flags if f not in ("\\Recent", "\\Seen")))
        return {name: sorted((m["subject"], kept(m["flags"])) for m in messages)
                for name, messages in state.items()}

    def sent(self):
        """The mails aiosmtpd took, oldest first: (message, envelope)."""
        folder = self.scratch / "smtp" / "messages"
        if not folder.exists():
            return []
        out = []
        for eml in sorted(folder.glob("*.eml"), key=lambda p: int(p.stem)):
            envelope = eml.with_suffix(".json")
            if not envelope.exists():
                continue  # still being written
            out.append((email.message_from_bytes(eml.read_bytes(), policy=email.policy.default),
                        json.loads(envelope.read_text())))
        return out

    def wait_sent(self, count, what):
        # The program holds a mail back for its undo delay before it leaves.
        return poll(lambda: len(self.sent()) >= count and self.sent(), SEND_DELAY + 30, what, step=0.25)

    # ---- the program ----

    def start_program(self):
        if not getattr(self, "keymap_ready", False):
            add_letters_to_keymap()
            self.keymap_ready = True
        env = dict(os.environ)
        env["CORVELLA_DATA_DIR"] = str(self.data)
        env["SSL_CERT_FILE"] = str(self.cas)
        # A sanitizer's report ends the program there (by hand as in scripts/test), and a trap of
        # undefined behaviour is reported with its stack.
        env.setdefault("ASAN_OPTIONS", "abort_on_error=1:handle_sigill=1")
        # scripts/run's desktop entry: notifications and the launcher name the program by it.
        data = Path(env.get("XDG_DATA_HOME", Path.home() / ".local" / "share"))
        applications = data / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        icons = data / "icons" / "hicolor" / "scalable" / "apps"
        icons.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(ROOT / "Corvella" / "shell" / "corvella.svg", icons / "corvella.svg")
        (applications / "corvella.desktop").write_text(
            f'[Desktop Entry]\nType=Application\nName=Corvella\nComment=E-mail\nExec="{self.program}" %U\n'
            "Icon=corvella\nCategories=Network;Email;\nStartupNotify=true\n")
        log = self.scratch / f"program-{len(self.logs) + 1}.log"
        self.logs.append(log)
        with open(log, "wb") as sink:
            self.proc = subprocess.Popen(getattr(self, "prefix", []) + [str(self.program)], cwd=ROOT, env=env,
                                         stdout=sink,
                                         stderr=subprocess.STDOUT, start_new_session=True)
        self.window = poll(lambda: self._find_window(), 30, "the window shows", step=0.2)
        self.wx, self.wy, self.ww, self.wh = self._geometry()
        self.settle()

    def _find_window(self):
        if self.proc.poll() is not None:
            raise WalkFailed(f"the program ended with {self.proc.returncode}")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvella$"],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def _geometry(self):
        shell = run("xdotool", "getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in shell.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def quit_program(self, hard=False):
        if self.proc is None or self.proc.poll() is not None:
            return
        self.quit_asked = True
        if not hard:
            subprocess.run(["xdotool", "key", "ctrl+q"], capture_output=True)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                raise WalkFailed("the program did not quit on Ctrl+Q")
            if self.proc.returncode != 0:
                raise WalkFailed(f"the program ended with {ending(self.proc.returncode)} on Ctrl+Q")
        else:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()

    def log_text(self):
        return "".join(p.read_text(errors="replace") for p in self.logs if p.exists())

    def sanitizer_report(self):
        """A sanitizer's report in the program's log, once written whole: the program ends (aborts)
        when its stack is written."""
        report = sanitizer_report(self.log_text())
        if report and self.proc is not None and self.proc.poll() is None:
            try:
                self.proc.wait(60)
            except subprocess.TimeoutExpired:
                pass
            report = sanitizer_report(self.log_text())
        return report

    def check_log(self):
        text = self.log_text()
        report = self.sanitizer_report()
        if report:
            raise WalkFailed("a sanitizer's report in the program's log: " + report)
        faults = [line for line in text.splitlines() if LOG_FAULTS.search(line)]
        if faults:
            raise WalkFailed("the program's log: " + " | ".join(faults[:5]))

    def ended_by_itself(self):
        """How the program ended where nothing asked it to (a crash, a sanitizer's abort), else None."""
        if self.proc is None or self.proc.poll() is None or getattr(self, "quit_asked", False):
            return None
        return ending(self.proc.returncode)

    # ---- the screen ----

    def frame(self):
        if getattr(self, "screen_size", None) is None:
            self.screen_size = screen_size()
        pixels = screen().rgb(0, 0, *self.screen_size)
        if pixels is None:
            pixels = subprocess.run(["import", "-window", "root", "rgb:-"], capture_output=True).stdout
        self.last_pixels = pixels
        return hashlib.sha256(pixels).digest()

    def settle(self, timeout=10):
        """Waits until two frames 0.3 s apart are alike: what the last key or click started is drawn."""
        last = self.frame()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            time.sleep(0.3)
            now = self.frame()
            if now == last:
                return
            last = now

    def grab(self, name, settle=10):
        """A picture of the screen once it is still, or after `settle` seconds where a step must not
        wait longer."""
        self.settle(settle)
        self.step += 1
        path = self.out / f"{self.step:02d}-{name}.png"
        # The frame that proved the screen settled is the one kept.
        width, height = self.screen_size
        if len(self.last_pixels) == width * height * 3:
            write_png(path, self.last_pixels, width, height)
        else:
            subprocess.run(["import", "-window", "root", str(path)], check=True)

    def at(self, x, y, button=1):
        """A click at a point of the window, given from its top left."""
        run("xdotool", "mousemove", self.wx + x, self.wy + y, "click", button)
        time.sleep(0.2)

    def key(self, *keys):
        for k in keys:
            run("xdotool", "key", "--delay", "40", k)
            time.sleep(0.05)

    def type(self, text):
        run("xdotool", "type", "--delay", "25", text)
        time.sleep(0.1)

    def replace(self, text):
        self.key("ctrl+a")
        self.type(text)

    # ---- the account, through the welcome ----

    def sheet_point(self, height, x, y):
        """A point of the connect sheet, as a point of the window: the sheet is 600 wide and
        centred under the 26-pixel menu bar."""
        return (self.ww - 600) // 2 + x, 26 + (self.wh - 26 - height) // 2 + y

    def in_sheet(self, height, x, y):
        self.at(*self.sheet_point(height, x, y))

    def until_changed(self, act, box, what, timeout=10, settle=True):
        """Does `act`, then waits until a part of the window is drawn otherwise; with `settle`, each
        look first waits for a still screen."""
        before = region_pixels(self, box)
        act()
        poll(lambda: (self.settle() if settle else None) or region_pixels(self, box) != before, timeout,
             what, step=0.2)

    def click_until_changed(self, point, box, what):
        """A click at a point of the window, then a wait until a part of it is drawn otherwise."""
        self.until_changed(lambda: self.at(*point), box, what)

    def keyring_items(self):
        found = subprocess.run(["secret-tool", "search", "--all", "service", "com.corvella.gmail"],
                               capture_output=True, text=True)
        return (found.stdout + found.stderr).count("attribute.account")

    def connect(self):
        """Welcome → "Outro e-mail" → alice's address, password, user and servers → Return."""
        # A loaded machine maps the window seconds before it draws the welcome, and a window not
        # drawn yet is as still as a drawn one: a click before the providers show is lost, and the
        # next one, meant for the sheet, lands on "Outro e-mail" and opens a form that missed the
        # fields typed so far.
        other = (self.ww // 2 + 140, 26 + (self.wh - 26) // 2 + 150)
        poll(lambda: region_text(self, (other[0] - 40, other[1] + 4, 80, 14)), 60,
             "the welcome shows its providers", step=0.3)
        self.grab("welcome")
        self.at(*other)
        poll(lambda: region_text(self, (*self.sheet_point(680, 18, 18), 58, 18)), 30,
             "the connect sheet shows its \"Cancelar\"", step=0.2)
        fields = [(300, 260, "alice@example.org"), (300, 293, PASSWORD), (300, 325, "alice")]
        for x, y, text in fields:
            self.in_sheet(680, x, y)
            self.replace(text)
        # The protection picker opens over itself with TLS under the pointer; a second click keeps
        # it. Each click waits for the list to be drawn open, then closed: a click that reaches the
        # list before it is laid out falls outside it, and the open list then eats the next click.
        picker = (*self.sheet_point(680, 200, 450), 300, 120)
        px, py = self.sheet_point(680, 385, 507)
        # The pointer first rests there, so that the list's hover look is not taken for it opening.
        run("xdotool", "mousemove", self.wx + px, self.wy + py)
        self.settle()
        self.click_until_changed((px, py), picker, "the protection picker opens")
        self.click_until_changed((px, py), picker, "the protection picker closes")
        for x, y, text in ((296, 443, "127.0.0.1"), (530, 443, self.imap_port),
                           (296, 475, "127.0.0.1"), (530, 475, self.smtp_ports[1])):
            self.in_sheet(680, x, y)
            self.replace(text)
        self.grab("account-form")
        self.key("Return")
        poll(lambda: self.keyring_items() >= 1, 30, "the account is kept in the keyring", step=0.3)


# The mailbox every walk starts from: a meeting with two people in copy, a question with one (a
# plain reply leaves her out), and a mail with a file.
MEETING = {"subject": "Reunião de quinta", "from": "José Silva <jose@cliente.example>",
           "to": "Alice <alice@example.org>",
           "cc": "Carla Souza <carla@cliente.example>, Davi Rocha <davi@parceiro.example>",
           "id": "<walk-meeting@cliente.example>",
           "body": "Olá Alice, podemos nos ver às 15h?"}
QUESTION = {"subject": "Proposta de preço", "from": "José Silva <jose@cliente.example>",
            "to": "Alice <alice@example.org>", "cc": "Carla Souza <carla@cliente.example>", "id": "<walk-question@cliente.example>",
            "body": "Olá Alice, a proposta está boa?"}
REPORT = {"subject": "Relatório de março", "from": "Bruno Lima <bruno@cliente.example>",
          "to": "Alice <alice@example.org>", "cc": None, "id": "<walk-report@cliente.example>",
          "body": "Segue o relatório, com as correções."}
# Bytes no text form would keep: every value of a byte, twice.
REPORT_FILE = ("relatorio-marco.pdf", bytes(range(256)) * 2 + b"%PDF-1.4 fim")


def mail(fields, attachment=None):
    m = EmailMessage(policy=email.policy.SMTP)
    for header in ("from", "to", "cc", "subject", "date"):
        if fields.get(header):
            m[header.capitalize() if header != "cc" else "Cc"] = fields[header]
    m["Message-ID"] = fields["id"]
    m.set_content(fields["body"] + "\n", charset="utf-8")
    if attachment:
        m.add_attachment(attachment[1], maintype="application", subtype="pdf", filename=attachment[0])
    return m.as_bytes()


def seed_mailbox(s):
    # Arrived a few minutes apart today, newest first as the list shows them: the meeting, the
    # question, then the report with its file chip (the tallest row, last).
    now = datetime.now(timezone.utc).replace(microsecond=0)
    for minutes, (fields, attachment) in enumerate(((MEETING, None), (QUESTION, None), (REPORT, REPORT_FILE)), 1):
        dated = dict(fields, date=email.utils.format_datetime(now - timedelta(minutes=minutes)))
        s.seed(mail(dated, attachment), "INBOX", "dated")


# ---- what the walks type and where they click (points of the 1240x720 window on the 1240x800
# screen, measured on its screens) ----

ROW = {1: 257, 2: 317}             # the list's first rows (no file chip): their middle line
LIST_X = 480
NEW_MAIL = {"to": (900, 166), "subject": (900, 195), "body": (900, 560), "bold": (709, 514), "list": (796, 514),
            "link": (880, 514), "link field": (997, 552), "attach": (711, 676)}
REPLY = {"field": (900, 642), "reply all": (835, 611)}
DRAFTS_BAR = (676, 36, 80, 20)     # x, y, width, height: the "Conversas" button over the detail column
ACCOUNT_ROW = (120, 336, 120, 28)  # the sidebar's only account: its name and address
FIRST_ROW = (330, ROW[1] - 7, 300, 14)  # the first row's subject


def screen_pixels(x, y, w, h):
    """The pixels of a part of the screen as 8-bit R, G, B bytes, read through the walk's own X
    connection, or by import where the display cannot be read that way."""
    pixels = screen().rgb(x, y, w, h)
    if pixels is not None:
        return pixels
    return subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "rgb:-"],
                          capture_output=True).stdout


def region_pixels(s, box):
    """The pixels of a part of the window, box = (x, y, width, height) in the window."""
    x, y, w, h = box
    return screen_pixels(s.wx + x, s.wy + y, w, h)


def window_origin(window):
    """Where another window of the program (an X window id) has its top left on the screen."""
    place = dict(line.split("=", 1) for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout.split())
    return int(place["X"]), int(place["Y"])


def region_dark(s, box, window=None):
    """Whether a part of the window holds a dark pixel (text drawn there); of another window of the
    program when `window` (its X window id) is given. Dark: some channel of some pixel under 0.4 of
    full, what import's minima.intensity of the part says."""
    x, y, w, h = box
    ox, oy = window_origin(window) if window else (s.wx, s.wy)
    pixels = screen_pixels(ox + x, oy + y, w, h)
    return bool(pixels) and min(pixels) / 255 < 0.4


def region_text(s, box):
    """Whether a part of the window shows text: dark pixels beside light ones. A window mapped but
    not drawn yet is all black, and a view still empty all one light colour."""
    pixels = region_pixels(s, box)
    return bool(pixels) and min(pixels) / 255 < 0.4 and max(pixels) / 255 > 0.6


def drafts_bar_shown(s):
    return region_dark(s, DRAFTS_BAR)


def begin(s):
    s.start_peers()
    seed_mailbox(s)
    s.start_program()
    s.connect()
    # The inbox with the three seeded conversations. The account is in the keyring before the sheet
    # closes: on a loaded machine the sheet stayed up seconds more, and the keys meant for the window
    # reached the sheet. Until the sheet closes the window behind it is drawn empty.
    poll(lambda: inbox_shown(s), 30, "the inbox shows its account and first row", step=0.3)
    s.grab("inbox")


def inbox_shown(s):
    s.settle()
    return region_text(s, ACCOUNT_ROW) and region_text(s, FIRST_ROW) and not drafts_bar_shown(s)


def expect(what, got, wanted):
    if got != wanted:
        raise WalkFailed(f"{what}: {got!r}, not {wanted!r}")


def text_of(message, kind):
    part = message.get_body(preferencelist=(kind,))
    if part is None:
        raise WalkFailed(f"the mail has no {kind} part")
    return part.get_content()


def files_of(message):
    return {part.get_filename(): hashlib.sha256(part.get_payload(decode=True)).hexdigest()
            for part in message.iter_attachments()}


def recipients(envelope):
    return sorted(envelope["to"])


FILE_DIALOG_CANCEL = (840, 493, 76, 18)  # the file dialog's "Cancelar", over the composer's empty body


def attach_files(s, folder, names):
    """The paperclip, then the file dialog (Qt's widget dialog, its name field in focus): the folder
    typed and Return, then the files' names in quotes, all chosen at once, and Return. The typing
    waits for the dialog to be drawn: on busy processors it is mapped a while after the click, and
    keys typed before went to the main window (the path lost its first "/")."""
    s.at(*NEW_MAIL["attach"])
    poll(lambda: region_text(s, FILE_DIALOG_CANCEL), 30, "the file dialog is drawn", step=0.3)
    s.settle()
    s.grab("file-dialog")
    s.type(str(folder))
    s.key("Return")
    s.settle()
    s.type(" ".join(f'"{name}"' for name in names))
    s.grab("files-chosen")
    s.key("Return")


def write_new_mail(s, to, subject):
    s.key("ctrl+n")
    s.grab("new-mail")
    s.at(*NEW_MAIL["to"])
    s.type(to)
    s.key("Return")
    s.at(*NEW_MAIL["subject"])
    s.type(subject)
    s.at(*NEW_MAIL["body"])


PROPOSAL = ("proposta-orçamento.pdf", hashlib.sha256(b"walk").digest() * 64 + bytes(range(256)))
SHEET = ("preços de março.csv", "peça;preço\nação;10\n".encode())


def walk_new_mail(s):
    begin(s)
    files = s.scratch / "files"
    files.mkdir()
    (files / PROPOSAL[0]).write_bytes(PROPOSAL[1])
    (files / SHEET[0]).write_bytes(SHEET[1])
    write_new_mail(s, "bruno@cliente.example", "Orçamento da reunião")
    s.type("Olá Bruno, segue a proposta às 15h: ")
    s.key("ctrl+b")
    s.type("ação imediata")
    s.key("ctrl+b")
    s.type(".")
    s.key("Return")
    s.type("preço da peça")
    s.key("Return")
    s.type("prazo de entrega")
    # Both lines chosen, then the list button.
    s.key("shift+Up", "shift+Home")
    s.at(*NEW_MAIL["list"])
    s.key("ctrl+End", "Return")
    s.type("Veja o site")
    s.key("ctrl+shift+Left")
    s.at(*NEW_MAIL["link"])
    s.settle()  # the link's popup, drawn over the body
    s.at(*NEW_MAIL["link field"])
    s.key("ctrl+a")
    s.type("https://exemplo.com.br/proposta")
    s.key("Return")
    s.grab("written")
    # Two files in one opening of the dialog.
    attach_files(s, files, [PROPOSAL[0], SHEET[0]])
    s.grab("file-attached")
    # The dialog is a window of its own; without a window manager nothing hands the keys back to
    # the main window when it closes, so a click in the body does.
    s.at(*NEW_MAIL["body"])
    s.key("ctrl+Return")
    s.grab("sending")
    (message, envelope), = s.wait_sent(1, "the mail arrives at the SMTP server")
    s.grab("sent")
    # Every check is made, and every miss told at once.
    misses = []
    if recipients(envelope) != ["bruno@cliente.example"]:
        misses.append(f"recipients {recipients(envelope)}")
    if message["subject"] != "Orçamento da reunião":
        misses.append(f"subject {message['subject']!r}")
    plain = text_of(message, "plain")
    for line in ("Olá Bruno, segue a proposta às 15h: ação imediata.", "preço da peça", "prazo de entrega",
                 "Veja o site"):
        if line not in plain:
            misses.append(f"the plain text lacks {line!r}")
    html = text_of(message, "html")
    checks = [(r"<(b|strong)\b[^>]*>ação imediata</(b|strong)>", "bold"),
              (r"<ul\b[^>]*>\s*<li\b[^>]*>preço da peça</li>\s*<li\b[^>]*>prazo de entrega</li>\s*</ul>", "the list"),
              (r'<a href="https://exemplo\.com\.br/proposta"[^>]*>site</a>', "the link")]
    misses += [f"the HTML part lacks {what}" for pattern, what in checks if not re.search(pattern, html)]
    if files_of(message) != {name: hashlib.sha256(data).hexdigest() for name, data in (PROPOSAL, SHEET)}:
        misses.append(f"files {files_of(message)}")
    if misses:
        raise WalkFailed("; ".join(misses) + f" (plain {plain!r}, HTML {html!r})")


REPLY_TEXT = "Olá José, confirmo a reunião às 15h"


def reply_in(s, row, text, all_=False):
    s.at(LIST_X, ROW[row])
    s.grab("conversation")
    s.at(*REPLY["field"])
    s.type(text)
    if all_:
        s.at(*REPLY["reply all"])
        s.grab("reply-all-chosen")
        s.at(*REPLY["field"])
        s.key("End")
    s.grab("reply-written")
    s.key("ctrl+Return")


def walk_replies(s):
    begin(s)
    # Reply all to the meeting (the first row, which it stays once answered), then a reply to the
    # question, the second row either way.
    reply_in(s, 1, REPLY_TEXT, all_=True)
    sent = s.wait_sent(1, "the reply to all arrives at the SMTP server")
    s.grab("replied-all")
    reply_in(s, 2, "Olá José, a proposta está ótima, até às 15h")
    sent = s.wait_sent(2, "the reply arrives at the SMTP server")
    s.grab("replied")
    (everyone, to_everyone), (one, to_one) = sent
    expect("reply to all: recipients", recipients(to_everyone),
           ["carla@cliente.example", "davi@parceiro.example", "jose@cliente.example"])
    expect("reply to all: text", text_of(everyone, "plain").strip(), REPLY_TEXT)
    expect("reply to all: subject", everyone["subject"], "Re: Reunião de quinta")
    expect("reply to all: in reply to", everyone["in-reply-to"], MEETING["id"])
    expect("reply: recipients", recipients(to_one), ["jose@cliente.example"])
    expect("reply: text", text_of(one, "plain").strip(), "Olá José, a proposta está ótima, até às 15h")
    expect("reply: in reply to", one["in-reply-to"], QUESTION["id"])


def walk_forward(s):
    begin(s)
    s.at(LIST_X, 377)  # the report, third row
    s.grab("conversation")
    s.key("ctrl+shift+f")
    s.grab("forward")
    s.at(*NEW_MAIL["to"])
    s.type("carla@cliente.example")
    s.key("Return")
    s.grab("forward-addressed")
    s.key("ctrl+Return")
    (message, envelope), = s.wait_sent(1, "the forward arrives at the SMTP server")
    s.grab("forwarded")
    expect("recipients", recipients(envelope), ["carla@cliente.example"])
    if "Relatório de março" not in message["subject"]:
        raise WalkFailed(f"the subject {message['subject']!r} lacks the original's")
    expect("files", files_of(message), {REPORT_FILE[0]: hashlib.sha256(REPORT_FILE[1]).hexdigest()})


def walk_undo_send(s):
    begin(s)
    write_new_mail(s, "bruno@cliente.example", "Não envie ainda")
    s.type("Pensando melhor, não é a versão final.")
    s.key("ctrl+Return")
    # The pane closes as the mail goes out (its undo offered a while), and opens again on the undo.
    poll(lambda: not drafts_bar_shown(s), 10, "the pane closes on the send")
    s.grab("sending")
    s.key("ctrl+z")
    poll(lambda: drafts_bar_shown(s), 10, "the undone mail comes back as a draft")
    s.grab("undone")
    # Past the delay and a margin: nothing left.
    time.sleep(SEND_DELAY + 4)
    expect("mails at the SMTP server after the undo", len(s.sent()), 0)
    s.grab("draft-back")
    # The draft that came back is the same mail: sent now, it arrives whole.
    s.key("ctrl+Return")
    (message, envelope), = s.wait_sent(1, "the mail sent again arrives at the SMTP server")
    s.grab("sent-again")
    expect("recipients", recipients(envelope), ["bruno@cliente.example"])
    expect("subject", message["subject"], "Não envie ainda")
    expect("text", text_of(message, "plain").strip(), "Pensando melhor, não é a versão final.")


# Every single-letter shortcut of the main window, in words a person may type.
LETTERS = "nfea jkesvblt"


def walk_typing(s):
    begin(s)
    before = s.folder_state()
    s.at(LIST_X, ROW[1])  # an open conversation: archive, star, move and the rest all have a target
    s.key("ctrl+f")
    s.type(LETTERS)
    s.grab("search-typed")
    s.key("Escape")
    s.key("ctrl+k")
    s.type(LETTERS)
    s.grab("palette-typed")
    s.key("Escape")
    s.grab("palette-closed")
    if drafts_bar_shown(s):
        raise WalkFailed("typing into the search or the palette opened a draft")
    write_new_mail(s, "nfea@cliente.example", "Assunto " + LETTERS)
    s.type("Corpo " + LETTERS)
    s.grab("mail-typed")
    s.key("ctrl+Return")
    s.wait_sent(1, "the mail arrives at the SMTP server")
    s.grab("sent")
    time.sleep(1)  # a second mail, had a key sent one, would be on its way too
    (message, envelope), *others = s.sent()
    expect("mails sent", len(others), 0)
    expect("recipients", recipients(envelope), ["nfea@cliente.example"])
    expect("subject", message["subject"], "Assunto " + LETTERS)
    expect("text", text_of(message, "plain").strip(), "Corpo " + LETTERS)
    # Nothing archived, starred, moved or trashed on the server: only the sent copy is new.
    after = s.folder_state()
    for folder, messages in before.items():
        if folder not in ("Sent", "INBOX"):
            expect(f"{folder} after typing", after.get(folder), messages)
    expect("INBOX after typing", [m for m in after["INBOX"] if m[0] != "Assunto " + LETTERS], before["INBOX"])
    if drafts_bar_shown(s):
        raise WalkFailed("a draft is left open after the send")


def walk_hold(s):
    begin(s)
    print(json.dumps({"display": os.environ.get("DISPLAY"), "imap": s.imap_port, "smtp": s.smtp_ports,
                      "scratch": str(s.scratch), "window": [s.wx, s.wy, s.ww, s.wh],
                      "dbus": os.environ.get("DBUS_SESSION_BUS_ADDRESS")}), flush=True)
    # Ends when the file "stop" shows in the scratch folder (or after half an hour).
    poll(lambda: (s.scratch / "stop").exists(), 1800, "held", step=0.5)


WALKS = {"hold": walk_hold, "new_mail": walk_new_mail, "replies": walk_replies, "forward": walk_forward,
         "undo_send": walk_undo_send, "typing": walk_typing}


def load_walks():
    """Walks of other features live beside this file, in walks_<feature>.py, each with its own WALKS."""
    import importlib
    here = os.path.dirname(os.path.abspath(__file__))
    for file in sorted(os.listdir(here)):
        if file.startswith("walks_") and file.endswith(".py"):
            WALKS.update(importlib.import_module(file[:-3]).WALKS)


def main():
    program, out, name = sys.argv[1], sys.argv[2], sys.argv[3]
    load_walks()
    if name not in WALKS:
        sys.exit(f"no walk {name}; walks: {', '.join(WALKS)}")
    session = Session(program, out)
    # A run cut short (the test's time limit) still stops the program and the peers.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        WALKS[name](session)
        session.check_log()
        session.quit_program()
        session.check_log()
    except WalkFailed as failure:
        # What the log says broke often tells more than what the walk then missed: the program's end
        # where nothing asked it to end, a sanitizer's report, a view's errors.
        report = session.sanitizer_report()
        text = session.log_text()
        ended = session.ended_by_itself()
        faults = [line for line in text.splitlines() if LOG_FAULTS.search(line)]
        print(f"walk: FAILED {failure}" + (f"\n  the program ended by itself with {ended}" if ended else "")
              + (f"\n  the sanitizer: {report}" if report and report not in str(failure) else "")
              + "".join(f"\n  the log: {line}" for line in faults[:5]))
        print("---- the program's log ----")
        print(session.log_text()[-6000:])
        sys.exit(1)
    finally:
        session.stop()
    print("walk: ok")


if __name__ == "__main__":
    # Run as the module the other walk files import, so that they share its classes (WalkFailed).
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import walk
    walk.main()
