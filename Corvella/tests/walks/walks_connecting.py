"""A first account as it connects: the list says it is loading (never the empty inbox nor a sign-in
alarm on the account's row) while the engine reads the mailbox, then lands at its top, the card of
the day whole, once the first rows come."""
import email.utils
import subprocess
import time
from datetime import datetime, timedelta, timezone

from walk import IMAP_BOX, LIST_X, WalkFailed, mail, poll, region_dark, region_pixels, region_text, run, seed_mailbox


# The first two letters of the card of the day's title ("Hoje"), in the window (measured on its
# screens): both dark only while the card shows from its top, under the list's bars. The first alone
# is not enough: a scrolled row can bring its avatar's letters there, while the second falls in the
# gap between a row's avatar and its text.
CARD_TITLE = (338, 222, 12, 10)  # x, y, width, height
CARD_TITLE_SECOND = (352, 222, 10, 10)
# The sidebar under "Adicionar conta": empty until the account's folders ("Pastas") are listed.
FOLDERS = (86, 410, 200, 240)
# The list's rows, and the colour a chosen row is drawn in (the accent at 18 % over the white).
LIST_ROWS = (306, 240, 356, 470)
CHOSEN = (207, 221, 244)


def chosen_row_shown(s):
    """Whether the list shows the chosen row: most of one row's area in its colour."""
    pixels = region_pixels(s, LIST_ROWS)
    found = sum(1 for i in range(0, len(pixels), 3)
                if all(abs(pixels[i + k] - CHOSEN[k]) <= 3 for k in range(3)))
    return found > 8000


def card_whole(s):
    return region_dark(s, CARD_TITLE) and region_dark(s, CARD_TITLE_SECOND)


def walk_connecting(s):
    s.start_peers()
    seed_mailbox(s)
    # A folder of the user's own, which the sidebar lists under "Pastas" once the account is read.
    run("/usr/bin/python3", IMAP_BOX, s.imap_port, s.imap_ca, "create", "Projetos")
    # Enough older mail that the first fetch takes a while to read.
    now = datetime.now(timezone.utc).replace(microsecond=0)
    for n in range(60):
        fields = {"subject": f"Aviso nº {n} da manutenção", "from": "Operações <ops@cliente.example>",
                  "to": "Alice <alice@example.org>", "id": f"<walk-notice-{n}@cliente.example>",
                  "date": email.utils.format_datetime(now - timedelta(days=2, minutes=n)),
                  "body": "Manutenção programada às 22h, sem interrupção prevista."}
        s.seed(mail(fields), "INBOX", "dated")
    s.start_program()
    original_poll_keyring = s.keyring_items
    # The connect sheet as the other walks fill it, but the screen is taken at once after Return,
    # several times, while the account is being read: no waiting for the screen to settle.
    s.keyring_items = lambda: 1
    s.connect()
    s.keyring_items = original_poll_keyring
    connected_at = time.monotonic()
    for n in range(12):
        s.step += 1
        subprocess.run(["import", "-window", "root", str(s.out / f"{s.step:02d}-connecting-{n:02d}.png")],
                       check=True)
        time.sleep(0.25)
    poll(lambda: s.keyring_items() >= 1, 30, "the account is kept in the keyring", step=0.3)
    time.sleep(3)
    # The account's folders in the sidebar, without a restart.
    poll(lambda: region_text(s, FOLDERS), max(0.5, connected_at + 10 - time.monotonic()),
         "\"Pastas\" shows within 10 s of connecting", step=0.3)
    s.grab("connected")
    if not card_whole(s):
        raise WalkFailed("the list landed scrolled: the card of the day is cut off at its top")
    # Scrolled by the person, the list stays where it was when new mail comes.
    run("xdotool", "mousemove", s.wx + LIST_X, s.wy + 500)
    for _ in range(3):
        run("xdotool", "click", "5")
        time.sleep(0.1)
    s.grab("scrolled")
    fields = {"subject": "Chegou agora", "from": "Carla Souza <carla@cliente.example>",
              "to": "Alice <alice@example.org>", "id": "<walk-late@cliente.example>",
              "date": email.utils.format_datetime(datetime.now(timezone.utc)), "body": "Olá, é a Carla."}
    s.seed(mail(fields), "INBOX", "dated")
    time.sleep(4)
    s.grab("scrolled-new-mail")
    if card_whole(s):
        raise WalkFailed("new mail moved the scrolled list back to its top")
    # j walks down the list: the chosen row stays in view past the last visible one.
    s.at(LIST_X, 300)
    run("xdotool", "key", "--delay", "60", "--repeat", "30", "j")
    s.grab("j-30-times")
    if not chosen_row_shown(s):
        raise WalkFailed("after j pressed 30 times the chosen row is out of view")


WALKS = {"connecting": walk_connecting}
