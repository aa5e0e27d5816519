#!/usr/bin/env bash
# The corvella program leaves nothing of the user's to other local users: started with the common
# umask 022 over folders an earlier run left open (a 0644 settings file naming an account, a 0755
# cache folder with a 0644 icon), it runs with umask 077, and once it has written its settings
# every file under its settings, cache and data folders is 0600 and every folder 0700.
#   private_files_test.sh PROGRAM
set -uo pipefail
program=$1
scratch=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
export CORVELLA_DATA_DIR="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
    XDG_DATA_HOME="$scratch/share"
fail() { echo "FAIL: $*" >&2; exit 1; }

umask 022
mkdir -p "$scratch/config/com.corvella.app" "$scratch/cache/com.corvella.app/brand-icons"
printf '[General]\nmcp.accounts=imap:alice@example.org\n' > "$scratch/config/com.corvella.app/Corvella.conf"
printf 'icon' > "$scratch/cache/com.corvella.app/brand-icons/marca.example.png"

# Files and folders under the program's folders that others may read.
open_to_others() {
    find "$scratch/config" "$scratch/cache" "$scratch/data" -mindepth 1 \
        \( -type f -perm /077 -o -type d -perm /077 \) -printf '%m %P\n' 2>/dev/null
}

"$program" >"$scratch/program.log" 2>&1 &
pid=$!
# Waits for the state, not for a while: the data folder made and nothing left open to others (a
# loaded machine takes longer to get there than a second after the toolkit's first window).
for _ in $(seq 1 600); do
    [ -d "$scratch/data" ] && [ -z "$(open_to_others)" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$scratch/program.log")"
    sleep 0.1
done
mask=$(awk '/^Umask:/ {print $2}' "/proc/$pid/status")
[ "$mask" = 0077 ] || fail "the program runs with umask $mask"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=

open=$(open_to_others)
[ -z "$open" ] || fail "readable by others: $open"
[ -f "$scratch/config/com.corvella.app/Corvella.conf" ] || fail "no settings file"
echo "modes:"
find "$scratch/config" "$scratch/cache" "$scratch/data" -mindepth 1 -printf '%m %y %P\n' | sort -k3 | head -40
echo "private files test passed"
