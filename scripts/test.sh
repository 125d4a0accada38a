#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the plain preset (CMakePresets.json).
#   scripts/test.sh [BUILD_DIR] [extra CMake options...]
# BUILD_DIR defaults to the preset's build/. With CI=true, warnings are errors; without
# it they are only warnings, so that a newer compiler's new warning stops nobody's build.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true

bash scripts/install-deps.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake --preset plain -B "$build" -DEQ_WERROR=$werror "$@"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
