#!/usr/bin/env bash
# Makes the suite's private Wine prefix: 64-bit with 32-bit support, headless through the
# null graphics driver, quiet, without the Mono and Gecko prompts; then installs the
# stand-ins that must live inside the prefix (kernel services, devices).
# With --bare, only Wine's own prefix, headless and quiet (enough for a console program such
# as the table checker); a later call without it adds the stand-ins to that prefix.
#   wineprefix.sh PREFIX BUILD_DIR [--bare]
set -euo pipefail
prefix=$1
build=$2
bare=${3:-}
# One maker at a time (a parallel build checks two tables at once): the second waits, then
# finds the prefix made. The lock comes before the look at the path, which sees a prefix that
# another maker is still making as no prefix.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
# The prefix is made afresh below: whatever is there goes. Only a Wine prefix, a half-made one
# or an empty folder may be in the way; anything else (a program's path given by mistake, a
# file) is left alone.
if [ -e "$prefix" ] && ! { [ -d "$prefix" ] && { [ -f "$prefix/system.reg" ] ||
    [ -f "$prefix/.update-timestamp" ] || [ -z "$(ls -A "$prefix")" ]; }; }; then
    echo "wineprefix.sh: $prefix is no Wine prefix; not touched" >&2
    exit 1
fi
[ -f "$prefix/.suite-ready" ] && exit 0
[ "$bare" = --bare ] && [ -f "$prefix/.suite-bare" ] && exit 0

SUITE_WINEPREFIX=$prefix
. "$(dirname "$0")/wine-env.sh"
start=$(date +%s)
if [ ! -f "$prefix/.suite-bare" ]; then
    rm -rf "$prefix"
    wineboot -i >/dev/null 2>&1
    # Without a display, window creation fails unless the null driver is chosen.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
    touch "$prefix/.suite-bare"
fi
if [ "$bare" = --bare ]; then
    echo "bare wine prefix ready in $(( $(date +%s) - start )) s: $prefix" >&2
    exit 0
fi

"$(dirname "$0")/prefix-steps.sh" "$prefix" "$build"
wineserver -k || true
wineserver -w || true
touch "$prefix/.suite-ready"
echo "wine prefix ready in $(( $(date +%s) - start )) s: $prefix" >&2
