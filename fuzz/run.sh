#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each on its seed corpus for a bounded time.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
# SECONDS_PER_TARGET defaults to $FUZZ_TIME or 60; the targets default to every folder of
# fuzz/corpus/. FUZZ_BUILD names the build folder (build-fuzz). Exits non-zero when a
# target finds a crash, a leak, a time-out or a failed check; the input that did it is
# kept under the build folder's findings/<target>/ (until the next run of that target)
# for adding to the corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${FUZZ_TIME:-60}}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
targets=("$@")
if ((${#targets[@]} == 0)); then
    for dir in fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

# The fuzz preset (CMakePresets.json): clang, and only the fuzz targets.
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))"

# The settings target writes a file per run; a memory file system keeps that quick.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for target in "${targets[@]}"; do
    findings="$build/findings/$target"
    work=$(mktemp -d "${TMPDIR:-/tmp}/eqfuzz-corpus-XXXXXX")
    rm -rf "$findings" # what an earlier run found is not this run's finding
    mkdir -p "$findings"
    log="$findings/log.txt"
    echo "== $target: ${seconds}s =="
    status=0
    # New inputs go to the scratch corpus; the committed seeds are only read.
    "$build/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" \
        >"$log" 2>&1 || status=$?
    rm -rf "$work"
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
    if ((status != 0)) || compgen -G "$findings/crash-*" >/dev/null ||
        compgen -G "$findings/leak-*" >/dev/null || compgen -G "$findings/timeout-*" >/dev/null ||
        compgen -G "$findings/oom-*" >/dev/null; then
        echo "$target: FINDING (exit $status); see $log" >&2
        tail -n 40 "$log" >&2
        failed+=("$target")
    fi
done

if ((${#failed[@]})); then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing: no findings in ${targets[*]}"
