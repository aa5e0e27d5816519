# A scripted HTTPS server on 127.0.0.1 for the engine's HTTPS clients: it plays OAuth token
# endpoints, token introspection for Dovecot, and later the other providers' web interfaces.
# Usage: /usr/bin/python3 https_server.py DIR CERTS [server|wrong]
#   DIR/port            written once the server listens (the port is chosen by the system)
#   DIR/script.json     read afresh for every request, so a test may change it between requests
#   DIR/requests.jsonl  one JSON line per request received, written before the answer
#   CERTS               a folder of make-certs.sh; "wrong" presents the certificate for another name
#
# script.json: {"routes": {"/path": ANSWER or [ANSWER, ...]}}, a key may also be "METHOD /path".
# A list is tried in order and the first ANSWER whose "match" holds is given. An ANSWER:
#   "match":   {"form": {...}, "query": {...}, "headers": {...}}: every named field must be equal
#              "body_contains": a text the request body must contain
#              "pkce": an S256 challenge (RFC 7636) that the form's "code_verifier" must answer
#   "status":  the status code (200)
#   "headers": extra headers
#   "json":    a value sent as application/json
#   "body":    a text sent as text/plain (when there is no "json")
#   "oversize": send a body of this many bytes
#   "base64":  a body of these bytes (base64), sent as application/octet-stream (a picture)
#   "delay":   seconds to wait before answering
#   "redirect": answer 302 with this Location
#   "drop":    close the connection without answering
#   "size":    pad a "json" body with trailing spaces to exactly this many bytes
#   "times":   give this answer only so many times, then skip it (counted per script text)
# A key ending in "*" matches every path that begins with the text before it; exact keys win.
# A path without a matching answer goes to the Gmail mailbox model (below) when DIR/gmail.json
# exists and the path is under /gmail/v1/users/me/; otherwise it gets 404 {"error": "not_scripted"}.
#
# DIR/gmail.json, a small Gmail mailbox (reloaded whenever the file changes; the model's state after
# every change is written to DIR/gmail-state.json):
#   {"profile": {"emailAddress", "historyId"}, "historyId": "...", "oldestHistoryId": "...",
#    "messages": [Gmail message records, "raw" text optional], "history": [history records with "id"],
#    "labels": [...], "drafts": [...], "attachments": {"handle": "base64url data"}}
# It answers profile, messages (list with q, labelIds, maxResults, pageToken), messages/ID (format
# full, metadata with metadataHeaders, raw), messages/ID/attachments/H, messages/ID/modify,
# messages/send (files the message under SENT), threads/ID, history (404 before oldestHistoryId),
# labels, drafts (list, DELETE) and drafts/ID.
#
# A recorded request: {"method", "path", "query": [[k, v], ...], "headers": [[k, v], ...],
# "form": [[k, v], ...] (form bodies), "json": value (JSON bodies), "body": text}.
import base64
import copy
import email
import email.policy
import hashlib
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

directory, certs = sys.argv[1], sys.argv[2]
certificate = sys.argv[3] if len(sys.argv) > 3 else "server"
record_lock = threading.Lock()
model_lock = threading.Lock()
used_times = {}
PREFIX = "/gmail/v1/users/me/"


class Mailbox:
    """The Gmail fake's state: reloaded when gmail.json changes, changed by modify, send and delete."""

    def __init__(self):
        self.stamp = None
        self.box = None

    def current(self):
        path = os.path.join(directory, "gmail.json")
        try:
            st = os.stat(path)
        except OSError:
            self.stamp, self.box = None, None
            return None
        stamp = (st.st_mtime_ns, st.st_size, st.st_ino)
        if stamp != self.stamp:
            with open(path) as f:
                self.box = json.load(f)
            self.stamp = stamp
        return self.box

    def save(self):
        staged = os.path.join(directory, "gmail-state.json.tmp")
        with open(staged, "w") as f:
            json.dump(self.box, f)
        os.replace(staged, os.path.join(directory, "gmail-state.json"))


mailbox = Mailbox()


def header(message, name):
    for h in message.get("payload", {}).get("headers", []):
        if h.get("name", "").lower() == name.lower():
            return h.get("value", "")
    return None


