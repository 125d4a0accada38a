#!/usr/bin/env bash
# eqhost side by side with the tools a user would pick instead, on a generated
# five-minute 44100 Hz stereo file: sox with ten octave-wide equalizer effects at the
# band centres, and ffmpeg with ten equalizer filters, all at the same gains. Then
# eqhost process -j N on N copies of the file, for N = 1, 2, 4 and the core count.
#
#   bench/compare.sh [BUILD_DIR]        (default: build; needs eqhost built there)
#
# Every figure is the median of RUNS repetitions (default 7). A repetition runs every
# command once, one after the other, so that each command's runs are spread over the same
# stretch of time as the others' and a busy moment on a shared machine weighs on all of
# them alike: read the ratios, not the seconds. Beside each -j N run, parallel_filter_bench
# runs the bare filter on N threads (the same frames, held in memory, no files): what the
# processor allows when N cores filter at once, against which eqhost's scaling is read.
# The files go to /dev/shm where it has room (else TMPDIR), so that the disk does not set
# the pace of the parallel runs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${RUNS:-7}
eqhost=$build/eqhost
addon=$build/var_Aduvivode
bare=$build/parallel_filter_bench
cores=$(nproc)

die() {
    echo "compare.sh: $*" >&2
    exit 1
}
[ -x "$eqhost" ] || die "$eqhost not found: build first (cmake --build $build)"
[ -f "$addon" ] || die "$addon not found: build first (cmake --build $build)"
[ -x "$bare" ] || die "$bare not found: build first (cmake --build $build)"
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

# time_once LABEL CMD...: runs CMD once (after emptying the output folder) and adds its
# wall time and CPU time (user + system, children included) in seconds to LABEL's lists.
declare -A walls cpus
time_once() {
    local label=$1 real user sys
    shift
    local TIMEFORMAT='%R %U %S'
    rm -rf "$work/out" && mkdir -p "$work/out"
    { time "$@" >/dev/null 2>&1 || die "failed: $*"; } 2>"$work/time"
    read -r real user sys <"$work/time"
    walls[$label]+="$real "
    cpus[$label]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }') "
}
# median LIST: the median of the numbers in the space-separated LIST.
median() { tr ' ' '\n' <<<"$1" | sort -g | awk 'NF { t[++n] = $1 } END { print t[int((n + 1) / 2)] }'; }
wall() { median "${walls[$1]}"; }
cpu() { median "${cpus[$1]}"; }

eq() { "$eqhost" process --quiet --addon "$addon" --settings-dir "$work/settings" "$@"; }

mkdir -p "$work/copies"
counts=(1 2 4)
[[ " ${counts[*]} " == *" $cores "* ]] || counts+=("$cores")
for ((i = 1; i <= cores || i <= 4; i++)); do
    ln "$work/in.wav" "$work/copies/in$i.wav"
done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

for ((r = 1; r <= runs; r++)); do
    echo "repetition $r of $runs ..."
    time_once eqhost eq "$work/in.wav" -o "$work/out/eq.wav"
    time_once sox sox "$work/in.wav" -b 16 "$work/out/sox.wav" "${sox_effects[@]}"
    time_once ffmpeg ffmpeg -nostdin -hide_banner -loglevel error -y -i "$work/in.wav" \
        -af "$ffmpeg_filters" -c:a pcm_s16le "$work/out/ffmpeg.wav"
    for n in "${counts[@]}"; do
        inputs=()
        for ((i = 1; i <= n; i++)); do
            inputs+=("$work/copies/in$i.wav")
        done
        time_once "j$n" eq -j "$n" --output-dir "$work/out" "${inputs[@]}"
        time_once "bare$n" "$bare" "$n" "$frames"
    done
done

t_eq=$(wall eqhost)
echo
echo "${seconds} s of 44100 Hz stereo ($frames frames) in $scratch, median wall time of $runs runs"
printf '%-34s %9s %13s %18s\n' "" seconds "x real time" "time / eqhost's"
row() {
    awk -v n="$1" -v t="$2" -v e="$t_eq" -v s="$seconds" \
        'BEGIN { printf "%-34s %9.2f %12.0fx %17.2fx\n", n, t, s / t, t / e }'
}
row "eqhost process" "$t_eq"
row "sox, 10 equalizer effects (1o)" "$(wall sox)"
row "ffmpeg, 10 equalizer filters (1o)" "$(wall ffmpeg)"
row "the bare filter, no files" "$(wall bare1)"

echo
echo "eqhost process -j N on N copies. scaling: N x T(1) / T(N), ideal N; per job: scaling / N;"
echo "CPU per job: CPU time per file against N = 1 (1.00: running in parallel adds no work per"
echo "file); bare filter: per job of the filter alone on N threads, no files (the machine's"
echo "own limit for this work); eqhost / bare: the share of that limit eqhost reaches."
echo "Load average before: $load_before on $cores cores; after: $(cut -d' ' -f1-3 /proc/loadavg)."
printf '%-6s %9s %9s %9s %13s %13s %14s\n' N seconds scaling "per job" "CPU per job" "bare filter" \
    "eqhost / bare"
t_one=$(wall j1)
c_one=$(cpu j1)
b_one=$(wall bare1)
for n in "${counts[@]}"; do
    awk -v n="$n" -v t="$(wall "j$n")" -v c="$(cpu "j$n")" -v b="$(wall "bare$n")" \
        -v one="$t_one" -v cone="$c_one" -v bone="$b_one" \
        'BEGIN { s = n * one / t; bs = bone / b
                 printf "%-6d %9.2f %9.2f %9.2f %13.2f %13.2f %14.2f\n",
                        n, t, s, s / n, c / n / cone, bs, s / n / bs }'
done
