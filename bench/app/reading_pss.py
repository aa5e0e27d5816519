#!/usr/bin/python3
"""Memory while reading, in the program itself: the release program started as scripts/run starts it,
connected through its welcome to the walks' Dovecot holding a mailbox of real-sized mail, and then
read as a person reads: the first conversation clicked, the next ones reached with "j", each looked
at for a moment, the 3rd, 8th, 13th ... a designed newsletter whose page is given time to load (so
that the one open at each reading is plain).

Measured, as the proportional set size of the program with all its children (the web engine's
processes) from /proc/PID/smaps_rollup:
- ready: the inbox drawn and the first sync settled (the program's processor time still for 3 s);
- after 20 and after 60 conversations opened (4 and 12 of them designed), the last a plain one,
  once no web engine process is left, or 20 s passed (then their count is given);
- each figure's growth over ready, the program's anonymous memory (its heap) alone, and the pages
  no other process maps (private: a shared library's PSS moves as other programs map it).

  CORVELLA_PEER_LIMIT=900 tests/peers/gnome-keyring.sh tests/peers/xvfb-run.sh -s "-screen 0 1240x800x24 -noreset" \\
      python3 bench/app/reading_pss.py build/release/Corvella/corvella [OUT]

OUT (default /tmp/corvella-reading-pss) gets the screens of the run. CORVELLA_BENCH_DETAIL=1 prints
each process with its PSS at every reading, and the program's mappings that grew most; CORVELLA_BENCH_HOLD=1 keeps the session after the last
reading until a file "stop" is in the scratch folder (for a profiler attached by hand);
CORVELLA_BENCH_PREFIX="heaptrack -o /tmp/run" starts the program under that command (the readings
then include the command's own process).
"""
import imaplib
import json
import os
import random
import signal
import sys
import time
from datetime import datetime, timedelta, timezone
from email.message import EmailMessage
import email.policy
import email.utils
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "Corvella" / "tests" / "walks"))
import walk  # noqa: E402
from walk import IMAP_BOX, LIST_X, ROW, Session, inbox_shown, poll  # noqa: E402

STORE = 400          # messages in the inbox, one conversation each
OPENED = (20, 60)    # the readings, after this many conversations opened


def designed_at(k):
    """Whether the conversation opened k-th (0 the first) is a designed newsletter: 4 of every 20."""
    return k < max(OPENED) and k % 5 == 2


DESIGNED_FIRST = 3  # the first designed one opened (1-based)


# Words that share their stems, as mail's do; drawn with a skew, so that a few are frequent.
STEMS = ["pag", "fatur", "reuni", "orçament", "entreg", "contrat", "propost", "relatóri", "cliente",
         "projet", "prazo", "document", "pedid", "aprova", "revis", "compr", "vend", "medid", "cozinh",
         "obra", "seman", "mês", "equip", "servi", "envi", "receb", "confirm", "agend", "cobr", "taxa"]
ENDINGS = ["a", "o", "as", "os", "amento", "ado", "ada", "ar", "ei", "ou", "ão", "ões", "inha", "ável"]
SMALL = ["de", "que", "e", "o", "a", "para", "com", "não", "uma", "os", "no", "se", "na", "por", "mais",
         "as", "dos", "como", "mas", "foi", "ao", "ele", "das", "tem", "à", "seu", "sua", "ou", "ser"]


def body_text(rng, n):
    """About 1.2 KB of Portuguese-like prose with a greeting, a quote and a signature."""
    words = []
    size = 0
    target = rng.randint(900, 1500)
    while size < target:
        if rng.random() < 0.45:
            w = rng.choice(SMALL)
        else:
            w = STEMS[min(int(rng.paretovariate(1.2)) - 1, len(STEMS) - 1)] + rng.choice(ENDINGS)
        words.append(w)
        size += len(w) + 1
    lines, line = [], []
    for w in words:
        line.append(w)
        if len(" ".join(line)) > 66:
            lines.append(" ".join(line))
            line = []
    lines.append(" ".join(line) + ".")
    return (f"Olá Alice,\n\n" + "\n".join(lines) + f"\n\n> Em 3 de mar., Alice escreveu:\n> Pode mandar o "
            f"pedido {n}?\n\nAbraço,\nBruno Lima\nLima & Filhos Ltda. · (11) 3456-7{n % 1000:03d}\n")


