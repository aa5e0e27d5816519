#!/usr/bin/python3
"""A plain HTTP server on 127.0.0.1 that records every request and answers each with a 1x1 PNG.

Usage: http_recorder.py DIR

It writes DIR/port once it listens, then appends one JSON line per request to DIR/requests.jsonl
(method, path, headers) before answering. Tests that must load nothing from the network point
their hostile markup at it and check afterwards that the file stayed empty.
"""

import base64
import json
import os
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
)


def main():
    folder = sys.argv[1]
    log = os.path.join(folder, "requests.jsonl")
    open(log, "a").close()

    class Handler(BaseHTTPRequestHandler):
        def record(self):
            with open(log, "a") as out:
                out.write(json.dumps({"method": self.command, "path": self.path,
                                      "headers": list(self.headers.items())}) + "\n")
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(len(PNG)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(PNG)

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
