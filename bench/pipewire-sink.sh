#!/usr/bin/env bash
# CPU per quantum of eqhost sink against the filter-chain drop-in (docs/pipewire/) on
# the same private graph, at 48000 Hz, and the latency the sink's node adds: a 1 kHz
# tone played for SECONDS into each, at each quantum; the CPU time of the daemon and of
# eqhost meanwhile, less the daemon's own with the tone played straight to the null
# sink, divided by the graph's cycles. The machine's load shows in the numbers: run it
# on a quiet one.
#
#   bench/pipewire-sink.sh SOURCE_DIR BUILD_DIR [SECONDS] [QUANTUM...]
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
seconds=${3:-10}
shift $(($# < 3 ? $# : 3))
quanta=("${@:-64}")
(($# > 0)) || quanta=(64 1024)
source "$source_dir/tests/pipewire/sink-helpers.sh"
pw_require pipewire wireplumber dbus-daemon pw-play pw-link pw-metadata wpctl sox setsid timeout
pw_keep_root=1 # the daemon loads the bundle from the build folder
export LV2_PATH=$build_dir/lv2
sink_setup 48000
cp "$source_dir/docs/pipewire/graphical-equalizer.conf" \
    "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/"
pw_stop_daemons
pw_start_daemons
until_ok 20 sh -c 'pw-link -l | grep -q "^effect_output.graphical_equalizer"' ||
    fail "no filter-chain sink"
daemon=${daemons[0]}
sox -n -r 48000 -c 2 -b 16 -e signed "$scratch/tone.wav" synth "$seconds" sine 1000 vol 0.1
# Nanoseconds every thread of process $1 has run.
ticks() { cat /proc/"$1"/task/*/schedstat | awk '{ t += $1 } END { printf "%.0f", t }'; }

spawn "$scratch/sink.log" "$build_dir/eqhost" sink --no-panel --settings-dir "$scratch/gains"
sink=$!
started $sink
until_ok 20 sink_linked || fail "the sink's output was never linked"

# cpu TARGET QUANTUM: microseconds of CPU per cycle of daemon and sink while the tone
# plays into TARGET.
cpu() {
    pw-metadata -n settings 0 clock.force-quantum "$2" >/dev/null
    sleep 1
    local d0 s0 d1 s1
    d0=$(ticks "$daemon")
    s0=$(ticks "$sink")
    timeout $((seconds + 30)) pw-play --target "$1" "$scratch/tone.wav" &
    sleep $((seconds / 2))
    eqhost sink --status | awk '/latency:/ { l = $2 } /missed:/ { m = $2 } END { print l " ms (" m " missed)" }' >"$scratch/latency"
    wait $!
    d1=$(ticks "$daemon")
    s1=$(ticks "$sink")
    awk -v t=$((d1 - d0 + s1 - s0)) -v s="$seconds" -v q="$2" \
        'BEGIN { printf "%.1f", t / 1e3 / (s * 48000 / q) }'
}
for q in "${quanta[@]}"; do
    base=$(cpu null-sink "$q")
    chain=$(cpu effect_input.graphical_equalizer "$q")
    ours=$(cpu eqhost.equalizer "$q")
    latency=$(cat "$scratch/latency")
    awk -v q="$q" -v b="$base" -v c="$chain" -v o="$ours" -v l="$latency" 'BEGIN {
        printf "quantum %4d: CPU per cycle beyond the bare graph: filter-chain %.1f us, eqhost sink %.1f us; the sink adds %s\n",
            q, c - b, o - b, l }'
done
