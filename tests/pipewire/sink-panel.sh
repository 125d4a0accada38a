#!/usr/bin/env bash
# eqhost sink with its panel, in a terminal (tmux) or as an X11 window (a private Xvfb,
# the keys sent with xdotool), on a private daemon at 48000 Hz: a 1 kHz tone plays into
# the sink while the null sink is recorded; on the panel the focus goes to the 1k band
# and "0" takes it from 90 to 0 in one move. The recorded level falls with the band, from one cycle to the
# next: from the level before to the level after within one quantum and the node's
# latency. After q the gains file holds the new value and the node has gone.
#
#   sink-panel.sh SOURCE_DIR BUILD_DIR terminal|x11
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
ui=$3
source "$source_dir/tests/pipewire/sink-helpers.sh"
[ "$ui" = terminal ] || pw_require Xvfb xdotool
sink_test 48000 tmux

eqhost gains set --settings-dir "$gains" 1k=90 >/dev/null
socket=$scratch/tmux.sock
tmux_() { as_user tmux -S "$socket" "$@"; }
if [ "$ui" = x11 ]; then
    # A display of its own; the sink's window takes the keys (xdotool, no window manager).
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$scratch/display" \
        >"$scratch/xvfb.log" 2>&1 &
    started $!
    until_ok 10 test -s "$scratch/display" || fail "Xvfb did not start"
    export DISPLAY=:$(head -n 1 "$scratch/display")
fi
tmux_ -f /dev/null new-session -d -x 100 -y 40 \
    "$scratch/bin/eqhost sink --ui $ui --settings-dir $gains; echo exit=\$? >$scratch/exit; sleep 60"
started "$(tmux_ display-message -p '#{pid}')" # the server, ended at exit
shown() { tmux_ capture-pane -p | grep -qE "$1"; }
until_ok 20 sink_linked || fail "the sink's output was never linked: $(tmux_ capture-pane -p)"
if [ "$ui" = x11 ]; then
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Equalizer$' | head -n 1)
    [ -n "$window" ] || fail "no panel window: $(tmux_ capture-pane -p)"
    keys() { xdotool windowfocus --sync "$window" key --delay 20 "$@"; }
else
    until_ok 10 shown "Equalizer -> null-sink" || fail "no status line: $(tmux_ capture-pane -p)"
    keys() { tmux_ send-keys "$@"; }
fi

sox -n -r 48000 -c 2 -b 16 -e signed "$scratch/tone.wav" synth 8 sine 1000 vol 0.2
chmod 644 "$scratch/tone.wav"
press() {
    sleep 3 # the tone at its level for a while
    keys Right Right Right Right Right # the focus to "1k"
    sleep 1
    keys 0
    [ "$ui" = x11 ] || until_ok 10 shown "│( +0){10} +│" ||
        fail "the panel did not show 0: $(tmux_ capture-pane -p)"
    wait "$player"
}
timeout 30 pw-play --target eqhost.equalizer "$scratch/tone.wav" &
player=$!
record "$scratch/rec.wav" 48000 press

sox "$scratch/rec.wav" -t s16 "$scratch/rec.raw"
# The levels before and after, each the one most of 300 periods of the tone have (48
# frames at 48 kHz; steady_level): frames a busy graph drops or repeats spoil only the
# periods they touch.
periods=$(window_levels "$scratch/rec.raw" 48 | awk '$1 > -60')
before=$(echo "$periods" | sed -n 201,500p | steady_level)
after=$(echo "$periods" | tail -n 500 | head -n 300 | steady_level)
echo "levels (dBFS, of 300 periods each): before the keys $before, after $after"
awk -v b="$before" -v a="$after" 'BEGIN { exit b - a > 3 ? 0 : 1 }' ||
    fail "the key did not lower the level"
# The step, in windows of five periods of the tone: within a quantum (2048 frames at
# most, as pw-play asks) and the latency the node reports, with a window each side.
latency=$(eqhost sink --status | awk '/latency:/ { print $2 }')
step=$(step_frames "$scratch/rec.raw" 240 "$before" "$after")
limit=$(awk -v l="$latency" 'BEGIN { printf "%d", 2048 + l * 48 + 480 }')
echo "the step took $step frames (limit $limit: a quantum and the node's $latency ms)"
[ -n "$step" ] && ((step <= limit)) || fail "the level did not change from one cycle to the next"

keys q
until_ok 20 test -s "$scratch/exit" || fail "q did not end the sink: $(tmux_ capture-pane -p)"
grep -q "exit=0" "$scratch/exit" || fail "the sink ended with $(cat "$scratch/exit")"
eqhost gains --settings-dir "$gains" | awk 'NR == 3 { exit $6 == 0 ? 0 : 1 }' ||
    fail "the gains file does not hold 1k=0: $(eqhost gains --settings-dir "$gains")"
until_ok 10 sh -c '! pw-link -l | grep -q eqhost.equalizer' || fail "the node is still in the graph"
tmux_ kill-server
echo "ok: a key on the $ui panel changed the level from one cycle to the next, and q saved it"
