"""The local language model in the program itself: the tiny model made at test time is set through
CORVELLA_AI_LOCAL_MODEL, and the summary, the quick replies, a rewrite and an assistant question each
end with their result (nonsense words from that model) or their failure words, never a spinner."""
import hashlib
import os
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


def walk_local_model(s):
    model = s.scratch / "tiny.gguf"
    subprocess.run(["/usr/bin/python3", str(PEERS / "tiny-gguf.py"), str(model)], check=True)
    os.environ["CORVELLA_AI_LOCAL_MODEL"] = str(model)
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
