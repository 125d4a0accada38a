#!/usr/bin/env bash
# check.sh PART EQHOST BUILD_DIR SCRATCH
# Installs the desktop files into a scratch prefix and checks one PART of them there:
#   entry     the desktop entry in desktop-file-validate, its keys, its icon and command
#   metainfo  the AppStream metainfo in appstreamcli, alone and with the tree it names
#   icon      the icon drawn at menu and launcher sizes
set -euo pipefail
part=$1 eqhost=$2 build=$3 scratch=$4
# The validators' verdicts read as in a UTF-8 locale whatever the caller's (appstreamcli
# prints "?" for its mark in the C locale).
export LC_ALL=C.UTF-8

need() {
    if ! command -v "$1" >/dev/null; then
        echo "SKIP: $1 is not installed (scripts/install-deps.sh installs $2)"
        exit 77
    fi
}

rm -rf "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --component desktop >/dev/null
share=$prefix/share
entry=$share/applications/eqhost-panel.desktop
icons=$share/icons/hicolor/scalable/apps

fail() {
    echo "FAIL: $*"
    exit 1
}

# The value of KEY in the desktop entry's [Desktop Entry] group.
key() { sed -n '/^\[Desktop Entry\]/,/^\[/p' "$entry" | sed -n "s/^$1=//p"; }

case $part in
    entry)
        need desktop-file-validate desktop-file-utils
        [[ -f $entry ]] || fail "no $entry"
        status=0
        out=$(desktop-file-validate "$entry" 2>&1) || status=$?
        echo "desktop-file-validate (exit $status): ${out:-no output}"
        [[ $status -eq 0 && -z $out ]] || fail "desktop-file-validate is not clean"
        [[ $(key Type) == Application ]] || fail "Type=$(key Type)"
        [[ $(key Name) == Equalizer ]] || fail "Name=$(key Name)"
        [[ $(key Categories) == 'AudioVideo;Audio;Mixer;' ]] || fail "Categories=$(key Categories)"
        [[ $(key Terminal) == false ]] || fail "Terminal=$(key Terminal)"
        [[ -n $(key Comment) ]] || fail "no Comment"
        [[ -f $icons/$(key Icon).svg ]] || fail "Icon=$(key Icon): no $icons/$(key Icon).svg"
        # The command opens the X11 panel: eqhost on PATH, with options eqhost takes
        # (asked for its help, so that no window opens here).
        read -ra command <<<"$(key Exec)"
        [[ ${command[*]} == 'eqhost panel --ui x11' ]] || fail "Exec=$(key Exec)"
        "$eqhost" "${command[@]:1}" --help >/dev/null || fail "eqhost refuses ${command[*]:1}"
        ;;
    metainfo)
        need appstreamcli appstream
        metainfo=$(echo "$share"/metainfo/*.metainfo.xml)
        [[ -f $metainfo ]] || fail "no metainfo in $share/metainfo"
        status=0
        # (It starts with an empty line.)
        out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || status=$?
        out=$(sed '/^$/d' <<<"$out")
        echo "appstreamcli validate --no-net (exit $status): $out"
        # Clean: no error, warning or info, only the verdict. The one pedantic hint it
        # counts, releases-info-missing, stays: the metainfo lists no release, as none
        # has been made.
        [[ $status -eq 0 && $out =~ ^'✔ Validation was successful'('.'|': pedantic: 1')$ ]] ||
            fail "appstreamcli validate is not clean"
        # The installed tree as a whole: the launchable desktop entry is where it says.
        status=0
        out=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || status=$?
        # (It names each file it reads.)
        out=$(sed "/^\$/d; /^$(basename "$metainfo")\$/d" <<<"$out")
        echo "appstreamcli validate-tree --no-net (exit $status): $out"
        [[ $status -eq 0 && $out =~ ^'✔ Validation was successful'('.'|': pedantic: 1')$ ]] ||
            fail "appstreamcli validate-tree is not clean"
        id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
        [[ $(basename "$metainfo") == "$id.metainfo.xml" ]] || fail "$metainfo is not named by its id $id"
        grep -q '<component type="desktop-application">' "$metainfo" || fail "not a desktop-application"
        grep -q '<launchable type="desktop-id">eqhost-panel.desktop</launchable>' "$metainfo" ||
            fail "the launchable is not the desktop entry"
        grep -q '<name>Graphical Equalizer</name>' "$metainfo" || fail "not named Graphical Equalizer"
        grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "not MIT"
        ;;
    icon)
        need rsvg-convert librsvg2-bin
        need convert imagemagick
        svg=$icons/eqhost-panel.svg
        [[ -f $svg ]] || fail "no $svg"
        for size in 16 24 32 48 256; do
            png=$scratch/eqhost-panel-$size.png
            rsvg-convert -w "$size" -h "$size" "$svg" -o "$png" || fail "rsvg-convert cannot draw it"
            # Square at the size asked, corners clear (a rounded tile), its middle drawn.
            read -r width height corner middle < <(convert "$png" -alpha on -format \
                "%w %h %[fx:p{0,0}.a] %[fx:p{$((size / 2)),$((size / 2))}.a]\n" info:)
            echo "$size px: ${width}x$height, corner alpha $corner, middle alpha $middle"
            [[ $width == "$size" && $height == "$size" ]] || fail "drawn ${width}x$height at $size px"
            [[ $corner == 0 && $middle == 1 ]] || fail "at $size px the tile is not drawn"
        done
        ;;
    *) fail "no part $part" ;;
esac
echo ok
