#!/usr/bin/python3
"""Fifty conversations archived in the window, as a person archives them: the program started as
scripts/run starts it, connected through its welcome to the walks' Dovecot holding an inbox of
10,000 messages of real size (bodies of about 1.2 KB, one conversation each), left until its sync
has brought them all and its processor time is still; then the first row clicked, 49 Shift+Down
that gather the 50 newest conversations, and "e".

Timed from the key (the moment xdotool was asked to press it) to
  gone   the first frame whose list column is drawn as it stays: the last of the 50 rows has left;
  offer  the first frame whose undo toast (bottom centre of the window) is drawn as it stays: the
         single offer for all 50, once the batch has finished (told from the moves' own offers by
         its width; a run that never shows it within the watch fails).
The screen is read through the walks' own X connection as fast as it answers (a frame every few
milliseconds) for up to 15 s after the key; the final look is taken once the screen was still for
0.3 s, before the 7-second offer fades. Then the server is asked: all 50 in Archive, 9,950 in the
inbox.

  CORVELLA_BENCH_PREFIX="taskset -c 12-14" CORVELLA_PEER_LIMIT=1800 taskset -c 9-11 \\
      tests/peers/gnome-keyring.sh tests/peers/xvfb-run.sh -s "-screen 0 1240x800x24 -noreset" \\
      python3 bench/app/bulk_archive_window.py build/release/Corvella/corvella [RUNS] [OUT]

The program gets processors of its own (the prefix): the frames are read without pause, and that
reading (this script and Xvfb copy the whole window for each frame) costs processor time which, on
processors shared with the program, would be timed as the program's.

RUNS (default 1) sessions one after the other, each on a fresh mailbox; OUT (default
/tmp/corvella-bulk-archive) gets the screens: before the key, the first frame counted as gone, the
first frame counted as offer. CORVELLA_BENCH_STORE sets the inbox's size; CORVELLA_BENCH_PREFIX
starts the program under a command; CORVELLA_BENCH_PERF=PATH records a profile of the program
(perf record -g, attached from just before the key until the frames end) into PATH-RUN.data.
"""
import email.policy
import email.utils
import hashlib
import json
import os
import random
import signal
import statistics
import sys
import time
from datetime import datetime, timedelta, timezone
from email.message import EmailMessage
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(ROOT / "Corvella" / "tests" / "walks"))
import reading_pss as rp  # noqa: E402
from reading_pss import quiet  # noqa: E402
from walk import (IMAP_BOX, LIST_X, ROW, Session, WalkFailed, append_dated, inbox_shown, poll, run, screen,  # noqa: E402
                  write_png)

STORE = int(os.environ.get("CORVELLA_BENCH_STORE", "10000"))
SELECTED = 50
FIRST_PASS = 100                # what a first sync brings: the rest arrives as new mail, 100 a pass
LIST_BOX = (305, 200, 355, 455)  # x, y, width, height in the window: the list's rows above the toast
# The undo toast is centred at the bottom, over the list and the reading area; its part right of the
# list column, where only the toast is drawn: its width follows its text, so each offer draws it apart.
TOAST_BOX = (668, -100, 300, 90)  # y from the window's bottom
WATCH = 15.0                    # seconds of frames after the key


def mailbox():
    """(arrival, message) oldest first, each its own conversation, from several senders."""
    rng = random.Random(97)
    now = datetime.now(timezone.utc).replace(microsecond=0)
    senders = [f"{name} <{name.split()[0].lower()}@cliente{i}.example>" for i, name in
               enumerate(["Bruno Lima", "José Silva", "Ana Conceição", "Márcia Brandão", "Luís Peçanha",
                          "Cláudia Araújo", "João Gonçalves", "Inês Assunção"])]
    messages = []
    for k in range(STORE):
        at = now - timedelta(minutes=3 * (k + 1))
        m = EmailMessage(policy=email.policy.SMTP)
        m["From"] = senders[k % len(senders)]
        m["To"] = "Alice <alice@example.org>"
        m["Subject"] = f"Orçamento da reforma {k}"
        m["Date"] = email.utils.format_datetime(at)
        m["Message-ID"] = f"<bulk-{k}@cliente.example>"
        m.set_content(rp.body_text(rng, k), charset="utf-8")
        messages.append((at, m.as_bytes()))
    return list(reversed(messages))


def stored(s):
    """Conversations in the program's store (read-only, beside the running program)."""
    import sqlite3
    db = sqlite3.connect(f"file:{s.data / 'corvella.sqlite3'}?mode=ro", uri=True, timeout=10)
    try:
        return db.execute("SELECT count(*) FROM conversations").fetchone()[0]
    finally:
        db.close()


def counts(s):
    state = json.loads(run("/usr/bin/python3", IMAP_BOX, s.imap_port, s.imap_ca, "state"))
    return {name: len(messages) for name, messages in state.items()}


def crop(pixels, width, box):
    x, y, w, h = box
    return b"".join(pixels[(y + r) * width * 3 + x * 3:(y + r) * width * 3 + (x + w) * 3] for r in range(h))


def toast_right(pixels, before, width, height):
    """The right edge of the toast, in window pixels: the rightmost column of its middle rows, right
    of the list column, drawn otherwise than before the key; None while no toast is drawn there."""
    x0, _, w, _ = TOAST_BOX
    right = None
    for y in range(height - 40, height - 35):
        row = y * width * 3
        for x in range(x0 + w - 1, x0 - 1, -1):
            at = row + x * 3
            if pixels[at:at + 3] != before[at:at + 3]:
                right = max(right or 0, x)
                break
    return right


