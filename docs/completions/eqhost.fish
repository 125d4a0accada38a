# fish completion for eqhost: the commands, each command's options, the values of the
# options that take a fixed set, the presets (asked of eqhost itself), the bands of
# "gains set" and the audio files eqhost reads.

# The command words typed so far ("gains preset"), then how many positionals follow.
function __eqhost_command
    set -l valued --settings-dir --addon -o --output --output-dir --format --bits --quality -j \
        --jobs --preamp --png --svg --ui --scale --device
    set -l tokens (commandline -opc)
    set -l command
    set -l positionals 0
    set -l skip 0
    for token in $tokens[2..-1]
        if test $skip = 1
            set skip 0
        else if string match -q -- '-*' $token
            contains -- $token $valued; and set skip 1
        else if test (count $command) = 0
            set command $token
        else if test "$command" = gains
            set -a command $token
        else
            set positionals (math $positionals + 1)
        end
    end
    echo $command $positionals
end

# True when the words typed so far are exactly these commands and positionals.
function __eqhost_at
    test (__eqhost_command) = "$argv"
end

# True when the commands typed so far are these, with positionals after them or not.
function __eqhost_in
    set -l words (string split ' ' -- (__eqhost_command))
    set -e words[-1]
    test "$words" = "$argv"
end

# The preset names and descriptions, as "eqhost gains presets" lists them.
function __eqhost_presets
    set -l eqhost (commandline -opc)[1]
    string match -q -- '*/*' $eqhost; and test -x $eqhost; or set eqhost eqhost
    $eqhost gains presets 2>/dev/null | tail -n +2 | string replace -r '^(\S+)\s+(?:-?\d+\s+)+' '$1\t'
end

# The audio files libsndfile reads (header-less raw files aside) and the folders
# under the word typed.
function __eqhost_audio_files
    set -l token (commandline -ct)
    for file in $token*
        if test -d $file
            echo $file/
        else if string match -qri -- '\.(wav|wave|aif|aiff|aifc|au|snd|avr|caf|flac|htk|iff|svx|mat|mpc|mp1|mp2|mp3|m1a|oga|ogg|opus|paf|pvf|rf64|sd2|sds|sf|voc|w64|wve|xi|nist|sph|m4a|m4b|mp4|m4v|mov|mkv|mka|webm|wv|ape|tta|wma|asf|ac3|eac3|ec3|avi|aac|mlp|thd|dts|wmv)$' $file
            echo $file
        end
    end
end

function __eqhost_files_with -a suffix
    set -l token (commandline -ct)
    for file in $token*
        if test -d $file
            echo $file/
        else if string match -qri -- "\.$suffix\$" $file
            echo $file
        end
    end
end

complete -c eqhost -f

# The commands.
complete -c eqhost -n '__eqhost_at 0' -s h -l help -d 'Print the help and exit'
complete -c eqhost -n '__eqhost_at 0' -l version -d 'Print the version and exit'
complete -c eqhost -n '__eqhost_at 0' -a process -d 'Equalize audio files with the current gains'
complete -c eqhost -n '__eqhost_at 0' -a gains -d 'Show or change the gains in the settings file'
complete -c eqhost -n '__eqhost_at 0' -a response -d 'Measure the response at the current gains'
complete -c eqhost -n '__eqhost_at 0' -a demo -d 'Equalize a generated signal and plot the response'
complete -c eqhost -n '__eqhost_at 0' -a panel -d 'Open the panel (X11 or terminal)'
complete -c eqhost -n '__eqhost_at 0' -a play -d 'Play files through ALSA with the panel on screen'
complete -c eqhost -n '__eqhost_at 0' -a sink -d 'Equalize the whole desktop as a PipeWire sink'
complete -c eqhost -n '__eqhost_at 0' -a help -d 'Show the help of eqhost or of a command'

# Options every command has, and those several share.
complete -c eqhost -n 'not __eqhost_at 0' -s h -l help -d 'Print the help and exit'
set -l settings '__eqhost_in process; or __eqhost_in response; or __eqhost_in panel; or __eqhost_in play; or __eqhost_in sink; or __eqhost_in gains; or __eqhost_in gains set; or __eqhost_in gains reset; or __eqhost_in gains preset; or __eqhost_in gains presets'
complete -c eqhost -n $settings -l settings-dir -x -a '(__fish_complete_directories)' -d 'Settings folder'
set -l addon '__eqhost_in process; or __eqhost_in response; or __eqhost_in demo; or __eqhost_in panel; or __eqhost_in play; or __eqhost_in sink'
complete -c eqhost -n $addon -l addon -r -F -d 'The add-on image'
set -l ui '__eqhost_in panel; or __eqhost_in play; or __eqhost_in sink'
complete -c eqhost -n $ui -l ui -x -a 'x11 terminal' -d 'Where the panel is shown'
complete -c eqhost -n $ui -l scale -x -d 'X11 pixels per point of the panel (0.5 to 8)'
set -l preamp '__eqhost_in process; or __eqhost_in play'
complete -c eqhost -n $preamp -l preamp -x -a auto -d 'Input gain in dB before the equalizer, or auto'

