#!/usr/bin/env bash
# Builds everything and runs every test (build/ or the directory in $1 with
# extra cmake arguments after it).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
bash scripts/build.sh "$@"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