def watch(s, pressed, before):
    """Frames of the window from the key on: [(seconds since the key, pixels)], until the window was
    still for a second with the batch's own offer drawn, or WATCH seconds passed. The batch's offer
    is told from a single move's by its width: "50 conversas arquivadas." is longer than
    "Arquivada.", and every single move's offer draws alike, so stillness alone can come while the
    moves still run once the rows have all left."""
    frames = []
    grab = screen()
    box = (s.wx, s.wy, s.ww, s.wh)
    last_hash, still_since = None, time.monotonic()
    first_toast, combined = None, False
    while True:
        pixels = grab.rgb(*box)
        now = time.monotonic()
        digest = hashlib.sha256(pixels).digest()
        if digest != last_hash:
            frames.append((now - pressed, pixels))
            last_hash, still_since = digest, now
            right = toast_right(pixels, before, s.ww, s.wh)
            if right is not None and first_toast is None:
                first_toast = right
            combined = combined or (right is not None and first_toast is not None and right > first_toast + 8)
        if now - pressed > WATCH or (combined and now - still_since > 1.0 and now - pressed > 1.0):
            if not combined:
                raise WalkFailed(f"no offer for the whole batch within {WATCH} s of the key")
            return frames


def first_as_final(frames, part):
    """The time of the first frame from which `part` of the frame stays as it ends."""
    final = part(frames[-1][1])
    at = frames[-1][0]
    for t, pixels in reversed(frames):
        if part(pixels) != final:
            break
        at = t
    return at


def one_run(program, out, n):
    s = Session(program, out / f"run-{n}")
    s.prefix = os.environ.get("CORVELLA_BENCH_PREFIX", "").split()
    try:
        s.start_peers()
        # The store as a sync leaves it: the oldest 100 there for the first pass, the 9,900 newer
        # ones arriving after it as new mail, which the passes take 100 at a time.
        messages = mailbox()
        append_dated(s, messages[:FIRST_PASS])
        s.start_program()
        s.connect()
        poll(lambda: inbox_shown(s), 120, "the inbox shows its account and first row", step=0.3)
        pid = s.proc.pid
        quiet(pid, seconds=3, timeout=120)
        append_dated(s, messages[FIRST_PASS:])
        # The passes follow each other until nothing new is left; the program is then still.
        quiet(pid, seconds=8, timeout=900)
        s.grab("drained")
        held = stored(s)
        if held < STORE:
            raise WalkFailed(f"the store holds {held} conversations of {STORE} after the sync")
        s.at(LIST_X, ROW[1])
        s.settle()
        for _ in range(SELECTED - 1):
            run("xdotool", "key", "shift+Down")
        s.grab("selected")
        width = s.ww
        list_part = lambda p: crop(p, width, LIST_BOX)
        toast_part = lambda p: crop(p, width, (TOAST_BOX[0], s.wh + TOAST_BOX[1], TOAST_BOX[2], TOAST_BOX[3]))
        profile = os.environ.get("CORVELLA_BENCH_PERF")
        if profile:
            import subprocess
            perf = subprocess.Popen(["perf", "record", "-g", "-F", "1999", "-p", str(pid), "-o",
                                     f"{profile}-{n}.data"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.5)
        before = screen().rgb(s.wx, s.wy, s.ww, s.wh)
        pressed = time.monotonic()
        run("xdotool", "key", "e")
        frames = watch(s, pressed, before)
        if profile:
            perf.send_signal(signal.SIGINT)
            perf.wait(60)
        gone = first_as_final(frames, list_part)
        offer = first_as_final(frames, toast_part)
        for name, at in (("gone", gone), ("offer", offer)):
            pixels = next(p for t, p in frames if t == at)
            write_png(s.out / f"{name}.png", pixels, s.ww, s.wh)
        write_png(s.out / "final.png", frames[-1][1], s.ww, s.wh)

        def landed():
            now = counts(s)
            return now.get("Archive", 0) == SELECTED and now.get("INBOX", 0) == STORE - SELECTED and now
        landed_counts = poll(landed, 60, "the 50 reach Archive on the server", step=0.5)
        distinct = len({hashlib.sha256(list_part(p)).digest() for _, p in frames})
        before = list_part(frames[0][1])
        first = next((t for t, p in frames if list_part(p) != before), None)
        s.quit_program(hard=True)
        return {"gone_s": round(gone, 3), "offer_s": round(offer, 3), "first_left_s": first and round(first, 3), "frames": len(frames),
                "list_states": distinct, "server": landed_counts}
    finally:
        s.stop()


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    out = Path(sys.argv[3] if len(sys.argv) > 3 else "/tmp/corvella-bulk-archive")
    out.mkdir(parents=True, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    results = []
    for n in range(1, runs + 1):
        r = one_run(program, out, n)
        results.append(r)
        print(f"run {n}: gone {r['gone_s']:.3f} s, offer {r['offer_s']:.3f} s, first row left {r['first_left_s']} s ({r['frames']} frames, "
              f"{r['list_states']} list states; server {r['server']})", flush=True)
    gone = [r["gone_s"] for r in results]
    offer = [r["offer_s"] for r in results]
    print("bulk_archive_window: " + json.dumps({
        "store": STORE, "selected": SELECTED, "runs": runs, "cpus": sorted(os.sched_getaffinity(0)),
        "gone_p50_s": round(statistics.median(gone), 3), "gone_max_s": max(gone),
        "offer_p50_s": round(statistics.median(offer), 3), "offer_max_s": max(offer)}), flush=True)


if __name__ == "__main__":
    main()
