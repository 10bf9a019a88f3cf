#!/usr/bin/env bash
# The parsers' fuzz targets (tests/fuzz), built natively with clang 14, libFuzzer, ASan and UBSan.
#
#   tools/fuzz.sh [SECONDS]   run each target for SECONDS (default 60) on one core, starting from
#                             its corpus; prints executions, new inputs and findings per target
#   tools/fuzz.sh --merge [SECONDS]
#                             the same, then minimizes each corpus in the repository with what
#                             the run found (-merge=1)
#   tools/fuzz.sh --check     run every corpus input once (the test suite's entry "fuzz.corpus")
#
# Without clang 14 it fuzzes nothing and ends with status 77, which ctest reports as skipped.
#
# FUZZ_BUILD_DIR names the build tree (default build/fuzz), FUZZ_TARGETS the targets to run
# (default all, for example "button_line table_check"). A finding is kept as
# $FUZZ_BUILD_DIR/findings/TARGET/crash-..., with the target's report beside it; the command
# ends with status 1 when there is one.
set -euo pipefail
# All in one function, read whole before it runs: the script may be edited meanwhile.
main() {
    cd "$(dirname "$0")/.."
    source_dir=$PWD
    build_dir=${FUZZ_BUILD_DIR:-$source_dir/build/fuzz}
    corpus_root=$source_dir/tests/fuzz/corpus
    targets=(field_reader button_line key_text version_compare report_decoder log_line tilehop_request
        table_check)
    if [ -n "${FUZZ_TARGETS:-}" ]; then
        read -r -a targets <<<"$FUZZ_TARGETS"
    fi

    mode=run
    if [ "${1:-}" = "--check" ] || [ "${1:-}" = "--merge" ]; then
        mode=${1#--}
        shift
    fi
    seconds=${1:-60}

    if ! command -v clang++-14 >/dev/null; then
        echo "clang++-14 is not installed (tools/setup.sh installs it); nothing fuzzed" >&2
        exit 77
    fi
    cmake -S tests/fuzz -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
    cmake --build "$build_dir" -j2 >/dev/null

    if [ "$mode" = check ]; then
        status=0
        for target in "${targets[@]}"; do
            if ! out=$("$build_dir/fuzz_$target" -runs=0 "$corpus_root/$target" 2>&1); then
                echo "$out" | tail -40
                echo "fuzz_$target: FAILED on its corpus"
                status=1
                continue
            fi
            inputs=$(find "$corpus_root/$target" -type f | wc -l)
            echo "fuzz_$target: $inputs corpus inputs passed"
        done
        exit $status
    fi

    printf '%-16s %8s %12s %8s %9s %6s %9s\n' target seconds executions exec/s new-units cov findings
    status=0
    for target in "${targets[@]}"; do
        scratch=$build_dir/runs/$target
        findings=$build_dir/findings/$target
        rm -rf "$scratch" "$findings"
        mkdir -p "$scratch" "$findings" "$corpus_root/$target"
        log=$build_dir/runs/$target.log
        # New inputs go to the scratch folder; the repository's corpus is read only.
        "$build_dir/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
            -artifact_prefix="$findings/" "$scratch" "$corpus_root/$target" >"$log" 2>&1 || true
        executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
        added=$(sed -n 's/^stat::new_units_added: *//p' "$log")
        coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
        found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' \
            -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
        if [ "$found" -gt 0 ]; then
            cp "$log" "$findings/report.txt"
            status=1
        fi
        printf '%-16s %8s %12s %8s %9s %6s %9s\n' "$target" "$seconds" "${executions:-?}" \
            "${rate:-?}" "${added:-?}" "${coverage:-?}" "$found"
        if [ "$mode" = merge ]; then
            merged=$build_dir/runs/$target.merged
            rm -rf "$merged"
            mkdir -p "$merged"
            "$build_dir/fuzz_$target" -merge=1 "$merged" "$corpus_root/$target" "$scratch" \
                >"$build_dir/runs/$target.merge.log" 2>&1
            rm -rf "${corpus_root:?}/$target"
            mv "$merged" "$corpus_root/$target"
        fi
    done
    [ $status -eq 0 ] || echo "findings are in $build_dir/findings"
    exit $status
}

main "$@"
