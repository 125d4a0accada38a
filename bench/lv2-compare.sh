#!/usr/bin/env bash
# The equalizer's LV2 plug-in against the LV2 equalizers Debian ships that a user would
# pick instead, in one run of build/lv2_bench (the same host, the same noise, the
# repetitions interleaved), at block sizes 16, 64, 256 and 4096 (BLOCKS, comma-separated):
#   - LSP graphic equalizer x16 stereo: bands 3 to 12 (about 100 Hz to 10 kHz) on at
#     +6 / -6 dB in turn, the other six off;
#   - Calf equalizer 12 band: the low shelf, the eight peaks and the high shelf on at
#     +6 / -6 dB in turn (its high- and low-pass sections off): ten bands;
#   - x42 fil4 stereo: it has eight sections (high-pass, low shelf, four peaks, high
#     shelf, low-pass), all on, the shelves and peaks at +6 / -6 dB;
#   - this equalizer: the ten bands at non-zero gains.
#
#   bench/lv2-compare.sh [BUILD_DIR]        (default: build)
# RUNS repetitions (default 9), RATE Hz (default 48000). Prints a markdown table with
# each plug-in's median frames/s and this equalizer's over the fastest other's.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
bench=$build/lv2_bench
bundle=$build/lv2/graphical-equalizer.lv2
[ -x "$bench" ] || {
    echo "lv2-compare.sh: $bench not found: build first (cmake --build $build)" >&2
    exit 1
}
[ -f "$bundle/manifest.ttl" ] || {
    echo "lv2-compare.sh: $bundle not found: build first (cmake --build $build)" >&2
    exit 1
}

ours=(--plugin https://example.org/lv2/graphical-equalizer --label "Graphical Equalizer (this one)")
for set in gain_31=30 gain_62=20 gain_125=10 gain_250=-5 gain_500=-10 gain_1k=-20 \
    gain_2k=-10 gain_4k=5 gain_8k=15 gain_16k=25; do
    ours+=(--set "$set")
done

# Linear gains of +6 and -6 dB, band by band in turn.
level=(2 0.5)
lsp=(--plugin http://lsp-plug.in/plugins/lv2/graph_equalizer_x16_stereo
    --label "LSP graphic equalizer x16 stereo, 10 of 16 bands")
for k in 0 1 2 13 14 15; do
    lsp+=(--set "xe_$k=0")
done
for k in 3 4 5 6 7 8 9 10 11 12; do
    lsp+=(--set "g_$k=${level[k % 2]}")
done

calf=(--plugin http://calf.sourceforge.net/plugins/Equalizer12Band
    --label "Calf equalizer 12 band, 10 of 12 sections"
    --set ls_active=1 --set ls_level=2 --set hs_active=1 --set hs_level=0.5)
for k in 1 2 3 4 5 6 7 8; do
    calf+=(--set "p${k}_active=1" --set "p${k}_level=${level[k % 2]}")
done

fil4=(--plugin 'http://gareus.org/oss/lv2/fil4#stereo' --label "x42 fil4 stereo, all 8 sections"
    --set enable=1 --set HighPass=1 --set LowPass=1 --set LSsec=1 --set LSgain=6
    --set sec1=1 --set gain1=-6 --set sec2=1 --set gain2=6 --set sec3=1 --set gain3=-6
    --set sec4=1 --set gain4=6 --set HSsec=1 --set HSgain=-6)

# Our bundle from the build folder, the others from the system's LV2 path.
LV2_PATH="$PWD/$build/lv2:${LV2_PATH:-$HOME/.lv2:/usr/local/lib/lv2:/usr/lib/lv2}" \
    "$bench" --rate "${RATE:-48000}" --reps "${RUNS:-9}" --blocks "${BLOCKS:-16,64,256,4096}" \
    "${ours[@]}" "${lsp[@]}" "${calf[@]}" "${fil4[@]}"
