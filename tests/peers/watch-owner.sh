#!/usr/bin/env bash
# watch-owner.sh PID
# Run by a peer script right after its server is up: the server PID ends with the case that started
# the peer script. A server daemonizes or outlives the script that started it, so a case that dies
# (killed at its time limit, by kill -9, by a crash) would otherwise leave it running. The case is
# the peer script's caller, past the shells that only ran it (popen's "sh -c"). A watcher in a
# session of its own (beyond a kill of the case's process group) looks at both twice a second: once
# the case is gone it ends the server (TERM, then KILL two seconds later); once the server is gone
# (stopped by the case) it ends itself.
set -euo pipefail
server=${1:-}
[ -n "$server" ] || exit 0
# The parent of process $1, read past its name (which may hold spaces and parentheses).
pid_of_parent() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    set -- $stat
    echo "$2"
}
# Whether process $1 is a shell that runs a command line (sh -c ..., bash -c ...).
wrapper() {
    local words
    mapfile -d '' -t words <"/proc/$1/cmdline" 2>/dev/null || return 1
    [ "${#words[@]}" -ge 2 ] && [ "${words[1]}" = -c ] && case "${words[0]##*/}" in sh | dash | bash) ;; *) false ;; esac
}
owner=$(pid_of_parent "$PPID")
while [ -n "$owner" ] && [ "$owner" -gt 1 ] && wrapper "$owner"; do
    owner=$(pid_of_parent "$owner")
done
[ -n "$owner" ] && [ "$owner" -gt 1 ] || exit 0
setsid bash -c '
    while kill -0 "$1" 2>/dev/null; do
        kill -0 "$2" 2>/dev/null || exit 0
        sleep 0.5
    done
    kill -TERM "$2" 2>/dev/null || exit 0
    for _ in $(seq 1 20); do
        state=$(awk "{print \$3}" "/proc/$2/stat" 2>/dev/null || true)
        [ -z "$state" ] || [ "$state" = Z ] && exit 0
        sleep 0.1
    done
    kill -KILL "$2" 2>/dev/null || true
' watch-owner "$owner" "$server" </dev/null >/dev/null 2>&1 &
