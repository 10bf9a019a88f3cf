#!/usr/bin/env bash
# Fails when a C or C++ file of the tree differs from the project's .clang-format. Without
# clang-format it checks nothing and says so with exit code 77, which ctest reports as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
    echo "clang-format is not installed; format not checked" >&2
    exit 77
fi
files=$(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print)
[ -n "$files" ] || exit 0
clang-format --dry-run --Werror $files
