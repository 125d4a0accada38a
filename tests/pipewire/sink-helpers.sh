# Sourced by the tests of eqhost sink (it sources private-daemon.sh, whose functions they
# use too):
#   sink_test RATE [TOOL...]  a test's start: the tools every sink test needs and TOOLs,
#                             sink_setup RATE, and $gains, the settings folder it gives eqhost
#   sink_setup RATE           scratch, daemons at RATE, eqhost copied where the user reaches
#   eqhost ARGS...            the copied eqhost, as the scratch's user
#   sink_linked               the sink's output is linked to the null sink
#   record OUT RATE CMD...    records the null sink (s16 stereo at RATE) while CMD runs
#   level_db FILE [CHANNEL]   the largest RMS of a 50 ms window, in dBFS
#   first_sound RAW           the first frame of a raw s16 stereo file that is not silent
source "$(dirname "${BASH_SOURCE[0]}")/private-daemon.sh"

sink_setup() {
    pw_scratch
    pw_configure "$1"
    mkdir -p "$scratch/bin"
    cp "$build_dir/eqhost" "$build_dir/libplatform.so" "$build_dir/var_Aduvivode" "$scratch/bin/"
    pw_start_daemons
    until_ok 20 sh -c 'wpctl inspect @DEFAULT_AUDIO_SINK@ | grep -q "node.name = \"null-sink\""' ||
        fail "the session manager did not make the null sink the default"
}

sink_test() {
    local rate=$1
    shift
    pw_require pipewire wireplumber dbus-daemon pw-play pw-record pw-link wpctl sox od setsid \
        timeout "$@"
    sink_setup "$rate"
    gains=$scratch/gains
}

eqhost() { as_user "$scratch/bin/eqhost" "$@"; }

sink_linked() {
    pw-link -l | grep -A1 '^eqhost.equalizer.output:output_FR' | grep -q 'null-sink:playback_FR'
}

record() {
    local out=$1 rate=$2 recorder
    shift 2
    pw-record --target null-sink -P '{ stream.capture.sink = true }' --format s16 \
        --rate "$rate" --channels 2 "$out" >"$scratch/pw-record.log" 2>&1 &
    recorder=$!
    until_ok 10 sh -c 'pw-link -l | grep -q "pw-record:input_FL"' || fail "pw-record was not linked"
    "$@" || fail "$* failed"
    sleep 0.3
    kill -INT "$recorder"
    wait "$recorder" || true
    [ -s "$out" ] || fail "nothing recorded"
}

level_db() { sox "$1" -n remix "${2:-1}" stats 2>&1 | awk '/^RMS Pk dB/ { print $4 }'; }

first_sound() {
    od -An -v -t d2 -w4 "$1" | awk 'found == 0 && ($1 != 0 || $2 != 0) { print NR - 1; found = 1 }'
}

# window_levels RAW FRAMES: the RMS level (dBFS, left channel) of each window of FRAMES
# frames of a raw s16 stereo file, one a line.
window_levels() {
    od -An -v -t d2 -w4 "$1" | awk -v n="$2" '
        { sum += $1 * $1; if (++k == n) { printf "%.2f\n", 10 * log(sum / n / 32768 / 32768 + 1e-20) / log(10); sum = 0; k = 0 } }'
}

# steady_level: of the levels on standard input (one a line, as window_levels gives
# them for whole periods of a tone), the one most of them have. Periods that a busy
# graph spoiled (frames dropped or played twice) have levels of their own, scattered;
# the unspoiled ones all have the tone's, so it stays the most common even when most
# periods were spoiled.
steady_level() { sort | uniq -c | sort -k1,1nr -k2,2g | awk 'NR == 1 { print $2 }'; }

# step_frames RAW WINDOW FROM TO: how many frames the level takes to go from FROM to TO
# (dBFS, each within 0.15 dB) the first time it does, in windows of WINDOW frames:
# those between the last window at FROM and the first at TO. Empty when it never does.
step_frames() {
    window_levels "$1" "$2" | awk -v w="$2" -v from="$3" -v to="$4" '
        function near(x, y) { return x - y < 0.15 && y - x < 0.15 }
        done { next } near($1, from) { last = NR }
        near($1, to) && last { print (NR - last - 1) * w; done = 1 }'
}
