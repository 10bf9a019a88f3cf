#!/usr/bin/env bash
# Runs a Windows test program with Wine's own trace output (the Unix standard error, which the
# programs it starts share) in TRACE_FILE, where the test reads it; shows it when the test
# fails.
#   with-wine-trace.sh TRACE_FILE PROGRAM [ARGUMENTS]
set -uo pipefail
trace=$1
shift
: >"$trace"
"$@" 2>"$trace"
rc=$?
if [ "$rc" != 0 ]; then
    echo "--- Wine's trace:" >&2
    cat "$trace" >&2
fi
exit "$rc"
