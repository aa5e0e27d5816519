#!/usr/bin/python3
"""A plain HTTP server on 127.0.0.1 that records every request and answers each with a 1x1 PNG.

Usage: http_recorder.py DIR

It writes DIR/port once it listens, then appends one JSON line per request to DIR/requests.jsonl
(method, path, headers) before answering. Tests that must load nothing from the network point
their hostile markup at it and check afterwards that the file stayed empty.

A path ending in ".css" gets a style sheet instead, which imports another and sets a background
image, so that a page that loaded it would ask for more. Every answer sets a cookie ("tracker"),
so that a test can check that no later request carries it back.
"""

import base64
import json
import os
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
)

STYLE = b"@import url(/imported-by-sheet.css);\nbody { background: url(/background-from-sheet.png); }\n"


def main():
    folder = sys.argv[1]
    log = os.path.join(folder, "requests.jsonl")
    open(log, "a").close()

    class Handler(BaseHTTPRequestHandler):
        def record(self):
            with open(log, "a") as out:
                out.write(json.dumps({"method": self.command, "path": self.path,
                                      "headers": list(self.headers.items())}) + "\n")
            body, kind = PNG, "image/png"
            if self.path.split("?")[0].endswith(".css"):
                body = STYLE
                kind = "text/css"
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Set-Cookie", "tracker=%s; Path=/; Max-Age=3600" % self.path.strip("/"))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        do_GET = do_POST = do_HEAD = do_PUT = do_OPTIONS = record

        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(os.path.join(folder, "port.tmp"), "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
