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
#   "match":   {"form": {...}, "query": {...}, "headers": {...}}: every named field must be equal;
#              "body_contains": a text the request body must contain
#   "status":  the status code (200)
#   "headers": extra headers
#   "json":    a value sent as application/json
#   "body":    a text sent as text/plain (when there is no "json")
#   "oversize": send a body of this many bytes
#   "delay":   seconds to wait before answering
#   "redirect": answer 302 with this Location
#   "drop":    close the connection without answering
#   "times":   give this answer at most this many times (counted while the script is unchanged)
# A path without a matching answer gets 404 {"error": "not_scripted"}.
#
# A recorded request: {"method", "path", "query": [[k, v], ...], "headers": [[k, v], ...],
# "form": [[k, v], ...] (form bodies), "json": value (JSON bodies), "body": text}.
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


def load_script():
    try:
        with open(os.path.join(directory, "script.json")) as f:
            text = f.read()
        return json.loads(text), text
    except (OSError, ValueError):
        return {}, ""


def matches(answer, request):
    want = answer.get("match", {})
    form = dict(request.get("form") or [])
    query = dict(request["query"])
    headers = {k.lower(): v for k, v in request["headers"]}
    return (all(form.get(k) == v for k, v in want.get("form", {}).items())
            and all(query.get(k) == v for k, v in want.get("query", {}).items())
            and all(headers.get(k.lower()) == v for k, v in want.get("headers", {}).items())
            and want.get("body_contains", "") in request["body"])


# How often each answer was given, keyed by the script's text, the route and the answer's place.
given = {}
given_lock = threading.Lock()


def take(script_text, route, index, answer):
    if "times" not in answer:
        return True
    key = (script_text, route, index)
    with given_lock:
        if given.get(key, 0) >= int(answer["times"]):
            return False
        given[key] = given.get(key, 0) + 1
        return True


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

        script, script_text = load_script()
        routes = script.get("routes", {})
        route = f"{self.command} {url.path}" if f"{self.command} {url.path}" in routes else url.path
        answers = routes.get(route)
        if isinstance(answers, dict):
            answers = [answers]
        answer = next((a for i, a in enumerate(answers or [])
                       if matches(a, request) and take(script_text, route, i, a)), None)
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
        elif "json" in answer:
            body = json.dumps(answer["json"]).encode()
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
