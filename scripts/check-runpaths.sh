#!/usr/bin/env bash
# Fails when a run path (RPATH or RUNPATH) of an ELF file that the build made, or that
# its install makes, has an empty element: the dynamic loader takes an empty element
# as the working directory, so a library planted where the user runs the program
# would be loaded. The install goes to a scratch prefix that is removed afterwards.
#   scripts/check-runpaths.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check-runpaths.sh BUILD_DIR}

bad=0
checked=0
# check_tree DIR: every ELF file below DIR.
check_tree() {
    local file magic paths path
    while IFS= read -r -d '' file; do
        magic=$(head -c 4 "$file" 2>/dev/null | od -An -c | tr -d ' ') || continue
        [ "$magic" = '177ELF' ] || continue
        checked=$((checked + 1))
        paths=$(readelf -dW "$file" 2>/dev/null |
            sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p') || continue
        while IFS= read -r path; do
            [ -n "$path" ] || continue
            case ":$path:" in
            *::*)
                echo "$file: run path '$path' has an empty element" >&2
                bad=1
                ;;
            esac
        done <<<"$paths"
    done < <(find "$1" -type f -print0)
}

check_tree "$build"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
check_tree "$prefix"

echo "$checked ELF files checked"
exit $bad
