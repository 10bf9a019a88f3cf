#!/usr/bin/env bash
# The prefix maker removes what is at the prefix path before it makes the prefix afresh: a path
# that holds anything but a Wine prefix (a program's path given by mistake) is refused and kept.
# A second maker that comes while the first is still making the prefix waits for it.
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

# A prefix half made (Wine's folders, no registry yet) by a maker that holds the lock and
# finishes a moment later: the second maker waits and finds it made, as in a parallel build.
prefix=$scratch/prefix
mkdir -p "$prefix/drive_c"
(
    exec 9>"$prefix.lock"
    flock 9
    touch "$scratch/locked"
    sleep 1 # the time the second maker has to come while this one makes the prefix
    touch "$prefix/system.reg" "$prefix/.suite-bare"
) &
maker=$!
for _ in $(seq 200); do
    [ -f "$scratch/locked" ] && break
    sleep 0.05
done
[ -f "$scratch/locked" ] || fail "the first maker never took the lock"
bash "$tools/wineprefix.sh" "$prefix" "$scratch" --bare || fail "a prefix being made was refused"
wait "$maker"
echo "ok: a second maker waits for the first"
