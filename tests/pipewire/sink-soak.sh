#!/usr/bin/env bash
# A soak of eqhost sink on a private daemon at 64-frame quanta: a 1 kHz tone plays into
# the sink while the panel (in tmux) gets a gain change every 100 ms, 30 up and 30 down
# in turn. Afterwards: no deadline missed in a cycle that the graph ran on time (sink
# --status counts both; the machine's load is not the sink's), the panel shows the last
# value and the gains file holds it, the last part of the recording has the level
# eqhost response gives at that value, and the sink's memory did not grow.
#
# The dummy driver runs in real time, so the soak is shortened: EQ_SOAK_SECONDS of
# audio (30 by default; EQ_SOAK_SECONDS=3600 gives the hour).
#
#   sink-soak.sh SOURCE_DIR BUILD_DIR
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
seconds=${EQ_SOAK_SECONDS:-30}
source "$source_dir/tests/pipewire/sink-helpers.sh"
sink_test 48000 pw-metadata tmux
pw-metadata -n settings 0 clock.force-quantum 64 >/dev/null

eqhost gains set --settings-dir "$gains" 1k=0 >/dev/null
socket=$scratch/tmux.sock
tmux_() { as_user tmux -S "$socket" "$@"; }
tmux_ -f /dev/null new-session -d -x 100 -y 40 \
    "$scratch/bin/eqhost sink --ui terminal --settings-dir $gains; echo exit=\$? >$scratch/exit; sleep 60"
started "$(tmux_ display-message -p '#{pid}')" # the server, ended at exit
shown() { tmux_ capture-pane -p | grep -q -- "$1"; }
until_ok 20 sink_linked || fail "the sink's output was never linked: $(tmux_ capture-pane -p)"
until_ok 20 shown "quantum 64 " || fail "the graph is not at 64 frames: $(tmux_ capture-pane -p)"
sink=$(pgrep -u "$(id -u 65534 2>/dev/null || id -u)" -f "^$scratch/bin/eqhost sink" | head -n 1)
[ -n "$sink" ] || fail "no sink process"
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$sink/status"; }

sox -n -r 48000 -c 2 -b 16 -e signed "$scratch/tone.wav" synth "$seconds" sine 1000 vol 0.1
chmod 644 "$scratch/tone.wav"
tmux_ send-keys Right Right Right Right Right # focus to "1k"
value=0
changes() {
    local end=$((SECONDS + seconds - 4)) i=0 key player
    timeout $((seconds + 60)) pw-play --target eqhost.equalizer "$scratch/tone.wav" &
    player=$!
    sleep 1
    rss_start=$(rss)
    eqhost sink --status | grep missed >"$scratch/missed-start"
    while ((SECONDS < end)); do
        if (((i / 30) % 2 == 0)); then key=+; value=$((value + 1)); else key=-; value=$((value - 1)); fi
        tmux_ send-keys -- "$key"
        i=$((i + 1))
        sleep 0.1
    done
    echo "$i changes, the last value $value" >"$scratch/changes.txt"
    echo "$value" >"$scratch/value"
    echo "$rss_start" >"$scratch/rss-start"
    wait "$player"
}
record "$scratch/rec.wav" 48000 changes
value=$(cat "$scratch/value")
cat "$scratch/changes.txt"
until_ok 10 shown " $value " || fail "the panel does not show $value: $(tmux_ capture-pane -p)"
rss_end=$(rss)
echo "the sink's resident memory: $(cat "$scratch/rss-start") kB after a second, $rss_end kB at the end"
((rss_end - $(cat "$scratch/rss-start") < 2048)) || fail "the sink's memory grew"
missed=$(eqhost sink --status | awk '/missed:/ { print $2 }')
echo "missed deadlines: $missed (a second in: $(cat "$scratch/missed-start"))"
late=$(eqhost sink --status | awk '/late:/ { print $2 }')
echo "cycles the graph ran late: $late"
# A miss that the graph did not also run late (the machine under load) would be the
# sink's own.
((missed <= late)) || fail "deadlines were missed in cycles the graph ran on time"

# The last changes were made four seconds before the end: the last two seconds of the
# tone are at the last value.
tmux_ send-keys q
until_ok 20 test -s "$scratch/exit" || fail "q did not end the sink"
grep -q "exit=0" "$scratch/exit" || fail "the sink ended with $(cat "$scratch/exit")"
saved=$(eqhost gains --settings-dir "$gains" | awk 'NR == 3 { print $6 }')
[ "$saved" = "$value" ] || fail "the gains file holds 1k=$saved, not $value"
expected=$(eqhost response --settings-dir "$gains" --csv | awk -F, '$2 == "1k" { print $5 }')
# The level of the last second of the tone as recorded, before its last tenth: the
# level most of its periods have (48 frames of the 1 kHz tone at 48 kHz, so a whole
# period gives the tone's exact RMS at any phase; steady_level). The last change came
# at least 2.8 s before this second, so no period holds an earlier value. (The loudest
# tenth of a second was not enough: under CI's load every tenth lost some frames.)
sox "$scratch/rec.wav" -t s16 "$scratch/rec.raw"
periods=$(window_levels "$scratch/rec.raw" 48 | awk '$1 > -60')
(($(echo "$periods" | wc -l) >= 1200)) || fail "the recording holds less than 1.2 s of the tone"
got=$(echo "$periods" | tail -n 1100 | head -n 1000 | steady_level)
sent=$(sox "$scratch/tone.wav" -n trim 0 1 remix 1 stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')
echo "the last part: $got dBFS for $sent sent, response at 1k=$value: $expected dB"
awk -v g="$got" -v s="$sent" -v r="$expected" 'BEGIN { d = g - s - r; exit d < 0.1 && d > -0.1 ? 0 : 1 }' ||
    fail "the level is not the one the panel's last value gives"
echo "ok: $seconds s at 64-frame quanta, a change every 100 ms: no miss of the sink's own, no change lost, memory flat"
