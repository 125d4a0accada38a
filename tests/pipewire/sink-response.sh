#!/usr/bin/env bash
# eqhost sink at a graph rate of 48000 Hz, on a private daemon: tones at the ten band
# centres played into the sink, through PipeWire's conversion to the add-on's 44100 Hz
# and back, come out of the null sink at the levels eqhost response gives for the same
# gains, within 0.2 dB.
#
#   sink-response.sh SOURCE_DIR BUILD_DIR
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
source "$source_dir/tests/pipewire/sink-helpers.sh"
sink_test 48000

eqhost gains set --settings-dir "$gains" 31=50 62=-30 250=20 1k=60 2k=-60 4k=40 8k=-20 \
    16k=-40 >/dev/null
eqhost response --settings-dir "$gains" --csv | awk -F, '$2 != "" && NR > 1 { print $1, $5 }' \
    >"$scratch/response.txt"
[ "$(wc -l <"$scratch/response.txt")" = 10 ] || fail "eqhost response gave no ten bands"

# One tone a band, 1 s each with 0.2 s of silence after it.
parts=()
while read -r hz _; do
    sox -n -r 48000 -c 2 -b 16 -e signed "$scratch/tone-$hz.wav" synth 1 sine "$hz" vol 0.1 pad 0 0.2
    parts+=("$scratch/tone-$hz.wav")
done <"$scratch/response.txt"
sox "${parts[@]}" "$scratch/tones.wav"
chmod 644 "$scratch/tones.wav"

spawn "$scratch/sink.log" "$scratch/bin/eqhost" sink --no-panel --settings-dir "$gains"
started $!
until_ok 20 sink_linked || fail "the sink's output was never linked to the null sink"
record "$scratch/rec.wav" 48000 timeout 60 pw-play --target eqhost.equalizer "$scratch/tones.wav"
sox "$scratch/rec.wav" -t s16 "$scratch/rec.raw"
start=$(first_sound "$scratch/rec.raw")
[ -n "$start" ] || fail "the recording is silent"

# The middle half second of each tone, in the recording and in the input. The band
# centres are 31.25 Hz times powers of two, so their periods are whole numbers of frames
# at 48 kHz (1536 down to 3): the recorded level is the one most of its windows of whole
# periods have (steady_level), which cycles a busy graph drops or repeats do not move.
level() { sox "$1" -n trim "$2"s 24000s remix 1 stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'; }
recorded_level() {
    local window=$((48000 * 1000 / $(awk -v f="$3" 'BEGIN { printf "%d", f * 1000 }')))
    while ((window < 48)); do window=$((window * 2)); done
    sox "$1" -t s16 "$scratch/part.raw" trim "$2"s 24000s
    window_levels "$scratch/part.raw" "$window" | steady_level
}
i=0
failed=0
while read -r hz db; do
    at=$((i * 57600 + 12000))
    got=$(recorded_level "$scratch/rec.wav" $((start + at)) "$hz")
    sent=$(level "$scratch/tones.wav" "$at")
    verdict=$(awk -v g="$got" -v s="$sent" -v r="$db" \
        'BEGIN { d = g - s - r; printf "%+.3f dB against response %+.3f dB: %s", g - s, r, (d < 0.2 && d > -0.2) ? "ok" : "off" }')
    echo "$hz Hz: $verdict"
    [[ $verdict == *ok ]] || failed=1
    i=$((i + 1))
done <"$scratch/response.txt"
((failed == 0)) || fail "a band's level is not eqhost response's"
echo "ok: every band centre within 0.2 dB of eqhost response"
