#!/usr/bin/env bash
# Runs every benchmark of the suite under Wine and prints one table: each figure of the suite
# beside its floor (a baseline measured in the same run), their ratio and its target.
#
#   tools/bench.sh [--quick] [--no-pin] [--idle SECONDS] [--only NAMES] [--chart FILE.png]
#                  [--out DIR]
#
#   --quick     a few events and rounds of each (a smoke run, figures mean little)
#   --no-pin    let Linux place the processes (see below); default: one CPU for all
#   --idle      how long Zapper is watched while idle (default 60 s; 0 leaves it out)
#   --only      these benchmarks only, comma-separated: zapper, road, requests, tilehop,
#               launcher (requests: the wineserver requests of the roads, see below)
#   --chart     also draws the press-to-keystroke latency distribution, suite against floor
#   --out       where the raw output goes (default build/bench)
#
# The report (printed, and table.md in the output folder) names the commit measured and
# whether the tree had changes that no commit holds.
#
# Every process of the build's Wine prefix, the wineserver included, runs on the machine's
# last CPU: a round trip to the wineserver costs far more when the two ends sit on different
# CPUs of a virtual machine, and which CPU a process lands on sticks for the run, so without
# pinning the ratio of two programs says more about their placement than about them.
#
# The roads' round trips to the wineserver are counted exactly, without the noise of timing:
# the session runs once more under a wineserver that prints every request with the calling
# thread's id (wineserver -d2), and each program's window thread's requests are counted
# between two marks that road_bench --requests leaves in that log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build

quick=0
pin=1
idle=60
chart=""
only=zapper,road,requests,tilehop,launcher
out=$build/bench
while [ $# -gt 0 ]; do
    case $1 in
    --quick) quick=1 ;;
    --no-pin) pin=0 ;;
    --idle) idle=$2; shift ;;
    --only) only=$2; shift ;;
    --chart) chart=$2; shift ;;
    --out) out=$2; shift ;;
    *) sed -n '2,17p' "$0" >&2; exit 2 ;;
    esac
    shift
done

# What is measured, taken before the build: the commit, and whether the tree differs from it
# (changed or untracked files) so that the figures belong to no commit.
commit=$(git rev-parse HEAD 2>/dev/null || echo unknown)
if [ "$commit" = unknown ]; then
    tree="not a git checkout"
elif [ -z "$(git status --porcelain 2>/dev/null)" ]; then
    tree="clean tree"
else
    tree="tree with changes no commit holds"
fi

bash tools/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j2 --target zapper_bench road_bench road_floor tilehop_bench launcher_bench \
    >/dev/null

SUITE_WINEPREFIX=$build/wineprefix
. tools/wine-env.sh
tools/wine-session.sh start "$WINEPREFIX" "$build"
trap 'tools/wine-session.sh stop "$WINEPREFIX" "$build"' EXIT

rm -rf "$out" && mkdir -p "$out"
figures=$out/figures.tsv
: >"$figures"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# The processes of this prefix (by their WINEPREFIX), each once.
prefix_processes() {
    local pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        grep -qxz "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
    done
    return 0
}

run_on=()
pin_prefix() { :; }
if [ "$pin" = 1 ]; then
    cpu=$(($(nproc) - 1))
    pin_prefix() {
        for pid in $(prefix_processes); do
            taskset -a -p -c "$cpu" "$pid" >/dev/null 2>&1 || true
        done
    }
    pin_prefix
    run_on=(taskset -c "$cpu")
    placement="every process of the prefix on CPU $cpu"
else
    placement="processes placed by Linux"
fi

echo "load before: $(uptime)"

bench() {
    local name=$1
    shift
    if ! "${run_on[@]}" "$build/wine-run" "$@" >"$out/$name.log" 2>&1; then
        echo "the $name benchmark failed; its output is in $out/$name.log" >&2
    fi
    grep '^FIGURE' "$out/$name.log" >>"$figures" || true
}

# The session again under a wineserver that logs every request; the requests of Zapper's and
# the floor's window threads between road_bench's marks, per round of both roads (a press,
# its release and a notification). The usual session is back afterwards.
requests() {
    local rounds=$1 log=$out/wineserver.log server socket
    tools/wine-session.sh stop "$WINEPREFIX" "$build"
    "${run_on[@]}" wineserver -f -d2 2>"$log" &
    server=$!
    socket=/tmp/.wine-$(id -u)/$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))/socket
    for _ in $(seq 100); do
        [ -S "$socket" ] && break
        sleep 0.1
    done
    tools/wine-session.sh start "$WINEPREFIX" "$build"
    pin_prefix
    if "${run_on[@]}" "$build/wine-run" "$build/bin/road_bench.exe" --requests "$rounds" \
        >"$out/requests.log" 2>&1; then
        local threads
        threads=$(sed -n 's/^THREADS //p' "$out/requests.log" | tr -d '\r')
        awk -v threads="$threads" -v rounds="$rounds" '
        BEGIN { split(threads, id, " ") }
        /name=L"KestrelRoadRequestsBegin"/ { on = 1; next }
        /name=L"KestrelRoadRequestsEnd"/ { on = 0 }
        on && /^[0-9a-f]+: [a-z_]+\( / {
            thread = substr($1, 1, length($1) - 1)
            if (thread == id[1]) suite++
            else if (thread == id[2]) floor++
        }
        END {
            printf "FIGURE\tratio\twineserver requests of a press, its release and a notification, %d of each\t%g\t%g\trequests\t1.2\n",
                rounds, suite / rounds, floor / rounds
        }' "$log" >>"$figures"
    else
        echo "the requests benchmark failed; its output is in $out/requests.log" >&2
    fi
    tools/wine-session.sh stop "$WINEPREFIX" "$build"
    wait "$server" 2>/dev/null || true
    tools/wine-session.sh start "$WINEPREFIX" "$build"
    pin_prefix
}

