#!/usr/bin/env bash
# scripts/check-qml refuses a view whose delegate reads an undeclared name and binds a property its
# type lacks (qml-bad/), naming file, line and name, and passes the same view once both are listed.
set -euo pipefail
check=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if "$check" "$build" --views "$here/qml-bad" --allowed "$here/qml-bad/allowed.json" >"$scratch/out"; then
    echo "the bad view passed"; cat "$scratch/out"; exit 1
fi
grep -q 'pane/BadPane.qml:11:19: Unqualified access of "st"' "$scratch/out" || { cat "$scratch/out"; exit 1; }
grep -q 'pane/BadPane.qml:12:13: Binding assigned to "notAProperty"' "$scratch/out" || { cat "$scratch/out"; exit 1; }
"$check" "$build" --views "$here/qml-bad" --allowed "$scratch/allowed.json" --write >/dev/null
"$check" "$build" --views "$here/qml-bad" --allowed "$scratch/allowed.json" >"$scratch/out" || { cat "$scratch/out"; exit 1; }
echo "refused, then passed once listed"
