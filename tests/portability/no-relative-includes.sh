#!/usr/bin/env bash
# Headers are named through the include folders of the target that uses them, never by
# a path that climbs out of the including file's folder: such a path reaches a header
# across a boundary that the build's include folders would refuse.
#   no-relative-includes.sh SOURCE_DIR
set -euo pipefail
dir=${1:?usage: no-relative-includes.sh SOURCE_DIR}
cd "$dir"
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*\.\./'
# Tracked files when this is a git checkout, else every file outside the build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' '*.inl')
else
    files=$(find . \( -name 'build*' -o -name .git \) -prune -o -type f \
        \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
        -o -name '*.inl' \) -print)
fi
if [ -n "$files" ] && grep -nE "$pattern" $files; then
    echo "an include climbs out of its folder: name the header through an include folder" >&2
    exit 1
fi
echo "no include climbs out of its folder"
