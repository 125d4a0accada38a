#!/usr/bin/env bash
# eqhost side by side with the tools a user would pick instead, on a generated
# five-minute 44100 Hz stereo file: sox with ten octave-wide equalizer effects at the
# band centres, and ffmpeg with ten equalizer filters, all at the same gains. Then
# eqhost process -j N on N copies of the file, for N = 1, 2, 4 and the core count.
#
#   bench/compare.sh [BUILD_DIR]        (default: build; needs eqhost built there)
#   bench/compare.sh --inputs [BUILD_DIR]
#
# With --inputs, instead: eqhost, sox and ffmpeg's superequalizer on ten minutes of each
# kind of input eqhost converts differently (44100 Hz and 48000 Hz 16-bit stereo WAV,
# 96000 Hz 24-bit stereo FLAC, 44100 Hz 5.1 WAV), each written in the input's own
# format, with the ratios eqhost / ffmpeg and eqhost / sox of the median wall times
# (RUNS, default 3); then eqhost's peak resident size on an hour of 44100 Hz and of
# 48000 Hz 16-bit stereo WAV.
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

mode=filters
if [ "${1:-}" = --inputs ]; then
    mode=inputs
    shift
fi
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
for tool in sox ffmpeg awk /usr/bin/time; do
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

# compare_inputs: the table of --inputs (see the top of the file).
compare_inputs() {
    local runs=${RUNS:-3} kinds=(wav44 wav48 flac96 surround) kind r
    local -A make=(
        [wav44]="-r 44100 -c 2 -b 16 in-wav44.wav"
        [wav48]="-r 48000 -c 2 -b 16 in-wav48.wav"
        [flac96]="-r 96000 -c 2 -b 24 in-flac96.flac"
        [surround]="-r 44100 -c 6 -b 16 in-surround.wav"
    )
    local -A what=(
        [wav44]="44100 Hz 16-bit stereo WAV"
        [wav48]="48000 Hz 16-bit stereo WAV"
        [flac96]="96000 Hz 24-bit stereo FLAC"
        [surround]="44100 Hz 16-bit 5.1 WAV"
    )
    for kind in "${kinds[@]}"; do
        read -r -a made <<<"${make[$kind]}"
        echo "generating 600 s of ${what[$kind]} ..."
        sox -n "${made[@]:0:6}" "$work/${made[6]}" synth 600 pinknoise vol 0.25
    done
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    for ((r = 1; r <= runs; r++)); do
        echo "repetition $r of $runs ..."
        for kind in "${kinds[@]}"; do
            read -r -a made <<<"${make[$kind]}"
            local in=$work/${made[6]} ext=${made[6]##*.} codec=(-c:a pcm_s16le)
            [ "$ext" = flac ] && codec=(-c:a flac -sample_fmt s32 -bits_per_raw_sample 24)
            time_once "eq-$kind" eq "$in" -o "$work/out/eq.$ext"
            time_once "ffmpeg-$kind" ffmpeg -nostdin -hide_banner -loglevel error -y -i "$in" \
                -af superequalizer "${codec[@]}" "$work/out/ffmpeg.$ext"
            time_once "sox-$kind" sox "$in" "$work/out/sox.$ext" "${sox_effects[@]}"
        done
    done
    echo
    echo "600 s of each input in $scratch, median wall time of $runs runs, written in the"
    echo "input's format. Load average before: $load_before on $cores cores; after:"
    echo "$(cut -d' ' -f1-3 /proc/loadavg)."
    printf '%-30s %8s %8s %8s %14s %11s\n' input eqhost ffmpeg sox "eqhost/ffmpeg" "eqhost/sox"
    for kind in "${kinds[@]}"; do
        awk -v n="${what[$kind]}" -v e="$(wall "eq-$kind")" -v f="$(wall "ffmpeg-$kind")" \
            -v s="$(wall "sox-$kind")" \
            'BEGIN { printf "%-30s %8.2f %8.2f %8.2f %14.2f %11.2f\n", n, e, f, s, e / f, e / s }'
    done
    rm -f "$work"/in-*

    echo
    echo "peak resident size of eqhost process on 3600 s of 16-bit stereo WAV:"
    local rate
    for rate in 44100 48000; do
        sox -n -r "$rate" -c 2 -b 16 "$work/hour.wav" synth 3600 pinknoise vol 0.25
        rm -rf "$work/out" && mkdir -p "$work/out"
        /usr/bin/time -f "%M" -o "$work/rss" "$eqhost" process --quiet --addon "$addon" \
            --settings-dir "$work/settings" "$work/hour.wav" -o "$work/out/eq.wav" ||
            die "eqhost failed on the hour at $rate Hz"
        awk -v r="$rate" -v k="$(tail -n 1 "$work/rss")" 'BEGIN { printf "  %d Hz: %.1f MB\n", r, k / 1024 }'
        rm -f "$work/hour.wav"
    done
}

seconds=300
frames=$((seconds * 44100))
if [ "$mode" = filters ]; then
    echo "generating ${seconds} s of 44100 Hz stereo pink noise ..."
    sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth "$seconds" pinknoise vol 0.25
fi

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

[ "$mode" = inputs ] && {
    compare_inputs
    exit 0
}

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
