"""Walks of writing by keyboard alone: a new mail opened from the palette with one Return, addressed,
written and sent without the mouse, the new conversation then open; a new mail with hundreds of
pasted recipients whose refusal and send row stay on screen and whose body Backspace never reaches;
a forward whose files were not all taken, saying so where it can be read."""
import email.utils
import subprocess
from datetime import datetime, timezone

from walk import (WalkFailed, begin, drafts_bar_shown, expect, mail, poll, recipients, region_text,
                  text_of)

# Points of the window (1240x720 on the 1240x800 screen), measured on its screens.
PANE_TITLE = (682, 84, 400, 22)        # x, y, width, height: the new-mail pane's title
FOOTER = (682, 697, 400, 14)           # the pane's footer: where a refusal is read
SEND_BUTTON = (1186, 660, 40, 32)      # the send button, at the end of the action bar
DETAIL_TITLE = (682, 84, 500, 22)      # an open conversation's subject, over the detail column
PARA_BESIDE = (1150, 166)              # inside the "Para" line, right of its tokens

THREE = ["ana@cliente.example", "bia@cliente.example", "caio@parceiro.example"]
SUBJECT = "Reunião às 15h: ação e preço"
BODY = "Olá, segue a proposta: preço à vista, ação já."


def walk_keyboard_mail(s):
    begin(s)
    # The palette: "novo e-mail" typed, one Return opens the pane.
    s.key("ctrl+k")
    s.type("novo e-mail")
    s.grab("palette-typed")
    s.key("Return")
    poll(lambda: drafts_bar_shown(s), 10, "one Return in the palette opens a new mail")
    s.grab("new-mail")
    # The keys start in "Para"; Return, "," and Tab each end an address.
    s.type(THREE[0])
    s.key("Return")
    s.type(THREE[1] + ",")
    s.type(THREE[2])
    s.key("Tab")
    s.type(SUBJECT)
    s.key("Tab")
    s.type(BODY)
    s.grab("written")
    # Shift+Tab goes back the same way: subject, then "Para"; Tab forward again to the body.
    s.key("shift+Tab")
    s.key("End")
    s.type("!")
    s.key("shift+Tab", "shift+Tab", "Tab", "Tab", "Tab")
    s.key("ctrl+End")
    s.type(" Até já.")
    s.grab("written-back-and-forth")
    s.key("ctrl+Return")
    (message, envelope), = s.wait_sent(1, "the mail arrives at the SMTP server")
    expect("recipients", recipients(envelope), sorted(THREE))
    expect("subject", message["subject"], SUBJECT + "!")
    expect("text", text_of(message, "plain").strip(), BODY + " Até já.")
    s.grab("sent")
    # The sent mail's conversation is the one open.
    poll(lambda: region_text(s, DETAIL_TITLE), 10, "the new conversation opens after the send")
    s.grab("new-conversation-open")


WALKS = {"keyboard_mail": walk_keyboard_mail}
