"""The local language model in the program itself, as a machine without GPU acceleration runs it:
one core, a software renderer. The tiny 2k-context model made at test time is set through
CORVELLA_AI_LOCAL_MODEL, and the summary, the quick replies, a rewrite and an assistant question each
end with their result (nonsense words from that model) or their failure words, never a spinner. The
helper killed in the middle of a summary comes back by itself, and the next summary is the model's."""
import hashlib
import os
import signal
import subprocess
import time

from walk import LIST_X, PEERS, ROW, WalkFailed, begin, poll, region_pixels

# Points of the window (its top left is 0,0), measured on its screens.
QUICK_REPLIES = (690, 590, 530, 30)    # x, y, width, height: the chips over the reply field
SUMMARY_CARD = (690, 140, 530, 60)     # the card over the conversation's first message
REPLY_FIELD = (900, 642)
REWRITE = (858, 683)                   # the composer's "Reescrever" menu, once the reply is open
COMPOSER_TEXT = (690, 615, 530, 50)
# The question box is clicked on its empty text line.
ASSISTANT = {"sidebar": (147, 47), "question": (950, 635), "answer": (680, 100, 550, 480)}
# A model's first load, a generation, and the grammar's first build, with room on a loaded machine.
ANSWER_TIME = 90


def looks(s, box):
    return hashlib.sha256(region_pixels(s, box)).digest()


def changed(s, box, before, what):
    """Waits until a part of the window looks other than `before` and then keeps still: what was
    asked has drawn its outcome (a spinner or a progress text keeps changing, or keeps the part as it was)."""
    def drawn():
        if looks(s, box) == before:
            return False
        s.settle()
        return looks(s, box) != before
    try:
        poll(drawn, ANSWER_TIME, what, step=0.5)
    except WalkFailed:
        s.grab("not-drawn")
        raise


def helpers(s):
    """The local model's helpers of this walk's program (its sandboxed node processes), by pid."""
    found = []
    for pid in subprocess.run(["pgrep", "-f", "corvella-llama.mjs"], capture_output=True,
                              text=True).stdout.split():
        up = int(pid)
        while up > 1:
            try:
                up = int(open(f"/proc/{up}/stat").read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                break
            if up == s.proc.pid:
                found.append(int(pid))
                break
    return found


def loaded(pid, model):
    """Whether the helper has mapped the model file: llama.cpp maps it as it loads it."""
    try:
        return str(model) in open(f"/proc/{pid}/maps").read()
    except OSError:
        return False


def walk_local_model(s):
    model = s.scratch / "tiny.gguf"
    subprocess.run(["/usr/bin/python3", str(PEERS / "tiny-gguf.py"), str(model), "--context", "2048"],
                   check=True)
    os.environ["CORVELLA_AI_LOCAL_MODEL"] = str(model)
    # One core (the first this walk may use), and Qt Quick's software renderer.
    s.prefix = ["taskset", "-c", str(min(os.sched_getaffinity(0)))]
    os.environ["QT_QUICK_BACKEND"] = "software"
    begin(s)
    # The question, a recent mail from someone else: quick replies are offered once the model has
    # loaded, which nothing but the window's own asking tells it.
    before = looks(s, QUICK_REPLIES)
    s.at(LIST_X, ROW[2])
    s.grab("conversation")
    changed(s, QUICK_REPLIES, before, "the quick replies show")
    s.grab("quick-replies")
    # The summary (Ctrl+Alt+R), once the model is "available".
    before = looks(s, SUMMARY_CARD)
    s.key("ctrl+alt+r")
    changed(s, SUMMARY_CARD, before, "the summary card shows")
    time.sleep(1)
    s.grab("summary")
    # The helper killed while it writes the next summary: that one fails, the helper comes back by
    # itself with the model loaded, and the summary asked again is the model's.
    s.key("Escape")
    (first,) = poll(lambda: helpers(s) or None, 10, "the helper runs")
    s.at(LIST_X, ROW[1])
    s.settle()
    # The tiny model answers within a blink: the helper is held still while the question reaches
    # it, then killed with the question unanswered.
    os.kill(first, signal.SIGSTOP)
    s.key("ctrl+alt+r")
    time.sleep(1)
    s.grab("summary-while-held", settle=1)
    os.kill(first, signal.SIGKILL)
    time.sleep(1)
    s.grab("summary-killed", settle=2)
    (second,) = poll(lambda: [p for p in helpers(s) if p != first] or None, 30, "the helper comes back")
    poll(lambda: loaded(second, model), 60, "the helper has loaded the model again", step=0.2)
    s.key("Escape")
    s.at(LIST_X, ROW[2])
    before = looks(s, SUMMARY_CARD)
    s.key("ctrl+alt+r")
    changed(s, SUMMARY_CARD, before, "the summary after the helper came back shows")
    time.sleep(1)
    s.grab("summary-after-restart")
    log = s.log_text()
    if log.count("the helper ended before it answered") != 1:
        raise WalkFailed("the killed helper's summary did not fail once: it was not killed mid-answer")
    if "no answer within" in log:
        raise WalkFailed("a summary waited for its time-out")
    # A rewrite of a reply begun.
    s.at(*REPLY_FIELD)
    s.type("Ola Jose, pode ser amanha?")
    s.grab("reply-written")
    before = looks(s, COMPOSER_TEXT)
    s.at(*REWRITE)
    s.grab("rewrite-styles")
    s.key("Down", "Return")
    changed(s, COMPOSER_TEXT, before, "the rewrite ends")
    time.sleep(1)
    s.grab("rewritten")
    # An assistant question, typed in its box.
    s.key("Escape")
    s.at(*ASSISTANT["sidebar"])
    s.grab("assistant")
    s.at(*ASSISTANT["question"])
    s.type("mensagens do Jose")
    s.grab("question-typed")
    before = looks(s, ASSISTANT["answer"])
    s.key("Return")
    time.sleep(2)
    s.grab("question-asked")
    changed(s, ASSISTANT["answer"], before, "the assistant answers")
    time.sleep(1)
    s.grab("assistant-answered")


def settings_pane(s):
    """Ctrl+, from the main window: the settings window, kept from its last opening, with the focus."""
    subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
    s.key("ctrl+comma")
    (window,) = poll(lambda: visible_windows("^Ajustes$") or None, 10, "Ctrl+, opens the settings window")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    return window


def visible_windows(name):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                          capture_output=True, text=True).stdout.split()


