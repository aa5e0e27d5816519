#!/usr/bin/env bash
# scripts/install-without-services against a stand-in apt-get that does what Dovecot's maintainer
# scripts do: asks the policy whether it may start its service, and enables its service and socket.
# Each case: whether a policy was there before (the person's own, which allows starts), whether the
# unit was enabled before, and how apt ends. After every case the start was refused, the policy is
# the one before (or none), the units the install enabled are disabled again, a unit enabled before
# (dovecot's in one case, postgresql's in all) stays enabled, and apt's status is the script's.
set -uo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-without-services"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL ($case): $*" >&2; failures=$((failures + 1)); }

mkdir -p "$scratch/bin"
cat >"$scratch/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
"$CORVELLA_POLICY_RC_D" dovecot.service start
echo $? >"$STUB_ASKED"
mkdir -p "$CORVELLA_UNITS_DIR/multi-user.target.wants" "$CORVELLA_UNITS_DIR/sockets.target.wants"
ln -sfn /lib/systemd/system/dovecot.service "$CORVELLA_UNITS_DIR/multi-user.target.wants/dovecot.service"
ln -sfn /lib/systemd/system/dovecot.socket "$CORVELLA_UNITS_DIR/sockets.target.wants/dovecot.socket"
exit "$STUB_STATUS"
STUB
chmod +x "$scratch/bin/apt-get"

# name | a policy before (no, yes: the person's, left: ours and the person's kept copy, as a run
# killed with -9 leaves them) | dovecot enabled before | apt's status
cases=(
    "fresh system|no|no|0"
    "the person's policy|yes|no|0"
    "apt fails|yes|no|100"
    "dovecot enabled before|no|yes|0"
    "left by a killed run|left|no|0"
)
for row in "${cases[@]}"; do
    IFS='|' read -r case had_policy had_dovecot apt_status <<<"$row"
    sys="$scratch/$case"
    units="$sys/etc/systemd/system"
    policy="$sys/usr/sbin/policy-rc.d"
    mkdir -p "$units/multi-user.target.wants" "$sys/usr/sbin"
    ln -s /lib/systemd/system/postgresql.service "$units/multi-user.target.wants/postgresql.service"
    [ "$had_dovecot" = yes ] &&
        ln -s /lib/systemd/system/dovecot.service "$units/multi-user.target.wants/dovecot.service"
    if [ "$had_policy" = yes ]; then
        printf '#!/bin/sh\nexit 0\n' >"$policy"
        chmod 755 "$policy"
    fi
    policy_before=$(cat "$policy" 2>/dev/null || echo none)
    if [ "$had_policy" = left ]; then
        printf '#!/bin/sh\nexit 0\n' >"$sys/usr/sbin/.policy-rc.d.kept"
        chmod 755 "$sys/usr/sbin/.policy-rc.d.kept"
        policy_before=$(cat "$sys/usr/sbin/.policy-rc.d.kept")
        printf '#!/bin/sh\n# install-without-services: every start refused while apt installs\nexit 101\n' >"$policy"
        chmod 755 "$policy"
    fi

    PATH="$scratch/bin:$PATH" CORVELLA_UNITS_DIR="$units" CORVELLA_POLICY_RC_D="$policy" \
        STUB_ASKED="$sys/asked" STUB_STATUS="$apt_status" "$script" dovecot-core >"$sys/out" 2>&1
    status=$?

    [ "$status" -eq "$apt_status" ] || fail "ended with $status, apt with $apt_status"
    [ "$(cat "$sys/asked" 2>/dev/null)" = 101 ] || fail "the service's start was not refused: $(cat "$sys/asked" 2>/dev/null)"
    [ "$(cat "$policy" 2>/dev/null || echo none)" = "$policy_before" ] || fail "the policy is now: $(cat "$policy" 2>/dev/null)"
    [ -z "$(find "$sys/usr/sbin" -name '.policy-rc.d.*')" ] || fail "a kept policy was left behind"
    [ -L "$units/multi-user.target.wants/postgresql.service" ] || fail "a unit enabled before was disabled"
    [ ! -e "$units/sockets.target.wants/dovecot.socket" ] && [ ! -L "$units/sockets.target.wants/dovecot.socket" ] ||
        fail "the socket the install enabled stays enabled"
    if [ "$had_dovecot" = yes ]; then
        [ -L "$units/multi-user.target.wants/dovecot.service" ] || fail "the service enabled before was disabled"
    else
        [ ! -L "$units/multi-user.target.wants/dovecot.service" ] || fail "the service the install enabled stays enabled"
        grep -q "dovecot.service stays disabled" "$sys/out" || fail "it did not say so: $(cat "$sys/out")"
    fi
done
[ "$failures" -eq 0 ] && echo "install-without-services: ok"
exit $((failures > 0))
