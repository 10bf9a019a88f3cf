#!/usr/bin/env bash
# A test program that ends while threads it started are still starting must end as its tests
# did, never by a segmentation fault (tests/support/ThreadStarts.h). The probe starts threads
# in its last moment; built with GoogleTest's own main, which does not wait for them, about
# one run in twenty faulted.
#   thread-starts-test.sh WINE_RUN PROBE [RUNS]
set -euo pipefail
wine_run=$1
probe=$2
runs=${3:-20}
for run in $(seq "$runs"); do
    rc=0
    "$wine_run" "$probe" >/dev/null 2>&1 </dev/null || rc=$?
    if [ "$rc" != 0 ]; then
        echo "FAIL: run $run of $runs ended with $rc" >&2
        exit 1
    fi
done
echo "ok: $runs runs ended as their tests did"