def date_of(message):
    try:
        return int(message.get("internalDate", "0"))
    except ValueError:
        return 0  # a message whose date the client must refuse still sorts


def newest_first(messages):
    return sorted(messages, key=date_of, reverse=True)


def query_matches(box, message, q):
    labels = message.get("labelIds", [])
    names = {l["id"]: l["name"] for l in box.get("labels", [])}
    for term in q.split():
        if term.startswith("rfc822msgid:"):
            wanted = term[len("rfc822msgid:"):]
            if (header(message, "Message-ID") or "").strip().strip("<>") != wanted:
                return False
        elif term.startswith("-in:"):
            if term[4:].upper() in labels:
                return False
        elif term.startswith("-label:"):
            if any(names.get(l) == term[7:] for l in labels):
                return False
        elif term.startswith("after:"):
            if date_of(message) // 1000 <= int(term[6:]):
                return False
        elif term == "newer_than:1y":
            if date_of(message) // 1000 < time.time() - 365 * 86400:
                return False
        else:
            text = (header(message, "Subject") or "").lower()
            if term.lower() not in text:
                return False
    return True


def page(items, query, key, default):
    size = int(query.get("maxResults", default))
    start = int(query.get("pageToken", "0") or "0")
    chunk = items[start:start + size]
    out = {key: chunk}
    if start + size < len(items):
        out["nextPageToken"] = str(start + size)
    return out


