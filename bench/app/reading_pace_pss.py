#!/usr/bin/python3
"""Memory given back, in the release program as a person reads: the program started as scripts/run
starts it, connected through its welcome to the walks' Dovecot, and then read at a person's pace,
the next conversation every one or two seconds (with "j"), whether or not its page has finished
drawing. Beside reading_pss.py, which gives each designed page the time to load, three shapes:

  long     every conversation a long designed newsletter: a few hundred product blocks, each with a
           remote picture (blocked, as a stranger's pictures are: its box keeps its size), a page
           some tens of thousands of pixels tall;
  short    the mailbox of reading_pss.py: every fifth conversation a designed newsletter of about
           200 KiB without pictures, the others plain mail of about 1.2 KB;
  windows  the short mailbox, and twenty times: a conversation opened, the main window closed as a
           window manager closes it, the program launched again (which brings its window back).

Measured as reading_pss.py measures (the proportional set size of the program and every process it
started, from /proc/PID/smaps_rollup), at ready and after 20 and 60 opened (the 20th and 60th a
plain conversation, so that no page is open: read once no web process is left, or 20 s passed, and
the program's processor time was still for 3 s), or after 10 and 20 cycles for "windows", with the
program's threads and its main windows' count as the display lists them.

  tests/peers/gnome-keyring.sh tests/peers/xvfb-run.sh -s "-screen 0 1240x800x24 -noreset" \\
      python3 bench/app/reading_pace_pss.py build/release/Corvella/corvella long [OUT]

CORVELLA_BENCH_DRAWN=1 waits, before each pause, until the screen is still (each page drawn, as
reading_pss.py does). CORVELLA_BENCH_PREFIX="env LD_PRELOAD=..." starts the program under that command (an allocator put
in front of the C library's, for a side-by-side look); CORVELLA_BENCH_DETAIL=1 prints each process at
every reading and the program's mappings that grew most; CORVELLA_BENCH_HOLD=1 keeps the session
after the last reading until a file "stop" is in the scratch folder (for a look by hand);
CORVELLA_BENCH_ARENAS=1 gives at each reading the C library's heaps, through gdb.
"""
import os
import random
import signal
import subprocess
import sys
import time
from datetime import datetime, timedelta, timezone
from email.message import EmailMessage
import email.policy
import email.utils
import imaplib
import json
import re
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import reading_pss as rp  # noqa: E402
from reading_pss import mappings, print_growth, quiet, reading, web_processes  # noqa: E402
from walk import IMAP_BOX, LIST_X, ROW, Session, WalkFailed, inbox_shown, poll  # noqa: E402

STORE = 100      # what a first sync brings: the newest 100 of the inbox
OPENED = (20, 60)
CYCLES = (10, 20)


