#!/usr/bin/env bash
# The corvella program from outside, on a display and a session bus of its own (the test runs under
# dbus-run-session and xvfb-run): without a display it says how to get one and ends with 1; a launch
# at login keeps no window; a second launch on the same data folder hands "reopen" to the running
# one, which brings a main window back, and ends with 0 while the first keeps running; the last
# window closed from outside (as a window manager closes it) leaves the process running, and one more
# launch brings a window back.
#   program_test.sh PROGRAM CLOSE_WINDOW
set -uo pipefail
program=$1
close_window=$2
scratch=$(mktemp -d)
first=
watcher=
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null && wait "$watcher" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
export CORVELLA_DATA_DIR="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/share"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Top-level windows titled "Corvella" that are on screen.
shown_windows() {
    local n=0 id
    for id in $(xwininfo -root -children | awk '/"Corvella"/ {print $1}'); do
        xwininfo -id "$id" | grep -q "Map State: IsViewable" && n=$((n + 1))
    done
    echo "$n"
}

# What the display does with its top-level windows, from before the first launch on: the steps wait
# for these events rather than for a while. A property set on the root, again until the watcher
# reports it, shows that it listens; its lines are written as they come.
stdbuf -oL xev -root -event substructure -event property >"$scratch/display.log" 2>&1 &
watcher=$!
for _ in $(seq 1 300); do
    xprop -root -f _CORVELLA_TEST 8s -set _CORVELLA_TEST listening
    grep -q PropertyNotify "$scratch/display.log" && break
    sleep 0.1
done
grep -q PropertyNotify "$scratch/display.log" || fail "the display's events cannot be watched"
# How many times the display has unmapped a window so far.
unmapped() { grep -c UnmapNotify "$scratch/display.log"; }

# 1. No display.
said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "without a display the program ended with $status"
[ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] || fail "without a display it said: $said"
case "$said" in *"xvfb-run -a"*) ;; *) fail "without a display it said: $said" ;; esac

# 2. A launch at login: the process runs, its window does not stay. The window is made and shown
# with the views, then closed as soon as it is: the step waits until it was unmapped (a window of
# one pixel the toolkit makes first is never mapped), or, for a launch that never maps one, until
# the start is long over.
"$program" --login-item >"$scratch/first.log" 2>&1 &
first=$!
for _ in $(seq 1 600); do
    [ "$(unmapped)" -ge 1 ] && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$first" 2>/dev/null || fail "the login launch ended: $(cat "$scratch/first.log")"
[ "$(shown_windows)" -eq 0 ] || fail "the login launch keeps a window on screen"

# 3. Launched again: the running one brings its window back; this one ends with 0.
timeout 60 "$program" >"$scratch/second.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second launch ended with $status: $(cat "$scratch/second.log")"
for _ in $(seq 1 300); do
    [ "$(shown_windows)" -ge 1 ] && break
    sleep 0.1
done
[ "$(shown_windows)" -eq 1 ] || fail "no main window came back after the second launch"
kill -0 "$first" 2>/dev/null || fail "the first process ended"

# 4. The last window closed from outside: the process keeps running with no window on screen. The
# request comes a moment after the window appeared, as a click on its frame would. A request that
# arrives while the window is still being mapped is sometimes not acted on (a loaded machine makes
# that moment longer), so, like a user clicking again, it is repeated up to three times.
sleep 1
for _ in 1 2 3; do
    "$close_window" Corvella || fail "no window to close"
    for _ in $(seq 1 100); do
        [ "$(shown_windows)" -eq 0 ] && break
        sleep 0.1
    done
    [ "$(shown_windows)" -eq 0 ] && break
done
[ "$(shown_windows)" -eq 0 ] ||
    fail "the closed window stays on screen; windows on screen: $(shown_windows)," \
        "log: $(cat "$scratch/first.log")"
sleep 0.5
kill -0 "$first" 2>/dev/null || fail "closing the last window ended the process: $(cat "$scratch/first.log")"

# 5. Launched again: a main window comes back in the running process.
timeout 60 "$program" >"$scratch/third.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the launch after the close ended with $status: $(cat "$scratch/third.log")"
for _ in $(seq 1 300); do
    [ "$(shown_windows)" -ge 1 ] && break
    sleep 0.1
done
[ "$(shown_windows)" -eq 1 ] || fail "no main window came back after the launch that followed the close"
kill -0 "$first" 2>/dev/null || fail "the first process ended"
echo "program test passed"