def newsletter_html(n):
    """A newsletter of about 200 KiB shaped like the real ones: nested layout tables, long inline
    styles, links; no picture, so nothing is fetched."""
    cell = ("font-family: Helvetica, Arial, sans-serif; font-size: 15px; line-height: 22px; color: #1b2233; "
            "mso-line-height-rule: exactly; -webkit-text-size-adjust: none; padding: 0; margin: 0; "
            "border-collapse: collapse; text-align: left; ")
    parts = [f'<html><body><div style="max-width: 600px; margin: 0 auto"><h1>Ofertas da semana {n}</h1>']
    size, i = 0, 0
    while size < 200 * 1024:
        i += 1
        part = (f'<table role="presentation" width="100%" cellpadding="0" cellspacing="0" style="{cell}"><tr>'
                f'<td style="{cell} padding: 8px 0">' + "".join(f'<span style="{cell} display: none"></span>'
                                                              for _ in range(6)) +
                f'<table width="100%" style="{cell}"><tr><td style="{cell} background: #f1e4d3; padding: 10px; '
                f'font-weight: bold">Cadeira modelo {i}</td><td style="{cell} padding: 10px" align="right">'
                f'R$ {i},90 <a style="{cell} color: #3c4fc8" href="https://www.lojaaurora.example/p/{i}">Ver</a>'
                "</td></tr></table></td></tr></table>")
        parts.append(part)
        size += len(part)
    return "".join(parts) + "</div></body></html>"


def mailbox():
    """The inbox, oldest first, as (arrival, message); the newest (listed first, opened first) last."""
    rng = random.Random(90)
    now = datetime.now(timezone.utc).replace(microsecond=0)
    messages = []
    for k in range(STORE):
        # k = 0 is the newest: the first row.
        at = now - timedelta(minutes=5 * (k + 1))
        m = EmailMessage(policy=email.policy.SMTP)
        designed = designed_at(k)
        if designed:
            m["From"] = "Loja Aurora <ofertas@lojaaurora.example>"
            m["Subject"] = f"Ofertas da semana {k}"
        else:
            m["From"] = "Bruno Lima <bruno@cliente.example>"
            m["Subject"] = f"Reforma da casa {k}"
        m["To"] = "Alice <alice@example.org>"
        m["Date"] = email.utils.format_datetime(at)
        m["Message-ID"] = f"<pss-{k}@cliente.example>"
        if designed:
            m.set_content(f"Ofertas da semana {k}: veja no navegador.\n", charset="utf-8")
            m.add_alternative(newsletter_html(k), subtype="html", charset="utf-8")
        else:
            m.set_content(body_text(rng, k), charset="utf-8")
        messages.append((at, m.as_bytes()))
    return list(reversed(messages))


def seed(s):
    """The mailbox appended over one connection, each message with its date as its arrival (the
    list is ordered by arrival)."""
    sys.path.insert(0, str(IMAP_BOX.parent))
    import imap_box
    imap = imap_box.connect(s.imap_port, s.imap_ca)
    for at, raw in mailbox():
        status, answer = imap.append("INBOX", "", imaplib.Time2Internaldate(at), raw)
        if status != "OK":
            raise walk.WalkFailed(f"append: {answer!r}")
    imap.logout()


# ---- the program's processes ----

def family(root):
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        parents[int(entry)] = int(stat[stat.rfind(")") + 2:].split()[1])
    found = [root]
    for pid in found:
        found.extend(p for p, parent in parents.items() if parent == pid)
    return found


def rollup(pid):
    values = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if ":" in line and line.split(":")[0].startswith(("Pss", "Rss", "Private")):
                key, value = line.split(":", 1)
                values[key] = int(value.split()[0]) / 1024
    except OSError:
        pass
    return values


def kind(pid, root):
    if pid == root:
        return "program"
    try:
        cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
    except OSError:
        return "gone"
    for part in cmdline:
        if part.startswith(b"--type="):
            return part[7:].decode()
    return Path(cmdline[0].decode()).name if cmdline and cmdline[0] else "other"


def web_processes(root):
    return [p for p in family(root) if p != root and kind(p, root) in ("renderer", "gpu-process", "utility")]


def reading(root, when):
    pids = family(root)
    total = sum(rollup(p).get("Pss", 0) for p in pids)
    own = rollup(root)
    if os.environ.get("CORVELLA_BENCH_DETAIL"):
        for p in pids:
            r = rollup(p)
            print(f"  {when}: {p} {kind(p, root)} Pss {r.get('Pss', 0):.1f} anon {r.get('Pss_Anon', 0):.1f} "
                  f"file {r.get('Pss_File', 0):.1f} MiB", flush=True)
    # Pages no other process maps: unlike a shared library's PSS, which moves as other programs on
    # the machine map or unmap that library, this moves only with what the program itself does.
    private = sum(rollup(p).get("Private_Clean", 0) + rollup(p).get("Private_Dirty", 0) for p in pids)
    return {"pss": total, "program": own.get("Pss", 0), "anon": own.get("Pss_Anon", 0), "private": private,
            "web": len(web_processes(root))}


