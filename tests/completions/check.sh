#!/usr/bin/env bash
# check.sh SHELL EQHOST SNDFILE_EXTENSIONS BUILD_DIR SCRATCH
# Installs the shell completions into a scratch prefix, lets SHELL (bash, zsh or fish)
# find them there as it finds installed ones, and completes lines as a person's Tab
# would. What each line must offer is read from eqhost itself: its commands and options
# from --help, the presets and bands from "gains presets", the formats and sample sizes
# from its refusals, the audio files from the extensions libsndfile reads.
# The lists of words below are split on purpose.
# shellcheck disable=SC2046,SC2086
set -euo pipefail
shell=$1 eqhost=$2 extensions_tool=$3 build=$4 scratch=$5
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v "$shell" >/dev/null; then
    echo "SKIP: $shell is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
bash_completion=/usr/share/bash-completion/bash_completion
if [[ $shell == bash && ! -r $bash_completion ]]; then
    echo "SKIP: bash-completion is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi

rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/files/album"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --component completions >/dev/null
# eqhost is found on PATH, as a person's is; the shells' own state stays in the scratch
# folder.
mkdir -p "$scratch/bin"
ln -s "$eqhost" "$scratch/bin/eqhost"
export PATH=$scratch/bin:$PATH HOME=$scratch/home XDG_DATA_DIRS=$prefix/share
export XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
unset BASH_COMPLETION_USER_DIR

# The candidates SHELL offers for each LINE, typed in the files folder, in OUT.n for the
# n-th: one a line, sorted, without descriptions, without the '=' or '/' a shell appends
# to a band or a folder, and without the "--option=" fish repeats before a value.
# (The shells' own programs are in single quotes, expanded by those shells.)
# shellcheck disable=SC2016
offer() {
    local out=$1 n=0 line
    shift
    if [[ $shell == zsh ]]; then
        zsh -f "$here/complete.zsh" "$prefix/share/zsh/vendor-completions" "$out" "$@"
    fi
    for line; do
        n=$((n + 1))
        case $shell in
            bash)
                bash --norc --noprofile -c '
                    source "$1"
                    # bash-completion loads the completion on the first Tab, from where
                    # it looks: the bash-completion/completions folders of XDG_DATA_DIRS.
                    __load_completion eqhost || { echo "eqhost completion not found" >&2; exit 1; }
                    line=$2
                    # Words as readline splits them: "=" is a word of its own.
                    read -ra COMP_WORDS <<<"${line//=/ = }"
                    [[ $line == *" " || $line == *= ]] && COMP_WORDS+=("")
                    COMP_LINE=$line COMP_POINT=${#line} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
                    function=$(complete -p eqhost | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
                    "$function" eqhost "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
                    printf "%s\n" "${COMPREPLY[@]}"' bash "$bash_completion" "$line" >"$out.$n"
                ;;
            fish) fish -c 'complete -C -- $argv[1]' "$line" </dev/null >"$out.$n" ;;
        esac
        sed 's/\t.*//; s/[=/]$//; s/^--[a-z-]*=//' "$out.$n" | { grep -v '^$' || true; } |
            sort -u >"$out.$n.sorted"
    done
}

# check LINE EXPECTED...: LINE is to offer exactly the words EXPECTED (in any order).
lines=()
wants=()
check() {
    lines+=("$1")
    shift
    wants+=("$(printf '%s\n' "$@" | { grep -v '^$' || true; } | sort -u)")
}

# The completion is there at all, under the name bash looks for.
case $shell in
    bash)
        [[ -f $prefix/share/bash-completion/completions/eqhost ]]
        shown=$(bash --norc --noprofile -c 'source "$1"; __load_completion eqhost; complete -p eqhost' \
            bash "$bash_completion")
        echo "complete -p eqhost: $shown"
        [[ $shown == "complete -F _eqhost eqhost" ]]
        ;;
    zsh) [[ -f $prefix/share/zsh/vendor-completions/_eqhost ]] ;;
    fish) [[ -f $prefix/share/fish/vendor_completions.d/eqhost.fish ]] ;;
esac

