#!/usr/bin/env bash
# Runs a Windows test program in a Wine prefix made afresh for it: a machine on which nothing
# of the suite was ever installed. The prefix has its own wineserver, shut down at the end; it
# is left in place for a look after a failure and replaced by the next run.
#   fresh-prefix-test.sh SOURCE_DIR PREFIX PROGRAM [ARGUMENTS...]
# With WINE_TRACE_FILE set, Wine's own output (its trace, shared by the programs the test
# program starts) goes to that file, where the test program reads it; shown when it fails.
set -euo pipefail
source_dir=$1
prefix=$2
shift 2
# Only a Wine prefix, a half-made one or an empty folder is removed.
if [ -e "$prefix" ] && ! { [ -d "$prefix" ] && { [ -f "$prefix/system.reg" ] ||
    [ -f "$prefix/.update-timestamp" ] || [ -z "$(ls -A "$prefix")" ]; }; }; then
    echo "fresh-prefix-test.sh: $prefix is no Wine prefix; not touched" >&2
    exit 1
fi
SUITE_WINEPREFIX=$prefix
. "$source_dir/tools/wine-env.sh"
rm -rf "$prefix"
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true; wineserver -w </dev/null >/dev/null 2>&1 || true' EXIT
start=$(date +%s)
wineboot -i </dev/null >/dev/null 2>&1
# Without a display, window creation fails unless the null driver is chosen.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wineserver -w
echo "fresh prefix ready in $(( $(date +%s) - start )) s: $prefix"
if [ -z "${WINE_TRACE_FILE:-}" ]; then
    wine "$@" </dev/null
    exit
fi
: >"$WINE_TRACE_FILE"
rc=0
wine "$@" </dev/null 2>"$WINE_TRACE_FILE" || rc=$?
if [ "$rc" != 0 ]; then
    echo "--- Wine's trace:" >&2
    cat "$WINE_TRACE_FILE" >&2
fi
exit "$rc"
