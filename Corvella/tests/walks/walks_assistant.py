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


WALKS = {"local_model": walk_local_model}
