#!/usr/bin/env bash
# The manual page and eqhost's help name the same commands and options:
# - each command that the help lists (those of gains too) has its own part under
#   COMMANDS, and the top-level ones are in the SYNOPSIS;
# - each command's part names every option that the command's --help prints, except
#   -h/--help, which OPTIONS names once with --version; and it names no option that
#   the command lacks;
# - a command line in SYNOPSIS or EXAMPLES uses only options of the command it runs,
#   and every option named anywhere in the page is an option of some command;
# - the presets that gains presets lists are named where gains preset is.
# The page is read as man renders it, as a person reads it.
#   manual-matches-help.sh EQHOST PAGE
set -euo pipefail
eqhost=${1:?usage: manual-matches-help.sh EQHOST PAGE}
page=${2:?usage: manual-matches-help.sh EQHOST PAGE}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# eqhost reads no settings for its help, and must find none of the machine's here.
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config
failures=0
fail() {
    echo "manual: $*" >&2
    failures=$((failures + 1))
}

# The page as text, wide enough that no line is broken; each line as SECTION, PART and
# TEXT, PART being the heading of the part under the section, apart by the unit
# separator (read would merge an empty PART away between two tabs).
env -u MANPAGER -u PAGER -u MAN_KEEP_FORMATTING MANWIDTH=1000 LC_ALL=C.UTF-8 \
    man -P cat -l "$page" 2>/dev/null | col -bx >"$scratch/page.txt"
[ -s "$scratch/page.txt" ] || { echo "manual: man renders nothing from $page" >&2; exit 1; }
awk 'NR == 1 { next }
     /^[A-Z][A-Z ]*$/ { section = $0; part = ""; next }
     /^   [^ ]/ { sub(/^ +/, ""); part = $0; next }
     /[^ ]/ { sub(/^ +/, ""); print section "\037" part "\037" $0 }' "$scratch/page.txt" >"$scratch/lines"

# The help of "eqhost WORDS... --help" into help_text; a help that fails is a fault.
help_text=""
run_help() {
    # shellcheck disable=SC2086 # the path's words are the command's words
    if ! help_text=$("$eqhost" $1 --help 2>&1); then
        fail "eqhost${1:+ $1} --help fails: $help_text"
        help_text=""
    fi
}

