#!/usr/bin/env bash
# Builds the Debian packages (debian/): eqhost and lv2-graphical-equalizer, with their
# -dbgsym packages, the .buildinfo and the .changes, into OUTDIR, and checks them with
# lintian. The build runs in a scratch copy of the tree (the files git tracks or would
# track), as dpkg-buildpackage writes its results beside the source folder and leaves
# its build folder and debian/ products inside it.
#   scripts/build-debs.sh [OUTDIR]     (default: build-debs/)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build-debs}
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash scripts/install-deps.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf - | tar -xf - -C "$scratch/src"
else
    tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$scratch/src"
fi

DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)"
export DEB_BUILD_OPTIONS
start=$SECONDS
(cd "$scratch/src" && dpkg-buildpackage -us -uc -b)
echo "build-debs: packages built in $((SECONDS - start)) s"

changes=$(cd "$scratch" && echo ./*.changes)
for f in "$scratch"/*.deb "$scratch"/*.changes "$scratch"/*.buildinfo; do
    if [ -e "$f" ]; then mv "$f" "$out/"; fi
done
ls -l "$out"

# lintian on what was built: an error or a warning fails the script.
lintian --fail-on error,warning "$out/${changes#./}"
