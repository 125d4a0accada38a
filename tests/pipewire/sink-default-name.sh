#!/usr/bin/env bash
# eqhost sink --default gives the default back by its name whatever characters the name
# holds: a default sink whose name has a double quote and a backslash, picked by the
# session manager (none configured), is the default again after SIGTERM, and the
# configured default names it.
#
#   sink-default-name.sh SOURCE_DIR BUILD_DIR
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
source "$source_dir/tests/pipewire/sink-helpers.sh"
sink_test 48000 pw-cli pw-metadata

odd='odd"sink\name'
default_is() { wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -qF "node.name = \"$1\""; }
pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = "odd\"sink\\name"
    media.class = Audio/Sink audio.position = [ FL FR ] priority.session = 3000
    object.linger = true }' >/dev/null
until_ok 20 default_is "$odd" || fail "the session manager did not pick $odd: $(wpctl status)"
pw-metadata 0 default.configured.audio.sink | grep -q "value:" &&
    fail "a default is configured already: $(pw-metadata 0 default.configured.audio.sink)"

spawn "$scratch/sink.log" "$scratch/bin/eqhost" sink --no-panel --default --settings-dir "$gains"
sink=$!
started $sink
until_ok 20 default_is eqhost.equalizer || fail "--default did not make the sink the default"
kill -TERM "$sink"
wait "$sink" || true
until_ok 20 default_is "$odd" || fail "the old default was not given back: $(wpctl status)"
configured=$(pw-metadata 0 default.configured.audio.sink)
grep -qF 'value:'"'"'{ "name": "odd\"sink\\name" }'"'" <<<"$configured" ||
    fail "the configured default does not name $odd: $configured"
echo "ok: $odd given back"
