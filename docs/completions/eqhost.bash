# bash completion for eqhost                                 -*- shell-script -*-
# Completes the commands, each command's options, the values of the options that take
# a fixed set, the presets (asked of eqhost itself), the bands of "gains set" and the
# audio files eqhost reads. Needs bash-completion, which loads it.
# COMPREPLY=($(compgen ...)) splits compgen's words as bash-completion's own files do.
# shellcheck disable=SC2207

# The extensions of the files libsndfile reads (header-less raw files aside), as
# _filedir takes them: it adds their upper-case forms.
_eqhost_audio='wav|wave|aif|aiff|aifc|au|snd|avr|caf|flac|htk|iff|svx|mat|mpc|mp1|mp2|mp3|m1a|oga|ogg|opus|paf|pvf|rf64|sd2|sds|sf|voc|w64|wve|xi|nist|sph|m4a|m4b|mp4|m4v|mov|mkv|mka|webm|wv|ape|tta|wma|asf|ac3|eac3|ec3|avi|aac|mlp|thd|dts|wmv'

# The preset names, as "eqhost gains presets" lists them under its header line.
_eqhost_presets()
{
    local eqhost=$1
    [[ $eqhost == */* && -x $eqhost ]] || eqhost=eqhost
    "$eqhost" gains presets 2>/dev/null | while read -r name _; do
        printf '%s\n' "$name"
    done | tail -n +2
}

_eqhost()
{
    local cur prev words cword split
    _init_completion -s -n = || return

    local commands='process gains response demo panel play sink help'
    local gains_commands='set reset preset presets'
    local bands='31 62 125 250 500 1k 2k 4k 8k 16k'
    local hz='1000 2000 4000 8000 16000'
    # Options that take a value: the word after one is that value, never a command.
    local valued='--settings-dir --addon -o --output --output-dir --format --bits --quality -j
        --jobs --preamp --png --svg --ui --scale --device --target'

    # The command and, under gains, its subcommand; where the first positional is.
    local command='' sub='' first='' i word positional=0
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $word == -* ]]; then
            [[ $word != *=* && " ${valued//$'\n'/ } " == *" $word "* ]] && ((i++))
            continue
        fi
        if [[ -z $command ]]; then
            command=$word
        elif [[ $command == gains && -z $sub ]]; then
            sub=$word
        else
            ((positional++ == 0)) && first=$word
        fi
    done

    case $prev in
        --ui)
            COMPREPLY=($(compgen -W 'x11 terminal' -- "$cur"))
            return
            ;;
        --bits)
            COMPREPLY=($(compgen -W '8 16 24 32 float double' -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'wav flac aiff aif au caf w64 rf64 ogg opus mp3 m4a alac wv webm mka wma ac3 eac3 tta avi' -- "$cur"))
            return
            ;;
        --quality)
            COMPREPLY=($(compgen -W '{0..10}' -- "$cur"))
            return
            ;;
        --preamp)
            COMPREPLY=($(compgen -W 'auto' -- "$cur"))
            return
            ;;
        --device)
            COMPREPLY=($(compgen -W 'default null' -- "$cur"))
            return
            ;;
        --png)
            _filedir png
            return
            ;;
        --svg)
            _filedir svg
            return
            ;;
        --csv)
            _filedir csv
            COMPREPLY+=($(compgen -W '-' -- "$cur"))
            return
            ;;
        --settings-dir | --output-dir)
            _filedir -d
            return
            ;;
        --addon | -o | --output)
            _filedir
            return
            ;;
        -j | --jobs | --scale | -h | --help | --version)
            return
            ;;
    esac
    $split && return

    local options
    case $command in
        '') options='-h --help --version' ;;
        process)
            options='-h --help -o --output --output-dir --format --bits --quality --strict
                --track --all-tracks -j --jobs --preamp -q --quiet -y --overwrite -n --no-overwrite
                --in-place --match-loudness --settings-dir --addon'
            ;;
        gains) options='-h --help --settings-dir' ;;
        response) options='-h --help --png --svg --csv --settings-dir --addon' ;;
        demo) options='-h --help --addon' ;;
        panel) options='-h --help --ui --scale --settings-dir --addon' ;;
        play) options='-h --help --device --preamp --match-loudness --ui --scale --settings-dir --addon' ;;
        sink) options='-h --help --target --default --no-panel --no-reconnect --status --ui --scale
            --settings-dir --addon' ;;
        help) options='-h --help' ;;
        *) return ;;
    esac
    # "-" is also process's standard input.
    [[ $command == process ]] && options+=' -'
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    case $command in
        '') COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        gains)
            case $sub in
                '') COMPREPLY=($(compgen -W "$gains_commands" -- "$cur")) ;;
                set)
                    # BAND=GAIN: the band, then the gain is typed after the '='.
                    if [[ $cur != *=* ]]; then
                        COMPREPLY=($(compgen -S = -W "$bands $hz" -- "$cur"))
                        compopt -o nospace 2>/dev/null
                    fi
                    ;;
                preset)
                    ((positional == 0)) &&
                        COMPREPLY=($(compgen -W "$(_eqhost_presets "${words[0]}")" -- "$cur"))
                    ;;
            esac
            ;;
        process)
            _filedir "$_eqhost_audio"
            [[ -z $cur ]] && COMPREPLY+=(-)
            ;;
        play) _filedir "$_eqhost_audio" ;;
        demo) ((positional == 0)) && _filedir -d ;;
        help)
            # "help gains" is followed by a gains command.
            if ((positional == 0)); then
                COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            elif ((positional == 1)) && [[ $first == gains ]]; then
                COMPREPLY=($(compgen -W "$gains_commands" -- "$cur"))
            fi
            ;;
    esac
} &&
    complete -F _eqhost eqhost

# ex: filetype=sh
