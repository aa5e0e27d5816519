# A private SMTP submission server on 127.0.0.1 for tests: one port with STARTTLS (required before
# AUTH and mail), one with TLS from the first byte. User "alice", password "s3cret"; the recipient
# "rejected@example.org" is refused with 550; for a message to "hold@example.org" the server
# captures the message and then holds its reply to the data for 60 s (the send becomes uncertain);
# for one to "slow@example.org" it waits 1 s before capturing the message and answering.
# The password 's3cret "q"' of the Dovecot peer is accepted too, so that one login serves both,
# unless PASSWORD is given.
# Each accepted message is written to DIR/messages/<n>.eml with its envelope in DIR/messages/<n>.json.
# The user name "alice@example.org" is accepted like "alice"; the Dovecot peer's second user, bruno
# (or "bruno@example.org"), signs in with the same passwords.
# When DIR/file-sent.json exists ({"port", "user", "password", "ca", "folder"}), each accepted
# message is also filed into that folder of the IMAP server on 127.0.0.1 before the reply, as a
# provider that keeps its own copy of sent mail does.
# Usage: /usr/bin/python3 smtp_server.py DIR STARTTLS_PORT TLS_PORT [PASSWORD]
# PASSWORD replaces alice's "s3cret" (a test that signs in to Dovecot and here with one password).
import asyncio
import imaplib
import json
import os
import signal
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

directory, starttls_port, tls_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
# Without PASSWORD, the Dovecot peer's password is accepted too; with it, only PASSWORD.
passwords = (sys.argv[4].encode(),) if len(sys.argv) > 4 else (b"s3cret", b's3cret "q"')
messages = os.path.join(directory, "messages")
os.makedirs(messages, exist_ok=True)
lock = threading.Lock()


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login in (b"alice", b"alice@example.org", b"bruno", b"bruno@example.org")
          and auth_data.password in passwords)
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


def file_sent(content):
    path = os.path.join(directory, "file-sent.json")
    if not os.path.exists(path):
        return
    with open(path) as f:
        target = json.load(f)
    ctx = ssl.create_default_context(cafile=target["ca"])
    with imaplib.IMAP4_SSL("127.0.0.1", int(target["port"]), ssl_context=ctx) as imap:
        imap.login(target["user"], target["password"])
        imap.append('"%s"' % target["folder"], r"(\Seen)", None, content)
        imap.logout()


# Tests wait for n.eml (or n.json, written after it) to appear and then read it: each is written
# under a name no test looks for and renamed once it is whole.
def publish(name, mode, write):
    partial = os.path.join(messages, f".{name}.partial")
    with open(partial, mode) as f:
        write(f)
    os.replace(partial, os.path.join(messages, name))


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() == "rejected@example.org":
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if "slow@example.org" in [r.lower() for r in envelope.rcpt_tos]:
            await asyncio.sleep(1)
        with lock:
            n = len([f for f in os.listdir(messages) if f.endswith(".eml")]) + 1
            publish(f"{n}.eml", "wb", lambda f: f.write(envelope.original_content or envelope.content))
            publish(f"{n}.json", "w", lambda f: json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                                                           "mail_options": envelope.mail_options}, f))
            file_sent(envelope.original_content or envelope.content)
        if "hold@example.org" in [r.lower() for r in envelope.rcpt_tos]:
            await asyncio.sleep(60)
        return "250 2.0.0 queued as test-%d" % n


def context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    certs = os.path.join(directory, "certs")
    ctx.load_cert_chain(os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"))
    return ctx


common = dict(authenticator=authenticator, auth_required=True)
starttls = Controller(Handler(), hostname="127.0.0.1", port=starttls_port, tls_context=context(),
                      require_starttls=True, auth_require_tls=True, **common)
# aiosmtpd only counts a STARTTLS upgrade as TLS; this port is TLS from the first byte anyway.
implicit = Controller(Handler(), hostname="127.0.0.1", port=tls_port, ssl_context=context(),
                      auth_require_tls=False, **common)
starttls.start()
implicit.start()
# Written whole under another name first: smtp.sh prints the file as soon as it appears.
with open(os.path.join(directory, "ports.tmp"), "w") as f:
    f.write(f"{starttls_port} {tls_port}\n")
os.replace(os.path.join(directory, "ports.tmp"), os.path.join(directory, "ports"))
done = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: done.set())
done.wait()
starttls.stop()
implicit.stop()