def long_newsletter(n, blocks=200):
    """Product blocks as the big shops send them: a picture 560 x 220 points (its box kept while it is
    blocked), a name, a price and a button, inside layout tables with long inline styles."""
    cell = ("font-family: Helvetica, Arial, sans-serif; font-size: 15px; line-height: 22px; color: #1b2233; "
            "mso-line-height-rule: exactly; -webkit-text-size-adjust: none; padding: 0; margin: 0; "
            "border-collapse: collapse; text-align: left; ")
    parts = [f'<html><body style="margin: 0; background: #f4f1ec"><center><table role="presentation" '
             f'width="600" cellpadding="0" cellspacing="0" style="{cell} background: #ffffff">'
             f'<tr><td style="{cell} padding: 24px"><h1>Liquidação de verão {n}</h1>'
             f'<p>Até 60% de desconto em móveis, decoração e iluminação. Frete grátis acima de R$ 299.</p>'
             f'</td></tr>']
    text = "font-family: Helvetica, Arial, sans-serif; font-size: 15px; line-height: 22px; color: #1b2233; "
    for i in range(1, blocks + 1):
        parts.append(
            f'<tr><td style="{text}padding: 12px 20px" align="center">'
            f'<a href="https://www.lojaaurora.example/p/{n}-{i}?utm_source=email&amp;utm_campaign=verao{n}">'
            f'<img src="https://img.lojaaurora.example/produtos/{n}/{i}.jpg" width="560" height="220" '
            f'alt="Cadeira modelo {i}" style="display: block; border: 0; width: 560px; height: 220px"></a>'
            f'<table role="presentation" width="100%" cellpadding="0" cellspacing="0"><tr>'
            f'<td style="{text}padding: 8px 0; font-weight: bold">Cadeira modelo {i} · acabamento em '
            f'nogueira</td><td style="{text}padding: 8px 0" align="right">'
            f'<s style="color: #8a8f99">R$ {i + 120},90</s> R$ {i + 80},90</td></tr>'
            f'<tr><td colspan="2" style="padding: 4px 0 12px">'
            f'<a style="{text}display: inline-block; background: #3c4fc8; color: #ffffff; padding: 10px 18px; '
            f'border-radius: 4px; text-decoration: none" href="https://www.lojaaurora.example/c/{n}-{i}">'
            f'Comprar</a></td></tr></table></td></tr>')
    parts.append(f'<tr><td style="{cell} padding: 24px; font-size: 12px; color: #8a8f99">Você recebe esta '
                 f'mensagem porque se cadastrou na Loja Aurora. <a href="https://www.lojaaurora.example/sair">'
                 f'Descadastrar</a></td></tr></table></center></body></html>')
    return "".join(parts)


def designed_at(shape, k):
    """Whether the conversation opened k-th (0 the first) is a designed newsletter. The 20th and 60th
    are plain, so that the readings are taken with no page open."""
    if k + 1 in OPENED:
        return False
    return True if shape == "long" else k % 5 == 2


def mailbox(shape):
    rng = random.Random(94)
    now = datetime.now(timezone.utc).replace(microsecond=0)
    messages = []
    for k in range(STORE):
        at = now - timedelta(minutes=5 * (k + 1))
        m = EmailMessage(policy=email.policy.SMTP)
        designed = designed_at(shape, k)
        if designed:
            m["From"] = "Loja Aurora <ofertas@lojaaurora.example>"
            m["Subject"] = f"Liquidação de verão {k}" if shape == "long" else f"Ofertas da semana {k}"
        else:
            m["From"] = "Bruno Lima <bruno@cliente.example>"
            m["Subject"] = f"Reforma da casa {k}"
        m["To"] = "Alice <alice@example.org>"
        m["Date"] = email.utils.format_datetime(at)
        m["Message-ID"] = f"<pace-{k}@cliente.example>"
        if designed:
            m.set_content(f"Ofertas {k}: veja no navegador.\n", charset="utf-8")
            m.add_alternative(long_newsletter(k) if shape == "long" else rp.newsletter_html(k), subtype="html",
                              charset="utf-8")
        else:
            m.set_content(rp.body_text(rng, k), charset="utf-8")
        messages.append((at, m.as_bytes()))
    return list(reversed(messages))


def seed(s, shape):
    sys.path.insert(0, str(IMAP_BOX.parent))
    import imap_box
    imap = imap_box.connect(s.imap_port, s.imap_ca)
    for at, raw in mailbox(shape):
        status, answer = imap.append("INBOX", "", imaplib.Time2Internaldate(at), raw)
        if status != "OK":
            raise WalkFailed(f"append: {answer!r}")
    imap.logout()