def mappings(pid):
    """PSS in MiB by mapped file (or kind of anonymous memory: [heap], [anon], ...)."""
    by_name, name = {}, "[anon]"
    try:
        lines = Path(f"/proc/{pid}/smaps").read_text().splitlines()
    except OSError:
        return by_name
    for line in lines:
        head = line.split(None, 5)
        if head and "-" in head[0] and len(head) >= 5 and not head[0].endswith(":"):
            name = head[5].strip() if len(head) > 5 else "[anon]"
        elif line.startswith("Pss:"):
            by_name[name] = by_name.get(name, 0) + int(line.split()[1]) / 1024
    return by_name


def print_growth(before, after, when):
    """The mappings whose PSS grew most between two readings."""
    grown = sorted(((after.get(n, 0) - before.get(n, 0), n) for n in set(before) | set(after)), reverse=True)
    for delta, n in grown[:12]:
        print(f"    {when}: {delta:+7.1f} MiB {n}", flush=True)


def cpu_ticks(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def quiet(pid, seconds=3, timeout=120):
    """Waits until the program used no processor time for `seconds`."""
    end = time.monotonic() + timeout
    last = cpu_ticks(pid)
    still_since = time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.5)
        now = cpu_ticks(pid)
        if now - last > 1:  # a tick or two: timers, the clock
            still_since = time.monotonic()
        last = now
        if time.monotonic() - still_since >= seconds:
            return
    print("reading_pss: the program did not settle", flush=True)


def main():
    program = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else "/tmp/corvella-reading-pss"
    s = Session(program, out)
    s.prefix = os.environ.get("CORVELLA_BENCH_PREFIX", "").split()
    # A run cut short (the peers' time limit, a kill) still stops the program and the peers.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        s.start_peers()
        seed(s)
        s.start_program()
        s.connect()
        poll(lambda: inbox_shown(s), 60, "the inbox shows its account and first row", step=0.3)
        pid = s.proc.pid
        quiet(pid)
        s.grab("ready")
        ready = reading(pid, "ready")
        ready_maps = mappings(pid)
        print(f"ready: {ready['pss']:.1f} MiB (program {ready['program']:.1f}, heap {ready['anon']:.1f}, "
              f"{ready['web']} web processes)", flush=True)
        opened = 0
        results = []
        shown = []  # seconds until the screen was still, each designed page after the first
        for goal in OPENED:
            while opened < goal:
                if opened == 0:
                    s.at(LIST_X, ROW[1])
                else:
                    s.key("j")
                designed = designed_at(opened)
                opened += 1
                # A reader's glance; a designed page is given the time to load and draw. Until the
                # screen is still is also how long a designed page took to show (after the first,
                # which starts the web engine: the pages let go before it were handed back).
                began = time.monotonic()
                s.settle(10)
                if designed and opened > DESIGNED_FIRST:
                    shown.append(time.monotonic() - began)
                time.sleep(2.0 if designed else 0.7)
                if opened in (1, DESIGNED_FIRST, DESIGNED_FIRST + 5):
                    s.grab(f"opened-{opened}")
            end = time.monotonic() + 20
            while web_processes(pid) and time.monotonic() < end:
                time.sleep(0.5)
            quiet(pid, seconds=3, timeout=30)
            s.grab(f"opened-{goal}")
            r = reading(pid, f"after {goal}")
            if os.environ.get("CORVELLA_BENCH_DETAIL"):
                print_growth(ready_maps, mappings(pid), f"after {goal}")
            results.append((goal, r))
            print(f"after {goal}: {r['pss']:.1f} MiB, +{r['pss'] - ready['pss']:.1f} over ready (program "
                  f"+{r['program'] - ready['program']:.1f}, heap +{r['anon'] - ready['anon']:.1f}, private "
                  f"+{r['private'] - ready['private']:.1f}; "
                  f"{r['web']} web processes left)", flush=True)
        load = os.getloadavg()[0]
        print("reading_pss: " + json.dumps({"load1": round(load, 1), "ready_MiB": round(ready["pss"], 1), **{
            f"growth_after_{g}_MiB": round(r["pss"] - ready["pss"], 1) for g, r in results}, **{
            f"private_growth_after_{g}_MiB": round(r["private"] - ready["private"], 1) for g, r in results},
            "designed_shown_median_s": round(sorted(shown)[len(shown) // 2], 2) if shown else None}),
            flush=True)
        if os.environ.get("CORVELLA_BENCH_HOLD"):
            print(f"holding: pid {pid}, scratch {s.scratch}", flush=True)
            poll(lambda: (s.scratch / "stop").exists(), 3600, "the stop file", step=1)
        s.quit_program()
    finally:
        s.stop()


if __name__ == "__main__":
    main()