# Every command path ("process", "gains set"), breadth first, with the options that
# its help prints. Keys are the command as typed ("eqhost gains set"): bash takes no
# empty key.
declare -A known=([eqhost]=1) helps has any
commands=()
queue=("")
while ((${#queue[@]})); do
    path=${queue[0]}
    queue=("${queue[@]:1}")
    run_help "$path"
    helps["eqhost${path:+ $path}"]=$(awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 }
                           on && /^  -/ { print $1 }' <<<"$help_text" | tr ',' '\n')
    for option in ${helps["eqhost${path:+ $path}"]}; do
        has["eqhost${path:+ $path} $option"]=1
        any[$option]=1
    done
    while read -r sub; do
        commands+=("${path:+$path }$sub")
        known["eqhost ${path:+$path }$sub"]=1
        queue+=("${path:+$path }$sub")
    done < <(awk '/^Commands:/ { on = 1; next } /^[^ ]/ { on = 0 }
                  on && /^  [a-z]/ { print $1 }' <<<"$help_text")
done
[ ${#commands[@]} -gt 0 ] || { echo "manual: $eqhost --help lists no commands" >&2; exit 1; }

# The command that the words after "eqhost" run, into run_path: the longest run of
# them that is one.
run_path=""
command_of() {
    local word
    run_path=""
    for word in "$@"; do
        [ -n "${known["eqhost ${run_path:+$run_path }$word"]:-}" ] || break
        run_path="${run_path:+$run_path }$word"
    done
}

# The parts under COMMANDS, by the command that their heading names.
declare -A parts
while IFS=$'\037' read -r section part _; do
    if [ "$section" != COMMANDS ] || [ -z "$part" ]; then
        continue
    fi
    read -ra heading <<<"$part" # as words, never as globs ([OPTIONS])
    if [ "${heading[0]}" != eqhost ]; then
        fail "the part \"$part\" under COMMANDS does not name an eqhost command"
        continue
    fi
    words=()
    for word in "${heading[@]:1}"; do
        [[ $word =~ ^[a-z]+$ ]] || break
        words+=("$word")
    done
    path="${words[*]}"
    if [ -z "$path" ] || [ -z "${known["eqhost $path"]:-}" ]; then
        fail "the part \"$part\" names no command that eqhost has"
    fi
    parts["eqhost $path"]=$part
done < <(awk -F'\037' '!seen[$1 FS $2]++' "$scratch/lines")

# Every option that the page names, as SECTION, PART, OPTION and, on a command line of
# SYNOPSIS or EXAMPLES, the command that runs eqhost (a part of an example's pipeline):
# words that begin with one or two dashes and a letter, not inside a word (ten-band).
# Those right after another program's name in the text, and those of a pipeline's other
# programs, are theirs.
awk -F'\037' '
    function scan(text, segment,    rest, at) {
        rest = text
        while (match(rest, /(^|[^[:alnum:]_-])--?[[:alpha:]][[:alnum:]-]*/)) {
            at = substr(rest, RSTART, RLENGTH)
            sub(/^[^-]+/, "", at)
            print $1 "\037" $2 "\037" at "\037" segment
            rest = substr(rest, RSTART + RLENGTH)
        }
    }
    {
        text = $3
        gsub(/(sox|ffmpeg|aplay|lv2apply)( +-[[:alnum:]-]+)+/, "", text)
        if ($1 != "SYNOPSIS" && $1 != "EXAMPLES") {
            scan(text, "")
            next
        }
        # A SYNOPSIS line is one command, its "|" a choice; an example may be a pipeline.
        if ($1 == "SYNOPSIS") {
            n = 1
            segments[1] = $3
        } else
            n = split($3, segments, "|")
        for (i = 1; i <= n; i++) {
            segment = segments[i]
            sub(/^[ \t]+/, "", segment)
            sub(/[ \t]+$/, "", segment)
            if (segment ~ /^eqhost( |$)/)
                scan(segment, segment)
        }
    }' "$scratch/lines" >"$scratch/named"

declare -A named
while IFS=$'\037' read -r section part option segment; do
    if [ -n "$segment" ]; then
        read -ra words <<<"$segment"
        command_of "${words[@]:1}"
        [ -n "${has["eqhost${run_path:+ $run_path} $option"]:-}" ] ||
            fail "the page's \"$segment\": eqhost${run_path:+ $run_path} has no option $option"
        continue
    fi
    [ -n "${any[$option]:-}" ] || fail "the page names $option, which no eqhost command has"
    named["$section|$part|$option"]=1
done <"$scratch/named"

for path in "${commands[@]}"; do
    part=${parts["eqhost $path"]:-}
    if [ -z "$part" ]; then
        fail "eqhost $path has no part of its own under COMMANDS"
        continue
    fi
    for option in ${helps["eqhost${path:+ $path}"]}; do
        case $option in -h | --help) continue ;; esac
        [ -n "${named["COMMANDS|$part|$option"]:-}" ] ||
            fail "eqhost $path --help has $option, which its part of the page does not name"
    done
done
for key in "${!named[@]}"; do
    IFS='|' read -r section part option <<<"$key"
    if [ "$section" != COMMANDS ] || [ -z "$part" ]; then
        continue
    fi
    for path in "${commands[@]}"; do
        [ "${parts["eqhost $path"]:-}" = "$part" ] || continue
        [ -n "${has["eqhost${path:+ $path} $option"]:-}" ] ||
            fail "the page names $option under eqhost $path, which has no such option"
    done
done

# Top-level commands in the SYNOPSIS; eqhost's own options under OPTIONS.
declare -A synopsis
while IFS=$'\037' read -r section _ text; do
    [ "$section" = SYNOPSIS ] || continue
    read -ra words <<<"$text"
    [ "${words[0]:-}" = eqhost ] && synopsis["${words[1]:-}"]=1
done <"$scratch/lines"
for path in "${commands[@]}"; do
    [[ $path == *" "* ]] && continue
    [ -n "${synopsis[$path]:-}" ] || fail "the SYNOPSIS has no line for eqhost $path"
done
for option in ${helps[eqhost]}; do
    [ -n "${named["OPTIONS||$option"]:-}" ] || fail "eqhost --help has $option, which OPTIONS does not name"
done

# The presets, where gains preset is described.
if [ -n "${parts["eqhost gains preset"]:-}" ]; then
    text=" $(awk -F'\037' -v p="${parts["eqhost gains preset"]}" '$1 == "COMMANDS" && $2 == p { print $3 }' "$scratch/lines") "
    presets=$("$eqhost" gains presets | awk 'NR > 1 { print $1 }')
    [ -n "$presets" ] || fail "eqhost gains presets lists no presets"
    for preset in $presets; do
        [[ $text =~ [^[:alnum:]]${preset}[^[:alnum:]] ]] || fail "the preset $preset is not named under eqhost gains preset"
    done
fi

if ((failures)); then
    echo "manual: $failures difference(s) between $page and eqhost's help" >&2
    exit 1
fi
echo "the manual names the ${#commands[@]} commands of eqhost and each of their options, and no other"
