"""Walks of what a designed mail may not do: a newsletter whose images come from a recorder on
loopback, with a pixel hidden in its preheader, a background behind :hover, an address that :hover
reaches through a custom property and keyframes it starts, and backgrounds that show nothing
(hidden by the sheet, 1 px by another rule, no height, in em under a font size of 0, at a
scheme-relative address) beside an image hidden through :root. With images shown (the default),
the program loads the newsletter's own images and no beacon, also while the pointer rests on its
link; the privacy row names the trackers. The outcome is read at the recorder."""
import email.utils
import json
import subprocess
import time
from datetime import datetime, timezone

from walk import LIST_X, PEERS, ROW, WalkFailed, begin, expect, poll

SUBJECT = "Ofertas de verão da Loja Aurora"


def newsletter(at):
    html = (
        "<html><head><style>h1 { color: #1f3b73 }"
        f" a.big:hover {{ background: url({at}/hover.gif) }}"
        f" :root {{ --seta: url({at}/var-hover.gif) }} a.big:hover {{ background-image: var(--seta);"
        f" animation: pisca 1s }} @keyframes pisca {{ to {{ border-image-source: url({at}/keyframes.gif) }} }}"
        " .oculto { display: none } .mini { width: 1px; height: 1px } :root img.oc { visibility: hidden }"
        " .pre { max-height: 0; overflow: hidden }</style></head><body>"
        f"<div class=\"pre\">Até 40% em cadeiras<img src=\"{at}/pre.gif\" width=\"600\" height=\"20\"></div>"
        "<table width=\"100%\"><tr><td><h1>Loja Aurora</h1>"
        f"<p><img src=\"{at}/banner.png\" width=\"400\" height=\"60\" alt=\"Ofertas\"></p>"
        "<a class=\"big\" href=\"https://www.lojaaurora.com.br/cadeiras\" style=\"display:block;"
        "height:90px;font-size:24px\">Ver as cadeiras em promoção</a>"
        "<p>Preços válidos até domingo.</p>"
        f"<div class=\"oculto\" style=\"width:600px;height:200px;background:url({at}/fundo-oculto.png)\">x</div>"
        f"<div class=\"mini\" style=\"background:url({at}/fundo-mini.gif)\"></div>"
        f"<div style=\"width:600px;height:0;background:url({at}/fundo-zero.gif)\"></div>"
        f"<div style=\"font-size:0\"><div style=\"width:40em;height:20em;background:url({at}/fundo-em.gif)\"></div></div>"
        f"<div style=\"width:1px;height:1px;background:url({at[5:]}/relativo.gif)\"></div>"
        f"<img class=\"oc\" src=\"{at}/img-root.gif\" width=\"600\" height=\"100\">"
        "</td></tr></table></body></html>")
    date = email.utils.format_datetime(datetime.now(timezone.utc).replace(microsecond=0))
    return ("From: Loja Aurora <novidades@lojaaurora.com.br>\r\nTo: Alice <alice@example.org>\r\n"
            f"Subject: {SUBJECT}\r\nMessage-ID: <walk-privacy@lojaaurora.com.br>\r\nDate: {date}\r\n"
            "List-Unsubscribe: <mailto:sair@lojaaurora.com.br>\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + html + "\r\n")


def requested(folder):
    """The paths the recorder was asked for, in order."""
    log = folder / "requests.jsonl"
    if not log.exists():
        return []
    return [json.loads(line)["path"] for line in log.read_text().splitlines() if line.strip()]


def walk_newsletter_beacons(s):
    begin(s)
    folder = s.scratch / "recorder"
    folder.mkdir()
    recorder = subprocess.Popen(["/usr/bin/python3", str(PEERS / "http_recorder.py"), str(folder)])
    try:
        port = poll(lambda: (folder / "port").exists() and (folder / "port").read_text().strip(), 10,
                    "the recorder listens")
        s.seed(newsletter(f"http://127.0.0.1:{port}"), "INBOX")
        # The newsletter arrives on top of the list; a click opens it, images shown.
        poll(lambda: any(subject == SUBJECT for subject, _ in s.folder_state().get("INBOX", [])), 10,
             "the server holds the newsletter")
        time.sleep(3)
        s.grab("newsletter-listed")
        s.at(LIST_X, ROW[1])
        poll(lambda: "/banner.png" in requested(folder), 20, "the newsletter's banner loads")
        s.grab("newsletter-open")
        # The pointer crosses the big link and rests on it; the card shows where it leads.
        for y in range(330, 470, 20):
            subprocess.run(["xdotool", "mousemove", str(s.wx + 900), str(s.wy + y)], check=True)
            time.sleep(0.15)
        time.sleep(1.5)
        s.grab("link-pointed")
        expect("what the recorder was asked for", sorted(set(requested(folder))), ["/banner.png"])
    finally:
        recorder.kill()
        recorder.wait()


WALKS = {"newsletter_beacons": walk_newsletter_beacons}
