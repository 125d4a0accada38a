#!/usr/bin/env bash
# eqhost on the containers FFmpeg's libraries read and write, against ffmpeg itself:
# ten minutes of 256 kb/s AAC in M4A, and the same audio in a ten-minute 1080p H.264
# MP4. For each, in interleaved runs: eqhost process (which re-encodes the audio at the
# input's bit rate and copies the video), ffmpeg transcoding the same audio with no
# filter (-c:v copy -c:a aac -b:a 256k), and ffmpeg with ten equalizer filters at the
# same gains. Prints the median wall time of each and eqhost's ratios to the two.
#
# Usage: bench/formats-compare.sh [BUILD]   (RUNS=N, default 3; KEEP=DIR keeps the inputs)
set -euo pipefail

build=${1:-build}
eqhost=$build/eqhost
runs=${RUNS:-3}
[ -x "$eqhost" ] || { echo "formats-compare.sh: $eqhost not found: build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/eqformats.XXXXXX")
trap 'rm -rf "$work"' EXIT
inputs=${KEEP:-$work}
mkdir -p "$inputs"

labels=(31 62 125 250 500 1k 2k 4k 8k 16k)
centres=(31 62 125 250 500 1000 2000 4000 8000 16000)
gains=(30 20 10 0 -10 -20 -10 0 15 25)
# The equalizer scales band i by 1 + gain/100; ffmpeg takes the same in dB.
db() { awk -v g="$1" 'BEGIN { printf "%.2f", 20 * log(1 + g / 100) / log(10) }'; }
assignments=()
filters=""
for i in "${!labels[@]}"; do
    assignments+=("${labels[i]}=${gains[i]}")
    filters+="${filters:+,}equalizer=f=${centres[i]}:t=o:w=1:g=$(db "${gains[i]}")"
done
"$eqhost" gains --settings-dir "$work/settings" set "${assignments[@]}" >/dev/null

echo "making the inputs (ten minutes each) ..."
[ -f "$inputs/song.m4a" ] ||
    ffmpeg -v error -y -f lavfi -i "anoisesrc=d=600:c=pink:r=44100:a=0.3" -f lavfi -i "sine=f=440:d=600" \
        -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a aac -b:a 256k "$inputs/song.m4a"
[ -f "$inputs/video.mp4" ] ||
    ffmpeg -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=600" -i "$inputs/song.m4a" -map 0:v -map 1:a \
        -c:v libx264 -preset ultrafast -crf 30 -c:a copy "$inputs/video.mp4"

# seconds CMD...: the wall time of one run, output discarded.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-10s %10s %12s %14s %12s %12s\n' input eqhost "ffmpeg aac" "ffmpeg 10 eq" "/ffmpeg aac" "/ffmpeg eq"
for name in song.m4a video.mp4; do
    in=$inputs/$name
    ext=${name##*.}
    : >"$work/t.eq" >"$work/t.ff" >"$work/t.ffeq"
    for ((r = 0; r < runs; r++)); do
        seconds "$eqhost" process --settings-dir "$work/settings" -y -q "$in" -o "$work/eq.$ext" >>"$work/t.eq"
        seconds ffmpeg -nostdin -y -i "$in" -c:v copy -c:a aac -b:a 256k "$work/ff.$ext" >>"$work/t.ff"
        seconds ffmpeg -nostdin -y -i "$in" -c:v copy -af "$filters" -c:a aac -b:a 256k "$work/ffeq.$ext" >>"$work/t.ffeq"
    done
    eq=$(median <"$work/t.eq")
    ff=$(median <"$work/t.ff")
    ffeq=$(median <"$work/t.ffeq")
    awk -v n="$name" -v a="$eq" -v b="$ff" -v c="$ffeq" \
        'BEGIN { printf "%-10s %9.2fs %11.2fs %13.2fs %11.2fx %11.2fx\n", n, a, b, c, a / b, a / c }'
done