def threads(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("Threads:"):
            return int(line.split()[1])
    return 0


def main_windows():
    """The display's windows named "Corvella", mapped or not."""
    listed = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    return sum(1 for line in listed.splitlines() if '"Corvella"' in line)


def arenas(pid, when):
    """With CORVELLA_BENCH_ARENAS=1 (gdb, a look by hand): the C library's heaps of the program, each with
    the bytes it holds from the system and those free in its bins, from malloc_info."""
    if not os.environ.get("CORVELLA_BENCH_ARENAS"):
        return
    out = Path(f"/tmp/corvella-arenas-{pid}.xml")
    subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex",
                    f'call (int)malloc_info(0, (void*)fopen("{out}", "w"))', "-ex", "call (int)fflush(0)"],
                   capture_output=True, timeout=120)
    text = out.read_text() if out.exists() else ""
    rows = []
    for nr, body in re.findall(r'<heap nr="(\d+)">(.*?)</heap>', text, re.S):
        held = int(re.search(r'<system type="current" size="(\d+)"/>', body).group(1))
        free = sum(int(v) for v in re.findall(r'<total type="(?:fast|rest)" count="\d+" size="(\d+)"/>', body))
        rows.append((held, free, nr))
    rows.sort(reverse=True)
    mapped = re.findall(r'<total type="mmap" count="(\d+)" size="(\d+)"/>', text)
    print(f"  {when}: {len(rows)} heaps holding {sum(r[0] for r in rows) / 2**20:.1f} MiB, "
          f"{sum(r[1] for r in rows) / 2**20:.1f} MiB of it free in bins; blocks mapped alone: "
          + (f"{int(mapped[-1][0])}, {int(mapped[-1][1]) / 2**20:.1f} MiB" if mapped else "?"), flush=True)
    for held, free, nr in rows[:6]:
        print(f"    {when}: heap {nr} holds {held / 2**20:.1f} MiB, {free / 2**20:.1f} MiB free in bins", flush=True)
    out.unlink(missing_ok=True)


def settled_reading(s, pid, when, ready_maps):
    if s.proc.poll() is not None:
        raise WalkFailed(f"the program ended with {s.proc.returncode} before the reading {when}: "
                         + s.log_text()[-1500:])
    end = time.monotonic() + 20
    while web_processes(pid) and time.monotonic() < end:
        time.sleep(0.5)
    quiet(pid, seconds=3, timeout=30)
    r = reading(pid, when)
    r["threads"] = threads(pid)
    arenas(pid, when)
    if os.environ.get("CORVELLA_BENCH_DETAIL"):
        print_growth(ready_maps, mappings(pid), when)
    return r


def read_at_pace(s, pid, ready_maps):
    rng = random.Random(60)
    results = []
    opened = 0
    for goal in OPENED:
        while opened < goal:
            if opened == 0:
                s.at(LIST_X, ROW[1])
            else:
                s.key("j")
            opened += 1
            # A person's pace: the next one in one or two seconds, a page drawn or not; with
            # CORVELLA_BENCH_DRAWN, one or two seconds once the screen is still.
            if os.environ.get("CORVELLA_BENCH_DRAWN"):
                s.settle(10)
            time.sleep(rng.uniform(1.0, 2.0))
            if opened in (3, 4):
                s.grab(f"opened-{opened}", settle=0)
        s.grab(f"opened-{goal}", settle=5)
        results.append((goal, settled_reading(s, pid, f"after {goal}", ready_maps)))
    return results


