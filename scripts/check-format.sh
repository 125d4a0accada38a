#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it under
# .clang-format; prints the places. Fix with: clang-format -i FILE...
#   scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format) || {
    echo "check-format: clang-format not found (scripts/install-deps.sh installs it)" >&2
    exit 1
}

# The tracked files (every file below the top outside a checkout); the fuzz corpora
# are inputs, not sources, whatever their names.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:fuzz/corpus/**')
else
    mapfile -t files < <(find . \( -path './build*' -o -path './fuzz/corpus' -o -path './.git' \) \
        -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
if ((${#files[@]} == 0)); then
    echo "check-format: no C++ files found" >&2
    exit 1
fi

if ! "$format" --dry-run -Werror "${files[@]}"; then
    echo "check-format: the files above are not formatted (clang-format -i FILE...)" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