def pane_words(s, window, shot):
    """What the settings window says, read from its picture (tesseract, Portuguese)."""
    png = s.out / f"{shot}.png"
    subprocess.run(["import", "-window", window, str(png)], check=True, capture_output=True)
    # Read at three times its size, in grey: the pane's small grey words are too faint for it as they are.
    large = s.scratch / "pane-large.png"
    subprocess.run(["convert", str(png), "-resize", "300%", "-colorspace", "Gray", "-normalize", str(large)],
                   check=True, capture_output=True)
    return subprocess.run(["tesseract", str(large), "-", "-l", "por"], capture_output=True,
                          text=True).stdout


def pane_says(s, window, words, shot):
    """Waits until the pane shows every one of `words` (its status is asked as it comes on screen)."""
    seen = {}

    def shows():
        seen["text"] = pane_words(s, window, shot)
        return all(w in seen["text"] for w in words)
    try:
        poll(shows, 30, f"the AI pane says {words}", step=1)
    except WalkFailed:
        raise WalkFailed(f"the AI pane says {seen.get('text')!r}, not {words}")


# The settings window's "IA" tab: the seventh of nine across its 640 points.
IA_TAB = (462, 24)


def walk_local_model_file(s):
    """The model file changes under a running program: removed, then replaced by one on which
    llama.cpp aborts as it loads. Each time the helper is killed, Ajustes › IA opened again says
    what the model is now, and the aborting file restarts the helper only after growing waits."""
    model = s.scratch / "modelo.gguf"
    subprocess.run(["/usr/bin/python3", str(PEERS / "tiny-gguf.py"), str(model), "--context", "2048"],
                   check=True)
    os.environ["CORVELLA_AI_LOCAL_MODEL"] = str(model)
    begin(s)
    (first,) = poll(lambda: helpers(s) or None, 30, "the helper runs")
    poll(lambda: loaded(first, model), 60, "the helper has loaded the model", step=0.2)
    window = settings_pane(s)
    subprocess.run(["xdotool", "mousemove", "--window", window, *map(str, IA_TAB), "click", "1"],
                   capture_output=True)
    pane_says(s, window, ["Natural", "neste computador"], "ia-available")
    s.key("Escape")
    poll(lambda: not visible_windows("^Ajustes$"), 10, "Esc closes the settings window")
    # The file removed, the helper killed: it comes back at once, and its file is not there.
    model.unlink()
    os.kill(first, signal.SIGKILL)
    (second,) = poll(lambda: [p for p in helpers(s) if p != first] or None, 30, "the helper comes back")
    window = settings_pane(s)
    pane_says(s, window, ["Indispon", "encontrado"], "ia-removed")
    if "Natural" in pane_words(s, window, "ia-removed"):
        raise WalkFailed("the tone picker still shows with the model file gone")
    s.key("Escape")
    poll(lambda: not visible_windows("^Ajustes$"), 10, "Esc closes the settings window")
    # A file on which llama.cpp aborts, at the same place: the helpers of the next 20 s.
    subprocess.run(["/usr/bin/python3", str(PEERS / "hostile-gguf.py"), str(model), "no-heads"], check=True)
    seen = set(helpers(s))
    for pid in seen:
        os.kill(pid, signal.SIGKILL)
    started = set()
    end = time.monotonic() + 20
    while time.monotonic() < end:
        started.update(p for p in helpers(s) if p not in seen)
        time.sleep(0.1)
    # At once, then after 1, 2 and 4 s (8 s is close to the end), each load taking a second or more.
    if not 1 <= len(started) <= 5:
        raise WalkFailed(f"{len(started)} helpers started in 20 s on a file that ends each one")
    window = settings_pane(s)
    pane_says(s, window, ["Indispon", "parou"], "ia-ended")
    s.key("Escape")
    poll(lambda: not visible_windows("^Ajustes$"), 10, "Esc closes the settings window")
    # The bare display hands the focus back to no window: the main window takes it for Ctrl+Q.
    subprocess.run(["xdotool", "windowfocus", "--sync", s.window], capture_output=True)
    log = s.log_text()
    if "the helper ended before its model loaded" not in log:
        raise WalkFailed("the log does not say the file ended the helper")


WALKS = {"local_model": walk_local_model, "local_model_file": walk_local_model_file}
