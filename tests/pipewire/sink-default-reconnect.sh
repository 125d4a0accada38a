#!/usr/bin/env bash
# eqhost sink --default on a private daemon: while it runs it is the default sink, so
# that what plays to the default is equalized, and its own output still goes to the
# sink that was the default; the daemon killed and started again, it says so, waits,
# and comes back as the default with the same gains; SIGTERM gives the old default
# back. --target plays to the sink named, and to the default when that goes. With
# --no-reconnect it ends when the daemon goes, with status 1.
#
#   sink-default-reconnect.sh SOURCE_DIR BUILD_DIR
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
source "$source_dir/tests/pipewire/sink-helpers.sh"
sink_test 48000 pw-cli pw-metadata

default_is() { wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -q "node.name = \"$1\""; }
eqhost gains set --settings-dir "$gains" 1k=90 >/dev/null
sox -n -r 48000 -c 2 -b 16 -e signed "$scratch/tone.wav" synth 1.5 sine 1000 vol 0.2 fade 0.05 \
    1.5 0.05
chmod 644 "$scratch/tone.wav"
play_to_default() { timeout 30 pw-play "$scratch/tone.wav"; }

spawn "$scratch/sink.log" "$scratch/bin/eqhost" sink --no-panel --default --settings-dir "$gains"
sink=$!
started $sink
until_ok 20 default_is eqhost.equalizer || fail "--default did not make the sink the default"
until_ok 20 sink_linked || fail "the sink's output is not linked to the old default"
record "$scratch/plain.wav" 48000 timeout 30 pw-play --target null-sink "$scratch/tone.wav"
record "$scratch/first.wav" 48000 play_to_default
plain=$(level_db "$scratch/plain.wav")
first=$(level_db "$scratch/first.wav")
echo "1 kHz (dBFS): straight to the null sink $plain, to the default $first"
awk -v p="$plain" -v f="$first" 'BEGIN { exit f - p > 3 ? 0 : 1 }' ||
    fail "what played to the default was not equalized"

pw_stop_daemons
until_ok 20 grep -q "PipeWire went away; waiting for it to come back" "$scratch/sink.log" ||
    fail "the sink did not say the daemon went away"
kill -0 "$sink" || fail "the sink ended when the daemon went away"
pw_start_daemons
until_ok 30 grep -q "PipeWire is back" "$scratch/sink.log" || fail "the sink did not come back"
until_ok 20 default_is eqhost.equalizer || fail "the sink is not the default again"
until_ok 20 sink_linked || fail "the sink's output is not linked again"
record "$scratch/again.wav" 48000 play_to_default
again=$(level_db "$scratch/again.wav")
echo "after the daemon's restart: $again"
awk -v f="$first" -v a="$again" 'BEGIN { d = f - a; exit d < 0.1 && d > -0.1 ? 0 : 1 }' ||
    fail "the gains are not the same after the restart"

kill -TERM "$sink"
status=0
wait "$sink" || status=$?
((status == 143)) || fail "SIGTERM ended the sink with $status"
until_ok 20 default_is null-sink || fail "the old default was not given back"
pw-metadata 0 default.configured.audio.sink | grep -q eqhost && fail "the sink is still configured"
echo "ok: the default while it ran, back after the daemon's restart with its gains, given back"

# --target: a second sink made for it; when that goes, the output follows the default.
pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = spare-sink
    media.class = Audio/Sink audio.position = [ FL FR ] object.linger = true }' >/dev/null
until_ok 10 sh -c 'pw-link -l -i | grep -q "^spare-sink:playback_FR"' || fail "no second sink"
spawn "$scratch/target.log" "$scratch/bin/eqhost" sink --no-panel --target spare-sink \
    --settings-dir "$gains"
target=$!
started $target
linked_to() {
    pw-link -l | grep -A1 '^eqhost.equalizer.output:output_FR' | grep -q "$1:playback_FR"
}
until_ok 20 linked_to spare-sink || fail "--target: not linked to spare-sink"
# The default given back holds when a sink without --default comes.
default_is null-sink || fail "the session manager made the new sink the default"
eqhost sink --status | grep -q "output to: *spare-sink" || fail "--target: $(eqhost sink --status)"
pw-cli destroy spare-sink >/dev/null
until_ok 20 linked_to null-sink || fail "the output did not follow the default"
until_ok 5 sh -c "$scratch/bin/eqhost sink --status | grep -q 'output to: *null-sink'" ||
    fail "--status does not show the default: $(eqhost sink --status | tr "\n" "|")"
kill -TERM "$target"
wait "$target" || true
echo "ok: --target, and the default when the target went"

spawn "$scratch/once.log" "$scratch/bin/eqhost" sink --no-panel --no-reconnect --settings-dir "$gains"
once=$!
started $once
until_ok 20 sink_linked || fail "the second sink's output was never linked"
pw_stop_daemons
status=0
timeout 20 tail --pid="$once" -f /dev/null || fail "--no-reconnect: the sink did not end"
wait "$once" || status=$?
((status == 1)) || fail "--no-reconnect: the sink ended with $status"
grep -q "PipeWire went away; the sink has ended" "$scratch/once.log" ||
    fail "--no-reconnect: $(cat "$scratch/once.log")"
echo "ok: --no-reconnect ends with the daemon"
