#!/usr/bin/env bash
# The include check refuses a small bad tree, naming each fault's file and line exactly as the
# expected list has them, and nothing else. Usage: refuses_tree.sh <check-includes> <tree> <expected>
set -uo pipefail
output="$(python3 "$1" "$2")"
status=$?
if [ "$status" -ne 1 ]; then
    echo "the check answered $status on $2, not 1" >&2
    exit 1
fi
if ! diff -u "$3" <(printf '%s\n' "$output"); then
    echo "the check's faults differ from $3" >&2
    exit 1
fi
