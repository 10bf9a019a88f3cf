#!/usr/bin/env bash
# The long runs, with figures: EVENTS button events (default 100,000) through a running
# Zapper, then RUNS launcher runs (default 1,000) with the whole road of a press behind each.
# Builds what they need, starts the test session for them and stops it again.
#   tools/soak.sh [EVENTS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j2 --target zapper_soak launcher_soak >/dev/null
bash tools/wine-session.sh start "$PWD/build/wineprefix" "$PWD/build"
trap 'bash tools/wine-session.sh stop "$PWD/build/wineprefix" "$PWD/build"' EXIT
status=0
echo "== Zapper: ${1:-100000} button events"
build/wine-run build/bin/zapper_soak.exe "${1:-100000}" || status=1
echo "== launchers: ${2:-1000} runs"
build/wine-run build/bin/launcher_soak.exe "${2:-1000}" || status=1
exit $status
