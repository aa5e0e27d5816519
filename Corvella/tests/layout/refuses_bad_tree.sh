#!/usr/bin/env bash
# The folder check refuses the small bad tree beside this script, naming each fault's file and line
# exactly as bad.expected lists them. Usage: refuses_bad_tree.sh <check-app-includes>
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
output="$(python3 "$1" "$here/bad")"
status=$?
if [ "$status" -ne 1 ]; then
    echo "the check answered $status on the bad tree, not 1" >&2
    exit 1
fi
if ! diff -u "$here/bad.expected" <(printf '%s\n' "$output"); then
    echo "the check's faults differ from bad.expected" >&2
    exit 1
fi
