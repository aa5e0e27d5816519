#!/usr/bin/env bash
# stop-pid.sh PIDFILE INTERVAL
# Ends the server whose pid PIDFILE holds: TERM, then up to 100 looks INTERVAL seconds apart until it
# is gone, then KILL. A server the peer scripts started outlives the shell that started it, so it
# is reaped by whoever adopted it, in its own time (up to 2 s later on a busy machine): a zombie
# serves no more and counts as gone. Nothing to do without a pid.
set -euo pipefail
pid=$(cat "$1" 2>/dev/null || true)
[ -n "$pid" ] || exit 0
kill -TERM "$pid" 2>/dev/null || true
for _ in $(seq 1 100); do
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = Z ] && exit 0
    sleep "$2"
done
kill -KILL "$pid" 2>/dev/null || true
