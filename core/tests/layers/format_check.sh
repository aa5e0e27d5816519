#!/usr/bin/env bash
# scripts/check-format on a small repository of its own: a branch whose changed file is not
# formatted is refused with the file's name and the command that formats it, the same branch once
# formatted passes, an old unformatted file that the branch leaves alone is not held against it,
# and on the main line the newest commit's files are the ones checked.
# Usage: format_check.sh <scripts/check-format> <.clang-format>
set -euo pipefail
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
mkdir -p "$repo/scripts" "$repo/src"
cp "$1" "$repo/scripts/check-format"
cp "$2" "$repo/.clang-format"
cd "$repo"
git init -q -b main .
git config user.email tests@localhost
git config user.name tests
echo repository > README
git add -A && git commit -q -m start
printf 'int  old( ){return 1;}\n' > src/old.cpp
printf 'int kept() { return 1; }\n' > src/kept.cpp
clang-format-14 -i src/kept.cpp
git add -A && git commit -q -m base
fail() {
    echo "format_check: $*" >&2
    exit 1
}

# On the main line the newest commit is checked: its one file is unformatted.
if out=$(scripts/check-format 2>&1); then fail "the main line's unformatted newest commit passed: $out"; fi
clang-format-14 -i src/old.cpp
git commit -q -am "old formatted"
scripts/check-format >/dev/null || fail "the main line's formatted newest commit was refused"

printf 'int  stale( ){return 2;}\n' > src/stale.cpp
git add -A && git commit -q -m "stale on main"
git checkout -q -b work
printf 'int added( ) {return 3;}\n' > src/added.cpp
printf 'int kept() { return 4; }\n' > src/kept.cpp
clang-format-14 -i src/kept.cpp
git add -A && git commit -q -m work
if out=$(scripts/check-format 2>&1); then fail "an unformatted file of the branch passed: $out"; fi
grep -qx '  src/added.cpp' <<<"$out" || fail "the refusal does not name src/added.cpp: $out"
grep -qx 'to format them: clang-format-14 -i src/added.cpp' <<<"$out" || fail "no command that formats: $out"
grep -q 'stale.cpp\|kept.cpp' <<<"$out" && fail "a file the branch did not change, or formatted, is named: $out"
# A change not yet committed counts as the branch's.
clang-format-14 -i src/added.cpp
scripts/check-format >/dev/null || fail "the formatted branch was refused"
printf 'int  kept( ){return 4;}\n' > src/kept.cpp
scripts/check-format >/dev/null 2>&1 && fail "an unformatted change in the working tree passed"
clang-format-14 -i src/kept.cpp
printf 'int  fresh( ){return 5;}\n' > src/fresh.cpp
scripts/check-format >/dev/null 2>&1 && fail "an unformatted new file, not yet added, passed"
echo "format_check: ok"
