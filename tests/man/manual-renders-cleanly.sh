#!/usr/bin/env bash
# man renders the page as a person at an 80-column terminal reads it: without a
# warning from man or groff, in a UTF-8 locale and in the C one, every line within the
# 80 columns, and no option broken or hyphenated at a line's end. groff warns of
# nothing either as the package checks run it (troff's output, UTF-8), and the NAME
# line gives whatis and apropos their entry.
#   manual-renders-cleanly.sh PAGE
set -euo pipefail
page=${1:?usage: manual-renders-cleanly.sh PAGE}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
for locale in C.UTF-8 C; do
    status=0
    env -u MANPAGER -u PAGER -u MAN_KEEP_FORMATTING MANWIDTH=80 LC_ALL=$locale \
        man --warnings -l "$page" >"$scratch/out" 2>"$scratch/err" || status=$?
    if [ "$status" -ne 0 ] || [ -s "$scratch/err" ]; then
        echo "man --warnings -l $page in $locale exited $status, saying:" >&2
        cat "$scratch/err" >&2
        failures=$((failures + 1))
    fi
    if ! grep -q '^       eqhost - ' "$scratch/out"; then
        echo "the page rendered in $locale has no NAME line" >&2
        failures=$((failures + 1))
    fi
    # Columns, not bytes: the UTF-8 rendering may hold characters of several bytes.
    wide=$(LC_ALL=C.UTF-8 awk '{ line = $0; gsub(/[\200-\277]/, "", line) } length(line) > 80' "$scratch/out")
    if [ -n "$wide" ]; then
        echo "lines wider than 80 columns in $locale:" >&2
        echo "$wide" >&2
        failures=$((failures + 1))
    fi
    # An option cut at its end (--output- / dir), or a word hyphenated by groff.
    broken=$(grep -nE -e '(^|[ ([])--?[[:alnum:]-]*-$' -e $'\u2010' "$scratch/out" || true)
    if [ -n "$broken" ]; then
        echo "lines that break an option or hyphenate a word in $locale:" >&2
        echo "$broken" >&2
        failures=$((failures + 1))
    fi
done

# As lintian runs it on an installed page.
status=0
env -u MANPAGER -u PAGER LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null 2>"$scratch/err" || status=$?
if [ "$status" -ne 0 ] || [ -s "$scratch/err" ]; then
    echo "man --warnings -E UTF-8 -l -Tutf8 -Z $page exited $status, saying:" >&2
    cat "$scratch/err" >&2
    failures=$((failures + 1))
fi
whatis=$(lexgrog "$page" 2>&1) || true
if ! grep -qE ': "eqhost - [a-z].+"$' <<<"$whatis"; then
    echo "no whatis entry in the NAME line: $whatis" >&2
    failures=$((failures + 1))
fi

if ((failures)); then
    exit 1
fi
echo "man renders $page without a warning, within 80 columns, no option broken"
