#!/usr/bin/env bash
# https.sh start DIR [CERTS [server|wrong]] | stop DIR
# Starts https_server.py (Debian's /usr/bin/python3, standard library only) on a free port of
# 127.0.0.1 and prints the port (also in DIR/port); the certificates come from CERTS (default
# DIR/certs, made by make-certs.sh when missing). "stop" ends it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
if [ "$cmd" = stop ]; then
    exec "$here/stop-pid.sh" "$dir/pid" 0.02
fi
certs=${3:-$dir/certs}
"$here/make-certs.sh" "$certs"
rm -f "$dir/port"
/usr/bin/python3 "$here/https_server.py" "$dir" "$certs" "${4:-server}" >"$dir/server.log" 2>&1 &
echo $! > "$dir/pid"
for _ in $(seq 1 100); do
    if [ -f "$dir/port" ]; then
        "$here/watch-owner.sh" "$(cat "$dir/pid")"
        cat "$dir/port"
        echo
        exit 0
    fi
    sleep 0.05
done
echo "https server did not start" >&2
cat "$dir/server.log" >&2
exit 1