def gmail_answer(method, path, query, body):
    """The mailbox model's answer to one request, as a script ANSWER."""
    with model_lock:
        box = mailbox.current()
        if box is None or not path.startswith(PREFIX):
            return None
        rest = path[len(PREFIX):].split("/")
        messages = box.setdefault("messages", [])
        by_id = {m["id"]: m for m in messages}
        missing = {"status": 404, "json": {"error": {"code": 404, "message": "Not Found"}}}
        if method == "GET" and rest == ["profile"]:
            return {"json": box["profile"]}
        if method == "GET" and rest == ["labels"]:
            return {"json": {"labels": box.get("labels", [])}}
        if method == "GET" and rest == ["messages"]:
            # Like Gmail, trash and spam are listed only when asked for; the engine's listings ask.
            hidden = ("TRASH", "SPAM") if query.get("includeSpamTrash", "false") != "true" else ()
            listed = [m for m in newest_first(messages)
                      if ("labelIds" not in query or query["labelIds"] in m.get("labelIds", []))
                      and not any(l in hidden for l in m.get("labelIds", []))
                      and query_matches(box, m, query.get("q", ""))]
            answer = page([{"id": m["id"], "threadId": m.get("threadId", "")} for m in listed], query,
                          "messages", 100)
            return {"json": answer}
        if method == "GET" and len(rest) == 2 and rest[0] == "messages":
            m = by_id.get(rest[1])
            if m is None:
                return missing
            form = query.get("format", "full")
            if form == "raw":
                return {"json": {"id": m["id"], "threadId": m.get("threadId", ""), "raw": m.get("raw", "")}}
            out = {k: v for k, v in m.items() if k != "raw"}
            if form == "metadata":
                wanted = [v.lower() for k, v in query.get("_pairs", []) if k == "metadataHeaders"]
                headers = m.get("payload", {}).get("headers", [])
                if wanted:
                    headers = [h for h in headers if h["name"].lower() in wanted]
                out = {"id": m["id"], "threadId": m.get("threadId", ""), "labelIds": m.get("labelIds", []),
                       "internalDate": m.get("internalDate", "0"), "payload": {"headers": headers}}
            return {"json": out}
        if method == "GET" and len(rest) == 4 and rest[0] == "messages" and rest[2] == "attachments":
            data = box.get("attachments", {}).get(rest[3])
            if rest[1] not in by_id or data is None:
                return missing
            return {"json": {"size": len(data), "data": data}}
        if method == "POST" and len(rest) == 3 and rest[0] == "messages" and rest[2] == "modify":
            m = by_id.get(rest[1])
            if m is None:
                return missing
            labels = [l for l in m.get("labelIds", []) if l not in (body or {}).get("removeLabelIds", [])]
            labels += [l for l in (body or {}).get("addLabelIds", []) if l not in labels]
            m["labelIds"] = labels
            mailbox.save()
            return {"json": {"id": m["id"], "labelIds": labels}}
        if method == "POST" and rest == ["labels"]:
            labels = box.setdefault("labels", [])
            made = dict(body or {})
            made["id"] = "Label_%d" % (len(labels) + 1)
            made["type"] = "user"
            labels.append(made)
            mailbox.save()
            return {"json": made}
        if method == "POST" and rest == ["messages", "import"]:
            raw = (body or {}).get("raw", "")
            number = max([int(m["id"], 16) for m in messages] + [0x1000]) + 1
            new_id = format(number, "x")
            messages.append({"id": new_id, "threadId": new_id, "labelIds": (body or {}).get("labelIds", []),
                             "internalDate": str(int(time.time() * 1000)),
                             "payload": {"partId": "", "mimeType": "text/plain", "headers": [],
                                         "body": {"size": 0}},
                             "raw": raw})
            mailbox.save()
            return {"json": {"id": new_id, "threadId": new_id, "labelIds": (body or {}).get("labelIds", [])}}
        if method == "POST" and len(rest) == 3 and rest[0] == "messages" and rest[2] in ("trash", "untrash"):
            m = by_id.get(rest[1])
            if m is None:
                return missing
            labels = [l for l in m.get("labelIds", []) if l != "TRASH"]
            if rest[2] == "trash":
                labels.append("TRASH")
            m["labelIds"] = labels
            mailbox.save()
            return {"json": {"id": m["id"], "labelIds": labels}}
        if method == "POST" and rest == ["messages", "send"]:
            raw = base64.urlsafe_b64decode((body or {}).get("raw", "") + "==")
            parsed = email.message_from_bytes(raw, policy=email.policy.compat32)
            number = max([int(m["id"], 16) for m in messages] + [0x1000]) + 1
            new_id = format(number, "x")
            sent = {"id": new_id, "threadId": (body or {}).get("threadId", new_id), "labelIds": ["SENT"],
                    "internalDate": str(int(time.time() * 1000)),
                    "payload": {"partId": "", "mimeType": "text/plain",
                                "headers": [{"name": k, "value": str(v)} for k, v in parsed.items()],
                                "body": {"size": 0}},
                    "raw": base64.urlsafe_b64encode(raw).decode().rstrip("=")}
            messages.append(sent)
            mailbox.save()
            return {"json": {"id": new_id, "threadId": sent["threadId"], "labelIds": ["SENT"]}}
        if method == "GET" and len(rest) == 2 and rest[0] == "threads":
            thread = [m for m in messages if m.get("threadId") == rest[1]]
            if not thread:
                return missing
            thread.sort(key=date_of)
            return {"json": {"id": rest[1], "messages": [{k: v for k, v in m.items() if k != "raw"}
                                                         for m in thread]}}
        if method == "GET" and rest == ["history"]:
            start = int(query.get("startHistoryId", "0"))
            if start < int(box.get("oldestHistoryId", "0")):
                return missing
            records = [h for h in box.get("history", []) if int(h["id"]) > start]
            answer = page(records, query, "history", 100)
            answer["historyId"] = box.get("historyId", box["profile"]["historyId"])
            return {"json": answer}
        if method == "GET" and rest == ["drafts"]:
            return {"json": page([{"id": d["id"], "message": {"id": d["message"]["id"],
                                                               "threadId": d["message"].get("threadId", "")}}
                                  for d in box.get("drafts", [])], query, "drafts", 100)}
        if len(rest) == 2 and rest[0] == "drafts":
            drafts = box.get("drafts", [])
            found = [d for d in drafts if d["id"] == rest[1]]
            if not found:
                return missing
            if method == "DELETE":
                box["drafts"] = [d for d in drafts if d["id"] != rest[1]]
                mailbox.save()
                return {"status": 204, "body": ""}
            if method == "GET":
                return {"json": found[0]}
        return {"status": 400, "json": {"error": {"code": 400, "message": "not modelled"}}}


