#!/usr/bin/env bash
# cmake --install puts the page where man looks for it: into man1 of the prefix's
# manual folder, readable by everyone. man finds it there by the manual path, and by
# PATH alone, as for a prefix whose bin folder a person has put into PATH; and
# "man eqhost" shows it.
#   manual-installed.sh BUILD_DIR PREFIX
set -euo pipefail
build=${1:?usage: manual-installed.sh BUILD_DIR PREFIX}
prefix=${2:?usage: manual-installed.sh BUILD_DIR PREFIX}

rm -rf "$prefix"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --component manual >/dev/null
page=$prefix/share/man/man1/eqhost.1
fail() {
    echo "installed manual: $*" >&2
    exit 1
}
[ -f "$page" ] || fail "no $page after cmake --install"
mode=$(stat -c %a "$page")
[ "$mode" = 644 ] || fail "$page has mode $mode, not 644"

unset MANPATH MANPAGER PAGER MAN_KEEP_FORMATTING
found=$(man --manpath="$prefix/share/man" -w eqhost) || fail "man finds no eqhost in $prefix/share/man"
[ "$found" = "$page" ] || fail "man found $found, not $page"
mkdir -p "$prefix/bin"
found=$(PATH="$prefix/bin:$PATH" man -w eqhost) || fail "man finds no eqhost with $prefix/bin in PATH"
[ "$found" = "$page" ] || fail "with $prefix/bin in PATH man found $found, not $page"
shown=$(MANWIDTH=80 man --manpath="$prefix/share/man" eqhost 2>&1) || fail "man eqhost fails: $shown"
grep -q '^       eqhost - run the ten-band' <<<"$shown" || fail "man eqhost shows no NAME line: $shown"
echo "man finds and shows the installed $page"
