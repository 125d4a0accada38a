#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#   scripts/test.sh [BUILD_DIR] [extra CMake options...]
# With CI=true, warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true

bash scripts/install-deps.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build" -G Ninja -DEQ_WERROR=$werror "$@"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