# process
complete -c eqhost -n '__eqhost_in process' -a '(__eqhost_audio_files)' -d 'Audio file'
complete -c eqhost -n '__eqhost_in process' -a - -d 'Standard input'
complete -c eqhost -n '__eqhost_in process' -s o -l output -r -F -d 'Output file, - for standard output'
complete -c eqhost -n '__eqhost_in process' -l output-dir -x -a '(__fish_complete_directories)' -d 'Folder for the outputs'
complete -c eqhost -n '__eqhost_in process' -l format -x -a 'wav flac aiff aif au caf w64 rf64 ogg opus mp3 m4a alac wv webm mka wma ac3 eac3 tta avi' -d 'Output container'
complete -c eqhost -n '__eqhost_in process' -l bits -x -a '8 16 24 32 float double' -d 'Output samples'
complete -c eqhost -n '__eqhost_in process' -l quality -x -a '(seq 0 10)' -d 'Ogg Vorbis, Opus and MP3 quality'
complete -c eqhost -n '__eqhost_in process' -l strict -d 'Refuse a truncated or damaged input'
complete -c eqhost -n '__eqhost_in process' -l track -x -d 'Audio track of a file of several (1 for the first)'
complete -c eqhost -n '__eqhost_in process' -l all-tracks -d 'Every audio track, each to its own output'
complete -c eqhost -n '__eqhost_in process' -s j -l jobs -x -d 'Files processed at once (1 to 1024)'
complete -c eqhost -n '__eqhost_in process' -s q -l quiet -d 'No progress bar and no summary'
complete -c eqhost -n '__eqhost_in process' -s y -l overwrite -d 'Replace outputs that exist'
complete -c eqhost -n '__eqhost_in process' -s n -l no-overwrite -d 'Skip inputs whose outputs exist'
complete -c eqhost -n '__eqhost_in process' -l in-place -d 'Let an output be its own input; alone, each input over itself'
complete -c eqhost -n '__eqhost_in process' -l match-loudness -d "Scale the output to the input's loudness (EBU R128)"

# gains
complete -c eqhost -n '__eqhost_at gains 0' -a set -d 'Set bands, e.g. 1k=40 31=-10 (-99 to 99)'
complete -c eqhost -n '__eqhost_at gains 0' -a reset -d 'Set every band to 0'
complete -c eqhost -n '__eqhost_at gains 0' -a preset -d 'Apply a named preset'
complete -c eqhost -n '__eqhost_at gains 0' -a presets -d 'List the presets'
complete -c eqhost -n '__eqhost_at gains preset 0' -a '(__eqhost_presets)'
# BAND=GAIN: the band, then the gain is typed after the '='.
complete -c eqhost -n '__eqhost_in gains set; and not string match -q -- "*=*" (commandline -ct)' \
    -a '31= 62= 125= 250= 500= 1k= 2k= 4k= 8k= 16k=' -d Band
complete -c eqhost -n '__eqhost_in gains set; and not string match -q -- "*=*" (commandline -ct)' \
    -a '1000= 2000= 4000= 8000= 16000=' -d 'Band, in Hz'

# response
complete -c eqhost -n '__eqhost_in response' -l png -x -a '(__eqhost_files_with png)' -d 'Draw the response into a PNG file'
complete -c eqhost -n '__eqhost_in response' -l svg -x -a '(__eqhost_files_with svg)' -d 'Draw the response into an SVG file'
complete -c eqhost -n '__eqhost_in response' -l csv -x -a '- (__eqhost_files_with csv)' -d 'Write the numbers as CSV into a file (- prints them)'

# demo
complete -c eqhost -n '__eqhost_at demo 0' -x -a '(__fish_complete_directories)'

# play
complete -c eqhost -n '__eqhost_in play' -a '(__eqhost_audio_files)' -d 'Audio file'
complete -c eqhost -n '__eqhost_in play' -l device -x -a 'default null' -d 'ALSA device'
complete -c eqhost -n '__eqhost_in play' -l match-loudness -d 'Keep the sound as loud as the file (EBU R128)'

# sink
complete -c eqhost -n '__eqhost_in sink' -l target -x -d 'The sink to play to, by node name'
complete -c eqhost -n '__eqhost_in sink' -l default -d 'The default sink while it runs'
complete -c eqhost -n '__eqhost_in sink' -l no-panel -d 'No panel: run until a signal'
complete -c eqhost -n '__eqhost_in sink' -l no-reconnect -d 'End when PipeWire goes away'
complete -c eqhost -n '__eqhost_in sink' -l status -d "Show the running sink's status"

# help
complete -c eqhost -n '__eqhost_at help 0' -a 'process gains response demo panel play sink help'
complete -c eqhost -n '__eqhost_at help 1; and test (commandline -opc)[-1] = gains' -a 'set reset preset presets'
