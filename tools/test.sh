#!/usr/bin/env bash
# Installs what is missing, builds both architectures and runs every test under Wine.
#   tools/test.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)"
ctest --preset default -j"$(nproc)" "$@"
