#!/usr/bin/env bash
# eqhost sink at a graph rate of 44100 Hz, on a private daemon: a 16-bit WAV played into
# the sink (pw-play --target eqhost.equalizer) and recorded from the null sink is what
# eqhost process makes of the same file at the same gains, bit for bit, from the first
# sound on. sink --status tells where the audio goes and the graph's rate; SIGTERM,
# SIGINT and SIGHUP end the sink with 128 and their numbers and take its node out of
# the graph.
#
#   sink-bit-exact.sh SOURCE_DIR BUILD_DIR
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
source "$source_dir/tests/pipewire/sink-helpers.sh"
sink_test 44100

eqhost gains set --settings-dir "$gains" 62=-40 1k=60 8k=30 16k=-20 >/dev/null
spawn "$scratch/sink.log" "$scratch/bin/eqhost" sink --no-panel --settings-dir "$scratch/gains"
sink=$!
started $sink
until_ok 20 sink_linked || fail "the sink's output was never linked to the null sink"

# Noise with a tone over it, 4 s (172 quanta of 1024 frames and a part of one).
sox -n -r 44100 -c 2 -b 16 -e signed "$scratch/in.wav" synth 4 whitenoise vol 0.25 \
    synth 4 sine mix 1000 vol 0.5
chmod 644 "$scratch/in.wav"
eqhost process --settings-dir "$scratch/gains" "$scratch/in.wav" -o "$scratch/ref.wav" -q
record "$scratch/rec.wav" 44100 timeout 30 pw-play --target eqhost.equalizer "$scratch/in.wav"

sox "$scratch/rec.wav" -t s16 "$scratch/rec.raw"
sox "$scratch/ref.wav" -t s16 "$scratch/ref.raw"
start=$(first_sound "$scratch/rec.raw")
[ -n "$start" ] || fail "the recording is silent"
# pw-play's last part of a quantum is not played (it drains before the cycle takes
# it): the whole quanta are compared.
frames=$(($(stat -c %s "$scratch/ref.raw") / 4 / 1024 * 1024))
tail -c +$((start * 4 + 1)) "$scratch/rec.raw" | head -c $((frames * 4)) >"$scratch/rec.cut" || true
head -c $((frames * 4)) "$scratch/ref.raw" >"$scratch/ref.cut"
[ "$(stat -c %s "$scratch/rec.cut")" = $((frames * 4)) ] || fail "the recording is short"
cmp "$scratch/rec.cut" "$scratch/ref.cut" >/dev/null ||
    fail "the recording is not eqhost process's output: $(cmp "$scratch/rec.cut" "$scratch/ref.cut" | head -1)"
# The gains were at work: the equalized file is not the input.
sox "$scratch/in.wav" -t s16 - | head -c $((frames * 4)) | cmp -s - "$scratch/ref.cut" &&
    fail "the gains changed nothing"
echo "ok: $frames frames through the sink equal eqhost process's, bit for bit"

eqhost sink --status >"$scratch/status.txt" || fail "sink --status failed"
grep -q "output to: *null-sink" "$scratch/status.txt" || fail "status: $(cat "$scratch/status.txt")"
grep -q "44100 Hz" "$scratch/status.txt" || fail "status: $(cat "$scratch/status.txt")"
grep -q "missed: *0 deadlines" "$scratch/status.txt" || fail "status: $(cat "$scratch/status.txt")"

kill -TERM "$sink"
status=0
wait "$sink" || status=$?
((status == 143)) || fail "SIGTERM ended the sink with $status"
grep -q "eqhost: " "$scratch/sink.log" && fail "the sink said: $(grep "eqhost: " "$scratch/sink.log")"
until_ok 10 sh -c "! pw-link -l | grep -q eqhost.equalizer" || fail "the node is still in the graph"
eqhost sink --status >/dev/null 2>&1 && fail "sink --status found a sink that has ended"
echo "ok: sink --status, and SIGTERM took the node away"

# SIGINT and SIGHUP end it the same way, with 128 and their numbers.
for signal in INT:130 HUP:129; do
    spawn "$scratch/sink-$signal.log" "$scratch/bin/eqhost" sink --no-panel --settings-dir "$gains"
    pid=$!
    started $pid
    until_ok 20 sink_linked || fail "SIG${signal%:*}: the sink's output was never linked"
    kill -"${signal%:*}" "$pid"
    status=0
    wait "$pid" || status=$?
    ((status == ${signal#*:})) || fail "SIG${signal%:*} ended the sink with $status"
    until_ok 10 sh -c '! pw-link -l | grep -q eqhost.equalizer' ||
        fail "SIG${signal%:*}: the node is still in the graph"
done
echo "ok: SIGINT and SIGHUP too"
