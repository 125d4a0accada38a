#!/usr/bin/env bash
# eqhost side by side with the tools a user would pick instead, on a generated
# five-minute 44100 Hz stereo file: sox with ten octave-wide equalizer effects at the
# band centres, and ffmpeg with ten equalizer filters, all at the same gains. Then
# eqhost process -j N on N copies of the file, for N = 1, 2, 4 and the core count.
#
#   bench/compare.sh [BUILD_DIR]        (default: build; needs eqhost built there)
#
# Every figure is the median wall time of RUNS runs (default 3). The machine may be
# shared: read the ratios, not the seconds. The files go to /dev/shm where it has room
# (else TMPDIR), so that the disk does not set the pace of the parallel runs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${RUNS:-3}
eqhost=$build/eqhost
addon=$build/var_Aduvivode
cores=$(nproc)

die() {
    echo "compare.sh: $*" >&2
    exit 1
}
[ -x "$eqhost" ] || die "$eqhost not found: build first (cmake --build $build)"
[ -f "$addon" ] || die "$addon not found: build first (cmake --build $build)"
for tool in sox ffmpeg awk; do
    command -v "$tool" >/dev/null || die "$tool is not installed (scripts/install-deps.sh)"
done

scratch=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $(((cores + 2) * 60 * 1024)) ]; then
    scratch=/dev/shm
fi
work=$(mktemp -d "$scratch/eqcompare.XXXXXX")
trap 'rm -rf "$work"' EXIT

labels=(31 62 125 250 500 1k 2k 4k 8k 16k)
centres=(31 62 125 250 500 1000 2000 4000 8000 16000)
gains=(30 20 10 0 -10 -20 -10 0 15 25)

# The equalizer scales band i by 1 + gain/100; the other tools take the same in dB.
db() { awk -v g="$1" 'BEGIN { printf "%.2f", 20 * log(1 + g / 100) / log(10) }'; }
assignments=()
sox_effects=()
ffmpeg_filters=""
for i in "${!labels[@]}"; do
    assignments+=("${labels[i]}=${gains[i]}")
    sox_effects+=(equalizer "${centres[i]}" 1o "$(db "${gains[i]}")")
    ffmpeg_filters+="${ffmpeg_filters:+,}equalizer=f=${centres[i]}:t=o:w=1:g=$(db "${gains[i]}")"
done
"$eqhost" gains --settings-dir "$work/settings" set "${assignments[@]}" >/dev/null

seconds=300
frames=$((seconds * 44100))
echo "generating ${seconds} s of 44100 Hz stereo pink noise ..."
sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth "$seconds" pinknoise vol 0.25

# median_time CMD...: runs CMD $runs times (removing the outputs in between) and prints
# the median wall time and the median CPU time (user + system, children included), in
# seconds.
median_time() {
    local walls=() cpus=() r real user sys
    local TIMEFORMAT='%R %U %S'
    for ((r = 0; r < runs; r++)); do
        rm -rf "$work/out" && mkdir -p "$work/out"
        { time "$@" >/dev/null 2>&1 || die "failed: $*"; } 2>"$work/time"
        read -r real user sys <"$work/time"
        walls+=("$real")
        cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')")
    done
    echo "$(median "${walls[@]}") $(median "${cpus[@]}")"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

eq() { "$eqhost" process --quiet --addon "$addon" --settings-dir "$work/settings" "$@"; }

read -r t_eq _ < <(median_time eq "$work/in.wav" -o "$work/out/eq.wav")
read -r t_sox _ < <(median_time sox "$work/in.wav" -b 16 "$work/out/sox.wav" "${sox_effects[@]}")
read -r t_ff _ < <(median_time ffmpeg -nostdin -hide_banner -loglevel error -y -i "$work/in.wav" \
    -af "$ffmpeg_filters" -c:a pcm_s16le "$work/out/ffmpeg.wav")

echo
echo "${seconds} s of 44100 Hz stereo ($frames frames) in $scratch, median wall time of $runs runs"
printf '%-34s %9s %13s %18s\n' "" seconds "x real time" "time / eqhost's"
row() {
    awk -v n="$1" -v t="$2" -v e="$t_eq" -v s="$seconds" \
        'BEGIN { printf "%-34s %9.2f %12.0fx %17.2fx\n", n, t, s / t, t / e }'
}
row "eqhost process" "$t_eq"
row "sox, 10 equalizer effects (1o)" "$t_sox"
row "ffmpeg, 10 equalizer filters (1o)" "$t_ff"

echo
echo "eqhost process -j N on N copies. scaling: N x T(1) / T(N), ideal N; CPU per job: CPU"
echo "time per file against N = 1 (1.00: running in parallel adds no work per file)."
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores."
printf '%-6s %9s %9s %9s %13s\n' N seconds scaling "per job" "CPU per job"
mkdir -p "$work/copies"
counts=(1 2 4)
[[ " ${counts[*]} " == *" $cores "* ]] || counts+=("$cores")
t_one=""
c_one=""
for n in "${counts[@]}"; do
    inputs=()
    for ((i = 1; i <= n; i++)); do
        [ -e "$work/copies/in$i.wav" ] || ln "$work/in.wav" "$work/copies/in$i.wav"
        inputs+=("$work/copies/in$i.wav")
    done
    read -r t c < <(median_time eq -j "$n" --output-dir "$work/out" "${inputs[@]}")
    t_one=${t_one:-$t}
    c_one=${c_one:-$c}
    awk -v n="$n" -v t="$t" -v c="$c" -v one="$t_one" -v cone="$c_one" \
        'BEGIN { s = n * one / t; printf "%-6d %9.2f %9.2f %9.2f %13.2f\n", n, t, s, s / n, c / n / cone }'
done
