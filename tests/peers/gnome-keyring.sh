#!/usr/bin/env bash
# Runs a command against a private, unlocked gnome-keyring in its own D-Bus session:
#   tests/peers/gnome-keyring.sh PROGRAM [ARGS...]
# Nothing of the user's own session or keyring is touched; everything lives in a temp folder
# that is removed afterwards. The whole run is bounded: a keyring that asks for a password
# would otherwise wait forever on an invisible prompt.
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"

export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# The keyring's password is the bytes on standard input; the login collection is created
# and unlocked with it. CORVELLA_PEER_LIMIT (seconds, 90 unless set) bounds the run: a test that
# waits on real servers past a worker's delay needs longer on a loaded machine.
limit=${CORVELLA_PEER_LIMIT:-90}
exec timeout --kill-after=5 "$limit" dbus-run-session -- bash -c '
    eval "$(printf %s test-password | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    "$@"
' keyring "$@"
