#!/usr/bin/env bash
# smtp.sh start DIR [PASSWORD] | stop DIR
# Starts smtp_server.py (Debian's aiosmtpd) on two free ports and prints "STARTTLS_PORT TLS_PORT"
# (also in DIR/ports); "stop" ends it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
if [ "$cmd" = stop ]; then
    exec "$here/stop-pid.sh" "$dir/pid" 0.05
fi
"$here/make-certs.sh" "$dir/certs"
# A free port can be taken by another server between the look and the bind: a server that ends
# before writing its ports is started again on two new ones.
for _attempt in 1 2 3; do
    rm -f "$dir/ports"
    a=$(/usr/bin/python3 "$here/free-port.py")
    b=$(/usr/bin/python3 "$here/free-port.py")
    while [ "$b" = "$a" ]; do b=$(/usr/bin/python3 "$here/free-port.py"); done
    /usr/bin/python3 "$here/smtp_server.py" "$dir" "$a" "$b" ${3:+"$3"} >"$dir/server.log" 2>&1 &
    pid=$!
    echo $pid > "$dir/pid"
    for _ in $(seq 1 100); do
        if [ -f "$dir/ports" ]; then
            "$here/watch-owner.sh" "$pid"
            cat "$dir/ports"
            exit 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && break
done
echo "smtp server did not start" >&2
cat "$dir/server.log" >&2
exit 1
