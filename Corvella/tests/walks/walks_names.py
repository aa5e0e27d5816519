"""Names that would hide or fake an address, as the real window shows them: a table of hostile
senders and one hostile recipient, each seeded at Dovecot as a stranger would send it (encoded words
for what a header cannot hold as written), then the list, each conversation's header and the reply
box looked at. Each shows its real address or a warning; the screens are for the eye."""

import base64
import email.utils
from datetime import datetime, timedelta, timezone

from walk import LIST_X, REPLY, begin, expect, poll, region_text

# (label, display name, address). The name is sent as one UTF-8 encoded word, which is how a
# stranger gets a line break or an escape into it.
HOSTILE = [
    ("one-dot-leader", "Banco Seguro bancoseguro\u2024com", "aviso@evil.example"),
    ("ideographic-stop", "PayPal service@paypal\u3002com", "conta@evil.example"),
    ("fullwidth", "\uff50\uff41\uff59\uff50\uff41\uff4c\uff0e\uff43\uff4f\uff4d", "suporte@evil.example"),
    ("hangul-filler", "\u3164", "vazio@evil.example"),
    ("tags-and-zero-width", "\U000E0041\U000E0042\u200b\u2060", "invisivel@evil.example"),
    ("cr-lf", "Banco\r\nBcc: x@y", "quebra@evil.example"),
    ("ansi", "\x1b[31mBanco Vermelho\x1b[0m", "cores@evil.example"),
    ("line-separator", "Banco\u2028Seguro\u2029Oficial", "linhas@evil.example"),
    # Dots of Unicode's confusables beside the NFKC reading: each makes a domain of the name.
    ("katakana-middle-dot", "Banco Seguro bancoseguro\u30fbcom", "ponto@evil.example"),
    ("halfwidth-middle-dot", "PayPal service@paypal\uff65com", "meio@evil.example"),
    ("hyphenation-point", "service@paypal\u2027com", "hifen@evil.example"),
]
# The sender's own address with a look-alike dot in its domain, and a recipient named as another
# address beside the account itself.
LOOKALIKE_ADDRESS = ("PayPal", "service@paypal\u3002com")
FAKED_RECIPIENT = "\"alice@example.org\" <attacker@evil.example>, Bia Costa <bia@cliente.example>"

# The list's first conversation, below the day's alert of the suspension mail (points of the window).
FIRST_ROW = (LIST_X, 345)
HEADER = (700, 70, 500, 60)  # the conversation's header: sender, address, recipients


def word(text):
    return "=?utf-8?b?" + base64.b64encode(text.encode("utf-8")).decode("ascii") + "?="


def raw_mail(from_header, to_header, subject, body, mid, date):
    lines = [f"From: {from_header}", f"To: {to_header}", f"Subject: {word(subject)}", f"Date: {date}",
             f"Message-ID: <{mid}@evil.example>", "MIME-Version: 1.0",
             "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit", "", body, ""]
    return "\r\n".join(lines).encode("utf-8")


def seed_hostile(s):
    now = datetime.now(timezone.utc).replace(microsecond=0)
    mails = [(f"{word(name)} <{address}>", "Alice <alice@example.org>", f"Confirme seus dados ({label})",
              f"Olá, confirme sua conta hoje ({label}).", f"names-{label}") for label, name, address in HOSTILE]
    name, address = LOOKALIKE_ADDRESS
    mails.append((f"{name} <{address}>", "Alice <alice@example.org>", "Sua conta será suspensa",
                  "Olá, atualize seus dados de pagamento.", "names-lookalike-address"))
    mails.append(("Ana Pereira <ana@cliente.example>", FAKED_RECIPIENT + ", Alice <alice@example.org>",
                  "Para quem é esta reunião?", "Olá a todos, a reunião é às 15h.", "names-faked-recipient"))
    # The newest first in the list: the last of these tops it.
    for minutes, (from_header, to_header, subject, body, mid) in enumerate(reversed(mails), 1):
        date = email.utils.format_datetime(now - timedelta(minutes=minutes))
        s.seed(raw_mail(from_header, to_header, subject, body, mid, date), "INBOX", "dated")
    return len(mails)


def walk_hostile_names(s):
    s.start_peers()
    count = seed_hostile(s)
    s.start_program()
    s.connect()
    poll(lambda: region_text(s, (330, FIRST_ROW[1] - 17, 300, 14)), 30, "the inbox shows its first row", step=0.3)
    s.grab("list")
    # Each conversation as the list shows it, top to bottom: the faked recipient, the look-alike
    # address, then the hostile names from the last to the first, one "j" each.
    labels = ["faked-recipient", "lookalike-address"] + [label for label, _, _ in reversed(HOSTILE)]
    expect("conversations seeded", len(labels), count)
    s.at(*FIRST_ROW)
    poll(lambda: region_text(s, HEADER), 20, "the first conversation opens", step=0.3)
    s.grab(f"open-{labels[0]}")
    for label in labels[1:]:
        s.until_changed(lambda: s.key("j"), HEADER, f"the conversation of {label} opens")
        s.grab(f"open-{label}")
    # The reply box of the faked recipient, answering everyone: the recipients it names.
    s.at(*FIRST_ROW)
    s.at(*REPLY["field"])
    s.type("Olá, não reconheço este endereço.")
    s.at(*REPLY["reply all"])
    s.grab("reply-all-faked-recipient")
    s.key("ctrl+a", "Delete", "Escape")


WALKS = {"hostile_names": walk_hostile_names}
