#!/usr/bin/env bash
# scripts/check-format on a small repository of its own: a branch whose changed lines are not
# formatted is refused with the file's name and the command that formats them, the same branch once
# formatted passes, the old unformatted lines of a file the branch changes elsewhere are not held
# against it, a new file not yet added is checked whole, and on the main line the newest commit's
# lines are the ones checked.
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
# One formatted line more in the old unformatted file.
printf 'int  stale( ){return 2;}\nint more();\n' > src/stale.cpp
git add -A && git commit -q -m work
if out=$(scripts/check-format 2>&1); then fail "an unformatted file of the branch passed: $out"; fi
grep -qx '  src/added.cpp' <<<"$out" || fail "the refusal does not name src/added.cpp: $out"
grep -qx '  git clang-format-14 --binary clang-format-14 --extensions h,cpp [0-9a-f]*' <<<"$out" ||
    fail "no command that formats: $out"
grep -q 'stale.cpp\|kept.cpp' <<<"$out" && fail "a file whose changed lines are formatted is named: $out"
# A change not yet committed counts as the branch's.
clang-format-14 -i src/added.cpp
scripts/check-format >/dev/null || fail "the formatted branch was refused"
printf 'int  kept( ){return 4;}\n' > src/kept.cpp
scripts/check-format >/dev/null 2>&1 && fail "an unformatted change in the working tree passed"
clang-format-14 -i src/kept.cpp
printf 'int  fresh( ){return 5;}\n' > src/fresh.cpp
if out=$(scripts/check-format 2>&1); then fail "an unformatted new file, not yet added, passed: $out"; fi
grep -qx '  clang-format-14 -i src/fresh.cpp' <<<"$out" || fail "no command that formats the new file: $out"
echo "format_check: ok"
