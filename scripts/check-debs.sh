#!/usr/bin/env bash
# Builds the Debian packages (scripts/build-debs.sh), unpacks them into a scratch root
# with dpkg -x and runs what they hold from there, as an installed copy runs: the
# installed eqhost must find its add-on image and the platform library relative to
# itself (its run paths), and an LV2 host the bundle under usr/lib/lv2.
#   scripts/check-debs.sh [OUTDIR]     (default: a scratch folder, removed afterwards)
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=${1:-$scratch/debs}
bash scripts/build-debs.sh "$out"

fail() {
    echo "check-debs: $*" >&2
    exit 1
}

root=$scratch/root
mkdir "$root"
for package in eqhost lv2-graphical-equalizer; do
    debs=("$out/${package}_"*.deb)
    [ -e "${debs[0]}" ] || fail "no $package package in $out"
    dpkg -x "${debs[-1]}" "$root"
done
eqhost=$root/usr/bin/eqhost
libdir=$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/eqhost

# Every run path of an unpacked ELF file is relative to the file itself, with no empty
# element (which the loader takes for the working directory).
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    while IFS= read -r path; do
        case ":$path:" in
        *::*) fail "$file: run path '$path' has an empty element" ;;
        :\$ORIGIN*) ;;
        *) fail "$file: run path '$path' is not relative to the file" ;;
        esac
    done < <(readelf -dW "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
done < <(find "$root" -type f -print0)

echo "== installed eqhost --version =="
"$eqhost" --version | tee "$scratch/version"
grep -qx "eqhost [0-9.]*" "$scratch/version" || fail "eqhost --version printed no version"

echo "== installed eqhost process =="
settings=$scratch/settings
sox -n -r 44100 -c 2 -b 16 "$scratch/in.wav" synth 0.5 sine 1000 vol 0.25
"$eqhost" gains set 1k=40 --settings-dir "$settings"
# The loader's log names the files it loaded: the image and the library in the root.
LD_DEBUG=files LD_DEBUG_OUTPUT=$scratch/ld \
    "$eqhost" process "$scratch/in.wav" -o "$scratch/out.wav" --settings-dir "$settings"
grep -h "calling init: " "$scratch"/ld.* | sed 's/.*calling init: //' | xargs -r realpath >"$scratch/loaded"
grep -qx "$libdir/libplatform.so" "$scratch/loaded" || fail "the root's platform library was not loaded"
grep -qx "$libdir/add-ons/var_Aduvivode" "$scratch/loaded" || fail "the root's add-on image was not loaded"
rms() { sox "$1" -n stat 2>&1 | sed -n 's/^RMS *amplitude: *//p'; }
in_rms=$(rms "$scratch/in.wav")
out_rms=$(rms "$scratch/out.wav")
echo "RMS in $in_rms, out $out_rms (1k band at +40)"
awk -v a="$in_rms" -v b="$out_rms" 'BEGIN { exit !(b > 1.5 * a) }' ||
    fail "the 1 kHz band's boost did not reach the output"

echo "== lv2info on the installed bundle =="
for uri in https://example.org/lv2/graphical-equalizer https://example.org/lv2/graphical-equalizer-mono; do
    LV2_PATH=$root/usr/lib/lv2 lv2info "$uri" >"$scratch/lv2info" 2>&1 || {
        cat "$scratch/lv2info"
        fail "lv2info $uri failed"
    }
    grep -E "^\s+(Name|Bundle|Binary):" "$scratch/lv2info" | head -3
    grep -q "Binary: *file://$root/usr/lib/lv2/graphical-equalizer.lv2/" "$scratch/lv2info" ||
        fail "$uri is not the unpacked bundle's"
done
grep -q "Binary: *file://$root/usr/lib/lv2/graphical-equalizer.lv2/graphical-equalizer-ui.so" \
    <(LV2_PATH=$root/usr/lib/lv2 lv2info https://example.org/lv2/graphical-equalizer) ||
    fail "the UI is not in the unpacked bundle"
echo "check-debs: the unpacked packages work"
