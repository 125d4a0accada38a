#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and only
# those that are missing. Needs root (run it with sudo as another user).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libsndfile1-dev libsoxr-dev libtag1-dev libebur128-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core libasound2-dev libcli11-dev libncurses-dev
    tmux sox ffmpeg
    # The manual page is made with scdoc and tried in man (man-db, groff).
    scdoc man-db groff-base
    # Inputs libsndfile does not read (M4A, WavPack, Matroska, videos) and the desktop sink.
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libpipewire-0.3-dev
    libxcb1-dev libxcb-keysyms1-dev
    libxcb-xtest0-dev libxcb-damage0-dev
    xvfb xauth xdotool x11-utils x11-apps imagemagick
    clang libclang-rt-14-dev clang-format clang-tidy
    lv2-dev lilv-utils liblilv-dev sordi
    # The LV2 UI is tried in jalv.gtk3 on a JACK server with the dummy driver.
    jalv jackd2
    # The LV2 equalizers the benchmark compares with; PipeWire, its session manager and
    # a D-Bus daemon for the equalizer sink's test.
    lsp-plugins-lv2 calf-plugins x42-plugins
    pipewire pipewire-bin wireplumber dbus-daemon jq
    # The LV2 hosts the plug-in is tried in besides lv2apply: GStreamer's lv2 element
    # with the elements around it, ecasound, lv2file, and jalv on a dummy JACK server.
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    gstreamer1.0-plugins-bad ecasound lv2file jalv jackd2
    # The shell completions are tried in the three shells, the desktop entry and the
    # AppStream metainfo in their validators, the icon drawn to PNG.
    bash-completion zsh fish desktop-file-utils appstream librsvg2-bin
    # The Debian packages' build (debian/, scripts/build-debs.sh) and their check.
    debhelper dpkg-dev fakeroot lintian
    # Monkey's Audio files, which FFmpeg reads but does not write, are made with jmac.
    libjmac-java default-jre-headless
    # Every sound theme Debian has: a batch of all their files must read.
    sound-theme-freedesktop oxygen-sounds deepin-sound-theme yaru-theme-sound
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done

if ((${#missing[@]})); then
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-deps: missing ${missing[*]}; root is needed to install them (try: sudo $0)" >&2
        exit 1
    fi
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