def launch_again(s):
    """A second launch on the same data folder: it hands "reopen" to the running program and ends."""
    env = dict(os.environ)
    env["CORVELLA_DATA_DIR"] = str(s.data)
    env["SSL_CERT_FILE"] = str(s.cas)
    done = subprocess.run([str(s.program)], env=env, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise WalkFailed(f"the second launch ended with {done.returncode}: {done.stderr[-400:]!r}")


def close_and_reopen(s, pid, ready_maps):
    close_window = s.program.parent / "tests" / "close_window"
    results = []
    cycle = 0
    for goal in CYCLES:
        while cycle < goal:
            cycle += 1
            # A conversation open, as the window is left at night; every fifth a designed one.
            s.at(LIST_X, ROW[1])
            for _ in range(cycle % 5):
                s.key("j")
            time.sleep(1.5)
            for _ in range(3):
                subprocess.run([str(close_window), "Corvella"], capture_output=True)
                try:
                    poll(lambda: s._find_window_quiet() is None, 10, "the window closes", step=0.2)
                    break
                except WalkFailed:
                    continue
            if s._find_window_quiet() is not None:
                raise WalkFailed("the main window did not close")
            time.sleep(1)
            launch_again(s)
            s.window = poll(lambda: s._find_window_quiet(), 30, "the window comes back", step=0.2)
            s.wx, s.wy, s.ww, s.wh = s._geometry()
            poll(lambda: inbox_shown(s), 60, "the inbox shows again", step=0.3)
            if cycle == 1:
                s.grab("reopened-1", settle=5)
        r = settled_reading(s, pid, f"after {goal} cycles", ready_maps)
        r["windows"] = main_windows()
        results.append((goal, r))
    return results


def main():
    program = sys.argv[1]
    shape = sys.argv[2] if len(sys.argv) > 2 else "long"
    if shape not in ("long", "short", "windows"):
        raise SystemExit(f"reading_pace_pss: no shape {shape!r} (long, short, windows)")
    out = sys.argv[3] if len(sys.argv) > 3 else f"/tmp/corvella-pace-{shape}"
    s = Session(program, out)
    s.prefix = os.environ.get("CORVELLA_BENCH_PREFIX", "").split()

    def find_quiet():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvella$"],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None
    s._find_window_quiet = find_quiet
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        s.start_peers()
        seed(s, "short" if shape == "windows" else shape)
        s.start_program()
        s.connect()
        poll(lambda: inbox_shown(s), 60, "the inbox shows its account and first row", step=0.3)
        pid = s.proc.pid
        quiet(pid)
        s.grab("ready")
        ready = reading(pid, "ready")
        ready["threads"] = threads(pid)
        ready_maps = mappings(pid)
        arenas(pid, "ready")
        print(f"ready: {ready['pss']:.1f} MiB (program {ready['program']:.1f}, heap {ready['anon']:.1f}, "
              f"{ready['threads']} threads)", flush=True)
        if shape == "windows":
            results = close_and_reopen(s, pid, ready_maps)
            label = "cycles"
        else:
            results = read_at_pace(s, pid, ready_maps)
            label = "opened"
        for goal, r in results:
            print(f"after {goal} {label}: {r['pss']:.1f} MiB, {r['pss'] - ready['pss']:+.1f} over ready (program "
                  f"{r['program'] - ready['program']:+.1f}, heap {r['anon'] - ready['anon']:+.1f}, private "
                  f"{r['private'] - ready['private']:+.1f}; {r['web']} web processes, {r['threads']} threads"
                  + (f", {r['windows']} windows named Corvella" if "windows" in r else "") + ")", flush=True)
        print("reading_pace_pss: " + json.dumps({
            "shape": shape, "drawn": bool(os.environ.get("CORVELLA_BENCH_DRAWN")), "prefix": " ".join(s.prefix), "load1": round(os.getloadavg()[0], 1),
            "ready_MiB": round(ready["pss"], 1), "ready_threads": ready["threads"],
            **{f"growth_after_{g}_{label}_MiB": round(r["pss"] - ready["pss"], 1) for g, r in results},
            **{f"heap_growth_after_{g}_{label}_MiB": round(r["anon"] - ready["anon"], 1) for g, r in results},
            **{f"threads_after_{g}_{label}": r["threads"] for g, r in results}}), flush=True)
        if os.environ.get("CORVELLA_BENCH_HOLD"):
            print(f"holding: pid {pid}, scratch {s.scratch}", flush=True)
            poll(lambda: (s.scratch / "stop").exists(), 3600, "the stop file", step=1)
        s.quit_program()
    finally:
        s.stop()


if __name__ == "__main__":
    main()
