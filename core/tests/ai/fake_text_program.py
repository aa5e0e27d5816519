#!/usr/bin/python3
# A stand-in for the on-device text program: reads the whole request from standard input, appends
# {"pid", "request"} as one JSON line to $FAKE_TEXT_LOG, and answers as $FAKE_TEXT_MODE says.
import json
import os
import sys
import time

request = sys.stdin.read()
log = os.environ.get("FAKE_TEXT_LOG")
if log:
    with open(log, "a") as f:
        f.write(json.dumps({"pid": os.getpid(), "request": request}) + "\n")
mode = os.environ.get("FAKE_TEXT_MODE", "reply")
asked = json.loads(request)
if asked.get("mode") == "status":
    reply = {"availability": "notReady"}
else:
    reply = {"error": None, "availability": "available", "text": " Olá, " + asked.get("prompt", "") + " "}
sys.stderr.write("noise on standard error\n")
if mode == "reply":
    sys.stdout.write(json.dumps(reply))
elif mode == "newline":
    sys.stdout.write("\n " + json.dumps(reply) + "\r\n")
elif mode == "two":
    sys.stdout.write(json.dumps(reply) + json.dumps(reply))
elif mode == "fail-exit":
    sys.stdout.write(json.dumps(reply))
    sys.stdout.flush()
    sys.exit(3)
elif mode == "guardrail":
    sys.stdout.write(json.dumps({"availability": "available", "text": "x", "error": "guardrail"}))
elif mode == "silent":
    sys.stdout.flush()
    time.sleep(60)
elif mode == "garbage":
    sys.stdout.write("not json")
