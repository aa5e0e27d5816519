#!/usr/bin/python3
"""The test Dovecot's mailbox as the end-to-end tests see it, through IMAP itself.

  imap_box.py PORT CA append FOLDER [dated] [seen]
                                        the message on standard input, appended to FOLDER; "dated"
                                        takes its Date header as the arrival date, "seen" marks it read
  imap_box.py PORT CA create FOLDER
  imap_box.py PORT CA move MESSAGE-ID FROM TO   the message moved between folders on the server
  imap_box.py PORT CA state             every folder's messages as JSON:
                                        {"INBOX": [{"messageId", "subject", "flags"}], ...}
"""
import email
import email.policy
import imaplib
import json
import re
import ssl
import sys

USER, PASSWORD = "alice", 's3cret "q"'


def quoted(name):
    return '"' + name.replace("\\", "\\\\").replace('"', '\\"') + '"'


def connect(port, ca):
    context = ssl.create_default_context(cafile=ca)
    imap = imaplib.IMAP4_SSL("127.0.0.1", int(port), ssl_context=context)
    imap.login(USER, PASSWORD)
    return imap


def folders(imap):
    status, lines = imap.list()
    names = []
    for line in lines:
        text = line.decode()
        found = re.match(r'\((.*?)\) (?:"(?:[^"\\]|\\.)*"|NIL) (.*)$', text)
        if not found or "\\Noselect" in found.group(1):
            continue
        name = found.group(2)
        if name.startswith('"'):
            name = json.loads(name)
        names.append(name)
    return names


def state(imap):
    out = {}
    for name in folders(imap):
        imap.select(quoted(name), readonly=True)
        status, data = imap.uid("SEARCH", None, "ALL")
        uids = data[0].split()
        messages = []
        for uid in uids:
            status, parts = imap.uid("FETCH", uid, "(FLAGS BODY.PEEK[HEADER])")
            flags, header = b"", b""
            for part in parts:
                if isinstance(part, tuple):
                    flags, header = part[0], part[1]
            parsed = email.message_from_bytes(header, policy=email.policy.default)
            found = re.search(rb"FLAGS \(([^)]*)\)", flags)
            messages.append({
                "messageId": str(parsed.get("Message-ID", "")).strip(),
                "subject": str(parsed.get("Subject", "")),
                "flags": found.group(1).decode().split() if found else [],
            })
        imap.close()
        out[name] = messages
    return out


def main():
    port, ca, command = sys.argv[1], sys.argv[2], sys.argv[3]
    imap = connect(port, ca)
    if command == "append":
        data = sys.stdin.buffer.read()
        options = sys.argv[5:]
        when = None
        if "dated" in options:
            parsed = email.message_from_bytes(data, policy=email.policy.default)
            when = imaplib.Time2Internaldate(parsed["Date"].datetime)
        flags = "(\\Seen)" if "seen" in options else None
        status, answer = imap.append(quoted(sys.argv[4]), flags, when, data)
        if status != "OK":
            sys.exit("append: " + repr(answer))
    elif command == "create":
        status, answer = imap.create(quoted(sys.argv[4]))
        if status != "OK":
            sys.exit("create: " + repr(answer))
    elif command == "move":
        message_id, source, target = sys.argv[4], sys.argv[5], sys.argv[6]
        imap.select(quoted(source))
        status, data = imap.uid("SEARCH", None, "HEADER", "Message-ID", '"' + message_id + '"')
        uids = data[0].split() if status == "OK" else []
        if not uids:
            sys.exit("move: no message " + message_id + " in " + source)
        status, answer = imap.uid("MOVE", b",".join(uids).decode(), quoted(target))
        if status != "OK":
            sys.exit("move: " + repr(answer))
    elif command == "state":
        json.dump(state(imap), sys.stdout)
    else:
        sys.exit("unknown command " + command)
    imap.logout()


if __name__ == "__main__":
    main()
