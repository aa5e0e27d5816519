#!/usr/bin/env bash
# Connecting an account as a new user would, with the program scripts/run builds and starts (no test
# build, no test hooks), worked with keys and clicks only (xdotool), the screen grabbed after each
# step (imagemagick's import) into OUT:
#
#   xvfb-run -a scripts/run                     # once, to build (then quit it)
#   tests/peers/gnome-keyring.sh xvfb-run -a -s "-screen 0 1240x800x24" \
#       Corvella/tests/e2e/walk-connect.sh OUT connects|fails
#
# "connects": welcome → "Outro e-mail" → alice's address, password, user and servers → Return → the
# inbox with the three seeded messages; quit, start again: the inbox at once.
# "fails": a wrong password, then the closed SMTP port, each sentence with every field kept;
# "Cancelar" shows the welcome view; a new start shows it again and the keyring holds nothing.
# Dovecot (seeded with three messages) and aiosmtpd each make their own CA; SSL_CERT_FILE names one
# file holding both. Ends with "walk: ok" or "walk: FAILED <why>".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
peers="$root/tests/peers"
out=$(mkdir -p "$1" && cd "$1" && pwd)
scenario=$2
scratch=$(mktemp -d)
chmod 755 "$scratch" # Dovecot, run as root, keeps alice's mail as nobody
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    "$peers/smtp.sh" stop "$scratch/smtp" >/dev/null 2>&1 || true
    "$peers/dovecot.sh" stop "$scratch/imap" >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "walk: FAILED $*"
    exit 1
}

imap_port=$("$peers/dovecot.sh" start "$scratch/imap")
read -r _ smtp_tls_port < <("$peers/smtp.sh" start "$scratch/smtp")
cat "$scratch/imap/certs/ca.pem" "$scratch/smtp/certs/ca.pem" > "$scratch/cas.pem"
for subject in Primeira Segunda Terceira; do
    printf 'From: Bruno Lima <bruno@cliente.example>\r\nTo: Alice <alice@example.org>\r\nSubject: %s\r\nDate: Wed, 05 Mar 2025 09:00:00 +0000\r\nMessage-ID: <walk-%s@cliente.example>\r\n\r\nOla.\r\n' \
        "$subject" "$subject" |
        /usr/bin/python3 "$root/Corvella/tests/support/peers/imap_box.py" "$imap_port" "$scratch/imap/certs/ca.pem" \
            append INBOX
done
data=$(mktemp -d -p "$scratch")

step=0
grab() {
    step=$((step + 1))
    sleep 0.5
    import -window root "$out/$(printf '%02d' $step)-$1.png"
}
start_program() {
    CORVELLA_DATA_DIR="$data" SSL_CERT_FILE="$scratch/cas.pem" "$root/scripts/run" >"$scratch/run.log" 2>&1 &
    program_pid=$!
    window=$(xdotool search --sync --onlyvisible --name '^Corvella$' | head -1)
    sleep 2 # the first frame and the engine's first status
    read -r wx wy ww wh < <(xdotool getwindowgeometry --shell "$window" |
        awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}')
}
quit_program() {
    # xdotool may report the window going away under it.
    xdotool key --window "$window" ctrl+q || true
    for _ in $(seq 1 100); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program did not quit"
    program_pid=""
}
# A click at a point of the window, given from its top left.
at() {
    xdotool mousemove $((wx + $1)) $((wy + $2)) click 1
    sleep 0.3
}
# The connect sheet is 600 wide and centred under the 26-pixel menu bar; its points are given from
# its own top left.
in_sheet() {
    local height=$1
    at $(((ww - 600) / 2 + $2)) $((26 + (wh - 26 - height) / 2 + $3))
}
replace() {
    xdotool key ctrl+a
    xdotool type --delay 15 "$1"
}
# The imap form: address, password, user, "TLS", then the servers and their ports.
fill_form() {
    in_sheet 680 300 260 && replace "alice@example.org"
    in_sheet 680 300 293 && replace "$1"
    in_sheet 680 300 325 && replace "alice"
    # The protection: its picker opens over itself with the current choice (TLS, guessed from the
    # address) under the pointer, and a second click takes it.
    in_sheet 680 385 507
    grab picker-open
    in_sheet 680 385 507
    in_sheet 680 296 443 && replace "127.0.0.1"
    in_sheet 680 530 443 && replace "$imap_port"
    in_sheet 680 296 475 && replace "127.0.0.1"
    in_sheet 680 530 475 && replace "$2"
}
# "Outro e-mail" is the last tile of the welcome grid, right of and below the view's centre.
open_other() {
    at $((ww / 2 + 140)) $((26 + (wh - 26) / 2 + 150))
}
keyring_items() {
    secret-tool search --all service com.corvella.gmail 2>&1 | grep -c '^attribute.account' || true
}

start_program
grab welcome
case "$scenario" in
connects)
    open_other
    grab imap-form
    fill_form 's3cret "q"' "$smtp_tls_port"
    grab form-filled
    xdotool key Return
    sleep 0.4
    grab waiting
    for _ in $(seq 1 40); do
        [ "$(keyring_items)" -ge 1 ] && break
        sleep 0.5
    done
    sleep 2
    grab inbox
    [ "$(keyring_items)" = 1 ] || fail "the keyring holds $(keyring_items) items"
    grep -rqa 's3cret' "$data" "$HOME/.config" 2>/dev/null && fail "the password is in the data folder or settings"
    quit_program
    start_program
    grab inbox-after-restart
    quit_program
    ;;
fails)
    open_other
    fill_form 'errada' "$smtp_tls_port"
    xdotool key Return
    sleep 5
    grab wrong-password
    closed=$(/usr/bin/python3 "$peers/free-port.py")
    in_sheet 680 300 293 && replace 's3cret "q"'
    in_sheet 680 530 475 && replace "$closed"
    xdotool key Return
    sleep 4
    grab smtp-closed
    in_sheet 680 46 27 # "Cancelar"
    grab cancelled
    quit_program
    start_program
    grab welcome-again
    [ "$(keyring_items)" = 0 ] || fail "the keyring holds $(keyring_items) items"
    quit_program
    ;;
*) fail "no scenario $scenario" ;;
esac
echo "walk: ok"
