#!/usr/bin/env bash
# Runs a command on a virtual display of its own, with xvfb-run's options:
#   xvfb-run.sh [-a] [-s "server arguments"] command [arguments...]
# Xvfb chooses a free display itself and names it on a descriptor (-displayfd), so tests started
# at the same moment never meet on one display, as xvfb-run's search by lock files lets them: a
# test then reached a stranger's server and failed with "Authorization required".
set -uo pipefail

server_args="-screen 0 1280x1024x24"
while [ $# -gt 0 ]; do
    case "$1" in
        -a) shift ;;
        -s) server_args=$2; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "xvfb-run.sh: no command to run" >&2; exit 2; }

dir=$(mktemp -d -t corvella-xvfb.XXXXXX)
# shellcheck disable=SC2086 # the server's arguments are words, as with xvfb-run -s
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
stop() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM INT HUP

# The number arrives with its newline once the server takes connections.
for _ in $(seq 1 1200); do
    [ "$(wc -l < "$dir/display")" -ge 1 ] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        cat "$dir/log" >&2
        echo "xvfb-run.sh: Xvfb ended before it named a display" >&2
        exit 1
    fi
    sleep 0.05
done
display=$(head -n1 "$dir/display")
[ -n "$display" ] || { echo "xvfb-run.sh: Xvfb named no display within 60 s" >&2; exit 1; }

DISPLAY=":$display" "$@"