# What eqhost says it takes.
section() { sed -n "/^$1:/,/^\$/p" | awk 'NR > 1 && NF { print $1 }'; }
options() { "$eqhost" "$@" --help | section Options | grep -- '^-' | tr ',' '\n'; }
mapfile -t commands < <("$eqhost" --help | section Commands)
mapfile -t gains_commands < <("$eqhost" gains --help | section Commands)
mapfile -t presets < <("$eqhost" gains presets | awk 'NR > 1 { print $1 }')
mapfile -t bands < <("$eqhost" gains presets | awk 'NR == 1 { for (i = 1; i <= NF; i++) print $i }')
hz=()
for band in "${bands[@]}"; do
    [[ $band == *k ]] && hz+=("${band%k}000")
done
# (Both refusals exit with 2.)
formats=$({ "$eqhost" process x --format none 2>&1 || true; } | sed -n 's/.*eqhost writes \([^;]*\).*/\1/p')
bits=$({ "$eqhost" process x --bits none 2>&1 || true; } | sed -n 's/.*give //p' | sed 's/,\| or / /g')
# A sanity floor, so that an eqhost that said nothing cannot pass for one that agrees.
[[ ${#commands[@]} -ge 7 && ${#presets[@]} -ge 6 && ${#bands[@]} -eq 10 && -n $formats && -n $bits ]]
[[ " ${presets[*]} " == *" flat "* && " ${presets[*]} " == *" vocal "* ]]

# Files: one of each container libsndfile reads, in lower and upper case, and others.
audio=()
for ext in $("$extensions_tool" | sort -u); do
    audio+=("song.$ext" "LOUD.${ext^^}")
done
(cd "$scratch/files" && touch "${audio[@]}" notes.txt cover.png plot.svg song.wav.part)

check 'eqhost pro' process
check 'eqhost ' "${commands[@]}"
check 'eqhost gains ' "${gains_commands[@]}"
check 'eqhost gains preset ' "${presets[@]}"
check 'eqhost gains preset v' vocal
check 'eqhost gains --settings-dir album preset ' "${presets[@]}"
check 'eqhost gains set ' "${bands[@]}" "${hz[@]}"
check 'eqhost gains set 1k=20 16' 16k 16000
check 'eqhost gains set 1k=' ''
check 'eqhost panel --ui ' x11 terminal
check 'eqhost play --ui=t' terminal
check 'eqhost process --bits ' $bits
check 'eqhost process --format ' $formats
check 'eqhost process --format o' ogg opus
check 'eqhost play --device ' default null
check 'eqhost process --preamp ' auto
check 'eqhost help ' "${commands[@]}"
check 'eqhost help gains ' "${gains_commands[@]}"
check 'eqhost process ' "${audio[@]}" album -
check 'eqhost process song.wav LOUD.FLAC ' "${audio[@]}" album -
check 'eqhost play ' "${audio[@]}" album
check 'eqhost process -o out.wav --settings-dir al' album
check 'eqhost process song.wav -o ' "${audio[@]}" notes.txt cover.png plot.svg song.wav.part album
check 'eqhost response --png ' cover.png album
check 'eqhost response --svg ' plot.svg album
check 'eqhost demo ' album
# Each command's options, as its --help lists them (and process's "-").
check 'eqhost -' $(options)
for command in "${commands[@]}"; do
    extra=()
    [[ $command == process ]] && extra=(-)
    check "eqhost $command -" $(options "$command") "${extra[@]}"
done
for command in "${gains_commands[@]}"; do
    check "eqhost gains $command -" $(options gains "$command")
done

mkdir -p "$scratch/offered"
(cd "$scratch/files" && offer "$scratch/offered/line" "${lines[@]}")
failures=0
for i in "${!lines[@]}"; do
    got=$(<"$scratch/offered/line.$((i + 1)).sorted")
    if [[ $got == "${wants[i]}" ]]; then
        echo "ok: '${lines[i]}'"
    else
        echo "FAIL: '${lines[i]}'"
        diff <(echo "${wants[i]}") <(echo "$got") | sed -n 's/^</  missing:/p; s/^>/  not wanted:/p'
        failures=$((failures + 1))
    fi
done
if ((failures)); then
    echo "$failures of the $shell completions differ from what eqhost takes"
    exit 1
fi
