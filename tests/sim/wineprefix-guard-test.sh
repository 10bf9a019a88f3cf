#!/usr/bin/env bash
# The prefix maker removes what is at the prefix path before it makes the prefix afresh: a path
# that holds anything but a Wine prefix (a program's path given by mistake) is refused and kept.
set -euo pipefail
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
printf 'program' >"$scratch/Program.exe"
mkdir "$scratch/folder" && printf 'kept' >"$scratch/folder/file.txt"
for path in "$scratch/Program.exe" "$scratch/folder"; do
    if bash "$tools/wineprefix.sh" "$path" "$scratch" 2>/dev/null; then
        fail "$path was taken for a prefix"
    fi
done
[ "$(cat "$scratch/Program.exe")" = program ] || fail "the file was touched"
[ "$(cat "$scratch/folder/file.txt")" = kept ] || fail "the folder was touched"
echo "ok: a file and a folder that are no prefix are refused and kept"
