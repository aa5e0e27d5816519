#!/usr/bin/env bash
# The loopback peers end with the case that started them: a case that starts Dovecot (through
# popen's "sh -c", as the C++ suites do), the SMTP server and the HTTPS server (directly, as the
# walks do), killed with SIGKILL in the middle of its run, leaves none of them running.
#   peers_die_with_their_case_test.sh PEERS_DIR
set -uo pipefail
peers=$1
scratch=$(mktemp -d)
chmod 755 "$scratch" # Dovecot run as root keeps the mail as nobody, who must reach the folder
fail() { echo "FAIL: $*" >&2; exit 1; }
alive() { # running, not a zombie
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true)
    [ -n "$state" ] && [ "$state" != Z ]
}
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT

/usr/bin/python3 - "$peers" "$scratch" <<'PY' &
import os, subprocess, sys, time
peers, scratch = sys.argv[1], sys.argv[2]
os.popen(f"'{peers}/dovecot.sh' start '{scratch}/dovecot'").read()
for name in ("smtp", "https"):
    subprocess.run([f"{peers}/{name}.sh", "start", f"{scratch}/{name}"], check=True, stdout=subprocess.DEVNULL)
open(f"{scratch}/started", "w").close()
time.sleep(600)  # the rest of the case, which is killed here
PY
case_pid=$!
for _ in $(seq 1 300); do
    [ -f "$scratch/started" ] && break
    kill -0 "$case_pid" 2>/dev/null || fail "the case ended before its peers started"
    sleep 0.1
done
[ -f "$scratch/started" ] || fail "the peers did not start"
pids=("$(cat "$scratch/dovecot/run/master.pid")" "$(cat "$scratch/smtp/pid")" "$(cat "$scratch/https/pid")")
for pid in "${pids[@]}"; do
    alive "$pid" || fail "a peer ($pid) is not running while its case runs"
done
sleep 1
for pid in "${pids[@]}"; do
    alive "$pid" || fail "a peer ($pid) ended while its case runs"
done

kill -KILL "$case_pid"
wait "$case_pid" 2>/dev/null
for _ in $(seq 1 100); do
    left=0
    for pid in "${pids[@]}"; do alive "$pid" && left=$((left + 1)); done
    [ "$left" -eq 0 ] && break
    sleep 0.1
done
[ "$left" -eq 0 ] || fail "$left of the peers still run 10 s after their case was killed"
echo "1 passed, 0 failed"
