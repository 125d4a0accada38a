#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over every source file of a build's
# compile_commands.json, in parallel; fails on any finding (they are errors there).
#   scripts/tidy.sh [BUILD_DIR]      (default: build, the plain build of .ci/run)
# JOBS sets the number of parallel runs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${1:-build}
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
    echo "tidy: $database not found; configure the build first" >&2
    exit 1
fi
tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || {
    echo "tidy: clang-tidy not found (scripts/install-deps.sh installs it)" >&2
    exit 1
}
jobs=${JOBS:-$(nproc)}

# The build compiles with g++: drop what clang does not take (-fno-gnu-unique), and
# -Werror, since the build itself already holds the compiler's warnings to account.
work="$build/tidy"
mkdir -p "$work"
sed -e 's/ -fno-gnu-unique\([ "]\)/\1/g' -e 's/ -Werror\([ "]\)/\1/g' "$database" \
    >"$work/compile_commands.json"

# Findings in our own headers count too; system and library headers do not.
filter="^$root/"
log="$work/tidy.log"
status=0
if runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy); then
    "$runner" -clang-tidy-binary "$tidy" -p "$work" -j "$jobs" -quiet \
        -header-filter="$filter" >"$log" 2>&1 || status=$?
else
    # One clang-tidy per source file (a file built by several targets is checked once).
    sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$work/compile_commands.json" | sort -u |
        xargs -P "$jobs" -n 1 "$tidy" -p "$work" --quiet --header-filter="$filter" \
            >"$log" 2>&1 || status=$?
fi

files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$work/compile_commands.json" | sort -u |
    wc -l)
if ((status != 0)) || grep -qE '(warning|error): ' "$log"; then
    # The findings with their notes, without the runner's command lines and tallies.
    noise='^([^ ]*clang-tidy(-[0-9]+)? |[0-9]+ warnings? (and [0-9]+ errors? )?generated'
    noise+='|Suppressed |Use -header-filter|Error while processing)'
    sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -vE "$noise" >&2 || true
    echo "tidy: findings in $files files checked (full log: $log)" >&2
    exit 1
fi
echo "tidy: $files files, no findings"