def load_script():
    try:
        with open(os.path.join(directory, "script.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def matches(answer, request):
    want = answer.get("match", {})
    form = dict(request.get("form") or [])
    query = dict(request["query"])
    headers = {k.lower(): v for k, v in request["headers"]}
    return (all(form.get(k) == v for k, v in want.get("form", {}).items())
            and all(query.get(k) == v for k, v in want.get("query", {}).items())
            and all(headers.get(k.lower()) == v for k, v in want.get("headers", {}).items())
            and want.get("body_contains", "") in request["body"]
            and ("pkce" not in want or pkce_challenge(form.get("code_verifier", "")) == want["pkce"]))


def pkce_challenge(verifier):
    digest = hashlib.sha256(verifier.encode()).digest()
    return base64.urlsafe_b64encode(digest).decode().rstrip("=")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass  # requests carry secrets; they are recorded for the test only

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        text = raw.decode("utf-8", "replace")
        request = {
            "method": self.command,
            "path": url.path,
            "query": urllib.parse.parse_qsl(url.query, keep_blank_values=True),
            "headers": list(self.headers.items()),
            "body": text,
        }
        kind = (self.headers.get("Content-Type") or "").split(";")[0].strip().lower()
        if kind == "application/x-www-form-urlencoded":
            request["form"] = urllib.parse.parse_qsl(text, keep_blank_values=True)
        elif kind == "application/json":
            try:
                request["json"] = json.loads(text)
            except ValueError:
                pass
        with record_lock:
            with open(os.path.join(directory, "requests.jsonl"), "a") as f:
                f.write(json.dumps(request) + "\n")

        script_text = json.dumps(load_script(), sort_keys=True)
        routes = json.loads(script_text).get("routes", {})
        key = f"{self.command} {url.path}"
        if key not in routes and url.path not in routes:
            wild = [k for k in routes if k.endswith("*") and (key.startswith(k[:-1]) or url.path.startswith(k[:-1]))]
            key = max(wild, key=len) if wild else key
        answers = routes.get(key, routes.get(url.path))
        if isinstance(answers, dict):
            answers = [answers]
        answer = None
        for index, candidate in enumerate(answers or []):
            if not matches(candidate, request):
                continue
            if "times" in candidate:
                counter = (script_text, key, index)
                with record_lock:
                    if used_times.get(counter, 0) >= candidate["times"]:
                        continue
                    used_times[counter] = used_times.get(counter, 0) + 1
            answer = candidate
            break
        if answer is None:
            query = dict(request["query"])
            query["_pairs"] = request["query"]
            answer = gmail_answer(self.command, url.path, query, request.get("json"))
        if answer is None:
            answer = {"status": 404, "json": {"error": "not_scripted"}}
        self.answer(answer)

    def answer(self, answer):
        time.sleep(answer.get("delay", 0))
        if answer.get("drop"):
            self.close_connection = True
            self.connection.close()
            return
        status = answer.get("status", 200)
        headers = dict(answer.get("headers", {}))
        if "redirect" in answer:
            status = answer.get("status", 302)
            headers["Location"] = answer["redirect"]
        if "oversize" in answer:
            body = b"x" * int(answer["oversize"])
            headers.setdefault("Content-Type", "application/json")
        elif "base64" in answer:
            body = base64.b64decode(answer["base64"])
            headers.setdefault("Content-Type", "application/octet-stream")
        elif "json" in answer:
            body = json.dumps(answer["json"]).encode()
            if "size" in answer:
                body += b" " * (int(answer["size"]) - len(body))
            headers.setdefault("Content-Type", "application/json")
        else:
            body = answer.get("body", "").encode()
            headers.setdefault("Content-Type", "text/plain; charset=utf-8")
        try:
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client gave up (a test of its time limit)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # handshakes refused by clients that do not trust the certificate


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.minimum_version = ssl.TLSVersion.TLSv1_2
context.load_cert_chain(os.path.join(certs, f"{certificate}.pem"), os.path.join(certs, f"{certificate}.key"))
server = Server(("127.0.0.1", 0), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(directory, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(directory, "port.tmp"), os.path.join(directory, "port"))
server.serve_forever()
