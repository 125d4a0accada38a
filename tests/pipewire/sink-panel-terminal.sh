#!/usr/bin/env bash
# eqhost sink with its panel in a terminal (tmux), on a private daemon at 48000 Hz: a
# 1 kHz tone plays into the sink while the null sink is recorded; keys on the panel
# raise the 1k band. The recorded level rises with the band, from one cycle to the
# next: from the level before to the level after within one quantum and the node's
# latency. After q the gains file holds the new value and the node has gone.
#
#   sink-panel-terminal.sh SOURCE_DIR BUILD_DIR
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
source "$source_dir/tests/pipewire/private-daemon.sh"
source "$source_dir/tests/pipewire/sink-helpers.sh"
pw_require pipewire wireplumber dbus-daemon pw-play pw-record pw-link wpctl sox od tmux setsid \
    timeout
sink_setup 48000

gains=$scratch/gains
eqhost gains set --settings-dir "$gains" 1k=0 >/dev/null
socket=$scratch/tmux.sock
tmux_() { as_user tmux -S "$socket" "$@"; }
tmux_ -f /dev/null new-session -d -x 100 -y 40 \
    "$scratch/bin/eqhost sink --ui terminal --settings-dir $gains; echo exit=\$? >$scratch/exit; sleep 60"
started "$(tmux_ display-message -p '#{pid}')" # the server, ended at exit
shown() { tmux_ capture-pane -p | grep -q "$1"; }
until_ok 20 sink_linked || fail "the sink's output was never linked: $(tmux_ capture-pane -p)"
until_ok 10 shown "Equalizer -> null-sink" || fail "no status line: $(tmux_ capture-pane -p)"

sox -n -r 48000 -c 2 -b 16 -e signed "$scratch/tone.wav" synth 8 sine 1000 vol 0.2
chmod 644 "$scratch/tone.wav"
press() {
    sleep 3 # the tone at its level for a while
    # Focus to "1k", then four steps of 9 up.
    tmux_ send-keys Right Right Right Right Right Up Up Up Up
    until_ok 10 shown " 36 " || fail "the panel did not show 36: $(tmux_ capture-pane -p)"
    wait "$player"
}
timeout 30 pw-play --target eqhost.equalizer "$scratch/tone.wav" &
player=$!
record "$scratch/rec.wav" 48000 press

sox "$scratch/rec.wav" -t s16 "$scratch/rec.raw"
levels=$(window_levels "$scratch/rec.raw" 4800 | awk '$1 > -60')
before=$(echo "$levels" | sed -n 5p)
after=$(echo "$levels" | tail -n 5 | head -n 1)
echo "levels (dBFS, 0.1 s windows): before the keys $before, after $after"
awk -v b="$before" -v a="$after" 'BEGIN { exit a - b > 1.5 ? 0 : 1 }' ||
    fail "the keys did not raise the level"
# The step, in 128-frame windows: within a quantum (1024 frames at most here) and the
# latency the node reports, with a window each side.
latency=$(eqhost sink --status | awk '/latency:/ { print $2 }')
step=$(step_frames "$scratch/rec.raw" 128 "$(awk -v b="$before" 'BEGIN { print b + 0.3 }')" \
    "$(awk -v a="$after" 'BEGIN { print a - 0.3 }')")
limit=$(awk -v l="$latency" 'BEGIN { printf "%d", 1024 + l * 48 + 256 }')
echo "the step took $step frames (limit $limit: a quantum and the node's $latency ms)"
[ -n "$step" ] && ((step <= limit)) || fail "the level did not change from one cycle to the next"

tmux_ send-keys q
until_ok 20 test -s "$scratch/exit" || fail "q did not end the sink: $(tmux_ capture-pane -p)"
grep -q "exit=0" "$scratch/exit" || fail "the sink ended with $(cat "$scratch/exit")"
eqhost gains --settings-dir "$gains" | awk 'NR == 3 { exit $6 == 36 ? 0 : 1 }' ||
    fail "the gains file does not hold 1k=36: $(eqhost gains --settings-dir "$gains")"
until_ok 10 sh -c '! pw-link -l | grep -q eqhost.equalizer' || fail "the node is still in the graph"
tmux_ kill-server
echo "ok: the panel's keys changed the level from one cycle to the next, and q saved them"
