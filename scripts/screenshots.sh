#!/usr/bin/env bash
# Screenshots of the add-on's panel and its About alert as X11 windows, for the
# README: starts a private Xvfb, opens eqhost's panel with a preset, takes the panel,
# opens the About alert with the a key and takes it, then closes both.
#
#   scripts/screenshots.sh [BUILD_DIR] [PRESET]   (default: build loudness)
#
# Writes docs/screenshots/panel.png and docs/screenshots/about.png.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
preset=${2:-loudness}
eqhost=$build/eqhost
out=docs/screenshots
[ -x "$eqhost" ] || { echo "screenshots.sh: build eqhost first ($eqhost)" >&2; exit 1; }
mkdir -p "$out"

scratch=$(mktemp -d)
cleanup() {
    [ -n "${host:-}" ] && kill "$host" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display and names it on fd 3 once it takes connections.
mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
xvfb=$!
read -r number <"$scratch/display"
export DISPLAY=":$number"

"$eqhost" gains preset "$preset" --settings-dir "$scratch/settings" >/dev/null
"$eqhost" panel --ui x11 --settings-dir "$scratch/settings" >/dev/null &
host=$!

panel=$(timeout 20 xdotool search --sync --onlyvisible --name '^Equalizer$' | head -n 1)
sleep 0.3 # the first pixels
import -window "$panel" "$out/panel.png"

# Keys go to the focus; there is no window manager to give it.
xdotool windowfocus --sync "$panel" key a
about=
for _ in $(seq 200); do
    about=$(xdotool search --onlyvisible --classname '^eqhost$' | grep -vx "$panel" | head -n 1 || true)
    [ -n "$about" ] && break
    sleep 0.05
done
[ -n "$about" ] || { echo "screenshots.sh: no About alert" >&2; exit 1; }
sleep 0.3
import -window "$about" "$out/about.png"

xdotool windowfocus --sync "$about" key Return
xdotool windowfocus --sync "$panel" key q
wait "$host"
host=
echo "wrote $out/panel.png and $out/about.png"
