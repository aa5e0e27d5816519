"""Walks of writing by keyboard alone: a new mail opened from the palette with one Return, addressed,
written and sent without the mouse, the new conversation then open; a new mail with hundreds of
pasted recipients whose refusal and send row stay on screen and whose body Backspace never reaches;
a forward whose files were not all taken, saying so where it can be read; a formatted mail with a
pasted picture, scheduled for later, whose row and bubble count the picture alone."""
import email
import email.policy
import email.utils
from datetime import datetime, timedelta, timezone

from walk import (LIST_X, ROW, WalkFailed, begin, drafts_bar_shown, expect, mail, poll, recipients,
                  region_pixels, region_text, run, text_of, write_png)

# Points of the window (1240x720 on the 1240x800 screen), measured on its screens.
PANE_TITLE = (682, 84, 400, 22)        # x, y, width, height: the new-mail pane's title
FOOTER = (682, 697, 400, 14)           # the pane's footer: where a refusal is read
SEND_BUTTON = (1186, 660, 40, 32)      # the send button, at the end of the action bar
DETAIL_TITLE = (682, 84, 500, 22)      # an open conversation's subject, over the detail column
PARA_BESIDE = (1150, 166)              # inside the "Para" line, right of its tokens
FIFTH_ROW = (330, 483, 300, 14)        # the list's fifth row, under the third's file chip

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
    # Tab ends the address and goes to "Cc e Cco", the next stop; one more to "Assunto".
    s.key("Tab", "Tab")
    s.type(SUBJECT)
    s.key("Tab")
    s.type(BODY)
    s.grab("written")
    # Shift+Tab goes back the same way: subject, then "Para" past "Cc e Cco"; Tab forward again
    # through "Cc e Cco" and the subject to the body.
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


def footer_red(s):
    """Whether the pane's footer shows a sentence in red (a refusal), rather than "Sai por …"."""
    pixels = region_pixels(s, FOOTER)
    return any(pixels[i] > 170 and pixels[i + 1] < 90 and pixels[i + 2] < 90 for i in range(0, len(pixels), 3))


def paste(s, text):
    """Text put on the clipboard (xclip keeps it until another client takes it), then Ctrl+V."""
    run("xclip", "-selection", "clipboard", stdin=text.encode())
    s.key("ctrl+v")


MANY = [f"pessoa{n:03d}@cliente.example" for n in range(200)]
MANY_BODY = "Texto para cento e um: ação às 15h."
REFUSAL = "Um e-mail vai para no máximo 100 destinatários."
FORWARDED = {"subject": "Planilha e instalador", "from": "Davi Rocha <davi@parceiro.example>",
             "to": "Alice <alice@example.org>", "id": "<walk-installer@parceiro.example>",
             "body": "Seguem a planilha e o instalador."}


def walk_many_recipients(s):
    begin(s)
    s.key("ctrl+n")
    poll(lambda: drafts_bar_shown(s), 10, "Ctrl+N opens a new mail")
    paste(s, ", ".join(MANY))
    s.key("Tab", "Tab")  # past "Cc e Cco" to the subject
    s.type("Muitos destinatários")
    s.key("Tab")
    s.type(MANY_BODY)
    s.grab("pasted-200")
    s.key("ctrl+Return")
    # The refusal is read in the footer, on screen under the send row; nothing left.
    poll(lambda: footer_red(s), 10, "the refusal shows in the footer")
    s.grab("refused")
    expect("mails at the SMTP server after the refusal", len(s.sent()), 0)
    # A click beside the tokens (the keys were in the body), then Backspace past a hundred tokens.
    s.at(*PARA_BESIDE)
    run("xdotool", "key", "--delay", "15", "--repeat", "101", "BackSpace")
    s.grab("backspaced")
    s.key("ctrl+Return")
    (message, envelope), = s.wait_sent(1, "the mail to 99 arrives at the SMTP server")
    expect("recipients", recipients(envelope), sorted(MANY[:99]))
    expect("text", text_of(message, "plain").strip(), MANY_BODY)
    s.grab("sent-to-99")
    # A forward of a mail with a file the engine will not take: the sentence is on screen.
    fields = dict(FORWARDED, date=email.utils.format_datetime(datetime.now(timezone.utc) + timedelta(minutes=5)))
    raw = mail(fields, ("planilha.pdf", b"%PDF-1.4 planilha"))
    message = email.message_from_bytes(raw, policy=email.policy.default)
    message.add_attachment(b"MZ instalador", maintype="application", subtype="octet-stream",
                           filename="instalador.exe")
    s.seed(message.as_bytes(), "INBOX", "dated")
    # Five rows once it is in: the three seeded, the mail just sent, and this one on top.
    poll(lambda: s.settle() or region_text(s, FIFTH_ROW), 30, "the mail with files arrives")
    s.at(LIST_X, ROW[1])
    s.key("ctrl+shift+f")
    poll(lambda: s.settle() or footer_red(s), 20, "the forward says what it left out")
    s.grab("forward-left-out")
    # The forward is left unsent: the program is ended rather than asked to quit over an open draft.
    s.quit_program(hard=True)


SEND_LATER = (803, 676)                # the clock of the pane's action bar
FIRST_PRESET = (845, 627)              # its menu's first time, "Amanhã às 8:00"
# The first row's file chip, right of where a count ("2 anexos") would end: a file's name reaches it.
FIRST_ROW_CHIP_TAIL = (470, 289, 170, 12)
BUBBLE_FILE = (930, 474, 260, 16)      # the name on the bubble's first file card
# Under the first card, where a second card's name would be: the scheduled line sits there alone.
BUBBLE_SECOND_FILE = (930, 530, 260, 16)


def walk_scheduled_picture(s):
    begin(s)
    picture = s.scratch / "imagem.png"
    write_png(picture, bytes([200, 30, 30]) * 64 * 48, 64, 48)
    s.key("ctrl+n")
    poll(lambda: drafts_bar_shown(s), 10, "Ctrl+N opens a new mail")
    s.type(THREE[0])
    s.key("Return", "Tab", "Tab")  # past "Cc e Cco" to the subject
    s.type("Formatado com imagem")
    s.key("Tab", "ctrl+b")
    s.type("forte")
    s.key("ctrl+b")
    s.type(" e normal. ")
    run("xclip", "-selection", "clipboard", "-t", "image/png", "-i", str(picture))
    s.key("ctrl+v")
    s.grab("written")
    s.at(*SEND_LATER)
    s.grab("send-later-menu")
    s.at(*FIRST_PRESET)
    s.key("ctrl+Return")
    poll(lambda: s.settle() or region_text(s, BUBBLE_FILE), 10, "the scheduled mail's conversation opens")
    s.grab("scheduled")
    # One file, the picture: the row names it rather than counting two, and the bubble has one card.
    expect("the row's file chip names one file", region_text(s, FIRST_ROW_CHIP_TAIL), True)
    expect("a second file card", region_text(s, BUBBLE_SECOND_FILE), False)
    # What is stored stays: the HTML rendering waits with the mail, which has not left.
    expect("stored renderings", len(list((s.data / "outgoing").glob("*-html/0"))), 1)
    expect("mails at the SMTP server", len(s.sent()), 0)


WALKS = {"keyboard_mail": walk_keyboard_mail, "many_recipients": walk_many_recipients,
         "scheduled_picture": walk_scheduled_picture}
