#!/usr/bin/env bash
# The equalizer as PipeWire's system-wide sink, as docs/pipewire/ tells a user to set it
# up: a private PipeWire daemon (dummy driver, a null sink as the sound card) with the
# drop-in docs/pipewire/graphical-equalizer.conf in the user's configuration folder,
# gain_1k at 99 there, and WirePlumber on a D-Bus session bus of its own. Then, as the
# README's commands do: the equalizer made the default sink (wpctl set-default), a 1 kHz
# tone played to the default (pw-play) and recorded from the null sink (pw-record); the
# gain set to 0 while it runs (pw-cli set-param) and the tone played again. Both
# recordings must have the level lv2apply gives on the same tone with the same gain, and
# their ratio lv2apply's ratio: so the plug-in is what equalized, with the gain of the
# drop-in and then the one set at run time.
#
#   equalizer-sink.sh SOURCE_DIR BUILD_DIR
# Everything runs in a scratch folder (XDG_RUNTIME_DIR, the configuration and the state
# folders), each process started is ended by its id at exit, every wait is bounded.
# Exits 77 (skipped) only when a program it needs is not installed.
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
uri=https://example.org/lv2/graphical-equalizer
sink=effect_input.graphical_equalizer

source "$source_dir/tests/pipewire/private-daemon.sh"
pw_require pipewire wireplumber dbus-daemon pw-play pw-record pw-cli pw-dump pw-link wpctl jq \
    sox lv2apply setsid timeout
[ -f "$build_dir/lv2/graphical-equalizer.lv2/manifest.ttl" ] || {
    echo "no bundle in $build_dir/lv2: build first" >&2
    exit 1
}

pw_keep_root=1 # the daemon loads the bundle from the build folder
pw_scratch
export LV2_PATH=$build_dir/lv2
cp "$source_dir/tests/pipewire/private-pipewire.conf" "$XDG_CONFIG_HOME/pipewire/pipewire.conf"
dropin=$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/graphical-equalizer.conf
sed 's/"gain_1k"  = 0$/"gain_1k"  = 99/' "$source_dir/docs/pipewire/graphical-equalizer.conf" \
    >"$dropin"
grep -q '"gain_1k"  = 99$' "$dropin" || fail "the drop-in has no gain_1k line to set"

linked_to_null_sink() {
    pw-link -l | grep -A1 '^effect_output.graphical_equalizer:output_FR' | grep -q 'null-sink:playback_FR'
}

pw_start_daemons
until_ok 15 linked_to_null_sink || fail "the equalizer's output was never linked to the sound card"

node_id() {
    pw-dump | jq -r --arg name "$1" \
        '.[] | select(.type == "PipeWire:Interface:Node" and .info.props["node.name"] == $name) | .id'
}
id=$(node_id "$sink")
[ -n "$id" ] || fail "no node $sink"
wpctl set-default "$id"
default_is_equalizer() { wpctl inspect @DEFAULT_AUDIO_SINK@ | grep -q "node.name = \"$sink\""; }
until_ok 5 default_is_equalizer || fail "wpctl set-default did not make the equalizer the default"
until_ok 5 linked_to_null_sink || fail "the equalizer's output lost its link to the sound card"

# Two seconds of a 1 kHz tone at -20 dBFS, faded in and out, at the daemon's rate.
sox -n -r 48000 -c 2 -e floating-point -b 32 "$scratch/tone.wav" synth 2 sine 1000 vol 0.1 \
    fade 0.05 2 0.05

# The largest RMS of a 50 ms window (sox stats' "RMS Pk dB"), left channel: the tone's
# steady level, whatever silence the recording has around it.
level_db() { sox "$1" -n remix 1 stats 2>&1 | awk '/^RMS Pk dB/ { print $4 }'; }

# record NAME: plays the tone to the default sink and records the null sink meanwhile.
record() {
    local out=$scratch/$1.wav recorder
    pw-record --target null-sink -P '{ stream.capture.sink = true }' --format f32 \
        --rate 48000 --channels 2 "$out" >"$scratch/pw-record.log" 2>&1 &
    recorder=$!
    until_ok 5 sh -c 'pw-link -l | grep -q "pw-record:input_FL"' || fail "pw-record was not linked"
    timeout 20 pw-play "$scratch/tone.wav" >"$scratch/pw-play.log" 2>&1 || fail "pw-play failed"
    sleep 0.2
    kill -INT "$recorder"
    wait "$recorder" || true
    [ -s "$out" ] || fail "nothing recorded"
}

record played99
timeout 5 pw-cli set-param "$sink" Props '{ params = [ "eq:gain_1k" 0 ] }' >/dev/null ||
    fail "pw-cli set-param failed"
record played0

LV2_PATH=$build_dir/lv2 lv2apply -i "$scratch/tone.wav" -o "$scratch/ref99.wav" -c gain_1k 99 "$uri"
LV2_PATH=$build_dir/lv2 lv2apply -i "$scratch/tone.wav" -o "$scratch/ref0.wav" -c gain_1k 0 "$uri"

p99=$(level_db "$scratch/played99.wav")
p0=$(level_db "$scratch/played0.wav")
r99=$(level_db "$scratch/ref99.wav")
r0=$(level_db "$scratch/ref0.wav")
echo "levels (dBFS): through PipeWire 99: $p99, 0: $p0; lv2apply 99: $r99, 0: $r0"
# The gain must be plainly at work in the reference (1 kHz at 1.99 against 1: about
# +5 dB), and PipeWire's levels those of the reference within 0.1 dB.
awk -v p99="$p99" -v p0="$p0" -v r99="$r99" -v r0="$r0" '
    function abs(x) { return x < 0 ? -x : x }
    BEGIN {
        ok = r99 - r0 > 3 && abs(p99 - r99) < 0.1 && abs(p0 - r0) < 0.1
        exit ok ? 0 : 1
    }' || fail "PipeWire's levels are not the plug-in's"
echo "ok: PipeWire equalized with the drop-in's gain and with the gain set at run time"