quick_flag=()
[ "$quick" = 1 ] && quick_flag=(--quick)
for name in ${only//,/ }; do
    case $name in
    zapper) bench zapper "$build/bin/zapper_bench.exe" "${quick_flag[@]}" ;;
    road) bench road "$build/bin/road_bench.exe" "${quick_flag[@]}" --samples "$(winpath "$out/samples.txt")" ;;
    requests) requests "$([ "$quick" = 1 ] && echo 10 || echo 100)" ;;
    tilehop) bench tilehop "$build/bin/tilehop_bench.exe" "${quick_flag[@]}" ;;
    launcher) bench launcher "$build/bin/launcher_bench.exe" "${quick_flag[@]}" ;;
    *) echo "no benchmark named $name" >&2; exit 2 ;;
    esac
done

# Zapper at rest, read from the host: a Wine process is a Linux process. Context switches of
# all its threads, and its CPU time, from start-up's end over the watch.
zapper_counters() {
    local pid=$1 switches=0 task value
    for task in /proc/"$pid"/task/*; do
        for value in $(awk '/^(non)?voluntary_ctxt_switches:/ {print $2}' "$task/status"); do
            switches=$((switches + value))
        done
    done
    # utime and stime, after the command name (which may hold blanks) and its parenthesis.
    local ticks
    ticks=$(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')
    echo "$switches $ticks"
}

if [ "$idle" -gt 0 ]; then
    coproc IDLE { "${run_on[@]}" "$build/wine-run" "$build/bin/road_bench.exe" --idle 2>&1; }
    ready=""
    while read -r -t 120 line <&"${IDLE[0]}"; do
        case $line in READY*) ready=$line; break ;; esac
    done
    zapper=""
    if [ "${ready%% *}" = READY ]; then
        for pid in $(pgrep -x Zapper.exe || true); do
            grep -qxz "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && zapper=$pid
        done
    fi
    if [ -n "$zapper" ]; then
        read -r switches0 ticks0 <<<"$(zapper_counters "$zapper")"
        sleep "$idle"
        read -r switches1 ticks1 <<<"$(zapper_counters "$zapper")"
        tick_ms=$((1000 / $(getconf CLK_TCK)))
        printf 'FIGURE\tabsolute\tZapper at rest for %s s: context switches\t%d\tafter start-up\tswitches\t0\n' \
            "$idle" $((switches1 - switches0)) >>"$figures"
        printf 'FIGURE\tabsolute\tZapper at rest for %s s: CPU time\t%d\tafter start-up\tms\t0\n' \
            "$idle" $(((ticks1 - ticks0) * tick_ms)) >>"$figures"
    else
        echo "Zapper did not start for the watch at rest: ${ready:-no answer}" >&2
    fi
    echo >&"${IDLE[1]}" || true
    wait "$IDLE_PID" 2>/dev/null || true
fi

echo "load after:  $(uptime)"
echo
{
    echo "Figures of $(date -u '+%Y-%m-%d %H:%M UTC') for commit $commit ($tree), $placement;"
    echo "suite against floor, ratio above 1 means the suite does worse (for lines/s the floor's"
    echo "rate over the suite's)."
    echo
    awk -F'\t' '
    function shown(v) { return v == int(v) && v < 1e7 ? sprintf("%d", v) : sprintf("%.4g", v) }
    BEGIN {
        print "| figure | suite | floor | unit | ratio | target | met |"
        print "| --- | ---: | ---: | --- | ---: | ---: | --- |"
    }
    $2 == "ratio" {
        rate = $6 ~ /\/s$/
        ratio = rate ? ($4 > 0 ? $5 / $4 : 0) : ($5 > 0 ? $4 / $5 : 0)
        printf "| %s | %s | %s | %s | %.2f | %.2f | %s |\n", $3, shown($4), shown($5), $6, ratio, $7,
            ratio <= $7 + 1e-9 ? "yes" : "no"
    }
    $2 == "absolute" {
        printf "| %s | %s | %s | %s | - | %s | %s |\n", $3, shown($4), $5, $6, shown($7),
            $4 <= $7 ? "yes" : "no"
    }' "$figures"
} | tee "$out/table.md"

if [ -n "$chart" ]; then
    python3 tools/bench-chart.py "$out/samples.txt" "$chart"
    echo
    echo "chart: $chart"
fi
